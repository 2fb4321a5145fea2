// TGA decoding speed against stb_image on the same bytes in one run.
// Pictures are made in memory by our writer (1024 x 1024, bottom row first
// as TGA files normally are); each decoder turns them into a pixel block:
// ours through a memory handle of the virtual file layer, keeping rows in
// file order; stb_image in its native channel count, flipping rows to top
// first (and expanding colour-mapped pictures to R,G,B).
// Usage: bench_tga_decode [seconds per measurement, default 1]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/vfile.h"
#include "gfxlib/bitmap.h"
#include "gfxlib/tga.h"
#include "writers/tga_writer.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#include <stb/stb_image.h>

namespace {

typedef std::chrono::steady_clock Clock;

// A picture with smooth stretches (runs) and fine detail (raw packets).
std::vector<uint8_t> make_pixels(int width, int height, int channels) {
  std::vector<uint8_t> p((size_t)width * height * channels);
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        seed = seed * 1664525u + 1013904223u;
        bool detail = ((x / 64) + (y / 64)) % 3 == 0;
        uint8_t v = detail ? (uint8_t)(seed >> 24) : (uint8_t)(((x / 16) * 16 + (y / 32) * 8 + c * 50) & 0xFF);
        p[((size_t)y * width + x) * channels + c] = v;
      }
  return p;
}

int decode_ours(const std::vector<uint8_t>& file) {
  VFile f;
  vfile_open_memory(&f, file.data(), (uint32_t)file.size());
  Bitmap b = {};
  int r = tga_load_vfile(&f, &b);
  vfile_close(&f);
  int check = r == 0 ? b.pixels[0] : -1;
  if (r == 0) bitmap_free(&b);
  return check;
}

int decode_stb(const std::vector<uint8_t>& file) {
  int w, h, n;
  stbi_uc* p = stbi_load_from_memory(file.data(), (int)file.size(), &w, &h, &n, 0);
  int check = p ? p[0] : -1;
  stbi_image_free(p);
  return check;
}

// Both decoders must make the same picture, or the race means nothing.
bool same_result(const std::vector<uint8_t>& file) {
  VFile f;
  vfile_open_memory(&f, file.data(), (uint32_t)file.size());
  Bitmap b = {};
  int r = tga_load_vfile(&f, &b);
  vfile_close(&f);
  int w, h, n;
  stbi_uc* p = stbi_load_from_memory(file.data(), (int)file.size(), &w, &h, &n, 0);
  bool same = r == 0 && p && w == b.width && h == b.height;
  const int ours_bytes = b.bpp / 8;
  for (int y = 0; same && y < h; ++y)
    for (int x = 0; same && x < w; ++x) {
      const uint8_t* o = b.pixels + ((size_t)(h - 1 - y) * w + x) * ours_bytes;  // ours: bottom row first
      const uint8_t* t = p + ((size_t)y * w + x) * n;
      uint8_t want[4];
      if (b.palette) memcpy(want, b.palette + o[0] * 3, 3);
      else if (ours_bytes == 4) want[0] = o[2], want[1] = o[1], want[2] = o[0], want[3] = o[3];
      else memcpy(want, o, (size_t)ours_bytes);
      same = memcmp(want, t, (size_t)n) == 0;
    }
  stbi_image_free(p);
  if (r == 0) bitmap_free(&b);
  return same;
}

// Seconds per decode, repeating for at least `budget` seconds.
double measure(int (*decode)(const std::vector<uint8_t>&), const std::vector<uint8_t>& file, double budget) {
  volatile int sink = decode(file);  // warm up
  long runs = 0;
  Clock::time_point start = Clock::now();
  double elapsed = 0;
  do {
    sink = sink + decode(file);
    ++runs;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < budget);
  return elapsed / (double)runs;
}

}  // namespace

int main(int argc, char** argv) {
  const double budget = argc > 1 ? atof(argv[1]) : 1.0;
  const int width = 1024, height = 1024;
  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 768; ++i) palette[i] = (uint8_t)(i * 7);
  const struct {
    const char* name;
    int bits;
    bool mapped;
    int run_length;
  } cases[] = {
      {"24-bit uncompressed", 24, false, 0}, {"24-bit run-length", 24, false, 1}, {"32-bit uncompressed", 32, false, 0},
      {"32-bit run-length", 32, false, 1},   {"8-bit mapped run-length", 8, true, 1}, {"8-bit grey uncompressed", 8, false, 0},
  };
  printf("TGA decoding, %d x %d, %.2g s per measurement (ratio > 1: ours is faster)\n", width, height, budget);
  printf("%-26s %10s %12s %12s %8s\n", "picture", "file KB", "ours ms", "stb ms", "stb/ours");
  for (const auto& c : cases) {
    std::vector<uint8_t> pixels = make_pixels(width, height, c.bits / 8);
    TgaImage image = {pixels.data(), c.mapped ? palette.data() : nullptr, width, height, c.bits};
    TgaWriteOptions options = {c.run_length, 0};
    std::vector<uint8_t> file;
    if (!tga_encode(&image, &options, &file)) {
      fprintf(stderr, "cannot encode %s\n", c.name);
      return 1;
    }
    if (!same_result(file)) {
      fprintf(stderr, "the decoders disagree on %s\n", c.name);
      return 1;
    }
    double ours = measure(decode_ours, file, budget);
    double stb = measure(decode_stb, file, budget);
    printf("%-26s %10zu %12.3f %12.3f %8.2f\n", c.name, file.size() / 1024, ours * 1e3, stb * 1e3, stb / ours);
  }
  return 0;
}
