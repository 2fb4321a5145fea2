/*
 * Builds PCX images in memory and writes them to disk. Each image is a fixed 128-byte header, then
 * every row's planes run-length encoded, then, for the indexed form only, a marker byte and the
 * 768-byte palette. The path functions encode into a local buffer first and open the file only
 * once encoding succeeded, so bad arguments never create a file.
 */
#include "writers/pcx_writer.h"

#include <cstdio>

namespace {

void put16(uint8_t* p, int v) {
  p[0] = (uint8_t)(v & 0xFF);
  p[1] = (uint8_t)((v >> 8) & 0xFF);
}

bool size_ok(int width, int height) { return width > 0 && height > 0 && width <= 65535 && height <= 65535; }

// Rounds the width up to even, e.g. 5 gives 6 and 6 stays 6; every plane of every row is encoded
// at this padded length.
int bytes_per_line(int width) { return (width + 1) & ~1; }

void header(int width, int height, int planes, std::vector<uint8_t>* out) {
  out->assign(128, 0);
  uint8_t* h = out->data();
  h[0] = 10;  // manufacturer
  h[1] = 5;   // version: 256-colour palette may follow
  h[2] = 1;   // run-length
  h[3] = 8;   // bits per pixel per plane
  // Extents are stored as the last coordinate, so width 320 becomes 319; the minimum corner stays
  // zero from the assign above.
  put16(h + 8, width - 1);
  put16(h + 10, height - 1);
  put16(h + 12, 72);  // dots per inch
  put16(h + 14, 72);
  h[65] = (uint8_t)planes;
  put16(h + 66, bytes_per_line(width));
  put16(h + 68, 1);  // palette info: colour
}

// Encodes one plane of one row (already padded): runs of up to 63 bytes;
// a single byte with both top bits set must be written as a run of one.
void encode_plane(const uint8_t* src, int n, std::vector<uint8_t>* out) {
  int x = 0;
  while (x < n) {
    int run = 1;
    while (x + run < n && run < 63 && src[x + run] == src[x]) ++run;
    // The top two bits mark a count byte, so a lone 0xC5 becomes C1 C5 and a run of four 0x07
    // becomes C4 07; the count sits in the low six bits, hence the cap of 63.
    if (run > 1 || (src[x] & 0xC0) == 0xC0) out->push_back((uint8_t)(0xC0 | run));
    out->push_back(src[x]);
    x += run;
  }
}

int write_file(const char* path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  size_t n = fwrite(bytes.data(), 1, bytes.size(), f);
  // The close result is checked on its own because buffered data may only fail to reach disk at
  // fclose.
  int closed = fclose(f) == 0;
  return n == bytes.size() && closed;
}

}  // namespace

int pcx_encode_indexed(const uint8_t* indices, const uint8_t* palette, int width, int height,
                       std::vector<uint8_t>* out) {
  out->clear();
  if (!indices || !palette || !size_ok(width, height)) return 0;
  header(width, height, 1, out);
  const int bpl = bytes_per_line(width);
  // Bytes past the width stay zero because each row rewrites only its first width entries.
  std::vector<uint8_t> line((size_t)bpl, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) line[(size_t)x] = indices[(size_t)y * width + x];
    encode_plane(line.data(), bpl, out);
  }
  out->push_back(12);
  out->insert(out->end(), palette, palette + 768);
  return 1;
}

int pcx_encode_rgb(const uint8_t* rgb, int width, int height, std::vector<uint8_t>* out) {
  out->clear();
  if (!rgb || !size_ok(width, height)) return 0;
  header(width, height, 3, out);
  const int bpl = bytes_per_line(width);
  std::vector<uint8_t> line((size_t)bpl, 0);
  for (int y = 0; y < height; ++y)
    for (int plane = 0; plane < 3; ++plane) {
      // Each row is written as its first, second and third byte planes in turn, each gathered,
      // padded and encoded separately.
      for (int x = 0; x < width; ++x) line[(size_t)x] = rgb[((size_t)y * width + x) * 3 + plane];
      encode_plane(line.data(), bpl, out);
    }
  return 1;
}

int pcx_write_indexed(const char* path, const uint8_t* indices, const uint8_t* palette, int width, int height) {
  std::vector<uint8_t> bytes;
  if (!path || !pcx_encode_indexed(indices, palette, width, height, &bytes)) return 0;
  return write_file(path, bytes);
}

int pcx_write_rgb(const char* path, const uint8_t* rgb, int width, int height) {
  std::vector<uint8_t> bytes;
  if (!path || !pcx_encode_rgb(rgb, width, height, &bytes)) return 0;
  return write_file(path, bytes);
}
