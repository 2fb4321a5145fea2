// The remembered setup choice without a window: the file round trip, damaged
// and foreign files, the password never written, and the order in which
// defaults, the file and the command line decide.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/settings.h"
#include "shell/settings_file.h"
#include "support/file_text.h"

namespace {

// Binary mode keeps the CRLF, NUL and other bytes of the test inputs as given; the ASSERT inside
// this void helper leaves only the helper, not the test.
void write_all(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f) << path;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

// Rewinds and reads everything written to f, then closes it, so each tmpfile must be slurped
// exactly once and not used afterwards.
std::string slurp(FILE* f) {
  std::string s;
  rewind(f);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

class SettingsFile : public ::testing::Test {
 protected:
  // Each test gets its own directory, and the settings file sits under a velmora/ subdirectory
  // that does not exist until a test makes it, so reads see a missing file by default.
  void SetUp() override {
    char name[] = "/tmp/velmora_settings_XXXXXX";
    ASSERT_TRUE(mkdtemp(name));
    dir = name;
    path = dir + "/velmora/settings.ini";
    settings_defaults(&settings);
    // Both records start from defaults, which later checks rely on: width 640, height 480, bits
    // 32, vsync 1.
    setup_defaults(&options);
  }
  void TearDown() override { system(("rm -rf '" + dir + "'").c_str()); }

  // Reads `text` as the file; returns the result and the warning text.
  int read_text(const std::string& text, std::string* warning) {
    // A failure because the directory already exists is ignored, so read_text can run several
    // times in one test.
    mkdir((dir + "/velmora").c_str(), 0700);
    write_all(path, text);
    FILE* err = tmpfile();
    // Warnings go to err; the tests take 1 as read, 0 as missing and -1 as damaged or unreadable.
    int r = settings_file_read(path.c_str(), &settings, &options, err);
    *warning = slurp(err);
    return r;
  }

  std::string dir, path;
  DemoSettings settings;
  SetupOptions options;
};

// The rows cover the edges that are accepted (width and height 1 and 16384, rates 8000 and
// 192000); 16385 and 7999 appear among the damaged files below.
TEST_F(SettingsFile, RoundTripKeepsEveryRememberedField) {
  struct Case {
    uint32_t width, height, bits, fullscreen, no_sound, rate, vsync;
  } cases[] = {
      {640, 480, 32, 0, 0, 48000, 1},
      {1920, 1080, 16, 1, 1, 22050, 0},
      {1, 16384, 24, 0, 1, 192000, 1},
      {16384, 1, 32, 1, 0, 8000, 0},
  };
  for (const Case& c : cases) {
    DemoSettings s;
    SetupOptions o;
    settings_defaults(&s);
    setup_defaults(&o);
    s.width = c.width, s.height = c.height, s.bits = c.bits, s.fullscreen = c.fullscreen;
    s.no_sound = c.no_sound, s.sample_rate = c.rate, o.vsync = c.vsync;
    FILE* err = tmpfile();
    ASSERT_EQ(settings_file_write(path.c_str(), &s, &o, err), 1) << slurp(err);
    fclose(err);
    // Read into records that differ everywhere, so every field must come from the file.
    DemoSettings r;
    SetupOptions ro;
    settings_defaults(&r);
    setup_defaults(&ro);
    // Every field is set to a value unlike the case's, so a field the read skipped would fail its
    // check.
    r.width = 7, r.height = 7, r.bits = 24, r.fullscreen = !c.fullscreen, r.no_sound = !c.no_sound;
    r.sample_rate = 12345, ro.vsync = !c.vsync;
    err = tmpfile();
    ASSERT_EQ(settings_file_read(path.c_str(), &r, &ro, err), 1);
    EXPECT_EQ(slurp(err), "");
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
    EXPECT_EQ(r.bits, c.bits);
    EXPECT_EQ(r.fullscreen, c.fullscreen);
    EXPECT_EQ(r.no_sound, c.no_sound);
    EXPECT_EQ(r.sample_rate, c.rate);
    EXPECT_EQ(ro.vsync, c.vsync);
    EXPECT_STREQ(r.title, "Velmora Party 2 Invitation - ZEMA 2001") << "the title is not a remembered field";
  }
  // Written whole: no temporary file is left beside it.
  EXPECT_EQ(file_text(path + ".new"), "");
}

TEST_F(SettingsFile, PasswordArchiveAndCaptureAreNeverWritten) {
  strcpy(options.pak_password, "hunter2-do-not-store");
  strcpy(options.pak_name, "secret-archive.pak");
  strcpy(options.capture_dir, "/tmp/capture-dir-name");
  options.capture = 1;
  FILE* err = tmpfile();
  ASSERT_EQ(settings_file_write(path.c_str(), &settings, &options, err), 1);
  fclose(err);
  std::string text = file_text(path);
  ASSERT_FALSE(text.empty());
  // "capture" and "pak" are banned as whole words, so not even a comment or key name in the file
  // may contain them.
  for (const char* secret : {"hunter2", "password", "secret-archive", "capture", "pak"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in:\n" << text;
  // Every line is a comment, the section or one of the seven known keys.
  std::vector<std::string> keys;
  size_t at = 0;
  // Splits on '\n', taking the final unterminated piece when find returns npos; blank lines, '#'
  // comments and the section header are skipped, and the text before '=' must give the seven keys
  // in exactly this order.
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (line.empty() || line[0] == '#' || line == "[setup]") continue;
    keys.push_back(line.substr(0, line.find('=')));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"width", "height", "bits", "fullscreen", "sound", "rate", "vsync"}));
}

// Unknown keys and other sections are skipped; comments, blank lines, CRLF
// line ends and spaces around the '=' are fine.
TEST_F(SettingsFile, ForeignKeysSectionsAndSpacingAreTolerated) {
  std::string warning;
  // width=111 sits in [window] before [setup] and bits=16 in [later] after it, so keys outside
  // [setup] are checked on both sides; sound=0 becomes no_sound 1.
  int r = read_text(
      "; written by hand\r\n"
      "[window]\r\n"
      "width = 111\r\n"
      "\r\n"
      "[setup]\r\n"
      "  width = 1024 \r\n"
      "height=768\r\n"
      "colour_scheme=neon\r\n"
      "pak_password=should-not-be-read\r\n"
      "  # a comment\r\n"
      "sound=0\r\n"
      "[later]\r\n"
      "bits=16\r\n",
      &warning);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(warning, "");
  EXPECT_EQ(settings.width, 1024u);
  EXPECT_EQ(settings.height, 768u);
  EXPECT_EQ(settings.no_sound, 1u);
  EXPECT_EQ(settings.bits, 32u) << "keys outside [setup] count for nothing";
  // pak_password is not a remembered key, so its value must not reach the options.
  EXPECT_STRNE(options.pak_password, "should-not-be-read");
}

// A damaged file changes nothing, even keys before the damage, and says so
// in one line that names the file.
TEST_F(SettingsFile, DamagedFilesAreIgnoredWithOneWarning) {
  // Line numbers count from 1 and include the [setup] line; the binary case gives its length 21 (8
  // + 10 + 3) so the NUL and the bytes after it stay in the string, and both it and the
  // 70000-character line are rejected whole.
  struct Case {
    const char* name;
    std::string text;
    const char* why;
  } cases[] = {
      {"not key=value", "[setup]\nwidth=800\nthis is not a setting\n", "line 3 is damaged"},
      {"width not a number", "[setup]\nwidth=800\nheight=wide\n", "line 3 is damaged"},
      {"width zero", "[setup]\nwidth=0\n", "line 2 is damaged"},
      {"width too large", "[setup]\nwidth=16385\n", "line 2 is damaged"},
      {"width negative", "[setup]\nwidth=-640\n", "line 2 is damaged"},
      {"width with a sign", "[setup]\nwidth=+640\n", "line 2 is damaged"},
      {"width overflows", "[setup]\nwidth=99999999999999999999999\n", "line 2 is damaged"},
      {"trailing junk", "[setup]\nwidth=640px\n", "line 2 is damaged"},
      {"bits not a depth", "[setup]\nwidth=800\nbits=17\n", "line 3 is damaged"},
      {"rate too low", "[setup]\nrate=7999\n", "line 2 is damaged"},
      {"flag not 0 or 1", "[setup]\nfullscreen=2\n", "line 2 is damaged"},
      {"empty value", "[setup]\nvsync=\n", "line 2 is damaged"},
      {"key missing", "[setup]\n=800\n", "line 2 is damaged"},
      {"open section", "[setup\nwidth=800\n", "line 1 is damaged"},
      {"binary", std::string("[setup]\nwidth=800\n\0\x01\x02", 21), "is not a settings file"},
      {"huge", "[setup]\n" + std::string(70000, '#') + "\n", "is not a settings file"},
  };
  for (const Case& c : cases) {
    // Reset on each case so one case's leftovers cannot hide another's.
    settings_defaults(&settings);
    setup_defaults(&options);
    std::string warning;
    EXPECT_EQ(read_text(c.text, &warning), -1) << c.name;
    // width=800 comes before the damaged line yet must not be applied, since a damaged file is
    // dropped whole.
    EXPECT_EQ(settings.width, 640u) << c.name;
    EXPECT_EQ(settings.height, 480u) << c.name;
    EXPECT_EQ(settings.bits, 32u) << c.name;
    EXPECT_EQ(options.vsync, 1u) << c.name;
    EXPECT_NE(warning.find(path), std::string::npos) << c.name << ": " << warning;
    EXPECT_NE(warning.find(c.why), std::string::npos) << c.name << ": " << warning;
    // rfind with position 0 matches only at the start, so this checks the "velmora: " prefix.
    EXPECT_EQ(warning.rfind("velmora: ", 0), 0u) << c.name << ": " << warning;
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << c.name << ": " << warning;
  }
}

TEST_F(SettingsFile, MissingIsSilentAndUnreadableWarns) {
  FILE* err = tmpfile();
  // A missing file returns 0 and writes nothing.
  EXPECT_EQ(settings_file_read(path.c_str(), &settings, &options, err), 0);
  EXPECT_EQ(slurp(err), "");
  // A directory where the file should be cannot be read.
  ASSERT_EQ(system(("mkdir -p '" + path + "'").c_str()), 0);
  err = tmpfile();
  EXPECT_EQ(settings_file_read(path.c_str(), &settings, &options, err), -1);
  std::string warning = slurp(err);
  EXPECT_NE(warning.find(path), std::string::npos) << warning;
  EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
  EXPECT_EQ(settings.width, 640u);
}

TEST_F(SettingsFile, WriteMakesTheDirectoriesOrWarns) {
  std::string deep = dir + "/a/b/velmora/settings.ini";
  FILE* err = tmpfile();
  // The parents a/b/velmora do not exist yet; the write must create them.
  EXPECT_EQ(settings_file_write(deep.c_str(), &settings, &options, err), 1);
  EXPECT_EQ(slurp(err), "");
  EXPECT_NE(file_text(deep).find("width=640"), std::string::npos);
  // A plain file where a directory should be: a warning, no crash, no file.
  write_all(dir + "/blocker", "x");
  std::string blocked = dir + "/blocker/velmora/settings.ini";
  err = tmpfile();
  EXPECT_EQ(settings_file_write(blocked.c_str(), &settings, &options, err), 0);
  std::string warning = slurp(err);
  EXPECT_NE(warning.find("cannot save the settings"), std::string::npos) << warning;
  EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
}

// Restores an environment variable when the test ends.
struct EnvGuard {
  // had records whether the variable was set at all, so the destructor can tell unset apart from
  // set to an empty string.
  std::string name, old;
  bool had;
  explicit EnvGuard(const char* n) : name(n) {
    const char* v = getenv(n);
    had = v != nullptr;
    if (v) old = v;
  }
  ~EnvGuard() {
    if (had)
      setenv(name.c_str(), old.c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

TEST(SettingsFilePath, ConfigHomeThenHome) {
  EnvGuard config("XDG_CONFIG_HOME"), home("HOME");
  char path[4096];
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  setenv("HOME", "/home/someone", 1);
  ASSERT_EQ(settings_file_path(path, sizeof path), 1);
  EXPECT_STREQ(path, "/cfg/velmora/settings.ini");
  // An empty XDG_CONFIG_HOME is treated like an unset one and falls back to HOME/.config.
  setenv("XDG_CONFIG_HOME", "", 1);
  ASSERT_EQ(settings_file_path(path, sizeof path), 1);
  EXPECT_STREQ(path, "/home/someone/.config/velmora/settings.ini");
  unsetenv("XDG_CONFIG_HOME");
  ASSERT_EQ(settings_file_path(path, sizeof path), 1);
  EXPECT_STREQ(path, "/home/someone/.config/velmora/settings.ini");
  unsetenv("HOME");
  EXPECT_EQ(settings_file_path(path, sizeof path), 0);
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  char tiny[16];
  // "/cfg/velmora/settings.ini" takes 25 characters plus the terminator, more than 16, so a path
  // that would be cut is refused with 0.
  EXPECT_EQ(settings_file_path(tiny, sizeof tiny), 0) << "a cut name is no name";
}

// Defaults, then the file, then the command line: each later source wins
// for the fields it gives and leaves the others alone.
TEST_F(SettingsFile, PrecedenceDefaultsFileCommandLine) {
  struct Case {
    const char* name;
    const char* file;  // null: no file
    std::vector<const char*> args;
    uint32_t width, height, bits, fullscreen, no_sound, rate, vsync;
  } cases[] = {
      {"defaults alone", nullptr, {}, 640, 480, 32, 0, 0, 48000, 1},
      {"file alone", "[setup]\nwidth=1024\nheight=768\nbits=16\nfullscreen=1\nsound=0\nrate=44100\nvsync=0\n",
       {}, 1024, 768, 16, 1, 1, 44100, 0},
      {"file gives some fields", "[setup]\nheight=600\nvsync=0\n", {}, 640, 600, 32, 0, 0, 48000, 0},
      {"command line over the file", "[setup]\nwidth=1024\nheight=768\nsound=0\n",
       {"--width", "800", "--rate", "22050"}, 800, 768, 32, 0, 1, 22050, 1},
      {"command line alone", nullptr, {"--fullscreen", "--bits", "24", "--no-sound"}, 640, 480, 24, 1, 1, 48000, 1},
      {"flags only add", "[setup]\nfullscreen=1\nsound=0\n", {"--width=320"}, 320, 480, 32, 1, 1, 48000, 1},
      {"--no-setup still remembers", "[setup]\nwidth=800\nheight=600\n", {"--no-setup"}, 800, 600, 32, 0, 0, 48000, 1},
      {"capture ignores the file", "[setup]\nwidth=1024\nheight=768\nvsync=0\n", {"--capture", "/tmp/x"},
       640, 480, 32, 0, 0, 48000, 1},
      {"damaged file counts for nothing", "[setup]\nwidth=1024\nheight=oops\n", {"--bits", "16"}, 640, 480, 16,
       0, 0, 48000, 1},
  };
  for (const Case& c : cases) {
    unlink(path.c_str());
    if (c.file) {
      mkdir((dir + "/velmora").c_str(), 0700);
      write_all(path, c.file);
    }
    // argv starts with the program name and ends in a null, and argc leaves out the null.
    std::vector<char*> argv = {(char*)"velmora"};
    for (const char* a : c.args) argv.push_back((char*)a);
    argv.push_back(nullptr);
    DemoSettings s;
    SetupOptions o;
    // Filling with 0xAB makes any field the merge never sets show up as garbage, so defaults, file
    // or command line must supply every one.
    memset(&s, 0xAB, sizeof s);
    memset(&o, 0xAB, sizeof o);
    int exit_code = -1;
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    // r 0 means the program goes on to run; the output and error text are read and thrown away.
    int r = settings_merge((int)argv.size() - 1, argv.data(), path.c_str(), &s, &o, &exit_code, out, err);
    slurp(out);
    slurp(err);
    EXPECT_EQ(r, 0) << c.name;
    EXPECT_EQ(s.width, c.width) << c.name;
    EXPECT_EQ(s.height, c.height) << c.name;
    EXPECT_EQ(s.bits, c.bits) << c.name;
    EXPECT_EQ(s.fullscreen, c.fullscreen) << c.name;
    EXPECT_EQ(s.no_sound, c.no_sound) << c.name;
    EXPECT_EQ(s.sample_rate, c.rate) << c.name;
    EXPECT_EQ(o.vsync, c.vsync) << c.name;
    EXPECT_STREQ(s.title, "Velmora Party 2 Invitation - ZEMA 2001") << c.name;
  }
}

// A bad option ends before the file is looked at: no warning about it, only
// the usage.
TEST_F(SettingsFile, BadOptionReadsNoFile) {
  mkdir((dir + "/velmora").c_str(), 0700);
  // The damaged file would warn if it were read; the bad --bits 17 must end the merge first.
  write_all(path, "[setup]\nwidth=oops\n");
  char* argv[] = {(char*)"velmora", (char*)"--bits", (char*)"17", nullptr};
  int exit_code = -1;
  FILE* out = tmpfile();
  FILE* err = tmpfile();
  EXPECT_NE(settings_merge(3, argv, path.c_str(), &settings, &options, &exit_code, out, err), 0);
  // Exit code 2 is the usage error code, the same one the capture program returns for bad options.
  EXPECT_EQ(exit_code, 2);
  slurp(out);
  std::string text = slurp(err);
  EXPECT_NE(text.find("Usage: velmora"), std::string::npos);
  EXPECT_EQ(text.find("saved settings"), std::string::npos) << text;
}

}  // namespace
