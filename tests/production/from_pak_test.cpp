// The whole production from data.pak alone: the demo started in a folder
// that holds nothing but the archive captures the whole run with no error
// box, and every scene shows a picture (no scene stays black).
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/testdata.h"

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string read_text(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Mean of all 8-bit colour samples of a PNG, or -1 when it cannot be read.
double mean_level(const std::string& path) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return -1;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return -1;
  double sum = 0;
  for (uint8_t p : pixels) sum += p;
  return pixels.empty() ? -1 : sum / (double)pixels.size();
}

TEST(Production, WholeDemoPlaysFromTheArchiveAlone) {
  std::string pak = build_path("data.pak");
  if (!exists(pak)) GTEST_SKIP() << "no data.pak in the build directory (the pak target makes it)";
  char dir_template[] = "/tmp/velmora_pak_only_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  std::string dir = dir_template;
  ASSERT_EQ(system(("cp '" + pak + "' '" + dir + "/data.pak'").c_str()), 0);
  ASSERT_FALSE(exists(dir + "/data"));
  std::string cap = dir + "/capture";
  // 8 frames a second sees row 0 of every scene's first order (a row lasts 0.15 s).
  std::string cmd = "cd '" + dir + "' && '" + build_path("velmora") + "' --capture '" + cap +
                    "' --fps 8 --width 160 --height 120 >/dev/null 2>'" + dir + "/stderr'";
  int status = system(cmd.c_str());
  std::string err = read_text(dir + "/stderr");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
  // Scenes report load problems through message boxes, which go to
  // standard error without a display.
  EXPECT_EQ(err.find("Error"), std::string::npos) << err;

  std::ifstream timeline(cap + "/timeline.tsv");
  std::string line;
  std::getline(timeline, line);
  std::map<std::string, std::vector<long>> frames_of;
  int last_order = -1, last_row = -1;
  while (std::getline(timeline, line)) {
    std::istringstream in(line);
    long frame, ticks;
    double seconds;
    int order, row;
    std::string scene;
    in >> frame >> seconds >> order >> row >> scene >> ticks;
    frames_of[scene].push_back(frame);
    last_order = order;
    last_row = row;
  }
  EXPECT_EQ(last_order, 32);
  EXPECT_EQ(last_row, 31);
  const char* scenes[] = {"logo", "present", "tunel", "diosa", "leech", "credits", "final"};
  for (const char* s : scenes) {
    const std::vector<long>& frames = frames_of[s];
    ASSERT_FALSE(frames.empty()) << s;
    // Sample a dozen frames across the scene; most must show something.
    int lit = 0, sampled = 0;
    for (size_t i = 0; i < 12; i++) {
      long f = frames[frames.size() * (2 * i + 1) / 24];
      char name[64];
      snprintf(name, sizeof name, "/frame_%06ld.png", f);
      double level = mean_level(cap + name);
      ASSERT_GE(level, 0) << s << " frame " << f;
      sampled++;
      if (level > 4.0) lit++;
    }
    EXPECT_GE(lit, sampled * 3 / 4) << s << ": too many black frames";
  }
  system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
