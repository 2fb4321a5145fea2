// Bitmaps: the in-memory picture record that every picture reader fills
// (gfxlib/image_format.h picks the reader). Blocks come from mem_alloc and
// belong to the Bitmap.
#pragma once
#include <cstdint>

#include "gfxlib/gfx_result.h"

struct Bitmap {
  uint8_t* pixels;   // height rows of width pixels, rows in file order
  uint8_t* palette;  // 768 bytes (256 x R,G,B) for 8-bit pictures, else null
  uint16_t bpp;      // 8, 24 or 32
  uint16_t width;
  uint16_t height;
};

// Turns a 32-bit pixel block (B,G,R,A) into a 24-bit one (R,G,B).
void bitmap_to_rgb24(Bitmap* bitmap);
// Releases the pixel block and the palette.
void bitmap_free(Bitmap* bitmap);
