// Pictures: a Bitmap uploaded as a GL texture, drawn by the overlays.
#pragma once
#include <cstdint>

#include "gfxlib/bitmap.h"

struct Picture {
  Bitmap bitmap;
  uint32_t texture;  // GL texture name; 0 when the picture did not load
};

// Loads the file and uploads it with the given GL filter (GL_NEAREST or
// GL_LINEAR). On failure the texture name stays 0; nothing is reported.
void picture_load(Picture* picture, const char* file_name, int filter);
