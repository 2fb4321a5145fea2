// FreeType text rasterizer for the content generators.
#include "writers/text_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdlib>

// Each font owns a separate FreeType library instance, so fonts open and close independently of
// one another.
struct TextFont {
  FT_Library library;
  FT_Face face;
};

TextFont* text_font_open(const char* path) {
  if (!path) return nullptr;
  // calloc starts both handles zeroed; each failure path releases only what was set up before it.
  TextFont* font = static_cast<TextFont*>(calloc(1, sizeof(TextFont)));
  if (!font) return nullptr;
  if (FT_Init_FreeType(&font->library) != 0) {
    free(font);
    return nullptr;
  }
  if (FT_New_Face(font->library, path, 0, &font->face) != 0) {
    FT_Done_FreeType(font->library);
    free(font);
    return nullptr;
  }
  return font;
}

void text_font_close(TextFont* font) {
  if (!font) return;
  // The face is released before the library that created it.
  FT_Done_Face(font->face);
  FT_Done_FreeType(font->library);
  free(font);
}

// Next code point of a UTF-8 string; malformed bytes come out as U+FFFD.
static uint32_t next_code_point(const unsigned char** s) {
  // The lead byte sets how many continuation bytes follow and which of its own bits count; e.g. C3
  // A9 keeps 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  const unsigned char* p = *s;
  uint32_t c = *p++;
  int extra = 0;
  if (c >= 0xF0 && c < 0xF8) {
    c &= 0x07;
    extra = 3;
  } else if (c >= 0xE0) {
    c &= 0x0F;
    extra = 2;
  } else if (c >= 0xC0) {
    c &= 0x1F;
    extra = 1;
  } else if (c >= 0x80) {
    *s = p;
    // A continuation byte found in lead position is consumed alone.
    return 0xFFFD;
  }
  for (int i = 0; i < extra; i++) {
    // A missing continuation stops before the offending byte, so that byte is decoded next as a
    // lead; a terminating zero fails this test too, so decoding never passes the string's end.
    if ((*p & 0xC0) != 0x80) {
      *s = p;
      return 0xFFFD;
    }
    c = (c << 6) | (*p++ & 0x3F);
  }
  *s = p;
  return c;
}

// Lays the string out glyph by glyph; measures always, and draws into
// `cover` when it is not null. Pen positions are in 1/64 pixel.
static int text_walk(TextFont* font, const char* text, int pixel_size, int tracking, TextMetrics* m,
                     uint8_t* cover, int width, int height, int pen_x, int baseline_y) {
  if (!font || !text || pixel_size <= 0 || pixel_size > 4096) return 0;
  FT_Face face = font->face;
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size)) != 0) return 0;
  TextMetrics r = {};
  // FreeType's 26.6 line metrics are rounded up to whole pixels; the descender is negated so it
  // comes out positive.
  r.ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  r.descender = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
  bool any_ink = false;
  long pen = 0;
  FT_UInt previous = 0;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  bool first = true;
  while (*s) {
    uint32_t code = next_code_point(&s);
    FT_UInt index = FT_Get_Char_Index(face, code);
    // Tracking goes between glyphs only, never before the first, in 1/64 units: 2 pixels adds 128.
    if (!first) pen += static_cast<long>(tracking) * 64;
    // Kerning needs both glyphs found; index 0, a character the face lacks, skips it.
    if (previous && index && FT_HAS_KERNING(face)) {
      FT_Vector kern;
      if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kern) == 0) pen += kern.x;
    }
    // One glyph that fails to load fails the whole string, and the metrics are not written.
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return 0;
    FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& b = g->bitmap;
    // The pen is rounded to the nearest pixel before the bitmap offset is added; e.g. pen 100
    // (about 1.56 px) gives (100 + 32) >> 6 = 2.
    int gx = static_cast<int>((pen + 32) >> 6) + g->bitmap_left;
    int gy = -g->bitmap_top;  // relative to the baseline, y down
    // Glyphs without a bitmap, such as spaces, advance the pen but leave the ink box alone, so a
    // string of spaces keeps it at zeros.
    if (b.width > 0 && b.rows > 0) {
      int right = gx + static_cast<int>(b.width);
      int bottom = gy + static_cast<int>(b.rows);
      if (!any_ink) {
        r.ink_left = gx;
        r.ink_right = right;
        r.ink_top = gy;
        r.ink_bottom = bottom;
        any_ink = true;
      } else {
        if (gx < r.ink_left) r.ink_left = gx;
        if (right > r.ink_right) r.ink_right = right;
        if (gy < r.ink_top) r.ink_top = gy;
        if (bottom > r.ink_bottom) r.ink_bottom = bottom;
      }
      // Only 8-bit grey bitmaps are copied, though other modes still count toward the ink box;
      // each pixel keeps the larger coverage, so overlaps never add up.
      if (cover && b.pixel_mode == FT_PIXEL_MODE_GRAY) {
        for (unsigned row = 0; row < b.rows; row++) {
          int y = baseline_y + gy + static_cast<int>(row);
          // Clipping is per row and per pixel, so text partly outside the buffer still draws its
          // visible part.
          if (y < 0 || y >= height) continue;
          const unsigned char* src = b.buffer + static_cast<long>(row) * b.pitch;
          for (unsigned col = 0; col < b.width; col++) {
            int x = pen_x + gx + static_cast<int>(col);
            if (x < 0 || x >= width) continue;
            uint8_t* d = cover + static_cast<long>(y) * width + x;
            if (src[col] > *d) *d = src[col];
          }
        }
      }
    }
    pen += g->advance.x;
    previous = index;
    first = false;
  }
  // The final pen, kerning and tracking included, rounded to whole pixels.
  r.advance = static_cast<int>((pen + 32) >> 6);
  if (m) *m = r;
  return 1;
}

int text_measure(TextFont* font, const char* text, int pixel_size, int tracking, TextMetrics* out) {
  return text_walk(font, text, pixel_size, tracking, out, nullptr, 0, 0, 0, 0);
}

int text_draw(TextFont* font, const char* text, int pixel_size, int tracking, uint8_t* cover,
              int width, int height, int pen_x, int baseline_y) {
  // Drawing needs a real buffer; measuring alone goes through text_measure with a null one.
  if (!cover || width <= 0 || height <= 0) return 0;
  return text_walk(font, text, pixel_size, tracking, nullptr, cover, width, height, pen_x,
                   baseline_y);
}

int text_draw_centred(TextFont* font, const char* text, int pixel_size, int tracking,
                      uint8_t* cover, int width, int height, float centre_x, float centre_y) {
  TextMetrics m;
  if (!text_measure(font, text, pixel_size, tracking, &m)) return 0;
  // Ink box centre relative to the pen start; the pen goes where that lands
  // on the requested centre.
  float ink_cx = 0.5f * static_cast<float>(m.ink_left + m.ink_right);
  float ink_cy = 0.5f * static_cast<float>(m.ink_top + m.ink_bottom);
  // E.g. ink x from 2 to 100 gives ink_cx 51, and for centre_x 128 the pen goes to floor(128 - 51
  // + 0.5) = 77.
  int pen_x = static_cast<int>(std::floor(centre_x - ink_cx + 0.5f));
  int baseline_y = static_cast<int>(std::floor(centre_y - ink_cy + 0.5f));
  return text_draw(font, text, pixel_size, tracking, cover, width, height, pen_x, baseline_y);
}

int text_fit_size(TextFont* font, const char* text, int tracking, int max_width, int max_height,
                  int max_size) {
  // Ink size grows with the pixel size (up to hinting wobble), so search
  // down from the top: strings are short and this runs at build time only.
  for (int size = max_size; size >= 4; size--) {
    TextMetrics m;
    // The first size from the top that fits is returned; a max_size below 4 skips the loop and
    // gives 0, and a measuring failure ends the search at once with 0.
    if (!text_measure(font, text, size, tracking, &m)) return 0;
    if (m.ink_right - m.ink_left <= max_width && m.ink_bottom - m.ink_top <= max_height) return size;
  }
  return 0;
}
