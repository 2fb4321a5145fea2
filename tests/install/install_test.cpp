// `cmake --install` into a temporary prefix: the files it puts there, and
// the installed demo finding its data.pak from any working directory,
// through a symbolic link too; without data it names where it looked.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>

#include "install/install_support.h"
#include "velmora_version.h"

namespace {

// One installation for the whole suite: installing copies data.pak.
class Installed : public ::testing::Test {
 protected:
  // Installing runs once per suite. Its status and log are kept in statics so that each test
  // reports them from SetUp.
  static void SetUpTestSuite() {
    prefix_ = make_temp_dir("prefix");
    std::string out;
    install_code_ = run_command("'" VELMORA_CMAKE_COMMAND "' --install '" VELMORA_BUILD_DIR "' --prefix '" + prefix_ + "'",
                                &out);
    install_log_ = out;
  }
  // remove_tree deletes only paths under /tmp/velmora_, so an empty prefix from a failed mkdtemp
  // is left alone.
  static void TearDownTestSuite() { remove_tree(prefix_); }
  void SetUp() override {
    // The data.pak check comes first, so a build without content skips every test even when the
    // install also failed.
    if (!is_file(VELMORA_BUILD_DIR "/data.pak")) GTEST_SKIP() << "no data.pak: the build made no content";
    ASSERT_FALSE(prefix_.empty());
    ASSERT_EQ(install_code_, 0) << install_log_;
  }
  static std::string demo() { return prefix_ + "/" VELMORA_GAME_BINDIR "/velmora"; }
  static std::string prefix_, install_log_;
  static int install_code_;
};
std::string Installed::prefix_, Installed::install_log_;
int Installed::install_code_ = -1;

TEST_F(Installed, PutsEveryFileUnderThePrefix) {
  std::string listing;
  // Paths are made relative by dropping find's leading "./". Comparing them as a set means any
  // extra or missing file fails.
  run_command("cd '" + prefix_ + "' && find . -type f | sed 's|^\\./||' | sort", &listing);
  std::set<std::string> found;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) found.insert(line);
  std::set<std::string> expected = installed_files(VELMORA_GAME_BINDIR, VELMORA_GAME_DATADIR);
  EXPECT_EQ(found, expected) << listing;
  EXPECT_EQ(access(demo().c_str(), X_OK), 0);
  EXPECT_EQ(access((prefix_ + "/bin/velmora-tool").c_str(), X_OK), 0);
}

TEST_F(Installed, ProgramsPrintTheProjectVersion) {
  std::string out;
  EXPECT_EQ(run_command("'" + demo() + "' --version", &out), 0);
  // Standard error is merged into `out`, so any warning printed alongside the version fails the
  // exact match.
  EXPECT_EQ(out, "velmora " VELMORA_VERSION "\n");
  EXPECT_EQ(run_command("'" + prefix_ + "/bin/velmora-tool' --version", &out), 0);
  EXPECT_EQ(out, "velmora-tool " VELMORA_VERSION "\n");
}

// Capture of order 0 from an empty working directory: frames and a timeline
// mean the song, scenes and pictures all came from the installed data.pak.
void expect_capture_from(const std::string& program, const char* to) {
  // The capture runs in a fresh empty directory, so data.pak can only be found beside the program,
  // not in the working directory.
  std::string cwd = make_temp_dir("elsewhere");
  std::string out;
  int code = run_command("cd '" + cwd + "' && '" + program + "' --capture shots --to " + to +
                             " --no-sound --width 64 --height 48",
                         &out);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out.find("no data.pak"), std::string::npos) << out;
  EXPECT_EQ(out.find("Error"), std::string::npos) << out;
  EXPECT_TRUE(is_file(cwd + "/shots/frame_000000.png"));
  EXPECT_TRUE(is_file(cwd + "/shots/audio.wav"));
  std::string timeline;
  // The timeline's line count comes from wc -l. More than ten lines shows that frames were
  // actually rendered.
  run_command("wc -l < '" + cwd + "/shots/timeline.tsv'", &timeline);
  EXPECT_GT(atoi(timeline.c_str()), 10) << "frames in the timeline";
  remove_tree(cwd);
}

TEST_F(Installed, DemoFindsItsDataFromAnotherDirectory) { expect_capture_from(demo(), "1"); }

TEST_F(Installed, DemoFindsItsDataThroughASymbolicLink) {
  std::string links = make_temp_dir("links");
  // The link sits in a directory with no share/ tree, so the demo must resolve the link to the
  // installed program's location to find its data.
  ASSERT_EQ(symlink(demo().c_str(), (links + "/velmora").c_str()), 0);
  expect_capture_from(links + "/velmora", "0:8");
  remove_tree(links);
}

// A copy of the program with no data anywhere near: the message names the
// working directory's data.pak and both places beside the program.
TEST_F(Installed, WithoutDataItNamesWhereItLooked) {
  // The copy sits at bare/bin/velmora. The places beside it are therefore derived from bare/, for
  // example bare/share/velmora/data.pak, and the working directory bare gives bare/data.pak.
  std::string bare = make_temp_dir("bare");
  ASSERT_EQ(mkdir((bare + "/bin").c_str(), 0755), 0);
  ASSERT_EQ(system(("cp '" + demo() + "' '" + bare + "/bin/'").c_str()), 0);
  std::string out;
  int code = run_command("cd '" + bare + "' && bin/velmora --capture shots --to 0:1 --no-sound --width 64 --height 48",
                         &out);
  EXPECT_EQ(code, 1) << out;
  for (const std::string& place : {bare + "/data.pak", bare + "/share/velmora/data.pak",
                                   bare + "/share/games/velmora/data.pak"})
    EXPECT_NE(out.find(place), std::string::npos) << place << " in: " << out;
  EXPECT_NE(out.find("Error Loading module file"), std::string::npos) << out;
  remove_tree(bare);
}

TEST_F(Installed, IconsAreSquareRgbaOfTheirSizeWithATransparentCorner) {
  std::istringstream sizes(VELMORA_ICON_SIZES);
  for (std::string size_text; sizes >> size_text;) {
    std::string path = prefix_ + "/share/icons/hicolor/" + size_text + "x" + size_text + "/apps/velmora.png";
    png_image img;
    memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    // libpng's simplified API needs the image zeroed and its version set before begin_read.
    ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str())) << path;
    const unsigned size = (unsigned)atoi(size_text.c_str());
    EXPECT_EQ(img.width, size);
    EXPECT_EQ(img.height, size);
    EXPECT_TRUE(img.format & PNG_FORMAT_FLAG_ALPHA) << path;
    // Asking for PNG_FORMAT_RGBA makes libpng convert whatever the file stores into 8-bit RGBA.
    // px[3] is then the top-left pixel's alpha.
    img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, px.data(), 0, nullptr));
    EXPECT_EQ(px[3], 0) << path << ": the emblem's black corner is transparent";
    size_t opaque = 0;
    for (size_t i = 3; i < px.size(); i += 4) opaque += px[i] > 128;
    // More than a twentieth of the pixels must be mostly opaque. For a 16x16 icon, 256 / 20 is 12
    // in integer division, so at least 13 pixels are needed.
    EXPECT_GT(opaque, (size_t)size * size / 20) << path << ": the emblem shows";
  }
}

TEST_F(Installed, DesktopEntryValidates) {
  std::string entry = prefix_ + "/share/applications/velmora.desktop";
  std::string out;
  run_command("cat '" + entry + "'", &out);
  // The newlines on both sides make the match cover a whole line.
  EXPECT_NE(out.find("\nExec=velmora\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nIcon=velmora\n"), std::string::npos) << out;
  // The content checks above run before this skip, so they still apply when the validator is
  // absent.
  if (!have_program("desktop-file-validate"))
    GTEST_SKIP() << "desktop-file-validate not installed (package desktop-file-utils, scripts/packages-package.txt)";
  EXPECT_EQ(run_command("desktop-file-validate '" + entry + "'", &out), 0) << out;
  EXPECT_EQ(out, "") << "warnings too";
}

TEST_F(Installed, ManPagesAreCompressedRoff) {
  std::string out;
  EXPECT_EQ(run_command("gzip -dc '" + prefix_ + "/share/man/man6/velmora.6.gz' | head -1", &out), 0);
  // rfind at position 0 returning 0 is a starts-with test on the first roff line.
  EXPECT_EQ(out.rfind(".TH VELMORA 6", 0), 0u) << out;
  EXPECT_EQ(run_command("gzip -dc '" + prefix_ + "/share/man/man1/velmora-tool.1.gz' | head -1", &out), 0);
  EXPECT_EQ(out.rfind(".TH VELMORA\\-TOOL 1", 0), 0u) << out;
  EXPECT_EQ(run_command("gzip -dc '" + prefix_ + "/share/doc/velmora/changelog.gz' | head -1", &out), 0);
  // The changelog's first line must carry the project version exactly.
  EXPECT_EQ(out, "velmora (" VELMORA_VERSION ") unstable; urgency=medium\n");
}

}  // namespace
