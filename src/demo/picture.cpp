#include "demo/picture.h"

#include <GL/gl.h>
#include <cstring>

#include "engine/texture.h"
#include "gfxlib/image_format.h"

void picture_load(Picture* picture, const char* file_name, int filter) {
  memset(picture, 0, sizeof *picture);
  if (bitmap_load(file_name, &picture->bitmap) != GFX_OK) return;
  // Palette and 32-bit pictures become R,G,B first: the upload takes three
  // bytes per pixel whatever the file held.
  texture_make_rgb(&picture->bitmap, file_name);
  glGenTextures(1, &picture->texture);
  glBindTexture(GL_TEXTURE_2D, picture->texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  texture_upload(&picture->bitmap);
}
