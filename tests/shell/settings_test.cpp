// The settings record's layout and defaults, and the setup step's options:
// good ones fill the records, bad ones end with the usage and a nonzero code,
// and the archive password is never echoed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/settings.h"

namespace {

// Rebuilds a 32-bit word from four bytes, lowest byte first, at a raw byte offset, so the test
// checks the record's bytes rather than its field names; bytes 80 BB 00 00 give 0xBB80, which is
// 48000.
uint32_t u32_at(const DemoSettings& s, size_t offset) {
  const uint8_t* p = (const uint8_t*)&s + offset;
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The record is filled with 0xAB before the defaults go in, so any byte that settings_defaults
// leaves unset shows up as 0xAB instead of passing as a zero.
TEST(DemoSettingsRecord, DefaultsSitAtTheirOffsets) {
  DemoSettings s;
  memset(&s, 0xAB, sizeof s);
  settings_defaults(&s);
  // The size 548 is 36 bytes of words, then a 256-byte title from 36 to 292, then a 256-byte field
  // from 292 to 548.
  ASSERT_EQ(sizeof s, 548u);
  EXPECT_EQ(u32_at(s, 0), 0u);       // fullscreen
  EXPECT_EQ(u32_at(s, 4), 0u);       // no_sound
  // Checks the three words at offsets 8, 12 and 16, between no_sound and sample_rate.
  for (size_t o = 8; o < 20; o += 4) EXPECT_EQ(u32_at(s, o), 0u) << "unused word at " << o;
  EXPECT_EQ(u32_at(s, 20), 48000u);  // sample_rate
  // These are the three words after sample_rate, at offsets 24, 28 and 32.
  EXPECT_EQ(u32_at(s, 24), 640u);
  EXPECT_EQ(u32_at(s, 28), 480u);
  EXPECT_EQ(u32_at(s, 32), 32u);
  const char* title = (const char*)&s + 36;
  EXPECT_STREQ(title, "Velmora Party 2 Invitation - ZEMA 2001");
  // A 38-character title puts its terminator at 36 + 38 = 74, so the zero check below starts at
  // 75.
  EXPECT_EQ(strlen(title), 38u);
  const char* cls = (const char*)&s + 292;
  EXPECT_STREQ(cls, "Marlo_OpenGL");
  // Zero-filled after the terminators.
  for (size_t i = 36 + 39; i < 292; ++i) ASSERT_EQ(((const uint8_t*)&s)[i], 0) << i;
  // The 12-character string and its terminator take 13 bytes, so zeros must run from 305 to the
  // end at 548.
  for (size_t i = 292 + 13; i < 548; ++i) ASSERT_EQ(((const uint8_t*)&s)[i], 0) << i;
}

// Holds everything one setup_dialog call leaves behind: its return value, the exit code it chose,
// both captured streams and the two records.
struct Outcome {
  int result;
  int exit_code;
  std::string out, err;
  DemoSettings settings;
  SetupOptions options;
};

// setup_dialog leaves the write position at the end, so the file is rewound before reading; the
// FILE is closed here and must not be used again.
std::string slurp(FILE* f) {
  std::string s;
  rewind(f);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

// Starts both records from their defaults, as the program does, then builds argv with a program
// name first and a trailing null; argc leaves the null out.
Outcome run(std::vector<const char*> args) {
  Outcome o;
  settings_defaults(&o.settings);
  setup_defaults(&o.options);
  std::vector<char*> argv = {(char*)"velmora"};
  for (const char* a : args) argv.push_back((char*)a);
  argv.push_back(nullptr);
  FILE* out = tmpfile();
  FILE* err = tmpfile();
  o.result = setup_dialog((int)argv.size() - 1, argv.data(), &o.settings, &o.options, &o.exit_code, out, err);
  o.out = slurp(out);
  o.err = slurp(err);
  return o;
}

TEST(SetupOptions, GoodOptionsFillTheRecords) {
  // Clears any environment password left by another test, so the default from setup_defaults shows
  // through.
  unsetenv("VELMORA_PAK_PASSWORD");
  Outcome d = run({});
  EXPECT_EQ(d.result, 0);
  EXPECT_STREQ(d.options.pak_name, "data.pak");
  EXPECT_STREQ(d.options.pak_password, "qorvashel");
  EXPECT_EQ(d.options.capture, 0u);

  Outcome o = run({"--fullscreen", "--width", "800", "--height=600", "--bits", "16", "--no-sound", "--rate",
                   "44100", "--pak", "other.pak", "--pak-password", "s3cret"});
  ASSERT_EQ(o.result, 0) << o.err;
  EXPECT_EQ(o.settings.fullscreen, 1u);
  EXPECT_EQ(o.settings.width, 800u);
  EXPECT_EQ(o.settings.height, 600u);
  EXPECT_EQ(o.settings.bits, 16u);
  EXPECT_EQ(o.settings.no_sound, 1u);
  EXPECT_EQ(o.settings.sample_rate, 44100u);
  EXPECT_STREQ(o.options.pak_name, "other.pak");
  EXPECT_STREQ(o.options.pak_password, "s3cret");
  EXPECT_TRUE(o.out.empty() && o.err.empty());

  Outcome c = run({"--capture", "out/dir", "--fps", "10", "--from", "14", "--to", "16:2", "--video", "v.mp4"});
  ASSERT_EQ(c.result, 0) << c.err;
  EXPECT_EQ(c.options.capture, 1u);
  EXPECT_STREQ(c.options.capture_dir, "out/dir");
  EXPECT_EQ(c.options.fps, 10u);
  EXPECT_EQ(c.options.from_order, 14);
  EXPECT_EQ(c.options.to_order, 16);
  EXPECT_EQ(c.options.to_row, 2);
  EXPECT_STREQ(c.options.video, "v.mp4");
  // When --to has no ":row" part, the row is 0.
  Outcome t = run({"--capture", "x", "--to", "20"});
  EXPECT_EQ(t.options.to_order, 20);
  EXPECT_EQ(t.options.to_row, 0);
}

TEST(SetupOptions, EnvironmentGivesThePasswordAndTheOptionWins) {
  setenv("VELMORA_PAK_PASSWORD", "from-env", 1);
  EXPECT_STREQ(run({}).options.pak_password, "from-env");
  EXPECT_STREQ(run({"--pak-password", "from-cli"}).options.pak_password, "from-cli");
  // The variable is removed so it cannot leak into later tests.
  unsetenv("VELMORA_PAK_PASSWORD");
}

TEST(SetupOptions, HelpAndVersionEndWithZeroAndHideThePassword) {
  setenv("VELMORA_PAK_PASSWORD", "env-secret-77", 1);
  for (const char* opt : {"--help", "--version"}) {
    Outcome o = run({"--pak-password", "cli-secret-42", opt});
    // Help and version stop the setup with a nonzero result but an exit code of 0, with text on
    // the output stream. Neither stream may hold the option's password, the environment's password
    // or the default one.
    EXPECT_NE(o.result, 0) << opt;
    EXPECT_EQ(o.exit_code, 0) << opt;
    EXPECT_FALSE(o.out.empty()) << opt;
    for (const char* secret : {"cli-secret-42", "env-secret-77", "qorvashel"}) {
      EXPECT_EQ(o.out.find(secret), std::string::npos) << opt;
      EXPECT_EQ(o.err.find(secret), std::string::npos) << opt;
    }
  }
  EXPECT_NE(run({"--help"}).out.find("--capture DIR"), std::string::npos);
  EXPECT_NE(run({"--version"}).out.find("velmora "), std::string::npos);
  unsetenv("VELMORA_PAK_PASSWORD");
}

TEST(SetupOptions, BadOptionsPrintTheUsageAndEndNonzero) {
  // Covers unknown options, a missing value, zero, non-numeric, signed and trailing-junk numbers,
  // out-of-range values, malformed order:row pairs, an end before the start, capture options
  // without --capture, a value on a flag, a stray word and a short option.
  const std::vector<std::vector<const char*>> bad = {
      {"--bogus"},
      {"--width"},
      {"--width", "0"},
      {"--width", "abc"},
      {"--width", "-640"},
      {"--width", "640x"},
      {"--height", "99999"},
      {"--bits", "8"},
      {"--bits", "20"},
      {"--rate", "100"},
      {"--rate", "1000000"},
      {"--fps", "0"},
      {"--capture", "d", "--from", "300"},
      {"--capture", "d", "--from", "33"},
      {"--capture", "d", "--to", "12:"},
      {"--capture", "d", "--to", ":3"},
      {"--capture", "d", "--to", "12:300"},
      {"--capture", "d", "--from", "14", "--to", "13:63"},
      {"--fps", "10"},  // capture options need --capture
      {"--video", "x.mp4"},
      {"--no-sound=1"},
      {"stray"},
      {"-w", "640"},
  };
  for (const auto& args : bad) {
    Outcome o = run(args);
    std::string joined;
    // Joins the arguments only to name the failing case in the message.
    for (const char* a : args) joined += std::string(a) + " ";
    EXPECT_NE(o.result, 0) << joined;
    EXPECT_NE(o.exit_code, 0) << joined;
    EXPECT_NE(o.err.find("Usage: velmora"), std::string::npos) << joined;
  }
}

TEST(SetupOptions, BadOptionsNeverEchoAPassword) {
  // Each case puts the password-like text somewhere that fails: before a bad option, in a misspelt
  // option, as a missing value, as a number, as an order:row, or as a stray word.
  const std::vector<std::vector<const char*>> cases = {
      {"--pak-password", "hunter2", "--bogus"},
      {"--pak-pasword=hunter2"},
      {"--pak-password"},
      {"--width", "hunter2"},
      {"--to=hunter2", "--capture", "d"},
      {"hunter2"},
  };
  for (const auto& args : cases) {
    Outcome o = run(args);
    EXPECT_NE(o.exit_code, 0);
    EXPECT_EQ(o.err.find("hunter2"), std::string::npos) << o.err;
    EXPECT_EQ(o.out.find("hunter2"), std::string::npos) << o.out;
  }
  // The option's name is still named, so the user sees what was wrong.
  EXPECT_NE(run({"--pak-pasword=hunter2"}).err.find("--pak-pasword"), std::string::npos);
}

}  // namespace
