#include "demo/picture.h"

#include <cstring>

// Stand-in until the texture upload arrives with the renderer: the picture
// loads but gets no texture.
void picture_load(Picture* picture, const char* file_name, int filter) {
  (void)filter;
  memset(picture, 0, sizeof *picture);
  if (bitmap_load(file_name, &picture->bitmap) != 0) return;
}
