// Text rasterizer for the content generators (never linked into the demo):
// renders a UTF-8 string with FreeType into an 8-bit coverage buffer
// (0 = no ink, 255 = fully covered), with measuring for placement.
//
// Coordinates are pixels, x to the right, y DOWN (row 0 is the top row of
// the buffer). A pen position is the left end of the text's baseline.
//
//   TextFont* font = text_font_open(TEXT_FONT_DEFAULT);
//   TextMetrics m;
//   text_measure(font, "CODE", 64, 0, &m);
//   text_draw_centred(font, "CODE", 64, 0, cover, 256, 256, 128.0f, 128.0f);
//   text_font_close(font);
#pragma once
#include <cstdint>

// DejaVu Sans Bold from the Debian package fonts-dejavu-core.
#define TEXT_FONT_DEFAULT "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

// An open font face and its FreeType library instance; opaque.
struct TextFont;

// Size of a string as it would be drawn at a pixel size. All in pixels.
struct TextMetrics {
  int advance;    // pen travel from the first glyph's origin to the end
  int ink_left;   // ink box relative to the pen start, x: left and right
  int ink_right;  //   (exclusive) edges; 0, 0 when the string has no ink
  int ink_top;    // ink box relative to the baseline, y down: top (negative
  int ink_bottom; //   above the baseline) and bottom (exclusive) edges
  int ascender;   // the face's line ascender (positive, above the baseline)
  int descender;  // the face's line descender (positive, below the baseline)
};

// Opens a font file (TrueType/OpenType). Null when FreeType or the file fails.
TextFont* text_font_open(const char* path);
// Closes the face and its library; null is ignored.
void text_font_close(TextFont* font);

// Measures `text` at `pixel_size` (em height in pixels) with `tracking`
// extra pixels between letters. 1 on success, 0 on a bad argument or a
// glyph FreeType cannot load.
int text_measure(TextFont* font, const char* text, int pixel_size, int tracking, TextMetrics* out);

// Draws `text` with its pen starting at (pen_x, baseline_y) into `cover`
// (width x height bytes, row 0 at the top), keeping the larger of the old
// and the new coverage at every pixel; ink outside the buffer is clipped.
// 1 on success, 0 as text_measure.
int text_draw(TextFont* font, const char* text, int pixel_size, int tracking, uint8_t* cover,
              int width, int height, int pen_x, int baseline_y);

// Draws `text` with its ink box centred on (centre_x, centre_y), rounded to
// whole pixels. 1 on success, 0 as text_measure.
int text_draw_centred(TextFont* font, const char* text, int pixel_size, int tracking,
                      uint8_t* cover, int width, int height, float centre_x, float centre_y);

// The largest pixel size (at most `max_size`) at which `text` with
// `tracking` has an ink box no wider than `max_width` and no taller than
// `max_height`; 0 when even size 4 does not fit or on failure.
int text_fit_size(TextFont* font, const char* text, int tracking, int max_width, int max_height,
                  int max_size);
