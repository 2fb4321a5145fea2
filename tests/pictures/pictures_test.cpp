// The generated overlay pictures: present, readable by ImageMagick at the
// right size, stored upright (top row first with the origin bit, and the
// design itself not upside down), 24-bit (the demo uploads every picture
// as three bytes per pixel), black-bordered where they are added onto the
// frame, and the same bytes on every run of the generator.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/command_output.h"
#include "support/testdata.h"

namespace {

struct PictureCase {
  const char* name;  // under data/
  int size;
  bool glow;  // added onto the frame: black background and border
};

std::vector<PictureCase> all_pictures() {
  std::vector<PictureCase> v = {
      {"loading.tga", 512, false},        {"light/light.tga", 64, true},
      {"logo/alfa.tga", 256, true},       {"present/code.tga", 256, true},
      {"present/music.tga", 256, true},   {"present/graphics.tga", 256, true},
      {"present/pim.tga", 256, true},     {"present/torvil.tga", 256, true},
      {"present/sorbetto.tga", 256, true}, {"present/m5k.tga", 256, true},
      {"present/vp2.tga", 512, true},     {"tunel/redlocal.tga", 256, true},
      {"tunel/200plazas.tga", 256, true}, {"tunel/aguacaliente.tga", 256, true},
      {"tunel/internet.tga", 256, true},  {"tunel/mesasredonda.tga", 256, true},
      {"tunel/1922abril.tga", 256, true}, {"final/fin.tga", 512, true},
  };
  static const char* numbers[16] = {"present/0.tga",  "present/1.tga",  "present/2.tga",
                                    "present/3.tga",  "present/4.tga",  "present/5.tga",
                                    "present/6.tga",  "present/7.tga",  "present/8.tga",
                                    "present/9.tga",  "present/10.tga", "present/11.tga",
                                    "present/12.tga", "present/13.tga", "present/14.tga",
                                    "present/15.tga"};
  for (const char* n : numbers) v.push_back({n, 256, true});
  return v;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string generator_path() { return build_path("tools/pictures/velmora-pictures"); }

bool generator_built() {
  struct stat st;
  return stat(generator_path().c_str(), &st) == 0;
}

#define REQUIRE_PICTURES()                                                                   \
  do {                                                                                       \
    if (!generator_built())                                                                  \
      GTEST_SKIP() << "the picture generator was not built (content generation is off)"; \
  } while (0)

// An uncompressed 24-bit TGA split into its header fields and pixels as
// stored (B,G,R, rows in file order).
struct Tga {
  int type, width, height, bits, descriptor;
  std::vector<uint8_t> pixels;
};

bool parse_tga(const std::vector<uint8_t>& b, Tga* t) {
  if (b.size() < 18) return false;
  t->type = b[2];
  t->width = b[12] | (b[13] << 8);
  t->height = b[14] | (b[15] << 8);
  t->bits = b[16];
  t->descriptor = b[17];
  size_t start = 18 + b[0];
  size_t need = static_cast<size_t>(t->width) * t->height * 3;
  if (t->type != 2 || t->bits != 24 || b.size() < start + need) return false;
  t->pixels.assign(b.begin() + start, b.begin() + start + need);
  return true;
}

// The row with the most light of an 8-bit grey image, 0 = top.
int brightest_row(const std::vector<uint8_t>& grey, int w, int h) {
  long best = -1;
  int best_row = -1;
  for (int y = 0; y < h; y++) {
    long sum = 0;
    for (int x = 0; x < w; x++) sum += grey[static_cast<size_t>(y) * w + x];
    if (sum > best) {
      best = sum;
      best_row = y;
    }
  }
  return best_row;
}

}  // namespace

TEST(Pictures, EveryPictureIsAnUprightSquare24BitTga) {
  REQUIRE_PICTURES();
  for (const PictureCase& c : all_pictures()) {
    SCOPED_TRACE(c.name);
    Tga t;
    ASSERT_TRUE(parse_tga(read_file(build_path("data/") + c.name), &t))
        << "missing or not an uncompressed 24-bit TGA";
    EXPECT_EQ(t.width, c.size);
    EXPECT_EQ(t.height, c.size);
    EXPECT_EQ(t.descriptor & 0x20, 0x20) << "rows must be stored top row first";
  }
}

// ImageMagick reads every picture at its size, reports it top-left origin,
// and its upright decoding equals our stored rows (so row 0 is the top).
TEST(Pictures, ImageMagickReadsThemUpright) {
  REQUIRE_PICTURES();
  if (!have_program("/usr/bin/identify") || !have_program("/usr/bin/convert"))
    GTEST_SKIP() << "ImageMagick (/usr/bin/identify, /usr/bin/convert) not installed";
  for (const PictureCase& c : all_pictures()) {
    SCOPED_TRACE(c.name);
    std::string path = build_path("data/") + c.name;
    std::string info = command_output("/usr/bin/identify -format '%w %h %[orientation]' '" + path + "'");
    EXPECT_EQ(info, std::to_string(c.size) + " " + std::to_string(c.size) + " TopLeft");
    std::string rgb =
        command_output("/usr/bin/convert -auto-orient '" + path + "' -depth 8 rgb:-");
    Tga t;
    ASSERT_TRUE(parse_tga(read_file(path), &t));
    ASSERT_EQ(rgb.size(), t.pixels.size());
    size_t mismatches = 0;
    for (size_t i = 0; i < t.pixels.size(); i += 3)
      if (static_cast<uint8_t>(rgb[i]) != t.pixels[i + 2] ||
          static_cast<uint8_t>(rgb[i + 1]) != t.pixels[i + 1] ||
          static_cast<uint8_t>(rgb[i + 2]) != t.pixels[i])
        mismatches++;
    EXPECT_EQ(mismatches, 0u);
  }
}

// The designs themselves stand upright: the brightest row (the middle of
// the largest lettering) lies where the layout puts it, which a picture
// turned upside down would move to the mirrored band: the name cards'
// names above the small role line, the party title above the middle, the
// closing picture's title below it.
TEST(Pictures, DesignsAreNotUpsideDown) {
  REQUIRE_PICTURES();
  if (!have_program("/usr/bin/convert")) GTEST_SKIP() << "/usr/bin/convert not installed";
  struct Case {
    const char* name;
    int size;
    int lo, hi;  // expected rows of the brightest row, [lo, hi)
  } cases[] = {
      {"present/pim.tga", 256, 80, 128},      {"present/torvil.tga", 256, 80, 128},
      {"present/sorbetto.tga", 256, 80, 128}, {"present/m5k.tga", 256, 80, 128},
      {"present/vp2.tga", 512, 210, 256},     {"final/fin.tga", 512, 270, 320},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string grey = command_output("/usr/bin/convert -auto-orient '" + build_path("data/") +
                                  c.name + "' -colorspace gray -depth 8 gray:-");
    ASSERT_EQ(grey.size(), static_cast<size_t>(c.size) * c.size);
    std::vector<uint8_t> g(grey.begin(), grey.end());
    int row = brightest_row(g, c.size, c.size);
    EXPECT_GE(row, c.lo);
    EXPECT_LT(row, c.hi);
  }
}

// Glow pictures are added onto the frame: the outer two-pixel frame must
// be pure black (the light glow is also drawn with linear filtering and
// repeat wrapping, where a lit edge would bleed across), and the middle
// must actually hold light.
TEST(Pictures, GlowPicturesHaveBlackBordersAndLight) {
  REQUIRE_PICTURES();
  for (const PictureCase& c : all_pictures()) {
    if (!c.glow) continue;
    SCOPED_TRACE(c.name);
    Tga t;
    ASSERT_TRUE(parse_tga(read_file(build_path("data/") + c.name), &t));
    int lit_border = 0, max_value = 0;
    for (int y = 0; y < t.height; y++)
      for (int x = 0; x < t.width; x++) {
        const uint8_t* p = &t.pixels[(static_cast<size_t>(y) * t.width + x) * 3];
        int v = std::max(p[0], std::max(p[1], p[2]));
        bool border = x < 2 || y < 2 || x >= t.width - 2 || y >= t.height - 2;
        if (border && v != 0) lit_border++;
        if (v > max_value) max_value = v;
      }
    EXPECT_EQ(lit_border, 0);
    EXPECT_GE(max_value, 240) << "no bright light in the picture";
  }
  // The light glow peaks at its centre.
  Tga light;
  ASSERT_TRUE(parse_tga(read_file(build_path("data/light/light.tga")), &light));
  auto level = [&](int x, int y) { return light.pixels[(static_cast<size_t>(y) * 64 + x) * 3 + 1]; };
  EXPECT_GT(level(32, 32), 240);
  EXPECT_GT(level(32, 32), level(32, 16));
  EXPECT_GT(level(32, 16), level(32, 6));
}

// A second run of the generator writes the same bytes as the build did.
TEST(Pictures, GeneratorIsDeterministic) {
  REQUIRE_PICTURES();
  char dir[] = "/tmp/velmora_pictures_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string cmd = "'" + generator_path() + "' '" + dir + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
  for (const PictureCase& c : all_pictures()) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> again = read_file(std::string(dir) + "/" + c.name);
    ASSERT_FALSE(again.empty());
    EXPECT_TRUE(again == read_file(build_path("data/") + c.name));
  }
  std::string clean = std::string("rm -rf '") + dir + "'";
  ASSERT_EQ(system(clean.c_str()), 0);
}
