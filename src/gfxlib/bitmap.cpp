#include "gfxlib/bitmap.h"

#include <cstring>

#include "gfxlib/mem.h"
#include "gfxlib/pcx.h"
#include "gfxlib/tga.h"

namespace {

// One picture format: its extension and its operations (no format is saved).
struct ImageFormat {
  const char* extension;
  int (*load)(const char* file_name, Bitmap* bitmap);
  int (*save)(const char* file_name, const Bitmap* bitmap);
};

const ImageFormat image_format_table[] = {
    {"PCX", pcx_load, nullptr},
    {"TGA", tga_load, nullptr},
};

bool same_text_ignoring_case(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = (*a >= 'a' && *a <= 'z') ? (char)(*a - 32) : *a;
    char y = (*b >= 'a' && *b <= 'z') ? (char)(*b - 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

}  // namespace

int bitmap_load(const char* file_name, Bitmap* bitmap) {
  const char* dot = file_name ? strrchr(file_name, '.') : nullptr;
  if (!dot) return -9;
  int (*load)(const char*, Bitmap*) = nullptr;
  // Every matching row replaces the choice: the last one wins.
  for (const ImageFormat& format : image_format_table)
    if (same_text_ignoring_case(dot + 1, format.extension)) load = format.load;
  if (!load) return -9;
  return load(file_name, bitmap);
}

void bitmap_to_rgb24(Bitmap* bitmap) {
  // Only a 32-bit block has four bytes a pixel to read.
  if (bitmap->bpp != 32 || !bitmap->pixels) return;
  const uint32_t count = (uint32_t)bitmap->width * bitmap->height;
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
  bitmap->bpp = bitmap->width = bitmap->height = 0;
}
