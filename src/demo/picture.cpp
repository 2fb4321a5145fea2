#include "demo/picture.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "engine/gl_state.h"
#include "engine/texture.h"
#include "gfxlib/image_format.h"

void picture_load(Picture* picture, const char* file_name, int filter) {
  memset(picture, 0, sizeof *picture);
  int code = bitmap_load(file_name, &picture->bitmap);
  if (code != GFX_OK) {
    // Said once, here: the overlays then draw nothing in its place.
    fprintf(stderr, "velmora: the picture %s cannot be read (%s); it is not drawn\n", file_name,
            gfx_result_text(code));
    return;
  }
  // Palette and 32-bit pictures become R,G,B first: the upload takes three
  // bytes per pixel whatever the file held.
  texture_make_rgb(&picture->bitmap, file_name);
  glGenTextures(1, &picture->texture);
  gl_state_bind_texture(picture->texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  texture_upload(&picture->bitmap);
}
