// The icon's box filter and its black-to-transparent rule, checked against a
// plain supersampling of the same picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "icon/icon.h"

namespace {

IconImage random_image(int w, int h, unsigned seed) {
  IconImage img{w, h, std::vector<uint8_t>((size_t)w * h * 4)};
  srand(seed);
  for (size_t i = 0; i < img.rgba.size(); i += 4) {
    uint8_t a = (uint8_t)(rand() & 255);
    for (int c = 0; c < 3; ++c) img.rgba[i + c] = (uint8_t)(rand() % (a + 1));  // premultiplied
    img.rgba[i + 3] = a;
  }
  return img;
}

// Independent truth: every source pixel copied `out` times each way makes a
// grid that `src` cells of the target tile exactly; a target pixel is the
// plain mean of its tile.
double supersampled(const IconImage& src, int ow, int oh, int ox, int oy, int c) {
  double sum = 0;
  for (int y = oy * src.height; y < (oy + 1) * src.height; ++y)
    for (int x = ox * src.width; x < (ox + 1) * src.width; ++x)
      sum += src.rgba[((size_t)(y / oh) * src.width + x / ow) * 4 + c];
  return sum / ((double)src.width * src.height);
}

TEST(IconBoxDownscale, MatchesSupersampling) {
  const int sizes[][4] = {{4, 4, 2, 2}, {3, 3, 2, 2}, {5, 7, 3, 2}, {7, 7, 2, 2}, {8, 8, 8, 8},
                          {16, 16, 5, 5}, {9, 4, 4, 3}};
  unsigned seed = 1;
  for (const auto& s : sizes) {
    IconImage src = random_image(s[0], s[1], seed++);
    IconImage out = icon_box_downscale(src, s[2], s[3]);
    ASSERT_EQ(out.width, s[2]);
    ASSERT_EQ(out.height, s[3]);
    for (int y = 0; y < s[3]; ++y)
      for (int x = 0; x < s[2]; ++x)
        for (int c = 0; c < 4; ++c)
          ASSERT_NEAR(out.rgba[((size_t)y * s[2] + x) * 4 + c], supersampled(src, s[2], s[3], x, y, c), 0.5001)
              << s[0] << "x" << s[1] << " -> " << s[2] << "x" << s[3] << " at " << x << "," << y << " channel " << c;
  }
}

TEST(IconBoxDownscale, RefusesGrowingAndEmptySizes) {
  IconImage src = random_image(4, 4, 9);
  for (auto wh : {std::pair<int, int>{5, 4}, {4, 5}, {0, 2}, {2, -1}}) {
    IconImage out = icon_box_downscale(src, wh.first, wh.second);
    EXPECT_EQ(out.width, 0);
    EXPECT_TRUE(out.rgba.empty());
  }
}

TEST(IconFromAdditive, BlackVanishesAndOverBlackGivesThePictureBack) {
  const uint8_t rgb[] = {0, 0, 0, 200, 100, 0, 255, 255, 255, 10, 40, 20};
  IconImage img = icon_from_additive(rgb, 4, 1);
  std::vector<uint8_t> straight = icon_straight_rgba(img);
  const uint8_t alphas[] = {0, 200, 255, 40};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(straight[i * 4 + 3], alphas[i]) << i;
    // Drawn over black: colour times alpha.
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(straight[i * 4 + c] * straight[i * 4 + 3] / 255.0, rgb[i * 3 + c], 1.0) << i << "," << c;
  }
  // The brightest channel becomes full strength.
  EXPECT_EQ(straight[4], 255);
  EXPECT_EQ(straight[4 * 3 + 1], 255);
}

// A 7 x 7 picture: '#' bright, '+' dim (below the dark limit), '.' black.
std::vector<uint8_t> picture(const char* rows) {
  std::vector<uint8_t> rgb;
  for (const char* p = rows; *p; ++p) {
    uint8_t v = *p == '#' ? 200 : *p == '+' ? 10 : 0;
    if (*p == '#' || *p == '+' || *p == '.') rgb.insert(rgb.end(), {v, v, (uint8_t)(v / 2)});
  }
  return rgb;
}

TEST(IconFromEmblem, WhatTheRingEnclosesStaysOpaque) {
  struct Case {
    const char* what;
    const char* rows;
    const char* opaque;  // 'o' where alpha must be 255, '.' where it must be 0, '-' brightness decides
  };
  const Case cases[] = {
      {"closed ring", ".......  .#####.  .#...#.  .#.+.#.  .#...#.  .#####.  .......",
                      ".......  .ooooo.  .ooooo.  .ooooo.  .ooooo.  .ooooo.  ......."},
      {"a gap lets the dark out", ".......  .##.##.  .#...#.  .#.+.#.  .#...#.  .#####.  .......",
                                  ".......  .oo.oo.  .o...o.  .o.-.o.  .o...o.  .ooooo.  ......."},
      {"dim pixels outside stay faint", "+......  .......  ..###..  ..#.#..  ..###..  .......  ......+",
                                        "-......  .......  ..ooo..  ..ooo..  ..ooo..  .......  ......-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> rgb = picture(c.rows);
    ASSERT_EQ(rgb.size(), 7u * 7 * 3);
    IconImage img = icon_from_emblem(rgb.data(), 7, 7, 16);
    int i = 0;
    for (const char* p = c.opaque; *p; ++p) {
      if (*p == ' ') continue;
      const uint8_t alpha = img.rgba[i * 4 + 3];
      const int expected = *p == 'o' ? 255 : *p == '.' ? 0 : 10;
      EXPECT_EQ(alpha, expected) << "pixel " << i;
      // Colours are kept as drawn (premultiplied: over black, the picture).
      EXPECT_EQ(img.rgba[i * 4], rgb[i * 3]) << "pixel " << i;
      i++;
    }
    EXPECT_EQ(i, 49);
  }
}

}  // namespace
