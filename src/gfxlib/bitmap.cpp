/*
 * Converts a 32-bit pixel block into a packed 24-bit R,G,B block, and empties a bitmap by
 * releasing its pixel block and palette. Both go through the tracked allocator.
 */
#include "gfxlib/bitmap.h"

#include "gfxlib/mem.h"

void bitmap_to_rgb24(Bitmap* bitmap) {
  // Only a 32-bit block has four bytes a pixel to read.
  if (bitmap->bpp != 32 || !bitmap->pixels) return;
  const uint32_t count = (uint32_t)bitmap->width * bitmap->height;
  // A picture with no pixels still asks for one byte. A 2x2 picture gives count 4 and a block of
  // 12 bytes.
  uint8_t* rgb = (uint8_t*)mem_alloc(count != 0 ? count * 3 : 1, "gfxlib/bitmap", __LINE__);
  if (rgb) {
    const uint8_t* src = bitmap->pixels;
    uint8_t* dst = rgb;
    for (uint32_t i = 0; i < count; ++i, src += 4, dst += 3) {
      // Little-endian word: red in bits 16-23, green 8-15, blue 0-7.
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
  }
  mem_free(bitmap->pixels, "gfxlib/bitmap", __LINE__);
  bitmap->pixels = rgb;
  bitmap->bpp = 24;
}

void bitmap_free(Bitmap* bitmap) {
  if (bitmap->pixels) mem_free(bitmap->pixels, "gfxlib/bitmap", __LINE__);
  if (bitmap->palette) mem_free(bitmap->palette, "gfxlib/bitmap", __LINE__);
  bitmap->pixels = nullptr;
  bitmap->palette = nullptr;
  // With both pointers null and sizes zero, a second bitmap_free releases nothing.
  bitmap->bpp = bitmap->width = bitmap->height = 0;
}
