// Fuzz target: the PCX reader on bytes from memory through the virtual
// file layer. Seeds are 1- and 3-plane pictures from our writer.
#include <cstring>

#include "archive/vfile.h"
#include "gfxlib/bitmap.h"
#include "gfxlib/pcx.h"
#include "support/fuzz_seeds.h"
#include "writers/pcx_writer.h"

// Pictures declaring more than 16 MB of pixels are left out (see
// fuzz/tga.cpp); the tests cover the refusal of impossible sizes.
static bool too_large(const uint8_t* data, size_t size) {
  uint8_t h[128] = {0};
  memcpy(h, data, size < sizeof h ? size : sizeof h);
  int64_t width = (int64_t)(h[8] | (h[9] << 8)) - (h[4] | (h[5] << 8)) + 1;
  int64_t height = (int64_t)(h[10] | (h[11] << 8)) - (h[6] | (h[7] << 8)) + 1;
  return width > 0 && height > 0 && width * height * 4 > (16 << 20);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (too_large(data, size)) return 0;
  VFile f;
  vfile_open_memory(&f, data, (uint32_t)size);
  Bitmap b;
  memset(&b, 0, sizeof b);
  int result = pcx_load_vfile(&f, &b);
  if (result == 0) {
    if (!b.pixels || (b.bpp == 8) != (b.palette != nullptr)) __builtin_trap();
    const size_t n = (size_t)b.width * b.height * ((b.bpp + 7) / 8);
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum = (uint8_t)(sum + b.pixels[i]);
    if (b.palette && b.palette[767] > 63) __builtin_trap();
    if (b.bpp == 32) bitmap_to_rgb24(&b);
    bitmap_free(&b);
  } else if (b.pixels || b.palette) {
    __builtin_trap();  // a failed load leaves no blocks behind
  }
  vfile_close(&f);
  return 0;
}

void fuzz_seeds(std::vector<FuzzInput>& out) {
  uint8_t pixels[7 * 4 * 3], palette[768];
  for (int i = 0; i < (int)sizeof pixels; ++i) pixels[i] = (uint8_t)(i < 9 ? 0xC7 : i * 29);
  for (int i = 0; i < 768; ++i) palette[i] = (uint8_t)(i * 3);
  for (int width : {3, 4, 7}) {
    FuzzInput bytes;
    if (pcx_encode_indexed(pixels, palette, width, 4, &bytes)) out.push_back(bytes);
    if (pcx_encode_rgb(pixels, width, 4, &bytes)) out.push_back(bytes);
  }
}
