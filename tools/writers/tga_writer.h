// TGA writer for the content generators (never linked into the demo).
#pragma once
#include <cstdint>
#include <vector>

// What to write. `pixels` always holds rows top row first, tightly packed:
//   grey (8 bits, no palette):  1 byte per pixel, the grey level
//   mapped (8 bits, palette):   1 byte per pixel, an index into `palette`
//                               (256 entries of R,G,B)
//   24 bits:                    R,G,B per pixel
//   32 bits:                    R,G,B,A per pixel
struct TgaImage {
  const uint8_t* pixels;
  const uint8_t* palette;  // 768 bytes for mapped pictures, else null
  int width;
  int height;
  int bits;  // 8, 24 or 32
};

struct TgaWriteOptions {
  int run_length;  // 1: run-length packets (types 9, 10, 11); the demo's
                   // reader does not take type 11 (run-length grey)
  int top_first;   // 1: store the top row first (descriptor origin bit 5)
};

// 1 on success, 0 on failure (bad arguments, file not writable).
int tga_write(const char* path, const TgaImage* image, const TgaWriteOptions* options);
// The same file as bytes in `out` (replaced). 1 on success, 0 on bad arguments
// (size 0 or above 65535, bits not 8, 24 or 32, null pixels).
int tga_encode(const TgaImage* image, const TgaWriteOptions* options, std::vector<uint8_t>* out);
