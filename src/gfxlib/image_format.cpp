#include "gfxlib/image_format.h"

#include <cstring>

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
  if (!dot) return BITMAP_ERR_FORMAT;
  int (*load)(const char*, Bitmap*) = nullptr;
  // Every matching row replaces the choice: the last one wins.
  for (const ImageFormat& format : image_format_table)
    if (same_text_ignoring_case(dot + 1, format.extension)) load = format.load;
  if (!load) return BITMAP_ERR_FORMAT;
  return load(file_name, bitmap);
}
