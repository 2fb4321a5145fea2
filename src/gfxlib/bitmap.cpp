#include "gfxlib/bitmap.h"

#include "gfxlib/mem.h"

// Stand-in until the picture readers arrive: no format is known yet.
int bitmap_load(const char* file_name, Bitmap* bitmap) {
  (void)file_name;
  bitmap->pixels = nullptr;
  bitmap->palette = nullptr;
  bitmap->bpp = bitmap->width = bitmap->height = 0;
  return -9;
}

void bitmap_to_rgb24(Bitmap* bitmap) { (void)bitmap; }

void bitmap_free(Bitmap* bitmap) {
  mem_free(bitmap->pixels, "gfxlib/bitmap", __LINE__);
  mem_free(bitmap->palette, "gfxlib/bitmap", __LINE__);
  bitmap->pixels = nullptr;
  bitmap->palette = nullptr;
}
