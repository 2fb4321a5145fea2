// The bitmap record: the reader chosen by extension, the 32 to 24-bit
// conversion, release, and the tracked blocks' source names.
#include <gtest/gtest.h>

#include <cstring>

#include "gfxlib/image_format.h"
#include "gfxlib/mem.h"
#include "picture_support.h"
#include "writers/pcx_writer.h"
#include "writers/tga_writer.h"

using namespace picture_test;

namespace {

// The readers tell themselves apart on a missing file: the TGA reader fails
// with 1, the PCX reader with -2; no matching row gives -9.
struct ExtensionCase {
  const char* name;
  int expected;
};

// Each name is matched on its last extension, whatever its case. A dot inside a directory name, a
// trailing dot, a longer extension such as ".tgax", or an earlier ".tga" before ".bmp" finds no
// reader.
const ExtensionCase extension_cases[] = {
    {"data\\logo\\missing_alfa.tga", 1},
    {"data\\logo\\MISSING_ALFA.TGA", 1},
    {"data/missing.Tga", 1},
    {"data\\tunel\\missing.pcx", -2},
    {"data\\tunel\\missing.PCX", -2},
    {"data\\missing.bmp", -9},
    {"data\\missing", -9},
    {"data\\missing.tga.bmp", -9},
    {"data.v2\\missing", -9},
    {"missing.", -9},
    {"missing.tgax", -9},
};

TEST(BitmapLoad, ChoosesTheReaderByTheLastExtension) {
  for (const ExtensionCase& c : extension_cases) {
    Bitmap b;
    // Filling the record with 0x5A lets the test spot any byte the loader writes, by comparing it
    // with a sentinel filled the same way.
    memset(&b, 0x5A, sizeof b);
    EXPECT_EQ(bitmap_load(c.name, &b), c.expected) << c.name;
    // -9 means no reader ran, so the record must come back byte for byte as it went in. The
    // readers' own failures may leave it changed.
    if (c.expected == -9) {  // untouched
      Bitmap sentinel;
      memset(&sentinel, 0x5A, sizeof sentinel);
      EXPECT_EQ(memcmp(&b, &sentinel, sizeof b), 0) << c.name;
    }
  }
}

TEST(BitmapLoad, ReadsBothFormatsFromDisk) {
  ScratchDir dir;
  const uint8_t rgb[] = {1, 2, 3, 4, 5, 6};
  // A 2 x 1, 24-bit picture with no palette; the PCX file below gets the same six bytes as three
  // planes.
  TgaImage image = {rgb, nullptr, 2, 1, 24};
  TgaWriteOptions options = {0, 0};
  ASSERT_TRUE(tga_write(dir.file("a.TGA").c_str(), &image, &options));
  ASSERT_TRUE(pcx_write_rgb(dir.file("b.pcx").c_str(), rgb, 2, 1));

  Bitmap b = {};
  ASSERT_EQ(bitmap_load(dir.file("a.TGA").c_str(), &b), 0);
  // TGA keeps 24 bits and the byte order it was written with.
  EXPECT_EQ(b.bpp, 24);
  EXPECT_EQ(Bytes(b.pixels, b.pixels + 6), Bytes(rgb, rgb + 6));
  bitmap_free(&b);
  ASSERT_EQ(bitmap_load(dir.file("b.pcx").c_str(), &b), 0);
  // The PCX reader turns three planes into 32 bits, reversing each pixel's bytes and adding a zero
  // byte: 1, 2, 3 becomes 3, 2, 1, 0.
  EXPECT_EQ(b.bpp, 32);
  const uint8_t bgr0[] = {3, 2, 1, 0, 6, 5, 4, 0};
  EXPECT_EQ(Bytes(b.pixels, b.pixels + 8), Bytes(bgr0, bgr0 + 8));
  bitmap_free(&b);
}

TEST(BitmapToRgb24, DropsTheFourthByteAndTurnsTheOrder) {
  Bitmap b = {};
  b.bpp = 32;
  b.width = 2;
  b.height = 1;
  b.pixels = (uint8_t*)mem_alloc(8, "test", __LINE__);
  // Each 4-byte pixel keeps its first three bytes in reverse order and drops the fourth. So 40 80
  // FF 00 becomes FF 80 40, and 01 02 03 04 becomes 03 02 01.
  const uint8_t bgra[] = {0x40, 0x80, 0xFF, 0x00, 0x01, 0x02, 0x03, 0x04};
  memcpy(b.pixels, bgra, 8);
  bitmap_to_rgb24(&b);
  ASSERT_NE(b.pixels, nullptr);
  const uint8_t rgb[] = {0xFF, 0x80, 0x40, 0x03, 0x02, 0x01};
  EXPECT_EQ(Bytes(b.pixels, b.pixels + 6), Bytes(rgb, rgb + 6));
  EXPECT_EQ(b.bpp, 24);
  bitmap_free(&b);
}

TEST(BitmapToRgb24, LeavesOtherDepthsAlone) {
  // A 24-bit block has no fourth byte to read: converting it would read
  // past the block.
  Bitmap b = {};
  b.bpp = 24;
  b.width = 1;
  b.height = 1;
  b.pixels = (uint8_t*)mem_alloc(3, "test", __LINE__);
  const uint8_t rgb[] = {1, 2, 3};
  memcpy(b.pixels, rgb, 3);
  uint8_t* before = b.pixels;
  bitmap_to_rgb24(&b);
  // The same pointer shows that a 24-bit record is not reallocated.
  EXPECT_EQ(b.pixels, before);
  EXPECT_EQ(Bytes(b.pixels, b.pixels + 3), Bytes(rgb, rgb + 3));
  bitmap_free(&b);
}

TEST(BitmapFree, EmptiesTheRecord) {
  Bitmap b = {};
  b.bpp = 8;
  b.width = 3;
  b.height = 4;
  // Even with no blocks to release, the dimensions are cleared.
  bitmap_free(&b);
  EXPECT_EQ(b.pixels, nullptr);
  EXPECT_EQ(b.palette, nullptr);
  EXPECT_EQ(b.bpp + b.width + b.height, 0);
}

// With tracking on, the readers' blocks carry their module's name and
// bitmap_free gives every byte back.
TEST(BitmapTracking, BlocksCarryTheReadersNames) {
  ScratchDir dir;
  uint8_t indices[6] = {0, 1, 2, 3, 4, 5};
  uint8_t palette[768] = {};
  TgaImage image = {indices, palette, 3, 2, 8};
  TgaWriteOptions options = {1, 0};
  ASSERT_TRUE(tga_write(dir.file("m.tga").c_str(), &image, &options));
  ASSERT_TRUE(pcx_write_indexed(dir.file("m.pcx").c_str(), indices, palette, 3, 2));

  // The tracking state is remembered so the test turns tracking off only if it was off before.
  const bool was_on = mem_state.tracking_enabled != 0;
  ASSERT_EQ(mem_tracking_start(), GFX_OK);
  struct {
    const char* file;
    const char* source;
  } cases[] = {{"m.tga", "gfxlib/tga"}, {"m.pcx", "gfxlib/pcx"}};
  for (const auto& c : cases) {
    const uint32_t before = mem_state.bytes_in_use;
    Bitmap b = {};
    ASSERT_EQ(bitmap_load(dir.file(c.file).c_str(), &b), 0) << c.file;
    // Both readers keep an 8-bit picture as 6 index bytes plus a 768-byte palette, and nothing
    // more stays allocated.
    EXPECT_EQ(mem_state.bytes_in_use - before, 6u + 768u) << c.file;
    int named = 0;
    // The whole trace table is searched for the two blocks. Each must record the reading module's
    // name as its source.
    for (int32_t i = 0; i < mem_state.trace_capacity; ++i) {
      const MemTrace& t = mem_state.trace_table[i];
      if (t.block == b.pixels || t.block == b.palette) {
        EXPECT_STREQ(t.file, c.source);
        ++named;
      }
    }
    EXPECT_EQ(named, 2) << c.file;
    bitmap_free(&b);
    EXPECT_EQ(mem_state.bytes_in_use, before) << c.file;
  }
  if (!was_on) mem_tracking_stop();
}

}  // namespace
