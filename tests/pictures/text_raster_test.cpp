// The FreeType text rasterizer: measuring agrees with drawing, centring
// centres the ink, fitting respects its box, and bad input fails cleanly.
#include <gtest/gtest.h>

#include <vector>

#include "writers/text_raster.h"

namespace {

// The box starts inverted (left and top huge, right and bottom -1), so the first inked pixel sets
// every edge; right stays -1 until some pixel is found, which is what any() tests.
struct InkBox {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right/bottom exclusive
  bool any() const { return right >= 0; }
};

// Scans the row-major coverage buffer for nonzero samples and grows the box to enclose them; one
// inked pixel at (3,5) gives left 3, top 5, right 4, bottom 6. A buffer with no ink returns the
// untouched starting values.
InkBox ink_box(const std::vector<uint8_t>& cover, int w, int h) {
  InkBox b;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if (cover[static_cast<size_t>(y) * w + x]) {
        if (x < b.left) b.left = x;
        if (y < b.top) b.top = y;
        // Adding 1 keeps right and bottom exclusive, so right - left is the ink width, the same
        // form as ink_right - ink_left.
        if (x + 1 > b.right) b.right = x + 1;
        if (y + 1 > b.bottom) b.bottom = y + 1;
      }
  return b;
}

class TextRaster : public ::testing::Test {
 protected:
  void SetUp() override {
    font = text_font_open(TEXT_FONT_DEFAULT);
    // Skipping in SetUp leaves font null, and TearDown still runs and passes that null to
    // text_font_close.
    if (!font) GTEST_SKIP() << "font " TEXT_FONT_DEFAULT " not installed (fonts-dejavu-core)";
  }
  void TearDown() override { text_font_close(font); }
  TextFont* font = nullptr;
};

TEST_F(TextRaster, DrawnInkMatchesTheMeasuredBox) {
  const char* texts[] = {"VP2", "pim", "19-22 ABRIL", "gy", "MESAS REDONDAS"};
  for (const char* text : texts) {
    for (int tracking : {0, 5}) {
      SCOPED_TRACE(std::string(text) + " tracking " + std::to_string(tracking));
      TextMetrics m;
      ASSERT_TRUE(text_measure(font, text, 32, tracking, &m));
      // The pen at x 20 and the baseline at row 80 of a 120-row buffer leave room above for
      // capitals (ink_top is negative) and below for the descenders of "gy", so no ink is clipped
      // and the drawn box can be compared with the measured one.
      const int w = 600, h = 120, pen_x = 20, base = 80;
      std::vector<uint8_t> cover(w * h, 0);
      ASSERT_TRUE(text_draw(font, text, 32, tracking, cover.data(), w, h, pen_x, base));
      InkBox b = ink_box(cover, w, h);
      ASSERT_TRUE(b.any());
      // Glyph bitmaps may carry empty edge rows/columns, so the drawn ink
      // lies within the measured box and nearly fills it.
      EXPECT_GE(b.left, pen_x + m.ink_left);
      EXPECT_LE(b.right, pen_x + m.ink_right);
      EXPECT_GE(b.top, base + m.ink_top);
      EXPECT_LE(b.bottom, base + m.ink_bottom);
      // The left gap plus the right gap between the measured box and the drawn ink may total at
      // most 2 pixels, so the measure cannot be much looser than the drawing.
      EXPECT_LE((pen_x + m.ink_right) - b.right + b.left - (pen_x + m.ink_left), 2);
      EXPECT_LE((base + m.ink_bottom) - b.bottom + b.top - (base + m.ink_top), 2);
      EXPECT_LT(m.ink_top, 0);  // capitals and ascenders rise above the baseline
    }
  }
  TextMetrics plain, tracked;
  ASSERT_TRUE(text_measure(font, "ABCD", 32, 0, &plain));
  ASSERT_TRUE(text_measure(font, "ABCD", 32, 4, &tracked));
  // Tracking goes only between neighbouring letters: "ABCD" has three gaps, so tracking 4 adds 3 x
  // 4 = 12 to the advance and nothing after the last letter.
  EXPECT_EQ(tracked.advance - plain.advance, 3 * 4);  // between letters only
}

TEST_F(TextRaster, CentringPutsTheInkOnTheCentre) {
  const int w = 256, h = 256;
  std::vector<uint8_t> cover(w * h, 0);
  ASSERT_TRUE(text_draw_centred(font, "CODE", 48, 2, cover.data(), w, h, 100.0f, 160.0f));
  InkBox b = ink_box(cover, w, h);
  ASSERT_TRUE(b.any());
  // With exclusive edges, the mean of left and right is the ink's centre; it must lie within 1.5
  // pixels of the requested point.
  EXPECT_NEAR(0.5 * (b.left + b.right), 100.0, 1.5);
  EXPECT_NEAR(0.5 * (b.top + b.bottom), 160.0, 1.5);
}

TEST_F(TextRaster, ClipsAtTheBufferEdges) {
  // Text hanging off every side draws only inside and does not crash.
  std::vector<uint8_t> cover(40 * 20 + 16, 0x5A);
  std::fill(cover.begin(), cover.begin() + 40 * 20, 0);
  // At size 64, six W glyphs centred in a 40 x 20 buffer overhang every edge.
  ASSERT_TRUE(text_draw_centred(font, "WWWWWW", 64, 0, cover.data(), 40, 20, 20.0f, 10.0f));
  for (size_t i = 40 * 20; i < cover.size(); i++) EXPECT_EQ(cover[i], 0x5A);
  InkBox b = ink_box(std::vector<uint8_t>(cover.begin(), cover.begin() + 800), 40, 20);
  EXPECT_TRUE(b.any());
}

TEST_F(TextRaster, FitSizeRespectsTheBox) {
  struct Case {
    const char* text;
    int max_w, max_h, max_size;
  } cases[] = {{"GRAPHICS", 196, 56, 64}, {"VELMORA PARTY 2", 330, 48, 60}, {"0", 140, 100, 140}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The fit uses tracking 2, and the checks below measure with the same tracking so they test
    // what was fitted.
    int size = text_fit_size(font, c.text, 2, c.max_w, c.max_h, c.max_size);
    ASSERT_GT(size, 0);
    ASSERT_LE(size, c.max_size);
    TextMetrics m;
    ASSERT_TRUE(text_measure(font, c.text, size, 2, &m));
    EXPECT_LE(m.ink_right - m.ink_left, c.max_w);
    EXPECT_LE(m.ink_bottom - m.ink_top, c.max_h);
    // When the result is below the cap, one size larger must overflow the box in width or height;
    // at the cap no larger size is allowed, so there is nothing to check.
    if (size < c.max_size) {  // the next size up no longer fits
      ASSERT_TRUE(text_measure(font, c.text, size + 1, 2, &m));
      EXPECT_TRUE(m.ink_right - m.ink_left > c.max_w || m.ink_bottom - m.ink_top > c.max_h);
    }
  }
  // When no size fits, the result is 0, which is why each case above asserts a size greater than
  // 0.
  EXPECT_EQ(text_fit_size(font, "TOO WIDE FOR THIS", 0, 10, 10, 64), 0);
}

TEST(TextRasterFailures, BadArgumentsFailCleanly) {
  EXPECT_EQ(text_font_open("/nonexistent/font.ttf"), nullptr);
  EXPECT_EQ(text_font_open(nullptr), nullptr);
  text_font_close(nullptr);
  TextMetrics m;
  EXPECT_EQ(text_measure(nullptr, "A", 12, 0, &m), 0);
  TextFont* font = text_font_open(TEXT_FONT_DEFAULT);
  if (!font) GTEST_SKIP() << "font not installed";
  EXPECT_EQ(text_measure(font, nullptr, 12, 0, &m), 0);
  EXPECT_EQ(text_measure(font, "A", 0, 0, &m), 0);
  uint8_t cover[16] = {};
  EXPECT_EQ(text_draw(font, "A", 12, 0, nullptr, 4, 4, 0, 0), 0);
  EXPECT_EQ(text_draw(font, "A", 12, 0, cover, 0, 4, 0, 0), 0);
  // An empty string measures to nothing and draws nothing.
  ASSERT_TRUE(text_measure(font, "", 12, 0, &m));
  EXPECT_EQ(m.advance, 0);
  EXPECT_EQ(m.ink_right - m.ink_left, 0);
  text_font_close(font);
}

}  // namespace
