// Painting helpers for the picture generator: float RGB canvases and float
// coverage masks, with text, soft shapes, glows and outlines.
//
// Coordinates are pixels with x to the right and y DOWN (row 0 is the top
// row), pixel centres at +0.5. Colours are linear 0..1 per channel and may
// exceed 1 while painting; canvas_write_tga() tone-maps them to bytes.
// Everything is plain arithmetic on floats in a fixed order, so the same
// program always writes the same bytes.
#pragma once
#include <cstdint>
#include <vector>

struct TextFont;

struct Rgb {
  float r, g, b;
};

// width x height RGB triples, row 0 at the top.
struct Canvas {
  int width;
  int height;
  std::vector<float> rgb;
};

// width x height coverage values, 0 (none) to 1 (full), row 0 at the top.
struct Mask {
  int width;
  int height;
  std::vector<float> a;
};

Rgb rgb_scale(Rgb c, float k);
Rgb rgb_mix(Rgb a, Rgb b, float t);

// A black canvas / an empty mask of the given size.
Canvas canvas_make(int width, int height);
Mask mask_make(int width, int height);

// Adds colour `c` times the mask's coverage onto the canvas (glow light).
void canvas_add_mask(Canvas* canvas, const Mask& mask, Rgb c);
// Adds the mask's coverage times a vertical gradient from `top` (at row
// y0) to `bottom` (at row y1), held constant outside those rows.
void canvas_add_mask_vgradient(Canvas* canvas, const Mask& mask, Rgb top, Rgb bottom, float y0,
                               float y1);
// Fills the canvas with a vertical gradient from `top` to `bottom`.
void canvas_fill_vgradient(Canvas* canvas, Rgb top, Rgb bottom);
// Adds a radial glow centred at (cx, cy): c * (1 - d/radius)^power for
// distances d below radius.
void canvas_add_radial(Canvas* canvas, float cx, float cy, float radius, float power, Rgb c);
// Fades the canvas to black over the outermost `margin` (at least 3)
// pixels of every side (the two outermost pixel rings become exactly
// black), so glow pictures never light the edge of their square.
void canvas_black_border(Canvas* canvas, int margin);
// Tone-maps (soft shoulder; channels above 1 spill into the others, so hot
// light turns white) and writes a 24-bit uncompressed TGA stored top row
// first with the origin bit set. 1 on success, 0 on failure.
int canvas_write_tga(const Canvas& canvas, const char* path);
// The same tone mapping into 8-bit R,G,B bytes, top row first.
std::vector<uint8_t> canvas_to_bytes(const Canvas& canvas);

// Text ink into the mask (max with what is there), centred on (cx, cy).
// 1 on success.
int mask_text(Mask* mask, TextFont* font, const char* text, int pixel_size, int tracking, float cx,
              float cy);
// Anti-aliased disc, ring (centre line radius, width) and rounded rectangle
// outline / fill (max with what is there).
void mask_disc(Mask* mask, float cx, float cy, float radius);
void mask_ring(Mask* mask, float cx, float cy, float radius, float line_width);
// Only the part of a ring whose angle (radians, 0 = up, clockwise) lies in
// [a0, a1].
void mask_arc(Mask* mask, float cx, float cy, float radius, float line_width, float a0, float a1);
void mask_round_rect(Mask* mask, float x0, float y0, float x1, float y1, float corner,
                     float line_width, int filled);
// Anti-aliased line segment with round ends.
void mask_line(Mask* mask, float x0, float y0, float x1, float y1, float line_width);

// Grows the coverage by `radius` pixels (maximum over a disc).
Mask mask_dilate(const Mask& mask, int radius);
// Gaussian-like blur: three box passes each way of half-width `radius`.
Mask mask_blur(const Mask& mask, int radius);
// The band just outside the shape: dilate(radius) minus the shape, >= 0.
Mask mask_outline(const Mask& mask, int radius);
// Multiplies the coverage pixel by pixel.
void mask_multiply(Mask* mask, const Mask& by);

// Deterministic hash of (seed, i) into [0, 1).
float hash01(uint32_t seed, uint32_t i);
