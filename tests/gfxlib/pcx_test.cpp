// The PCX reader: hand-made files for each rule, damaged files and the
// result codes, and pictures ImageMagick writes or reads back from our
// writer, compared pixel for pixel.
#include <gtest/gtest.h>

#include <cstring>

#include "gfxlib/pcx.h"
#include "picture_support.h"
#include "support/testdata.h"
#include "writers/pcx_writer.h"

using namespace picture_test;

namespace {

// The defaults form a header the reader accepts: manufacturer 10, version 5, run-length encoding 1
// and 8 bits per plane. code_cases changes one field at a time to reach each refusal.
struct PcxHeader {
  int manufacturer = 10, version = 5, encoding = 1, bits = 8;
  int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  int planes = 1, bytes_per_line = 2;
};

// The header is 128 bytes. The 16-bit fields at offsets 4, 6, 8, 10 and 66 are written low byte
// first, and the plane count is the single byte at 65.
Bytes header(const PcxHeader& h) {
  Bytes b(128, 0);
  b[0] = (uint8_t)h.manufacturer;
  b[1] = (uint8_t)h.version;
  b[2] = (uint8_t)h.encoding;
  b[3] = (uint8_t)h.bits;
  const int words[][2] = {{4, h.xmin}, {6, h.ymin}, {8, h.xmax}, {10, h.ymax}, {66, h.bytes_per_line}};
  for (const auto& w : words) {
    b[(size_t)w[0]] = (uint8_t)(w[1] & 0xFF);
    b[(size_t)w[0] + 1] = (uint8_t)((w[1] >> 8) & 0xFF);
  }
  b[65] = (uint8_t)h.planes;
  return b;
}

// PCX bounds are inclusive, so a width of 3 is stored as xmin 0, xmax 2.
PcxHeader size(int width, int height, int planes, int bytes_per_line) {
  PcxHeader h;
  h.xmax = width - 1;
  h.ymax = height - 1;
  h.planes = planes;
  h.bytes_per_line = bytes_per_line;
  return h;
}

Bytes cat(Bytes a, std::initializer_list<int> tail) {
  put(&a, tail);
  return a;
}

// Marker 12 and a palette whose entry i is (i, 255 - i, 0xFC).
Bytes with_palette(Bytes a) {
  // The palette block is the byte 12 followed by 768 colour bytes, so the marker always sits 769
  // bytes from the end.
  a.push_back(12);
  for (int i = 0; i < 256; ++i) put(&a, {i, 255 - i, 0xFC});
  return a;
}

struct DecodeCase {
  const char* name;
  Bytes file;
  int width, height, bpp;
  Bytes pixels;
};

std::vector<DecodeCase> decode_cases() {
  return {
      {"1 plane, width 3 padded to 4 bytes a line", with_palette(cat(header(size(3, 2, 1, 4)), {1, 2, 3, 0, 4, 5, 6, 0})), 3, 2, 8,
       {1, 2, 3, 4, 5, 6}},
      {"run C5 80 moves x to 5; one more literal is padding", with_palette(cat(header(size(3, 2, 1, 6)), {0xC5, 0x80, 7, 1, 2, 3, 0, 0, 0})),
       3, 2, 8, {0x80, 0x80, 0x80, 1, 2, 3}},
      {"a run never writes past the width", with_palette(cat(header(size(2, 2, 1, 2)), {0xC3, 9, 1, 2})), 2, 2, 8, {9, 9, 1, 2}},
      {"a value of C0 or more comes as a run of one", with_palette(cat(header(size(2, 1, 1, 2)), {0xC1, 0xC5, 0xC1, 0xFF})), 2, 1, 8,
       {0xC5, 0xFF}},
      {"a run of zero writes nothing", with_palette(cat(header(size(2, 1, 1, 2)), {0xC0, 0x55, 1, 2})), 2, 1, 8, {1, 2}},
      {"padding runs are skipped", with_palette(cat(header(size(1, 2, 1, 4)), {5, 0xC3, 0, 6, 0xC3, 0})), 1, 2, 8, {5, 6}},
      {"3 planes: red 11, green 22, blue 33 is 33 22 11 00", cat(header(size(1, 1, 3, 2)), {0x11, 0, 0x22, 0, 0x33, 0}), 1, 1, 32,
       {0x33, 0x22, 0x11, 0}},
      {"3 planes, width 5 decodes 3 x 6 bytes a row",
       cat(header(size(5, 2, 3, 6)), {1, 2, 3, 4, 5, 99, 6, 7, 8, 9, 10, 99, 11, 12, 13, 14, 15, 99,
                                      101, 102, 103, 104, 105, 99, 106, 107, 108, 109, 110, 99, 111, 112, 113, 114, 115, 99}),
       5, 2, 32,
       {11, 6, 1, 0, 12, 7, 2, 0, 13, 8, 3, 0, 14, 9, 4, 0, 15, 10, 5, 0,
        111, 106, 101, 0, 112, 107, 102, 0, 113, 108, 103, 0, 114, 109, 104, 0, 115, 110, 105, 0}},
      // Planes stored unpadded at an odd width (as ImageMagick writes them):
      // the header's bytes per line is the plane length.
      {"3 planes, width 3 stored unpadded", cat(header(size(3, 2, 3, 3)), {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19}),
       3, 2, 32, {7, 4, 1, 0, 8, 5, 2, 0, 9, 6, 3, 0, 17, 14, 11, 0, 18, 15, 12, 0, 19, 16, 13, 0}},
      {"3 planes, extra padding in bytes per line", cat(header(size(1, 2, 3, 3)), {1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 5, 0, 0, 6, 0, 0}),
       1, 2, 32, {3, 2, 1, 0, 6, 5, 4, 0}},
      {"3 planes, bytes per line below the width: width rounded up to even",
       cat(header(size(3, 1, 3, 0)), {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}), 3, 1, 32, {7, 4, 1, 0, 8, 5, 2, 0, 9, 6, 3, 0}},
      {"3 planes: a run stops at the row's end", cat(header(size(1, 2, 3, 2)), {0xC8, 7, 1, 0, 2, 0, 3, 0}), 1, 2, 32,
       {7, 7, 7, 0, 3, 2, 1, 0}},
      // What a short file lacks stays zero.
      {"3 planes, short data", cat(header(size(2, 2, 3, 2)), {1, 2}), 2, 2, 32, {0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"3 planes, run without its value", cat(header(size(2, 1, 3, 2)), {0xC2}), 2, 1, 32, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"origin away from zero", cat(header([] {
                                      // xmin 10 to xmax 11 gives width 2, and ymin = ymax = 5
                                      // gives height 1. Bytes 1 2 are red, 3 4 green and 5 6 blue,
                                      // so the first pixel is 5, 3, 1, 0.
                                      PcxHeader h = size(1, 1, 3, 2);
                                      h.xmin = 10, h.xmax = 11, h.ymin = 5, h.ymax = 5;
                                      return h;
                                    }()),
                                    {1, 2, 3, 4, 5, 6}),
       2, 1, 32, {5, 3, 1, 0, 6, 4, 2, 0}},
  };
}

TEST(PcxLoad, DecodesHandMadeFiles) {
  for (const DecodeCase& c : decode_cases()) {
    Bitmap b = {};
    // load_memory runs the reader over the bytes held in memory rather than over a disk file.
    ASSERT_EQ(load_memory(pcx_load_vfile, c.file, &b), 0) << c.name;
    EXPECT_EQ(b.width, c.width) << c.name;
    EXPECT_EQ(b.height, c.height) << c.name;
    EXPECT_EQ(b.bpp, c.bpp) << c.name;
    ASSERT_NE(b.pixels, nullptr) << c.name;
    // Only the expected bytes are compared, counted from the start of the block.
    EXPECT_EQ(Bytes(b.pixels, b.pixels + c.pixels.size()), c.pixels) << c.name;
    // Only 8-bit, one-plane results carry a palette.
    EXPECT_EQ(b.palette != nullptr, c.bpp == 8) << c.name;
    bitmap_free(&b);
  }
}

// The file holds entry i as (i, 255 - i, 0xFC), and the reader shifts each component right by 2.
// For i = 200 that gives 50, 13 and 0x3F.
TEST(PcxLoad, PaletteComponentsRunFrom0To63) {
  Bitmap b = {};
  ASSERT_EQ(load_memory(pcx_load_vfile, with_palette(cat(header(size(1, 1, 1, 2)), {0, 0})), &b), 0);
  ASSERT_NE(b.palette, nullptr);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(b.palette[i * 3 + 0], i >> 2);
    EXPECT_EQ(b.palette[i * 3 + 1], (255 - i) >> 2);
    EXPECT_EQ(b.palette[i * 3 + 2], 0x3F);  // 0xFC
  }
  bitmap_free(&b);
}

// UNTOUCHED means every byte of the record is unchanged. NO_BLOCKS means the pixel and palette
// pointers are null. EMPTIED also means width, height and bpp are zero.
enum After { UNTOUCHED, NO_BLOCKS, EMPTIED };

struct CodeCase {
  const char* name;
  Bytes file;
  int code;
  After after;
};

std::vector<CodeCase> code_cases() {
  // The base file is a valid 4 x 4, one-plane picture made of four C4 runs of four bytes each,
  // plus a palette. Each case edits one header field.
  auto with = [](void (*edit)(PcxHeader*)) {
    PcxHeader h = size(4, 4, 1, 4);
    edit(&h);
    return with_palette(cat(header(h), {0xC4, 1, 0xC4, 2, 0xC4, 3, 0xC4, 4}));
  };
  Bytes no_marker = with_palette(cat(header(size(2, 1, 1, 2)), {1, 2}));
  // Overwriting the byte 769 from the end replaces the marker 12 with 11, while the file length
  // stays the same.
  no_marker[no_marker.size() - 769] = 11;
  return {
      {"version 3", with([](PcxHeader* h) { h->version = 3; }), PCX_ERR_HEADER, UNTOUCHED},
      {"manufacturer 11", with([](PcxHeader* h) { h->manufacturer = 11; }), PCX_ERR_HEADER, UNTOUCHED},
      {"no run-length", with([](PcxHeader* h) { h->encoding = 0; }), PCX_ERR_HEADER, UNTOUCHED},
      {"4 bits per plane", with([](PcxHeader* h) { h->bits = 4; }), PCX_ERR_HEADER, UNTOUCHED},
      {"header cut short", Bytes{10, 5, 1}, PCX_ERR_HEADER, UNTOUCHED},
      {"empty file", Bytes{}, PCX_ERR_HEADER, UNTOUCHED},
      {"2 planes", with([](PcxHeader* h) { h->planes = 2; }), PCX_ERR_UNSUPPORTED, NO_BLOCKS},
      {"4 planes", with([](PcxHeader* h) { h->planes = 4; }), PCX_ERR_UNSUPPORTED, NO_BLOCKS},
      {"xmin beyond xmax", with([](PcxHeader* h) { h->xmin = 5, h->xmax = 3; }), PCX_ERR_UNSUPPORTED, NO_BLOCKS},
      {"ymin beyond ymax", with([](PcxHeader* h) { h->ymin = 1, h->ymax = 0; }), PCX_ERR_UNSUPPORTED, NO_BLOCKS},
      {"width 65536", with([](PcxHeader* h) { h->xmax = 65535; }), PCX_ERR_UNSUPPORTED, NO_BLOCKS},
      {"size beyond what can be allocated",
       with([](PcxHeader* h) { h->xmax = 65534, h->ymax = 65534, h->planes = 3; }), PCX_ERR_UNSUPPORTED, NO_BLOCKS},
      {"1 plane without the palette marker", no_marker, PCX_ERR_DECODE, EMPTIED},
      {"1 plane, file shorter than a palette", cat(header(size(2, 1, 1, 2)), {1, 2}), PCX_ERR_DECODE, EMPTIED},
  };
}

TEST(PcxLoad, ResultCodes) {
  for (const CodeCase& c : code_cases()) {
    Bitmap b, sentinel;
    memset(&b, 0x5A, sizeof b);
    memset(&sentinel, 0x5A, sizeof sentinel);
    EXPECT_EQ(load_memory(pcx_load_vfile, c.file, &b), c.code) << c.name;
    if (c.after == UNTOUCHED) {
      EXPECT_EQ(memcmp(&b, &sentinel, sizeof b), 0) << c.name;
    } else {
      // Failures past the header check clear both pointers, even though the record started full of
      // 0x5A bytes.
      EXPECT_EQ(b.pixels, nullptr) << c.name;
      EXPECT_EQ(b.palette, nullptr) << c.name;
    }
    if (c.after == EMPTIED) {
      EXPECT_EQ(b.width + b.height + b.bpp, 0) << c.name;
    }
  }
  Bitmap b = {};
  // A path that cannot be opened is reported as PCX_ERR_OPEN, apart from every decoding code.
  EXPECT_EQ(pcx_load("no/such/file.pcx", &b), PCX_ERR_OPEN);
}

// A header may claim any size; two bytes of run-length data expand to 63 at
// most, so the file must be long enough for the pixels before a block is
// allocated. A bare 128-byte header claiming 65535 x 65535 once made the
// reader allocate and zero 4 GiB.
TEST(PcxLoad, RefusesFilesTooShortForTheSizeTheyClaim) {
  // A 2-byte run FF 09 expands to FF & 3F = 63 bytes. Three planes of 21 pixels need exactly 63,
  // but 22 pixels need 66. A lone FF is counted as a full run, so 63 one-plane bytes pass the size
  // check and then fail for lack of a palette, while 64 do not pass.
  const struct {
    const char* name;
    Bytes file;
    int code;
  } cases[] = {
      {"128-byte header, 1 plane of 65535 x 65535", header(size(65535, 65535, 1, 65535)), GFX_ERR_SHORT},
      {"128-byte header, 3 planes of 1000 x 1000", header(size(1000, 1000, 3, 1000)), GFX_ERR_SHORT},
      {"1 plane of 4096 x 4096 over a palette", with_palette(header(size(4096, 4096, 1, 4096))), GFX_ERR_SHORT},
      {"one 2-byte run: 21 pixels of 3 planes", cat(header(size(21, 1, 3, 21)), {0xFF, 9}), GFX_OK},
      {"one 2-byte run: not 22 pixels of 3 planes", cat(header(size(22, 1, 3, 22)), {0xFF, 9}), GFX_ERR_SHORT},
      {"a cut run counts as two bytes: 63 pixels", cat(header(size(63, 1, 1, 64)), {0xFF}), PCX_ERR_DECODE},
      {"a cut run counts as two bytes: not 64", cat(header(size(64, 1, 1, 64)), {0xFF}), GFX_ERR_SHORT},
  };
  for (const auto& c : cases) {
    Bitmap b = {};
    ASSERT_EQ(load_memory(pcx_load_vfile, c.file, &b), c.code) << c.name;
    // A refused file must not leave blocks behind, since the size check comes before allocation.
    if (c.code != GFX_OK) {
      EXPECT_EQ(b.pixels, nullptr) << c.name;
      EXPECT_EQ(b.palette, nullptr) << c.name;
    }
    bitmap_free(&b);
  }
  // The same check on a disk file, whose remaining bytes come from the stream.
  ScratchDir dir;
  std::string path = dir.file("huge.pcx");
  // A disk file gets the same refusal, measured from the stream's remaining length.
  ASSERT_TRUE(write_bytes(path, header(size(65535, 65535, 1, 65535))));
  Bitmap b = {};
  EXPECT_EQ(pcx_load(path.c_str(), &b), GFX_ERR_SHORT);
}

// Pictures ImageMagick writes: three planes stored unpadded at odd widths,
// one plane with a palette.
TEST(PcxLoad, ImageMagickPicturesDecodeExactly) {
  // Without ImageMagick there is no reference to compare against, so the test is skipped rather
  // than failed.
  if (!have_program(kConvert)) GTEST_SKIP() << "ImageMagick (/usr/bin/convert) is not installed";
  struct {
    const char* name;
    SourceKind source;
    int width, height;
    const char* options;
    int bpp;
  } cases[] = {
      {"3 planes, width 3", SOURCE_RGB, 3, 5, "", 32},    {"3 planes, width 37", SOURCE_RGB, 37, 5, "", 32},
      {"3 planes, width 4", SOURCE_RGB, 4, 5, "", 32},    {"3 planes, width 38", SOURCE_RGB, 38, 3, "", 32},
      {"1 plane, 16 colours, width 3", SOURCE_COLOURS_16, 3, 7, "-type Palette", 8},
      {"1 plane, 16 colours, width 4", SOURCE_COLOURS_16, 4, 5, "-type Palette", 8},
      {"1 plane, 256 colours, width 37", SOURCE_COLOURS_256, 37, 8, "-type Palette", 8},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    const std::string source = dir.file("source.ppm");
    // make_source writes the source picture to disk and returns the RGBA pixels the PCX must
    // decode to.
    const Rgba ref = make_source(c.source, c.width, c.height, source);
    const std::string path = dir.file("magick.pcx");
    ASSERT_EQ(run(std::string(kConvert) + " '" + source + "' " + c.options + " '" + path + "'"), 0) << c.name;
    const Bytes file = read_bytes(path);
    Bitmap b = {};
    ASSERT_EQ(pcx_load(path.c_str(), &b), 0) << c.name;
    EXPECT_EQ(b.bpp, c.bpp) << c.name;
    EXPECT_TRUE(same_picture(display_of(b, file, true), ref)) << c.name;
    if (b.palette) {
      // Every palette byte must equal the matching byte among the file's last 768, shifted right
      // by 2.
      for (int i = 0; i < 768; ++i) ASSERT_EQ(b.palette[i], file[file.size() - 768 + (size_t)i] >> 2) << c.name;
    }
    bitmap_free(&b);
  }
}

// Our writer's files: ImageMagick reads the reference picture back, and so
// does our reader.
TEST(PcxWrite, ImageMagickAndOurReaderReadItBack) {
  if (!have_program(kConvert)) GTEST_SKIP() << "ImageMagick (/usr/bin/convert) is not installed";
  ScratchDir dir;
  const Bytes palette = distinct_colours(256);
  for (int width : {3, 4, 37})
    for (int planes : {1, 3}) {
      const int height = 7;
      Rgba ref;
      ref.width = width;
      ref.height = height;
      // The reference pictures are fully opaque, because the fourth byte of each pixel is 255.
      ref.pixels.assign((size_t)width * height * 4, 255);
      Bytes data;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          uint8_t* d = &ref.pixels[((size_t)y * width + x) * 4];
          if (planes == 1) {
            // Values of C0 and above need the run-of-one form.
            int i = (x * 61 + y * 7) & 0xFF;
            // For example, x = 4, y = 0 gives index 244 (0xF4), which must be written as a run of
            // one.
            data.push_back((uint8_t)i);
            memcpy(d, &palette[(size_t)i * 3], 3);
          } else {
            // pattern gives each channel's value, which is stored both in the plane data and in
            // the reference pixel.
            for (int ch = 0; ch < 3; ++ch) data.push_back(d[ch] = pattern(x, y, ch));
          }
        }
      const std::string path = dir.file("ours.pcx");
      const std::string what = "width " + std::to_string(width) + " planes " + std::to_string(planes);
      ASSERT_TRUE(planes == 1 ? pcx_write_indexed(path.c_str(), data.data(), palette.data(), width, height)
                              : pcx_write_rgb(path.c_str(), data.data(), width, height))
          << what;
      Rgba theirs;
      // ImageMagick must decode our writer's file to the same picture before our reader is checked
      // on it.
      ASSERT_TRUE(magick_read(path, dir, &theirs)) << what;
      EXPECT_TRUE(same_picture(theirs, ref)) << what;
      Bitmap b = {};
      ASSERT_EQ(pcx_load(path.c_str(), &b), 0) << what;
      EXPECT_TRUE(same_picture(display_of(b, read_bytes(path), true), ref)) << what;
      bitmap_free(&b);
    }
}

TEST(PcxWrite, RefusesBadArguments) {
  const uint8_t px[3] = {}, palette[768] = {};
  Bytes out;
  // Each encoder returns 0 when refusing. The cases are a zero or 65536 width, a null palette and
  // a negative height.
  EXPECT_EQ(pcx_encode_rgb(px, 0, 1, &out), 0);
  EXPECT_EQ(pcx_encode_rgb(px, 65536, 1, &out), 0);
  EXPECT_EQ(pcx_encode_indexed(px, nullptr, 1, 1, &out), 0);
  EXPECT_EQ(pcx_encode_indexed(px, palette, 1, -1, &out), 0);
}

}  // namespace
