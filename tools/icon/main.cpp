// velmora-icon IN.png OUT.png SIZE: the desktop icon at SIZE x SIZE pixels
// from the emblem as `velmora-tool picture convert` writes it. The black
// around the emblem becomes transparent (it is drawn to be added onto the
// frame); what its ring encloses stays as a dark badge.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "icon/icon.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: velmora-icon IN.png OUT.png SIZE\n");
    return 2;
  }
  char* end = nullptr;
  long size = strtol(argv[3], &end, 10);
  if (*end || size < 1 || size > 4096) {
    fprintf(stderr, "velmora-icon: SIZE must be a whole number from 1 to 4096\n");
    return 2;
  }
  png_image in;
  memset(&in, 0, sizeof in);
  in.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&in, argv[1])) {
    fprintf(stderr, "velmora-icon: %s: %s\n", argv[1], in.message);
    return 1;
  }
  in.format = PNG_FORMAT_RGB;
  // Zeroed: a picture with alpha is composited onto black, as the demo adds it.
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(in), 0);
  if (!png_image_finish_read(&in, nullptr, rgb.data(), 0, nullptr)) {
    fprintf(stderr, "velmora-icon: %s: %s\n", argv[1], in.message);
    return 1;
  }
  // Below 1/16 of full brightness counts as the black around the emblem.
  IconImage emblem = icon_from_emblem(rgb.data(), (int)in.width, (int)in.height, 16);
  IconImage icon = icon_box_downscale(emblem, (int)size, (int)size);
  if (icon.width == 0) {
    fprintf(stderr, "velmora-icon: %s is %u x %u; the icon cannot be larger\n", argv[1], in.width, in.height);
    return 1;
  }
  std::vector<uint8_t> pixels = icon_straight_rgba(icon);
  png_image out;
  memset(&out, 0, sizeof out);
  out.version = PNG_IMAGE_VERSION;
  out.width = (png_uint_32)icon.width;
  out.height = (png_uint_32)icon.height;
  out.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&out, argv[2], 0, pixels.data(), 0, nullptr)) {
    fprintf(stderr, "velmora-icon: %s: %s\n", argv[2], out.message);
    return 1;
  }
  return 0;
}
