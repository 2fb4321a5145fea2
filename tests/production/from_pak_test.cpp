// The whole production from data.pak alone: the demo started in a folder
// that holds nothing but the archive captures the whole run with no error
// box, every scene shows a picture (no scene stays black), and a dozen of
// its frames match the reference pictures kept in reference/ (exactly on
// the renderer that made them; within a small tolerance on another).
//
// To remake the references after an intended change of the pictures:
//   VELMORA_WRITE_REFERENCE=1 build/tests/test_production
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/testdata.h"

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The RGB pixels of a PNG (empty when it cannot be read).
std::vector<uint8_t> read_rgb(const std::string& path, uint32_t* width = nullptr, uint32_t* height = nullptr) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  if (width) *width = image.width;
  if (height) *height = image.height;
  return pixels;
}

// Mean of all 8-bit colour samples of a PNG, or -1 when it cannot be read.
double mean_level(const std::string& path) {
  std::vector<uint8_t> pixels = read_rgb(path);
  double sum = 0;
  for (uint8_t p : pixels) sum += p;
  return pixels.empty() ? -1 : sum / (double)pixels.size();
}

// The renderer this machine's OpenGL gives a context ("llvmpipe ... | 4.5
// ... Mesa 22.3.6"), or "" when no context can be made.
std::string gl_renderer() {
  std::string name;
  if (!getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return name;
  SDL_Window* w = SDL_CreateWindow("renderer", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext c = w ? SDL_GL_CreateContext(w) : nullptr;
  if (c) name = std::string((const char*)glGetString(GL_RENDERER)) + " | " + (const char*)glGetString(GL_VERSION);
  if (c) SDL_GL_DeleteContext(c);
  if (w) SDL_DestroyWindow(w);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return name;
}

// The whole demo at 8 fps, 160 x 120, from a folder holding only data.pak;
// made once for the suite. At 8 fps every row 0 of a start order is seen
// (a row lasts 0.15 s).
struct PakRun {
  std::string dir, cap, err;
  int status = -1;
};
PakRun* run = nullptr;

class Production : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!exists(build_path("data.pak"))) return;
    run = new PakRun;
    char dir_template[] = "/tmp/velmora_pak_only_XXXXXX";
    if (!mkdtemp(dir_template)) return;
    run->dir = dir_template;
    run->cap = run->dir + "/capture";
    if (system(("cp '" + build_path("data.pak") + "' '" + run->dir + "/data.pak'").c_str()) != 0) return;
    std::string cmd = "cd '" + run->dir + "' && '" + build_path("velmora") + "' --capture '" + run->cap +
                      "' --fps 8 --width 160 --height 120 >/dev/null 2>'" + run->dir + "/stderr'";
    run->status = system(cmd.c_str());
    run->err = file_text(run->dir + "/stderr");
  }
  static void TearDownTestSuite() {
    if (run && !run->dir.empty()) system(("rm -rf '" + run->dir + "'").c_str());
    delete run;
    run = nullptr;
  }
  void SetUp() override {
    if (!run) GTEST_SKIP() << "no data.pak in the build directory (the pak target makes it)";
    ASSERT_TRUE(WIFEXITED(run->status) && WEXITSTATUS(run->status) == 0) << run->err;
  }
};

TEST_F(Production, WholeDemoPlaysFromTheArchiveAlone) {
  ASSERT_FALSE(exists(run->dir + "/data"));
  const std::string& cap = run->cap;
  const std::string& err = run->err;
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
}

// A dozen frames, about two a scene, against the references: the first frame
// at or past each position. On the renderer that made them every pixel must
// match; elsewhere (another Mesa rounds its rasteriser and texture filter a
// little differently) a few pixels may differ by much and the rest by little.
TEST_F(Production, FramesMatchTheReferencePictures) {
  struct {
    int order, row;
    const char* name;
  } shots[] = {
      {0, 48, "logo_00_48"},    {1, 32, "logo_01_32"},    {4, 8, "present_04_08"},
      {8, 24, "present_08_24"}, {10, 32, "tunel_10_32"},  {12, 40, "tunel_12_40"},
      {15, 16, "diosa_15_16"},  {17, 0, "diosa_17_00"},   {21, 32, "leech_21_32"},
      {26, 16, "credits_26_16"}, {31, 48, "final_31_48"}, {32, 16, "final_32_16"},
  };
  const std::string reference = std::string(VELMORA_SOURCE_DIR) + "/tests/production/reference";
  const std::string renderer = gl_renderer();
  const bool writing = getenv("VELMORA_WRITE_REFERENCE") != nullptr;
  std::string made_on = file_text(reference + "/renderer.txt");
  while (!made_on.empty() && made_on.back() == '\n') made_on.pop_back();
  const bool same_renderer = !renderer.empty() && renderer == made_on;
  if (writing) {
    std::ofstream(reference + "/renderer.txt") << renderer << "\n";
  } else if (!same_renderer) {
    printf("references made on \"%s\"; this is \"%s\": comparing with a tolerance\n", made_on.c_str(),
           renderer.c_str());
  }
  std::ifstream timeline(run->cap + "/timeline.tsv");
  std::string line;
  std::getline(timeline, line);
  std::vector<std::pair<int, long>> rows_to_frames;  // order x 64 + row, frame
  while (std::getline(timeline, line)) {
    std::istringstream in(line);
    long frame;
    double seconds;
    int order, row;
    in >> frame >> seconds >> order >> row;
    rows_to_frames.push_back({order * 64 + row, frame});
  }
  for (const auto& shot : shots) {
    SCOPED_TRACE(shot.name);
    long frame = -1;
    for (const auto& rf : rows_to_frames)
      if (rf.first >= shot.order * 64 + shot.row) {
        frame = rf.second;
        break;
      }
    ASSERT_GE(frame, 0);
    char name[64];
    snprintf(name, sizeof name, "/frame_%06ld.png", frame);
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> got = read_rgb(run->cap + name, &w, &h);
    ASSERT_EQ(got.size(), 160u * 120u * 3u);
    const std::string ref_path = reference + "/" + shot.name + ".png";
    if (writing) {
      png_image image = {};
      image.version = PNG_IMAGE_VERSION;
      image.width = w;
      image.height = h;
      image.format = PNG_FORMAT_RGB;
      ASSERT_TRUE(png_image_write_to_file(&image, ref_path.c_str(), 0, got.data(), 0, nullptr)) << ref_path;
      continue;
    }
    std::vector<uint8_t> want = read_rgb(ref_path);
    ASSERT_EQ(want.size(), got.size()) << ref_path << " missing or of another size";
    size_t differ = 0, far = 0;
    for (size_t i = 0; i < got.size(); i += 3) {
      int d = 0;
      for (int k = 0; k < 3; ++k) d = std::max(d, abs((int)got[i + k] - (int)want[i + k]));
      differ += d > 0;
      far += d > 24;
    }
    const size_t pixels = got.size() / 3;
    if (same_renderer) {
      EXPECT_EQ(differ, 0u) << "frame " << frame << " differs from " << ref_path << " in " << differ << " pixels";
    } else {
      EXPECT_LE(far, pixels / 50) << "frame " << frame << ": " << far << " pixels far from " << ref_path;
      EXPECT_LE(differ, pixels / 4) << "frame " << frame << ": " << differ << " pixels differ from " << ref_path;
    }
  }
}

}  // namespace
