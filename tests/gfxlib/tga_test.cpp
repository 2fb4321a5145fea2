// The TGA reader: hand-made files for each rule, damaged files, the
// format's own conformance pictures, and pictures ImageMagick writes or
// reads back from our writer, compared pixel for pixel.
#include <gtest/gtest.h>

#include <cstring>

#include "gfxlib/tga.h"
#include "picture_support.h"
#include "support/testdata.h"
#include "writers/tga_writer.h"

using namespace picture_test;

namespace {

// Builds the 18-byte header field by field, little-endian, with the map origin and the x, y origin
// left at zero; descriptor bit 0x20 is the one tga_facts reads as top row first, and the defaults
// give no ID field and no colour map.
Bytes header(int type, int width, int height, int bits, int id_length = 0, int map_type = 0, int map_length = 0,
             int map_bits = 0, int descriptor = 0) {
  Bytes b;
  put8(&b, id_length);
  put8(&b, map_type);
  put8(&b, type);
  put16(&b, 0);
  put16(&b, map_length);
  put8(&b, map_bits);
  put16(&b, 0);
  put16(&b, 0);
  put16(&b, width);
  put16(&b, height);
  put8(&b, bits);
  put8(&b, descriptor);
  return b;
}

// a is taken by value, so calls nest as cat(cat(header, map), pixels) without touching their
// arguments.
Bytes cat(Bytes a, std::initializer_list<int> tail) {
  put(&a, tail);
  return a;
}

Bytes cat(Bytes a, const Bytes& tail) {
  a.insert(a.end(), tail.begin(), tail.end());
  return a;
}

// Concatenates count copies: repeat(2, {3, 2, 1}) gives 3, 2, 1, 3, 2, 1.
Bytes repeat(int count, std::initializer_list<int> values) {
  Bytes b;
  for (int i = 0; i < count; ++i) put(&b, values);
  return b;
}

// A 256-entry map stored B,G,R with entry i = (i, i ^ 0xFF, 3) in R,G,B.
Bytes map_256() {
  Bytes b;
  // Entry 7 is stored 3, 248, 7, which the reader must hand back as R 7, G 248, B 3.
  for (int i = 0; i < 256; ++i) put(&b, {3, i ^ 0xFF, i});
  return b;
}

struct DecodeCase {
  const char* name;
  Bytes file;
  int width, height, bpp;
  // Expected leading bytes of the decoded pixels; only that many are compared, and has_palette
  // says whether the reader must keep a palette.
  Bytes pixels;
  bool has_palette;
};

std::vector<DecodeCase> decode_cases() {
  Bytes pal;
  for (int i = 0; i < 256; ++i) put(&pal, {i, i ^ 0xFF, 3});
  // Packet header: high bit set means one pixel repeated, clear means raw pixels, and the low
  // seven bits plus one give the count, so 0x83 gives four and 0x02 three. Missing file bytes read
  // as zero: in the packet without its pixel, byte 1 fills blue with green and red zero, hence 0,
  // 0, 1 twice after the swap to R,G,B. Maps that are not 256 x 24-bit are skipped and the indexes
  // kept.
  return {
      {"24-bit pixel turns B,G,R into R,G,B", cat(header(2, 1, 1, 24), {0x10, 0x20, 0x30}), 1, 1, 24, {0x30, 0x20, 0x10}, false},
      {"32-bit pixel stays as stored", cat(header(2, 1, 1, 32), {0x10, 0x20, 0x30, 0x40}), 1, 1, 32, {0x10, 0x20, 0x30, 0x40}, false},
      {"grey pixels as stored", cat(header(3, 3, 1, 8), {0, 0x80, 0xFF}), 3, 1, 8, {0, 0x80, 0xFF}, false},
      {"run packet 0x83 writes four pixels", cat(header(10, 4, 1, 24), {0x83, 1, 2, 3}), 4, 1, 24, repeat(4, {3, 2, 1}), false},
      {"raw packet 0x02 reads three pixels", cat(header(10, 3, 1, 24), {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 3, 1, 24,
       {3, 2, 1, 6, 5, 4, 9, 8, 7}, false},
      {"32-bit run stays B,G,R,A", cat(header(10, 2, 1, 32), {0x81, 1, 2, 3, 4}), 2, 1, 32, repeat(2, {1, 2, 3, 4}), false},
      {"packets run on across row ends", cat(header(10, 2, 2, 24), {0x82, 1, 2, 3, 0x00, 4, 5, 6}), 2, 2, 24,
       {3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4}, false},
      {"a run longer than the picture stops at its end", cat(header(10, 2, 1, 24), {0xFF, 1, 2, 3, 9, 9, 9}), 2, 1, 24,
       repeat(2, {3, 2, 1}), false},
      {"a raw packet longer than the picture stops at its end", cat(header(10, 2, 1, 24), {0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
       2, 1, 24, {3, 2, 1, 6, 5, 4}, false},
      {"image ID field is skipped", cat(header(2, 1, 1, 24, 5), {9, 9, 9, 9, 9, 0x10, 0x20, 0x30}), 1, 1, 24, {0x30, 0x20, 0x10}, false},
      {"256 x 24-bit map becomes the palette", cat(cat(header(1, 3, 1, 8, 0, 1, 256, 24), map_256()), {0, 7, 255}), 3, 1, 8, {0, 7, 255},
       true},
      {"mapped run-length", cat(cat(header(9, 3, 1, 8, 0, 1, 256, 24), map_256()), {0x82, 5}), 3, 1, 8, {5, 5, 5}, true},
      {"16-entry map is skipped", cat(cat(header(1, 2, 1, 8, 0, 1, 16, 24), repeat(16, {1, 2, 3})), {4, 9}), 2, 1, 8, {4, 9}, false},
      {"16-bit map is skipped", cat(cat(header(1, 2, 1, 8, 0, 1, 256, 16), repeat(256, {1, 2})), {4, 9}), 2, 1, 8, {4, 9}, false},
      {"map on a true-colour picture is skipped", cat(cat(header(2, 1, 1, 24, 0, 1, 2, 24), repeat(2, {7, 7, 7})), {1, 2, 3}), 1, 1,
       24, {3, 2, 1}, false},
      {"origin bit changes nothing", cat(header(2, 1, 2, 24, 0, 0, 0, 0, 0x20), {1, 2, 3, 4, 5, 6}), 1, 2, 24, {3, 2, 1, 6, 5, 4},
       false},
      // Cut run-length files: what the file lacks stays zero.
      {"short run-length data", cat(header(10, 3, 1, 24), {0x81, 1, 2, 3}), 3, 1, 24, {3, 2, 1, 3, 2, 1, 0, 0, 0}, false},
      {"run packet without its pixel", cat(header(10, 2, 1, 24), {0x81, 1}), 2, 1, 24, {0, 0, 1, 0, 0, 1}, false},
      {"empty picture", header(2, 0, 0, 24), 0, 0, 24, {}, false},
  };
}

TEST(TgaLoad, DecodesHandMadeFiles) {
  for (const DecodeCase& c : decode_cases()) {
    Bitmap b = {};
    // A return of 0 is success; pixels must be non-null even for the 0 x 0 picture.
    ASSERT_EQ(load_memory(tga_load_vfile, c.file, &b), 0) << c.name;
    EXPECT_EQ(b.width, c.width) << c.name;
    EXPECT_EQ(b.height, c.height) << c.name;
    EXPECT_EQ(b.bpp, c.bpp) << c.name;
    ASSERT_NE(b.pixels, nullptr) << c.name;
    EXPECT_EQ(Bytes(b.pixels, b.pixels + c.pixels.size()), c.pixels) << c.name;
    EXPECT_EQ(b.palette != nullptr, c.has_palette) << c.name;
    bitmap_free(&b);
  }
}

TEST(TgaLoad, PaletteIsRedGreenBlue) {
  Bitmap b = {};
  // A 1 x 1 mapped picture over map_256, so each stored B,G,R entry must come back R,G,B.
  ASSERT_EQ(load_memory(tga_load_vfile, cat(cat(header(1, 1, 1, 8, 0, 1, 256, 24), map_256()), {0}), &b), 0);
  ASSERT_NE(b.palette, nullptr);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(b.palette[i * 3 + 0], i);
    EXPECT_EQ(b.palette[i * 3 + 1], i ^ 0xFF);
    EXPECT_EQ(b.palette[i * 3 + 2], 3);
  }
  bitmap_free(&b);
}

struct RejectCase {
  const char* name;
  Bytes file;
};

TEST(TgaLoad, RejectsWithOneAndLeavesTheBitmap) {
  // Types 0, 11 and 32, bit depths 0, 7, 15 and 16, headers cut short or empty, and sizes too
  // large to allocate all return 1.
  const RejectCase cases[] = {
      {"image type 11", cat(header(11, 1, 1, 8), {0x80, 1})},
      {"image type 0", header(0, 1, 1, 24)},
      {"image type 32", header(32, 1, 1, 24)},
      {"16 bits per pixel", cat(header(2, 2, 2, 16), {0xFF, 0x7F})},
      {"15 bits per pixel, run-length", cat(header(10, 64, 64, 15), {0xFF, 0xFF, 0x7F})},
      {"0 bits per pixel, run-length", cat(header(10, 64, 64, 0), {0xFF, 0xFF})},
      {"7 bits per pixel", header(3, 1, 1, 7)},
      {"header cut short", Bytes{0, 0, 2, 0, 0}},
      {"empty file", Bytes{}},
      {"size beyond what can be allocated", header(2, 65535, 65535, 32)},
      {"24-bit size beyond what can be allocated", header(10, 65535, 65535, 24)},
  };
  for (const RejectCase& c : cases) {
    Bitmap b, sentinel;
    // Both structs get the same 0x5A bytes, so a byte-wise compare after a refused load shows
    // whether the reader wrote any field before refusing.
    memset(&b, 0x5A, sizeof b);
    memset(&sentinel, 0x5A, sizeof sentinel);
    EXPECT_EQ(load_memory(tga_load_vfile, c.file, &b), 1) << c.name;
    EXPECT_EQ(memcmp(&b, &sentinel, sizeof b), 0) << c.name;
  }
  Bitmap b = {};
  // A file that cannot be opened also returns 1.
  EXPECT_EQ(tga_load("no/such/file.tga", &b), 1);
}

// A header may claim any size; the file must be able to hold it before a
// block is allocated: uncompressed data in full, run-length data at 128
// pixels per packet of 1 + bytes-per-pixel bytes. 18 bytes claiming 65535 x
// 65535 once made the reader allocate and zero 4 GiB.
TEST(TgaLoad, RefusesFilesTooShortForTheSizeTheyClaim) {
  // Worked bounds: uncompressed 2 x 1 at 24 bits needs 6 bytes, so 5 is short; 8-bit run packets
  // are 2 bytes, so one allows 128 pixels and 129 is short; at 24 bits two 4-byte packets allow
  // 256, so 16 x 16 passes and 257 x 1 fails; a lone byte still counts as one packet. Colour map
  // bytes count for no pixels, so a whole map with no pixel byte is short.
  const struct {
    const char* name;
    Bytes file;
    int code;
  } cases[] = {
      {"18-byte grey claiming 65535 x 65535", header(3, 65535, 65535, 8), GFX_ERR_SHORT},
      {"18-byte run-length claiming 65535 x 65535", header(10, 65535, 65535, 8), GFX_ERR_SHORT},
      {"18-byte mapped run-length claiming 65535 x 65535", header(9, 65535, 65535, 8), GFX_ERR_SHORT},
      {"24-bit 4096 x 4096 over 7 bytes", cat(header(2, 4096, 4096, 24), {1, 2, 3, 4, 5, 6, 7}), GFX_ERR_SHORT},
      {"uncompressed one byte short", cat(header(2, 2, 1, 24), {1, 2, 3, 4, 5}), GFX_ERR_SHORT},
      {"uncompressed in full", cat(header(2, 2, 1, 24), {1, 2, 3, 4, 5, 6}), GFX_OK},
      {"palette cut, no pixels", cat(header(1, 1, 1, 8, 0, 1, 256, 24), {3, 2, 1}), GFX_ERR_SHORT},
      {"palette whole, no pixels", cat(header(1, 1, 1, 8, 0, 1, 256, 24), map_256()), GFX_ERR_SHORT},
      {"one 2-byte run packet: 128 pixels", cat(header(10, 128, 1, 8), {0xFF, 7}), GFX_OK},
      {"one 2-byte run packet: not 129", cat(header(10, 129, 1, 8), {0xFF, 7}), GFX_ERR_SHORT},
      {"a cut packet counts as one: 128 pixels", cat(header(10, 128, 1, 24), {0xFF}), GFX_OK},
      {"two 4-byte packets: 256 pixels", cat(header(10, 16, 16, 24), {0xFF, 1, 2, 3, 0xFF, 4, 5, 6}), GFX_OK},
      {"two 4-byte packets: not 257", cat(header(10, 257, 1, 24), {0xFF, 1, 2, 3, 0xFF, 4, 5, 6}), GFX_ERR_SHORT},
  };
  for (const auto& c : cases) {
    Bitmap b, sentinel;
    memset(&b, 0x5A, sizeof b);
    memset(&sentinel, 0x5A, sizeof sentinel);
    ASSERT_EQ(load_memory(tga_load_vfile, c.file, &b), c.code) << c.name;
    // Success allocates and is freed; a refusal must leave the sentinel bytes as they were.
    if (c.code == GFX_OK)
      bitmap_free(&b);
    else
      EXPECT_EQ(memcmp(&b, &sentinel, sizeof b), 0) << c.name;
  }
  // The same check on a disk file, whose remaining bytes come from the stream.
  ScratchDir dir;
  std::string path = dir.file("huge.tga");
  // 18 bytes claiming 65535 x 65535 at 8 bits, read through tga_load from the path rather than
  // from memory.
  ASSERT_TRUE(write_bytes(path, header(2, 65535, 65535, 8)));
  Bitmap b = {};
  EXPECT_EQ(tga_load(path.c_str(), &b), GFX_ERR_SHORT);
}

// The conformance suite's files against ImageMagick. ucm8's 16-bit colour
// map is not the 256 x 24-bit kind: the reader skips it and keeps the
// indexes, which must point at ImageMagick's colours through that map.
TEST(TgaLoad, ConformancePicturesMatchImageMagick) {
  REQUIRE_TESTDATA();
  if (!have_program(kConvert)) GTEST_SKIP() << "ImageMagick (/usr/bin/convert) is not installed";
  struct {
    const char* file;
    int bpp;
    bool palette;
  } cases[] = {{"ctc24.tga", 24, false}, {"utc24.tga", 24, false}, {"utc32.tga", 32, false},
               {"ubw8.tga", 8, false},   {"ucm8.tga", 8, false}};
  ScratchDir dir;
  for (const auto& c : cases) {
    const std::string path = testdata_path(std::string("tga/") + c.file);
    Bitmap b = {};
    ASSERT_EQ(tga_load(path.c_str(), &b), 0) << c.file;
    EXPECT_EQ(b.bpp, c.bpp) << c.file;
    EXPECT_EQ(b.palette != nullptr, c.palette) << c.file;
    Rgba theirs;
    ASSERT_TRUE(magick_read(path, dir, &theirs)) << c.file;
    // display_of takes the file bytes so that ucm8's indexes are looked up through its own 16-bit
    // map and each picture is turned by its origin bit.
    EXPECT_TRUE(same_picture(display_of(b, read_bytes(path), false), theirs)) << c.file;
    bitmap_free(&b);
  }
}

// Pictures ImageMagick writes: every kind the reader supports, both
// compressions and both row orders, against ImageMagick's own upright
// reading of the same file. (ImageMagick stores the top row first; without
// -orient TopLeft its descriptor still says bottom row first, so those files
// stand upside down in every viewer, ours included.) Run-length grey
// (type 11) is not a type the reader takes.
TEST(TgaLoad, ImageMagickPicturesDecodeExactly) {
  if (!have_program(kConvert)) GTEST_SKIP() << "ImageMagick (/usr/bin/convert) is not installed";
  struct {
    const char* name;
    SourceKind source;
    int width, height;
    const char* options;
    int image_type;
    // 0 marks the case the reader must refuse.
    int bpp;
    bool palette;
    int map_length;  // 0: no colour map expected
  } cases[] = {
      {"24 bits", SOURCE_RGB, 37, 5, "", 2, 24, false, 0},
      {"24 bits, top row first", SOURCE_RGB, 37, 5, "-orient TopLeft", 2, 24, false, 0},
      {"24 bits, run-length", SOURCE_RGB, 37, 5, "-compress RLE", 10, 24, false, 0},
      {"24 bits, run-length, top row first", SOURCE_RGB, 37, 5, "-compress RLE -orient TopLeft", 10, 24, false, 0},
      {"32 bits", SOURCE_RGBA, 37, 5, "", 2, 32, false, 0},
      {"32 bits, run-length, top row first", SOURCE_RGBA, 37, 5, "-compress RLE -orient TopLeft", 10, 32, false, 0},
      {"grey", SOURCE_GREY, 37, 5, "-type Grayscale", 3, 8, false, 0},
      {"grey, top row first", SOURCE_GREY, 3, 5, "-type Grayscale -orient TopLeft", 3, 8, false, 0},
      {"grey, run-length", SOURCE_GREY, 37, 5, "-type Grayscale -compress RLE", 11, 0, false, 0},
      {"256 colours", SOURCE_COLOURS_256, 37, 8, "-type Palette", 1, 8, true, 256},
      {"256 colours, run-length, top row first", SOURCE_COLOURS_256, 37, 8, "-type Palette -compress RLE -orient TopLeft", 9, 8,
       true, 256},
      {"16 colours", SOURCE_COLOURS_16, 37, 5, "-type Palette", 1, 8, false, 16},
      {"16 colours, run-length", SOURCE_COLOURS_16, 4, 5, "-type Palette -compress RLE", 9, 8, false, 16},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    // The RGBA source gets a .pam name because make_source writes P7 for it; the others are P5 or
    // P6 under a .ppm name.
    const std::string source = dir.file(c.source == SOURCE_RGBA ? "source.pam" : "source.ppm");
    // ref is the upright picture the source holds; the sizes let the colour sources use every
    // colour in the first pixels: 37 x 8 = 296 for 256, and 4 x 5 = 20 or 37 x 5 = 185 for 16.
    const Rgba ref = make_source(c.source, c.width, c.height, source);
    const std::string path = dir.file("magick.tga");
    // The options pick ImageMagick's output type, compression and row order; the asserted
    // image_type and map_length confirm it wrote the kind the case names.
    ASSERT_EQ(run(std::string(kConvert) + " '" + source + "' " + c.options + " '" + path + "'"), 0) << c.name;
    const Bytes file = read_bytes(path);
    const TgaFacts facts = tga_facts(file);
    ASSERT_EQ(facts.image_type, c.image_type) << c.name;
    EXPECT_EQ(facts.map_length, c.map_length) << c.name;
    Bitmap b = {};
    if (c.bpp == 0) {
      // The refused type 11 leaves b unallocated, so continue skips bitmap_free.
      EXPECT_EQ(tga_load(path.c_str(), &b), 1) << c.name;
      continue;
    }
    ASSERT_EQ(tga_load(path.c_str(), &b), 0) << c.name;
    EXPECT_EQ(b.bpp, c.bpp) << c.name;
    EXPECT_EQ(b.palette != nullptr, c.palette) << c.name;
    Rgba theirs;
    ASSERT_TRUE(magick_read(path, dir, &theirs)) << c.name;
    EXPECT_TRUE(same_picture(display_of(b, file, false), theirs)) << c.name;
    // ImageMagick's reading is held to ref only where the descriptor says top row first; the
    // comparison with our bitmap holds for both orders.
    if (facts.top_first) {
      EXPECT_TRUE(same_picture(theirs, ref)) << c.name;
    }
    bitmap_free(&b);
  }
}

// Our writer's files: ImageMagick reads the reference picture back, and so
// does our reader, except run-length grey (type 11), which it does not take.
TEST(TgaWrite, ImageMagickAndOurReaderReadItBack) {
  if (!have_program(kConvert)) GTEST_SKIP() << "ImageMagick (/usr/bin/convert) is not installed";
  ScratchDir dir;
  const Bytes palette = distinct_colours(256);
  const int kinds[] = {0, 1, 24, 32};  // 0 grey, 1 mapped
  // 32 files: 2 widths x 4 kinds x 2 compressions x 2 row orders.
  for (int width : {3, 37})
    for (int kind : kinds)
      for (int run_length = 0; run_length < 2; ++run_length)
        for (int top_first = 0; top_first < 2; ++top_first) {
          const int height = 6;
          Rgba ref;
          ref.width = width;
          ref.height = height;
          ref.pixels.assign((size_t)width * height * 4, 255);
          Bytes data;
          for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
              uint8_t* d = &ref.pixels[((size_t)y * width + x) * 4];
              if (kind == 0) {
                // Each pixel goes into data in the writer's input order and into ref as the
                // upright R,G,B(,A) it must show: one grey byte, one index into palette, or 3 or 4
                // pattern channels, R first.
                data.push_back(d[0] = d[1] = d[2] = pattern(x, y, 0));
              } else if (kind == 1) {
                int i = colour_index(x, y, width, 256);
                data.push_back((uint8_t)i);
                memcpy(d, &palette[(size_t)i * 3], 3);
              } else {
                for (int ch = 0; ch < kind / 8; ++ch) data.push_back(d[ch] = pattern(x, y, ch));
              }
            }
          // Grey and mapped both write 8 bits; a palette is passed only for kind 1.
          TgaImage image = {data.data(), kind == 1 ? palette.data() : nullptr, width, height, kind < 8 ? 8 : kind};
          TgaWriteOptions options = {run_length, top_first};
          const std::string path = dir.file("ours.tga");
          const std::string what = "width " + std::to_string(width) + " kind " + std::to_string(kind) + " rle " +
                                   std::to_string(run_length) + " top " + std::to_string(top_first);
          ASSERT_TRUE(tga_write(path.c_str(), &image, &options)) << what;
          Rgba theirs;
          ASSERT_TRUE(magick_read(path, dir, &theirs)) << what;
          // ImageMagick must read every combination back as ref, run-length grey included.
          EXPECT_TRUE(same_picture(theirs, ref)) << what;
          Bitmap b = {};
          // Run-length grey comes out as type 11, which the reader refuses with 1; nothing is
          // allocated, so the loop moves on.
          if (kind == 0 && run_length) {
            EXPECT_EQ(tga_load(path.c_str(), &b), 1) << what;
            continue;
          }
          ASSERT_EQ(tga_load(path.c_str(), &b), 0) << what;
          // Our reading, turned by the file's own origin bit inside display_of, must also equal
          // ref.
          EXPECT_TRUE(same_picture(display_of(b, read_bytes(path), false), ref)) << what;
          bitmap_free(&b);
        }
}

TEST(TgaWrite, RefusesBadArguments) {
  const uint8_t px[4] = {};
  TgaWriteOptions options = {0, 0};
  // Zero width, zero height, a width of 65536 that the 16-bit header field cannot hold, 16 bits
  // per pixel, and null pixels; px gives four bytes, one 32-bit pixel.
  TgaImage bad[] = {{px, nullptr, 0, 1, 24}, {px, nullptr, 1, 0, 24}, {px, nullptr, 65536, 1, 8},
                    {px, nullptr, 1, 1, 16}, {nullptr, nullptr, 1, 1, 8}};
  Bytes out;
  // tga_encode returns 0 on refusal; out is reused across the cases.
  for (const TgaImage& image : bad) EXPECT_EQ(tga_encode(&image, &options, &out), 0);
}

}  // namespace
