// velmora-tool picture info / convert: what it reports, and PNGs that stand
// upright exactly as ImageMagick shows the source picture.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>

#include "picture_support.h"
#include "support/command_output.h"
#include "support/testdata.h"
#include "writers/pcx_writer.h"
#include "writers/tga_writer.h"

using namespace picture_test;

namespace {

// Path of the built velmora-tool binary as build_path gives it; every test starts the tool as a
// separate shell command.
std::string tool() { return build_path("velmora-tool"); }

// Runs the tool; its standard output in *out.
int run_tool(const std::string& args, std::string* out) {
  // Standard error is sent to /dev/null so that *out holds only standard output; the tests read a
  // zero return as success and any other value as failure.
  return command_status(tool() + " " + args + " 2>/dev/null", out);
}

// Test pictures of each kind, written into `dir`.
struct Sample {
  const char* name;
  // Compared with the tool's whole output by EXPECT_EQ, so it must match exactly, final newline
  // included.
  const char* info;  // lines the info must contain
};

const int kWidth = 7, kHeight = 4;

void write_samples(const ScratchDir& dir) {
  uint8_t data[kWidth * kHeight * 4];
  // Sized for four bytes per pixel, the widest kind written; byte i takes pattern(i % 7, i / 7, i
  // % 4), so y runs from 0 to 15 across the 112 bytes.
  for (int i = 0; i < (int)sizeof data; ++i) data[i] = pattern(i % kWidth, i / kWidth, i % 4);
  // Palette components that survive the 0..63 PCX range exactly.
  uint8_t palette[768];
  // (i * 7) % 64 gives v in 0..63, widened as (v * 255 + 31) / 63; for i = 1, v = 7 gives 1816 /
  // 63 = 28.
  for (int i = 0; i < 768; ++i) palette[i] = (uint8_t)((((i * 7) % 64) * 255 + 31) / 63);
  const struct {
    const char* name;
    int bits;
    bool mapped;
    int run_length, top_first;
  } tgas[] = {{"rgb_bottom.tga", 24, false, 0, 0},
              {"rgba_top_rle.tga", 32, false, 1, 1},
              {"mapped_bottom_rle.tga", 8, true, 1, 0},
              {"grey_top.tga", 8, false, 0, 1}};
  for (const auto& t : tgas) {
    TgaImage image = {data, t.mapped ? palette : nullptr, kWidth, kHeight, t.bits};
    TgaWriteOptions options = {t.run_length, t.top_first};
    // A failed ASSERT here returns from write_samples only, not from the calling test.
    ASSERT_TRUE(tga_write(dir.file(t.name).c_str(), &image, &options));
  }
  ASSERT_TRUE(pcx_write_rgb(dir.file("rgb.pcx").c_str(), data, kWidth, kHeight));
  ASSERT_TRUE(pcx_write_indexed(dir.file("mapped.pcx").c_str(), data, palette, kWidth, kHeight));
}

// Each TGA entry mirrors its row in tgas within write_samples; both PCX files report run-length
// and top row first, and the indexed one reports its palette in 0..63.
const Sample samples[] = {
    {"rgb_bottom.tga", "format: TGA\nsize: 7 x 4\nbits: 24\npalette: none\ncompression: none\nrows: bottom row first\n"},
    {"rgba_top_rle.tga", "format: TGA\nsize: 7 x 4\nbits: 32\npalette: none\ncompression: run-length\nrows: top row first\n"},
    {"mapped_bottom_rle.tga",
     "format: TGA\nsize: 7 x 4\nbits: 8\npalette: 256 entries, components 0..255\ncompression: run-length\nrows: bottom row first\n"},
    {"grey_top.tga", "format: TGA\nsize: 7 x 4\nbits: 8\npalette: none\ncompression: none\nrows: top row first\n"},
    {"rgb.pcx", "format: PCX\nsize: 7 x 4\nbits: 32\npalette: none\ncompression: run-length\nrows: top row first\n"},
    {"mapped.pcx", "format: PCX\nsize: 7 x 4\nbits: 8\npalette: 256 entries, components 0..63\ncompression: run-length\nrows: top row first\n"},
};

TEST(PictureTool, InfoDescribesEachKind) {
  ScratchDir dir;
  write_samples(dir);
  for (const Sample& s : samples) {
    std::string out;
    ASSERT_EQ(run_tool("picture info '" + dir.file(s.name) + "'", &out), 0) << s.name;
    EXPECT_EQ(out, s.info) << s.name;
  }
}

TEST(PictureTool, ConvertStandsUprightAsImageMagickShowsIt) {
  if (!have_program(kConvert)) GTEST_SKIP() << "ImageMagick (/usr/bin/convert) is not installed";
  ScratchDir dir;
  write_samples(dir);
  std::vector<std::string> files;
  for (const Sample& s : samples) files.push_back(dir.file(s.name));
  // A real third-party picture too, when it is at hand.
  if (testdata_present()) files.push_back(testdata_path("tga/ctc24.tga"));
  for (const std::string& file : files) {
    std::string out;
    const std::string png = dir.file("out.png");
    ASSERT_EQ(run_tool("picture convert '" + file + "' '" + png + "'", &out), 0) << file;
    Rgba ours, theirs;
    // Both readings go through ImageMagick with -auto-orient, so the PNG must stand as ImageMagick
    // shows the source, whatever row order the source stores.
    ASSERT_TRUE(magick_read(png, dir, &ours)) << file;
    ASSERT_TRUE(magick_read(file, dir, &theirs)) << file;
    EXPECT_TRUE(same_picture(ours, theirs)) << file;
  }
}

TEST(PictureTool, FailsClearly) {
  ScratchDir dir;
  write_bytes(dir.file("bad.pcx"), Bytes{10, 3, 1, 8});
  // A missing file, a .bmp name, a missing subcommand and an unknown one; only a nonzero status is
  // required.
  const char* cases[] = {"picture info /no/such/file.tga", "picture info picture.bmp", "picture convert /no/such.pcx out.png",
                         "picture", "picture frobnicate x"};
  for (const char* args : cases) {
    std::string out;
    EXPECT_NE(run_tool(args, &out), 0) << args;
  }
  std::string out;
  EXPECT_NE(run_tool("picture info '" + dir.file("bad.pcx") + "'", &out), 0);
}

// What standard error says: the reason in words, with the file's name. A
// missing file once read "cannot be read (code 1)".
TEST(PictureTool, MessagesNameTheFileAndTheReason) {
  ScratchDir dir;
  Bytes huge_tga(18, 0);
  // Type 2, 8 bits, and bytes 12..15 all 0xFF: 65535 x 65535 claimed in an 18-byte file with no
  // pixel data.
  huge_tga[2] = 2, huge_tga[12] = huge_tga[13] = huge_tga[14] = huge_tga[15] = 0xFF, huge_tga[16] = 8;
  Bytes huge_pcx(128, 0);
  huge_pcx[0] = 10, huge_pcx[1] = 5, huge_pcx[2] = 1, huge_pcx[3] = 8, huge_pcx[65] = 1;
  // Version 5, encoding 1, 8 bits, one plane, and xmax, ymax set to 0xFEFE, so 65279 x 65279 is
  // claimed over a bare 128-byte header.
  huge_pcx[8] = huge_pcx[9] = huge_pcx[10] = huge_pcx[11] = 0xFE;
  ASSERT_TRUE(write_bytes(dir.file("huge.tga"), huge_tga));
  ASSERT_TRUE(write_bytes(dir.file("huge.pcx"), huge_pcx));
  ASSERT_TRUE(write_bytes(dir.file("v3.pcx"), Bytes{10, 3, 1, 8}));
  // Type 11 with a 1 x 1, 8-bit header and no pixel byte; the expected message is the type one, so
  // the type is judged before the file's length.
  ASSERT_TRUE(write_bytes(dir.file("type11.tga"), Bytes{0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0}));
  const struct {
    std::string file;
    const char* says;
  } cases[] = {
      {dir.file("missing.tga"), "the file does not exist"},
      {dir.file("missing.pcx"), "the file does not exist"},
      {dir.file("huge.tga"), "the file is too short for the size its header claims"},
      {dir.file("huge.pcx"), "the file is too short for the size its header claims"},
      {dir.file("v3.pcx"), "not a PCX picture of version 5"},
      {dir.file("type11.tga"), "not a TGA picture the reader supports"},
  };
  for (const auto& c : cases) {
    // 2>&1 is applied before >/dev/null, so standard error goes into the pipe and standard output
    // is thrown away.
    std::string cmd = tool() + " picture info '" + c.file + "' 2>&1 >/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[512] = {0};
    std::string err;
    while (fgets(line, sizeof line, p)) err += line;
    EXPECT_NE(pclose(p), 0) << c.file;
    // rfind at position 0 is a starts-with test: the line must begin with the tool name, the file
    // as given and the reason.
    EXPECT_EQ(err.rfind("velmora-tool: " + c.file + ": " + c.says, 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
    EXPECT_EQ(err.find("code"), std::string::npos) << err;
  }
}

}  // namespace
