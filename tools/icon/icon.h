// The desktop icon from the production's emblem: a picture drawn to be added
// onto a black frame becomes one with transparency, shrunk by a box filter.
#pragma once
#include <cstdint>
#include <vector>

// Pixels as R,G,B,A bytes, rows top first, alpha premultiplied.
struct IconImage {
  int width;
  int height;
  std::vector<uint8_t> rgba;
};

// An additive picture (R,G,B rows, black meaning "nothing") as premultiplied
// RGBA: alpha is the brightest component, so that the icon drawn over black
// gives back the picture exactly.
IconImage icon_from_additive(const uint8_t* rgb, int width, int height);

// Like icon_from_additive, but what a closed outline of light (the emblem's
// ring) encloses stays opaque: only the dark reaching the picture's edge
// (brightest component below `dark`) turns transparent. The emblem becomes a
// dark badge that reads on light panels too.
IconImage icon_from_emblem(const uint8_t* rgb, int width, int height, int dark);

// Shrinks by averaging every source pixel over the share of its area that
// falls into each target pixel (sizes need not divide). Target sizes must
// lie in 1..source size; anything else gives an empty image.
IconImage icon_box_downscale(const IconImage& src, int width, int height);

// Straight (not premultiplied) RGBA for a PNG file.
std::vector<uint8_t> icon_straight_rgba(const IconImage& image);
