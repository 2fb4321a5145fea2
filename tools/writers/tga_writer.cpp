#include "writers/tga_writer.h"

#include <cstdio>
#include <cstring>

namespace {

void put16(std::vector<uint8_t>* out, int v) {
  out->push_back((uint8_t)(v & 0xFF));
  out->push_back((uint8_t)((v >> 8) & 0xFF));
}

// One pixel in file order: grey/index as is, B,G,R for 24 bits, B,G,R,A for 32.
void file_pixel(const TgaImage* image, int bytes, const uint8_t* src, uint8_t* dst) {
  if (bytes == 1) {
    dst[0] = src[0];
    return;
  }
  dst[0] = src[2];
  dst[1] = src[1];
  dst[2] = src[0];
  if (bytes == 4) dst[3] = src[3];
}

// Run-length packets for one row; packets never cross a row end so that
// every TGA reader accepts them.
void encode_row(const std::vector<uint8_t>& row, int width, int bytes, std::vector<uint8_t>* out) {
  int x = 0;
  auto same = [&](int a, int b) { return memcmp(&row[(size_t)a * bytes], &row[(size_t)b * bytes], (size_t)bytes) == 0; };
  while (x < width) {
    // A run of at least two equal pixels becomes a run packet.
    int run = 1;
    while (x + run < width && run < 128 && same(x, x + run)) ++run;
    if (run >= 2) {
      out->push_back((uint8_t)(0x80 | (run - 1)));
      out->insert(out->end(), row.begin() + (long)x * bytes, row.begin() + (long)(x + 1) * bytes);
      x += run;
      continue;
    }
    // Raw packet up to the next pair of equal pixels.
    int count = 1;
    while (x + count < width && count < 128 && !(x + count + 1 < width && same(x + count, x + count + 1))) ++count;
    out->push_back((uint8_t)(count - 1));
    out->insert(out->end(), row.begin() + (long)x * bytes, row.begin() + (long)(x + count) * bytes);
    x += count;
  }
}

}  // namespace

int tga_encode(const TgaImage* image, const TgaWriteOptions* options, std::vector<uint8_t>* out) {
  out->clear();
  if (!image || !image->pixels || image->width <= 0 || image->height <= 0 || image->width > 65535 ||
      image->height > 65535)
    return 0;
  if (image->bits != 8 && image->bits != 24 && image->bits != 32) return 0;
  const int rle = options && options->run_length;
  const int top_first = options && options->top_first;
  const int mapped = image->bits == 8 && image->palette != nullptr;
  const int bytes = image->bits / 8;

  int type = mapped ? 1 : (image->bits == 8 ? 3 : 2);
  if (rle) type += 8;
  out->push_back(0);                 // ID length
  out->push_back(mapped ? 1 : 0);    // colour map type
  out->push_back((uint8_t)type);
  put16(out, 0);                     // first map entry
  put16(out, mapped ? 256 : 0);      // map length
  out->push_back(mapped ? 24 : 0);   // map entry bits
  put16(out, 0);                     // x origin
  put16(out, 0);                     // y origin
  put16(out, image->width);
  put16(out, image->height);
  out->push_back((uint8_t)image->bits);
  uint8_t descriptor = image->bits == 32 ? 8 : 0;  // alpha bits
  if (top_first) descriptor |= 0x20;
  out->push_back(descriptor);

  if (mapped)
    for (int i = 0; i < 256; ++i) {
      out->push_back(image->palette[i * 3 + 2]);
      out->push_back(image->palette[i * 3 + 1]);
      out->push_back(image->palette[i * 3 + 0]);
    }

  std::vector<uint8_t> row((size_t)image->width * bytes);
  for (int r = 0; r < image->height; ++r) {
    int src_row = top_first ? r : image->height - 1 - r;
    const uint8_t* src = image->pixels + (size_t)src_row * image->width * bytes;
    for (int x = 0; x < image->width; ++x) file_pixel(image, bytes, src + (size_t)x * bytes, &row[(size_t)x * bytes]);
    if (rle)
      encode_row(row, image->width, bytes, out);
    else
      out->insert(out->end(), row.begin(), row.end());
  }
  return 1;
}

int tga_write(const char* path, const TgaImage* image, const TgaWriteOptions* options) {
  std::vector<uint8_t> bytes;
  if (!path || !tga_encode(image, options, &bytes)) return 0;
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  size_t n = fwrite(bytes.data(), 1, bytes.size(), f);
  int closed = fclose(f) == 0;
  return n == bytes.size() && closed;
}
