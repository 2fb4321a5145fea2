// Painting helpers for the picture generator.
#include "paint.h"

#include <cmath>
#include <cstdio>

#include "writers/text_raster.h"
#include "writers/tga_writer.h"

// Clamps to [0, 1]; the shape helpers below pass signed distances through it to get a one-pixel
// anti-aliased edge.
static float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

Rgb rgb_scale(Rgb c, float k) { return Rgb{c.r * k, c.g * k, c.b * k}; }

// Linear blend: t = 0 gives a and t = 1 gives b. t is not clamped here, so callers clamp it when
// they need to.
Rgb rgb_mix(Rgb a, Rgb b, float t) {
  return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Canvas canvas_make(int width, int height) {
  Canvas c;
  c.width = width;
  c.height = height;
  // Interleaved R,G,B per pixel, row-major; the cast makes width * height multiply in size_t
  // rather than int.
  c.rgb.assign(static_cast<size_t>(width) * height * 3, 0.0f);
  return c;
}

Mask mask_make(int width, int height) {
  Mask m;
  m.width = width;
  m.height = height;
  m.a.assign(static_cast<size_t>(width) * height, 0.0f);
  return m;
}

// Uses the mask's flat index for the canvas too, so both must have the same width and height.
// Pixels with zero or negative coverage are left untouched.
void canvas_add_mask(Canvas* canvas, const Mask& mask, Rgb c) {
  size_t n = mask.a.size();
  for (size_t i = 0; i < n; i++) {
    float k = mask.a[i];
    if (k <= 0.0f) continue;
    canvas->rgb[i * 3 + 0] += c.r * k;
    canvas->rgb[i * 3 + 1] += c.g * k;
    canvas->rgb[i * 3 + 2] += c.b * k;
  }
}

void canvas_add_mask_vgradient(Canvas* canvas, const Mask& mask, Rgb top, Rgb bottom, float y0,
                               float y1) {
  for (int y = 0; y < mask.height; y++) {
    // t is the row centre's position between y0 and y1: with y0 = 10 and y1 = 30, row 19 gives
    // (19.5 - 10) / 20 = 0.475. If y1 <= y0, every row gets `top`.
    float t = y1 > y0 ? clamp01((static_cast<float>(y) + 0.5f - y0) / (y1 - y0)) : 0.0f;
    Rgb c = rgb_mix(top, bottom, t);
    for (int x = 0; x < mask.width; x++) {
      size_t i = static_cast<size_t>(y) * mask.width + x;
      float k = mask.a[i];
      if (k <= 0.0f) continue;
      canvas->rgb[i * 3 + 0] += c.r * k;
      canvas->rgb[i * 3 + 1] += c.g * k;
      canvas->rgb[i * 3 + 2] += c.b * k;
    }
  }
}

void canvas_fill_vgradient(Canvas* canvas, Rgb top, Rgb bottom) {
  for (int y = 0; y < canvas->height; y++) {
    // Row centres give t from 0.5/h to (h - 0.5)/h, so neither end colour is reached exactly;
    // height 4 gives 0.125, 0.375, 0.625 and 0.875. This overwrites the canvas, so it must run
    // before anything is added.
    float t = (static_cast<float>(y) + 0.5f) / static_cast<float>(canvas->height);
    Rgb c = rgb_mix(top, bottom, t);
    for (int x = 0; x < canvas->width; x++) {
      float* p = &canvas->rgb[(static_cast<size_t>(y) * canvas->width + x) * 3];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  }
}

void canvas_add_radial(Canvas* canvas, float cx, float cy, float radius, float power, Rgb c) {
  for (int y = 0; y < canvas->height; y++) {
    float dy = static_cast<float>(y) + 0.5f - cy;
    for (int x = 0; x < canvas->width; x++) {
      float dx = static_cast<float>(x) + 0.5f - cx;
      float d = std::sqrt(dx * dx + dy * dy);
      // Pixels at or beyond the radius are skipped. Inside, k = (1 - d/r)^power; with radius 31,
      // power 2 and d = 15.5, k = 0.25.
      if (d >= radius) continue;
      float k = std::pow(1.0f - d / radius, power);
      float* p = &canvas->rgb[(static_cast<size_t>(y) * canvas->width + x) * 3];
      p[0] += c.r * k;
      p[1] += c.g * k;
      p[2] += c.b * k;
    }
  }
}

void canvas_black_border(Canvas* canvas, int margin) {
  // The ramp divides by margin - 2, so smaller margins leave the canvas unchanged.
  if (margin < 3) return;
  for (int y = 0; y < canvas->height; y++) {
    // Distance to the nearer of the top and bottom rows: with height 64, row 62 gives min(62, 1) =
    // 1.
    int ey = y < canvas->height - 1 - y ? y : canvas->height - 1 - y;
    for (int x = 0; x < canvas->width; x++) {
      int ex = x < canvas->width - 1 - x ? x : canvas->width - 1 - x;
      int e = ex < ey ? ex : ey;  // pixels from the nearest edge, 0 on it
      if (e >= margin) continue;
      // The two outermost rings are exactly black, then a smooth ramp.
      float t = e < 2 ? 0.0f : static_cast<float>(e - 2) / static_cast<float>(margin - 2);
      // Smoothstep 3t² - 2t³: t = 0.25 gives k ≈ 0.156 and t = 0.75 gives k ≈ 0.844, so the fade
      // reaches full brightness with zero slope.
      float k = t * t * (3.0f - 2.0f * t);
      float* p = &canvas->rgb[(static_cast<size_t>(y) * canvas->width + x) * 3];
      p[0] *= k;
      p[1] *= k;
      p[2] *= k;
    }
  }
}

// Linear up to 0.8, then a smooth shoulder that approaches 1.
static float shoulder(float x) {
  // Below 0.8 the value passes through, with negatives clamped to 0. Above 0.8 the curve joins
  // with slope 1 and tends to 1; x = 1.0 gives about 0.926.
  if (x <= 0.8f) return x < 0.0f ? 0.0f : x;
  return 0.8f + 0.2f * (1.0f - std::exp(-(x - 0.8f) / 0.2f));
}

std::vector<uint8_t> canvas_to_bytes(const Canvas& canvas) {
  size_t n = static_cast<size_t>(canvas.width) * canvas.height;
  std::vector<uint8_t> out(n * 3);
  for (size_t i = 0; i < n; i++) {
    float c[3] = {canvas.rgb[i * 3], canvas.rgb[i * 3 + 1], canvas.rgb[i * 3 + 2]};
    // Excess above 1 is summed over the channels, and 35% of it is added to every channel. For
    // (2.0, 0.5, 0.2) the spill is 1.0, so green becomes 0.85 before the shoulder.
    float spill = 0.0f;
    for (int k = 0; k < 3; k++)
      if (c[k] > 1.0f) spill += c[k] - 1.0f;
    for (int k = 0; k < 3; k++) {
      float v = shoulder(c[k] + 0.35f * spill);
      // Rounds to nearest; the clamp keeps the byte in 0..255 even for NaN-free extremes.
      int b = static_cast<int>(std::floor(v * 255.0f + 0.5f));
      out[i * 3 + k] = static_cast<uint8_t>(b < 0 ? 0 : (b > 255 ? 255 : b));
    }
  }
  return out;
}

int canvas_write_tga(const Canvas& canvas, const char* path) {
  // The byte vector stays alive until tga_write returns, because the image only holds its data
  // pointer.
  std::vector<uint8_t> bytes = canvas_to_bytes(canvas);
  TgaImage image = {bytes.data(), nullptr, canvas.width, canvas.height, 24};
  TgaWriteOptions options = {0, 1};
  return tga_write(path, &image, &options);
}

int mask_text(Mask* mask, TextFont* font, const char* text, int pixel_size, int tracking, float cx,
              float cy) {
  // Text is drawn into a separate byte buffer and then merged by maximum, so overlapping ink never
  // exceeds full coverage. If drawing fails, the mask is left unchanged and 0 is returned.
  std::vector<uint8_t> cover(static_cast<size_t>(mask->width) * mask->height, 0);
  if (!text_draw_centred(font, text, pixel_size, tracking, cover.data(), mask->width,
                         mask->height, cx, cy))
    return 0;
  for (size_t i = 0; i < cover.size(); i++) {
    float v = static_cast<float>(cover[i]) / 255.0f;
    if (v > mask->a[i]) mask->a[i] = v;
  }
  return 1;
}

// Runs `coverage(px, py)` (pixel centre) over the mask, keeping the max.
template <typename F>
static void mask_shape(Mask* mask, F coverage) {
  // Each pixel is sampled once at its centre, and the result only ever raises existing coverage.
  for (int y = 0; y < mask->height; y++) {
    float py = static_cast<float>(y) + 0.5f;
    for (int x = 0; x < mask->width; x++) {
      float v = coverage(static_cast<float>(x) + 0.5f, py);
      float* d = &mask->a[static_cast<size_t>(y) * mask->width + x];
      if (v > *d) *d = v;
    }
  }
}

void mask_disc(Mask* mask, float cx, float cy, float radius) {
  mask_shape(mask, [&](float px, float py) {
    float d = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
    // At d = radius the coverage is 0.5; it is full at radius - 0.5 and zero at radius + 0.5.
    return clamp01(radius - d + 0.5f);
  });
}

void mask_ring(Mask* mask, float cx, float cy, float radius, float line_width) {
  mask_shape(mask, [&](float px, float py) {
    float d = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
    // With width 4, coverage is full where |d - radius| <= 1.5 and zero from 2.5 outward.
    return clamp01(0.5f * line_width - std::fabs(d - radius) + 0.5f);
  });
}

void mask_arc(Mask* mask, float cx, float cy, float radius, float line_width, float a0, float a1) {
  const float two_pi = 6.28318530718f;
  mask_shape(mask, [&](float px, float py) {
    float dx = px - cx, dy = py - cy;
    float d = std::sqrt(dx * dx + dy * dy);
    float ring = clamp01(0.5f * line_width - std::fabs(d - radius) + 0.5f);
    if (ring <= 0.0f) return 0.0f;
    // Because y grows downward, a point straight above the centre has dy < 0 and angle 0; a point
    // to the right has angle π/2.
    float angle = std::atan2(dx, -dy);  // 0 up, growing clockwise (y down)
    if (angle < 0.0f) angle += two_pi;
    // The signed angular distance to the nearer end is multiplied by the radius to give pixels
    // along the centre line, so the arc's ends fade over about one pixel. With a1 = π and radius
    // 110, a pixel at angle π - 0.01 gives inside = 1.1, which is full coverage.
    float inside = std::fmin(angle - a0, a1 - angle) * radius;  // arc length, pixels
    return ring * clamp01(inside + 0.5f);
  });
}

void mask_round_rect(Mask* mask, float x0, float y0, float x1, float y1, float corner,
                     float line_width, int filled) {
  float mx = 0.5f * (x0 + x1), my = 0.5f * (y0 + y1);
  // hx and hy are the half-extents of the straight parts. For the box 22..234 × 92..164 with
  // corner 14: centre (128, 128), hx = 92, hy = 22.
  float hx = 0.5f * (x1 - x0) - corner, hy = 0.5f * (y1 - y0) - corner;
  mask_shape(mask, [&](float px, float py) {
    float qx = std::fabs(px - mx) - hx, qy = std::fabs(py - my) - hy;
    float ox = std::fmax(qx, 0.0f), oy = std::fmax(qy, 0.0f);
    // Signed distance to the rounded box: negative inside and zero on the boundary. A filled shape
    // gets 0.5 on the boundary; an outline is centred on it.
    float d = std::sqrt(ox * ox + oy * oy) + std::fmin(std::fmax(qx, qy), 0.0f) - corner;
    if (filled) return clamp01(0.5f - d);
    return clamp01(0.5f * line_width - std::fabs(d) + 0.5f);
  });
}

void mask_line(Mask* mask, float x0, float y0, float x1, float y1, float line_width) {
  float vx = x1 - x0, vy = y1 - y0;
  float len2 = vx * vx + vy * vy;
  mask_shape(mask, [&](float px, float py) {
    // The pixel is projected onto the segment and t is clamped to [0, 1], which gives round ends.
    // A zero-length segment measures from (x0, y0), giving a dot.
    float t = len2 > 0.0f ? clamp01(((px - x0) * vx + (py - y0) * vy) / len2) : 0.0f;
    float dx = px - (x0 + t * vx), dy = py - (y0 + t * vy);
    return clamp01(0.5f * line_width - std::sqrt(dx * dx + dy * dy) + 0.5f);
  });
}

// For every offset within the disc, the shifted mask is max-merged; the cost is roughly disc area
// × pixels. A radius of 0 or less returns a copy.
Mask mask_dilate(const Mask& mask, int radius) {
  Mask out = mask;
  int w = mask.width, h = mask.height;
  for (int oy = -radius; oy <= radius; oy++) {
    for (int ox = -radius; ox <= radius; ox++) {
      if (ox * ox + oy * oy > radius * radius) continue;
      for (int y = 0; y < h; y++) {
        int sy = y + oy;
        if (sy < 0 || sy >= h) continue;
        for (int x = 0; x < w; x++) {
          int sx = x + ox;
          if (sx < 0 || sx >= w) continue;
          float v = mask.a[static_cast<size_t>(sy) * w + sx];
          float* d = &out.a[static_cast<size_t>(y) * w + x];
          if (v > *d) *d = v;
        }
      }
    }
  }
  return out;
}

// One box pass of half-width r along a line of n values `stride` apart;
// values outside the picture count as 0.
static void box_line(float* line, int n, int stride, int r, std::vector<double>* prefix) {
  // Prefix sums are kept in double so long lines keep their precision.
  prefix->assign(static_cast<size_t>(n) + 1, 0.0);
  for (int i = 0; i < n; i++) (*prefix)[i + 1] = (*prefix)[i] + line[static_cast<size_t>(i) * stride];
  // Windows clipped at the ends are still divided by 2r + 1: with r = 2, i = 0 averages elements
  // 0..2 over 5, so edges fade as if padded with zeros.
  double scale = 1.0 / (2 * r + 1);
  for (int i = 0; i < n; i++) {
    int lo = i - r < 0 ? 0 : i - r;
    int hi = i + r + 1 > n ? n : i + r + 1;
    line[static_cast<size_t>(i) * stride] =
        static_cast<float>(((*prefix)[hi] - (*prefix)[lo]) * scale);
  }
}

Mask mask_blur(const Mask& mask, int radius) {
  Mask out = mask;
  if (radius < 1) return out;
  std::vector<double> prefix;
  // Each pass blurs rows, then columns with stride width; the prefix buffer is reused across
  // calls.
  for (int pass = 0; pass < 3; pass++) {
    for (int y = 0; y < out.height; y++)
      box_line(&out.a[static_cast<size_t>(y) * out.width], out.width, 1, radius, &prefix);
    for (int x = 0; x < out.width; x++)
      box_line(&out.a[x], out.height, out.width, radius, &prefix);
  }
  return out;
}

Mask mask_outline(const Mask& mask, int radius) {
  Mask out = mask_dilate(mask, radius);
  // Subtracting the original and clamping at 0 keeps only the band the dilation added.
  for (size_t i = 0; i < out.a.size(); i++) out.a[i] = std::fmax(0.0f, out.a[i] - mask.a[i]);
  return out;
}

void mask_multiply(Mask* mask, const Mask& by) {
  // `by` is indexed over mask's length, so it must be at least as large.
  for (size_t i = 0; i < mask->a.size(); i++) mask->a[i] *= by.a[i];
}

float hash01(uint32_t seed, uint32_t i) {
  // Seed and index are mixed with multiplies and xor-shifts.
  uint32_t h = seed * 0x9E3779B9u ^ (i + 0x7F4A7C15u);
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  // The top 24 bits over 2^24 fit a float mantissa exactly, so the result lies in [0, 1).
  return static_cast<float>(h >> 8) / 16777216.0f;
}
