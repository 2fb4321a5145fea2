// Pictures: a Bitmap uploaded as a GL texture, drawn by the overlays.
#pragma once
#include <cstdint>

#include "gfxlib/bitmap.h"

struct Picture {
  Bitmap bitmap;
  uint32_t texture;  // GL texture name; 0 when the picture did not load
};

// Texture filters for picture_load: the values of GL_NEAREST and GL_LINEAR,
// so that scenes name them without including GL.
enum { PICTURE_NEAREST = 0x2600, PICTURE_LINEAR = 0x2601 };

// Loads the file and uploads it with the given GL filter (GL_NEAREST or
// GL_LINEAR). Palette and 32-bit pictures are uploaded as R,G,B. On failure
// the texture name stays 0 (the overlays draw nothing for it) and one line
// on standard error names the file.
void picture_load(Picture* picture, const char* file_name, int filter);
