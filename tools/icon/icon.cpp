/*
 * Turns an additive RGB emblem into an icon with transparency. icon_from_emblem calls
 * icon_from_additive, then flood-fills from the border so only dark pixels reachable from the edge
 * stay transparent. icon_box_downscale averages the premultiplied pixels by area, and
 * icon_straight_rgba divides alpha back out for writing.
 */
#include "icon/icon.h"

#include <cmath>

IconImage icon_from_additive(const uint8_t* rgb, int width, int height) {
  IconImage out{width, height, std::vector<uint8_t>((size_t)width * height * 4)};
  for (size_t i = 0; i < (size_t)width * height; ++i) {
    const uint8_t* p = rgb + i * 3;
    uint8_t* d = out.rgba.data() + i * 4;
    // Alpha is the largest channel, and the colour bytes stay as they are. For example, (200, 50,
    // 10) gets alpha 200, which makes it a premultiplied pixel that gives back the same bytes over
    // black.
    uint8_t a = p[0];
    if (p[1] > a) a = p[1];
    if (p[2] > a) a = p[2];
    d[0] = p[0], d[1] = p[1], d[2] = p[2], d[3] = a;
  }
  return out;
}

IconImage icon_from_emblem(const uint8_t* rgb, int width, int height, int dark) {
  IconImage out = icon_from_additive(rgb, width, height);
  // Flood from the edges through dark pixels: what it reaches is outside.
  std::vector<uint8_t> outside((size_t)width * height, 0);
  std::vector<int> todo;
  auto visit = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    size_t i = (size_t)y * width + x;
    // The fill stops at pixels already marked and at any pixel at least as bright as `dark`, so it
    // cannot cross a closed bright ring.
    if (outside[i] || out.rgba[i * 4 + 3] >= dark) return;
    outside[i] = 1;
    todo.push_back((int)i);
  };
  for (int x = 0; x < width; ++x) visit(x, 0), visit(x, height - 1);
  for (int y = 0; y < height; ++y) visit(0, y), visit(width - 1, y);
  while (!todo.empty()) {
    int i = todo.back();
    todo.pop_back();
    int x = i % width, y = i / width;
    visit(x + 1, y), visit(x - 1, y), visit(x, y + 1), visit(x, y - 1);
  }
  for (size_t i = 0; i < outside.size(); ++i)
    if (!outside[i]) out.rgba[i * 4 + 3] = 255;
  return out;
}

// Overlap of the source interval [i, i + 1) with the target pixel's span
// [lo, hi), in source pixels.
static double overlap(int i, double lo, double hi) {
  double a = i > lo ? i : lo;
  double b = i + 1 < hi ? i + 1 : hi;
  return b > a ? b - a : 0.0;
}

IconImage icon_box_downscale(const IconImage& src, int width, int height) {
  IconImage out{0, 0, {}};
  if (width < 1 || height < 1 || width > src.width || height > src.height) return out;
  out.width = width;
  out.height = height;
  out.rgba.assign((size_t)width * height * 4, 0);
  // This is the number of source pixels per target pixel. Going from 100 to 32 gives 3.125, so
  // target 1 spans [3.125, 6.25) and source pixel 3 counts for 0.875.
  const double sx = (double)src.width / width, sy = (double)src.height / height;
  for (int oy = 0; oy < height; ++oy) {
    const double y0 = oy * sy, y1 = (oy + 1) * sy;
    for (int ox = 0; ox < width; ++ox) {
      const double x0 = ox * sx, x1 = (ox + 1) * sx;
      double sum[4] = {0, 0, 0, 0};
      for (int y = (int)y0; y < src.height && y < y1; ++y) {
        const double wy = overlap(y, y0, y1);
        for (int x = (int)x0; x < src.width && x < x1; ++x) {
          const double w = wy * overlap(x, x0, x1);
          const uint8_t* p = src.rgba.data() + ((size_t)y * src.width + x) * 4;
          for (int c = 0; c < 4; ++c) sum[c] += w * p[c];
        }
      }
      uint8_t* d = out.rgba.data() + ((size_t)oy * width + ox) * 4;
      // Premultiplied channels average like any other quantity.
      for (int c = 0; c < 4; ++c) d[c] = (uint8_t)lround(sum[c] / (sx * sy));
    }
  }
  return out;
}

std::vector<uint8_t> icon_straight_rgba(const IconImage& image) {
  std::vector<uint8_t> out(image.rgba);
  for (size_t i = 0; i + 3 < out.size(); i += 4) {
    const int a = out[i + 3];
    for (int c = 0; c < 3; ++c) {
      // The division rounds to nearest, and alpha 0 gives black. For example, value 100 with alpha
      // 200 gives (25500 + 100) / 200 = 128.
      const int v = a ? (out[i + c] * 255 + a / 2) / a : 0;
      out[i + c] = (uint8_t)(v > 255 ? 255 : v);
    }
  }
  return out;
}
