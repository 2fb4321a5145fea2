// Fuzz target: the TGA reader on bytes from memory through the virtual
// file layer. Seeds are pictures of every kind our writer makes.
#include <cstring>

#include "archive/vfile.h"
#include "gfxlib/bitmap.h"
#include "gfxlib/tga.h"
#include "support/fuzz_seeds.h"
#include "writers/tga_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VFile f;
  vfile_open_memory(&f, data, (uint32_t)size);
  Bitmap b;
  memset(&b, 0, sizeof b);
  if (tga_load_vfile(&f, &b) == 0) {
    if (!b.pixels) __builtin_trap();  // success always hands over pixels
    // Touch the whole block so that a short one shows up.
    const size_t n = (size_t)b.width * b.height * ((b.bpp + 7) / 8);
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum = (uint8_t)(sum + b.pixels[i]);
    if (b.palette) sum = (uint8_t)(sum + b.palette[767]);
    if (b.bpp == 32) bitmap_to_rgb24(&b);
    bitmap_free(&b);
  }
  vfile_close(&f);
  return 0;
}

void fuzz_seeds(std::vector<FuzzInput>& out) {
  const int width = 9, height = 4;
  uint8_t pixels[width * height * 4], palette[768];
  for (int i = 0; i < (int)sizeof pixels; ++i) pixels[i] = (uint8_t)(i < 12 ? 7 : i * 37);
  for (int i = 0; i < 768; ++i) palette[i] = (uint8_t)(i * 5);
  const struct {
    int bits;
    bool mapped;
  } kinds[] = {{8, false}, {8, true}, {24, false}, {32, false}};
  for (const auto& k : kinds)
    for (int run_length = 0; run_length < 2; ++run_length) {
      TgaImage image = {pixels, k.mapped ? palette : nullptr, width, height, k.bits};
      TgaWriteOptions options = {run_length, run_length};
      FuzzInput bytes;
      if (tga_encode(&image, &options, &bytes)) out.push_back(bytes);
    }
  // Headers claiming far more pixels than the bytes behind them can hold:
  // refused before anything of that size is allocated.
  for (int type : {1, 2, 3, 9, 10}) {
    FuzzInput bytes(18, 0);
    bytes[2] = (uint8_t)type;
    bytes[12] = bytes[13] = bytes[14] = bytes[15] = 0xFF;
    bytes[16] = 8;
    out.push_back(bytes);
    bytes.insert(bytes.end(), {0xFF, 0x11, 0x7F, 0x22});
    out.push_back(bytes);
  }
}
