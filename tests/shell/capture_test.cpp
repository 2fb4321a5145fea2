// The demo program end to end in capture mode (no display needed): a whole
// run at 10 frames per second checked against the song's clock and the scene
// table, a run from the middle that must repeat the whole run's frames,
// ticks, pictures and sound exactly, and the program's failure paths.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/testdata.h"

namespace {

struct Line {
  long frame;
  double seconds;
  int order, row;
  std::string scene;
  long ticks;
};

std::string temp_dir() {
  char dir[] = "/tmp/velmora_capture_XXXXXX";
  return mkdtemp(dir) ? std::string(dir) : std::string();
}

// Runs the demo program from `cwd` with the arguments; its exit code, and
// its standard error in *err.
int velmora(const std::string& cwd, const std::string& args, std::string* err,
            const std::string& env = "") {
  std::string err_file = temp_dir() + "/stderr";
  std::string cmd = "cd '" + cwd + "' && " + env + " '" + build_path("velmora") + "' " + args + " 2>'" +
                    err_file + "' >/dev/null";
  int status = system(cmd.c_str());
  if (err) *err = file_text(err_file);
  remove(err_file.c_str());
  rmdir(err_file.substr(0, err_file.rfind('/')).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<Line> read_timeline(const std::string& dir, std::string* header) {
  std::ifstream f(dir + "/timeline.tsv");
  std::vector<Line> lines;
  std::string text;
  std::getline(f, *header);
  while (std::getline(f, text)) {
    std::istringstream in(text);
    Line l;
    in >> l.frame >> l.seconds >> l.order >> l.row >> l.scene >> l.ticks;
    lines.push_back(l);
  }
  return lines;
}

bool have_song() {
  struct stat st;
  return stat(build_path("data/Solwind.it").c_str(), &st) == 0;
}

// The whole demo, once for the suite.
struct WholeRun {
  std::string dir, header, err;
  int code = -1;
  std::vector<Line> lines;
};
WholeRun* whole = nullptr;

class Capture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!have_song()) return;
    whole = new WholeRun;
    whole->dir = temp_dir();
    whole->code = velmora(build_path(""), "--capture '" + whole->dir + "' --fps 10 --width 160 --height 120",
                          &whole->err);
    whole->lines = read_timeline(whole->dir, &whole->header);
  }
  static void TearDownTestSuite() {
    if (whole) system(("rm -rf '" + whole->dir + "'").c_str());
    delete whole;
    whole = nullptr;
  }
  void SetUp() override {
    if (!have_song())
      GTEST_SKIP() << "data/Solwind.it is not in the build directory (the content target makes it)";
    ASSERT_EQ(whole->code, 0) << whole->err;
  }
};

// Scenes change exactly at their start orders, the song time follows 0.15 s
// a row, ticks count 17 per frame from the last frame that saw row 0 of a
// start order, and the run ends on the frame at order 32, row 31.
TEST_F(Capture, WholeRunFollowsTheSongAndTheSceneTable) {
  EXPECT_EQ(whole->header, "frame\tseconds\torder\trow\tscene\tticks");
  const std::vector<Line>& lines = whole->lines;
  ASSERT_GT(lines.size(), 3000u);
  std::vector<std::pair<int, std::string>> switches;
  long reset_frame = 0;
  const int starts[] = {0, 2, 10, 14, 16, 20, 23, 31};
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    ASSERT_EQ(l.frame, (long)i);
    ASSERT_NEAR(l.seconds, i / 10.0, 1e-6);
    // Row k of the song starts at k x 0.15 s: frame i shows row floor(i x 2 / 3).
    long row_index = (long)i * 2 / 3;
    ASSERT_EQ(l.order * 64 + l.row, row_index) << "frame " << i;
    bool start = false;
    for (int s : starts) start |= (l.order == s && l.row == 0);
    if (start) reset_frame = (long)i;
    ASSERT_EQ(l.ticks, ((long)i - reset_frame) * 17) << "frame " << i;
    if (i == 0 || l.scene != lines[i - 1].scene) switches.push_back({l.order * 64 + l.row, l.scene});
  }
  std::vector<std::pair<int, std::string>> want = {{0, "logo"},        {2 * 64, "present"}, {10 * 64, "tunel"},
                                                   {14 * 64, "diosa"}, {20 * 64, "leech"},  {23 * 64, "credits"},
                                                   {31 * 64, "final"}};
  EXPECT_EQ(switches, want);
  EXPECT_EQ(lines.back().order, 32);
  EXPECT_EQ(lines.back().row, 31);
  EXPECT_EQ(lines[lines.size() - 2].row, 30) << "ends on the first frame at 32:31";
  // One PNG per line, the size asked for.
  for (size_t i = 0; i < lines.size(); i += 97) {
    char name[64];
    snprintf(name, sizeof name, "/frame_%06zu.png", i);
    std::string png = file_text(whole->dir + name);
    ASSERT_GT(png.size(), 24u) << name;
    const uint8_t* ihdr = (const uint8_t*)png.data() + 16;
    EXPECT_EQ((ihdr[0] << 24 | ihdr[1] << 16 | ihdr[2] << 8 | ihdr[3]), 160) << name;
    EXPECT_EQ((ihdr[4] << 24 | ihdr[5] << 16 | ihdr[6] << 8 | ihdr[7]), 120) << name;
  }
  char last[64];
  snprintf(last, sizeof last, "/frame_%06zu.png", lines.size());
  EXPECT_TRUE(file_text(whole->dir + last).empty()) << "no frame past the end";
  // The sound covers every frame: 4800 stereo 16-bit frames each at 48 kHz.
  std::string wav = file_text(whole->dir + "/audio.wav");
  EXPECT_EQ(wav.size(), 44 + lines.size() * 4800 * 4);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  // An independent reader agrees on the format and the length.
  if (have_program("soxi")) {
    auto soxi = [&](const char* what) {
      std::string cmd = std::string("soxi ") + what + " '" + whole->dir + "/audio.wav'";
      FILE* p = popen(cmd.c_str(), "r");
      long v = -1;
      if (p && fscanf(p, "%ld", &v) != 1) v = -1;
      if (p) pclose(p);
      return v;
    };
    EXPECT_EQ(soxi("-r"), 48000);
    EXPECT_EQ(soxi("-c"), 2);
    EXPECT_EQ(soxi("-b"), 16);
    EXPECT_EQ(soxi("-s"), (long)lines.size() * 4800);
  }
}

// From the middle of a scene: the frames, their ticks, pictures and sound are
// the whole run's (the goddess scene's time restarted at order 16; the final
// scene late in its order 32, after its animation has frozen at its end and
// with the texture mode earlier scenes left behind).
TEST_F(Capture, RunFromTheMiddleRepeatsTheWholeRun) {
  struct {
    int from;
    const char* to;
    int to_order, to_row;
  } ranges[] = {{17, "18:2", 18, 2}, {32, "32:31", 32, 31}};
  const std::string full = file_text(whole->dir + "/audio.wav");
  for (const auto& range : ranges) {
    SCOPED_TRACE(range.from);
    std::string dir = temp_dir(), err, header;
    ASSERT_EQ(velmora(build_path(""),
                      "--capture '" + dir + "' --fps 10 --width 160 --height 120 --from " +
                          std::to_string(range.from) + " --to " + range.to,
                      &err),
              0)
        << err;
    std::vector<Line> part = read_timeline(dir, &header);
    ASSERT_FALSE(part.empty());
    EXPECT_EQ(part.front().order, range.from);
    EXPECT_EQ(part.front().row, 0);
    EXPECT_EQ(part.back().order, range.to_order);
    EXPECT_EQ(part.back().row, range.to_row);
    ASSERT_GT(part.front().ticks, 0) << "the scene's time runs on from its start";
    int differ = 0;
    for (const Line& l : part) {
      const Line& w = whole->lines[(size_t)l.frame];
      EXPECT_EQ(l.order, w.order) << l.frame;
      EXPECT_EQ(l.row, w.row) << l.frame;
      EXPECT_EQ(l.ticks, w.ticks) << l.frame;
      EXPECT_EQ(l.scene, w.scene) << l.frame;
      char name[64];
      snprintf(name, sizeof name, "/frame_%06ld.png", l.frame);
      std::string a = file_text(dir + name), b = file_text(whole->dir + name);
      ASSERT_FALSE(a.empty()) << name;
      if (a != b && differ++ < 3) ADD_FAILURE() << "frame " << l.frame << " differs from the whole run's";
    }
    std::string wav = file_text(dir + "/audio.wav");
    ASSERT_EQ(wav.size(), 44 + part.size() * 4800 * 4);
    EXPECT_TRUE(wav.compare(44, std::string::npos, full, 44 + (size_t)part.front().frame * 4800 * 4,
                            wav.size() - 44) == 0)
        << "sound differs from the whole run's";
    system(("rm -rf '" + dir + "'").c_str());
  }
}

// Capture rates whose frames last longer than a row (0.15 s) skip row 0 of
// some start orders; the first frame of each start order must still show
// the time since that row 0 (to within one frame), so that, at 4 fps, the
// final scene's fade comes down in order 32 instead of staying white.
TEST_F(Capture, LowRatesCountSceneTimeFromEachStartOrder) {
  const int starts[] = {0, 2, 10, 14, 16, 20, 23, 31};
  for (int fps : {1, 4}) {
    SCOPED_TRACE(fps);
    std::string dir = temp_dir(), err, header;
    ASSERT_EQ(velmora(build_path(""), "--capture '" + dir + "' --fps " + std::to_string(fps) +
                                          " --width 32 --height 24",
                      &err),
              0)
        << err;
    std::vector<Line> lines = read_timeline(dir, &header);
    ASSERT_GT(lines.size(), (size_t)(300 * fps));
    for (int s : starts) {
      auto first = std::find_if(lines.begin(), lines.end(), [&](const Line& l) { return l.order == s; });
      ASSERT_NE(first, lines.end()) << "order " << s;
      double since = first->seconds - s * 64 * 0.15;  // song time since row 0 of the order
      EXPECT_NEAR(first->ticks / 170.0, since, 1.0 / fps) << "order " << s << " row " << first->row;
    }
    // The fade: level 1 - (ticks - 1800) x 0.002 reaches 0 at tick 2300.
    auto fade = std::find_if(lines.begin(), lines.end(), [](const Line& l) { return l.order == 32; });
    ASSERT_NE(fade, lines.end());
    EXPECT_LT(fade->ticks, 2300) << "order 32 begins before the fade has gone";
    system(("rm -rf '" + dir + "'").c_str());
  }
}

// Bad options: usage and a nonzero code before anything is created.
TEST(CaptureProgram, BadOptionsCreateNothing) {
  std::string dir = temp_dir() + "/out", err;
  EXPECT_EQ(velmora(build_path(""), "--capture '" + dir + "' --fps 0", &err), 2);
  EXPECT_NE(err.find("Usage: velmora"), std::string::npos);
  struct stat st;
  EXPECT_NE(stat(dir.c_str(), &st), 0);
  rmdir(dir.substr(0, dir.rfind('/')).c_str());
}

// A start past the demo's end is refused before anything is made.
TEST(CaptureProgram, FromPastTheEndIsRefused) {
  std::string dir = temp_dir(), err;
  EXPECT_EQ(velmora(build_path(""), "--capture '" + dir + "/out' --fps 10 --from 33", &err), 2);
  EXPECT_NE(err.find("past the demo's end"), std::string::npos) << err;
  struct stat st;
  EXPECT_NE(stat((dir + "/out").c_str(), &st), 0);
  rmdir(dir.c_str());
}

// No song: the song's box text on stderr, naming the file, and a failed
// capture.
TEST(CaptureProgram, MissingSongFails) {
  std::string cwd = temp_dir(), err;
  EXPECT_EQ(velmora(cwd, "--capture out --fps 10 --width 64 --height 48 --to 0:1", &err), 1);
  EXPECT_NE(err.find("Error: Error Loading module file (data\\Solwind.it)\n"), std::string::npos) << err;
  system(("rm -rf '" + cwd + "'").c_str());
}

// --pak "" reads data/ only: the song too.
TEST(CaptureProgram, WithoutAnArchiveEverythingComesFromData) {
  if (!have_song()) GTEST_SKIP() << "data/Solwind.it is not in the build directory";
  std::string dir = temp_dir(), err;
  EXPECT_EQ(velmora(build_path(""), "--pak '' --capture '" + dir + "' --fps 10 --width 64 --height 48 --to 0:4", &err),
            0)
      << err;
  EXPECT_EQ(err.find("Error"), std::string::npos) << err;
  EXPECT_FALSE(file_text(dir + "/frame_000006.png").empty());
  system(("rm -rf '" + dir + "'").c_str());
}

// The demo itself with no display: one clear line on stderr, no hang.
TEST(CaptureProgram, NoDisplayIsOneClearLine) {
  std::string err;
  int code = velmora(build_path(""), "--no-sound", &err,
                     "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR=/nonexistent");
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.find("no display"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// --video: a video when ffmpeg is there, else a clear message and a failure.
TEST(CaptureProgram, VideoNeedsFfmpeg) {
  if (!have_song()) GTEST_SKIP() << "data/Solwind.it is not in the build directory";
  std::string dir = temp_dir(), err;
  int code = velmora(build_path(""),
                     "--capture '" + dir + "' --fps 10 --width 160 --height 120 --to 0:8 --video '" + dir +
                         "/v.mp4'",
                     &err);
  if (have_program("ffmpeg")) {
    EXPECT_EQ(code, 0) << err;
    EXPECT_GT(file_text(dir + "/v.mp4").size(), 1000u);
  } else {
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find("ffmpeg is not installed"), std::string::npos) << err;
    EXPECT_FALSE(file_text(dir + "/timeline.tsv").empty()) << "the frames are still made";
  }
  system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
