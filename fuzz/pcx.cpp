// Fuzz target: the PCX reader on bytes from memory through the virtual
// file layer. Seeds are 1- and 3-plane pictures from our writer.
#include <cstring>

#include "archive/vfile.h"
#include "gfxlib/bitmap.h"
#include "gfxlib/pcx.h"
#include "support/fuzz_seeds.h"
#include "writers/pcx_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
  // Bare headers claiming far more pixels than the file can hold: refused
  // before anything of that size is allocated.
  for (int planes : {1, 3}) {
    FuzzInput bytes(128, 0);
    bytes[0] = 10, bytes[1] = 5, bytes[2] = 1, bytes[3] = 8;
    bytes[8] = bytes[9] = bytes[10] = bytes[11] = 0xFE;
    bytes[65] = (uint8_t)planes;
    bytes[66] = bytes[67] = 0xFF;
    out.push_back(bytes);
    bytes.insert(bytes.end(), {0xFF, 0x33, 0xC1});
    out.push_back(bytes);
  }
}
