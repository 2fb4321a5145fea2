// The demo's web page (build-web/, made by scripts/web.sh) in headless
// Chromium: stills against capture mode's frames, the song's position while
// it plays, and what the page says without a usable data.pak. The page is
// served from 127.0.0.1 by Python's http.server; page_driver.mjs drives the
// browser. Skipped, with the reason, where emcc, chromium or the built page
// is missing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_output.h"

extern char** environ;

namespace {

const std::string source_dir = VELMORA_SOURCE_DIR;
const std::string build_dir = VELMORA_BUILD_DIR;
const std::string site = source_dir + "/build-web";
const std::string node_modules = build_dir + "/web/npm/node_modules";
const std::string driver = source_dir + "/tests/web/page_driver.mjs";

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool on_path(const char* program) {
  std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return system(command.c_str()) == 0;
}

// Why the page cannot be tested here, or "".
std::string missing_reason() {
  if (!on_path("emcc")) return "emcc is not installed (scripts/web.sh installs it)";
  if (!on_path("chromium")) return "chromium is not installed (scripts/web.sh installs it)";
  if (!on_path("node")) return "node is not installed";
  if (!exists(site + "/index.html") || !exists(site + "/velmora.wasm") || !exists(site + "/data.pak"))
    return "the page is not built: run scripts/web.sh";
  if (!exists(node_modules + "/playwright-core")) return "playwright-core is not installed: run scripts/web.sh";
  return "";
}

// The driver's records of one kind, each split into its fields; the last
// field keeps the rest of the line when `fields` is given.
std::vector<std::vector<std::string>> records(const std::string& output, const std::string& kind, size_t fields = 0) {
  std::vector<std::vector<std::string>> found;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, kind.size() + 1, kind + " ") != 0) continue;
    std::vector<std::string> f;
    size_t at = kind.size() + 1;
    while (at <= line.size()) {
      if (fields && f.size() + 1 == fields) {
        f.push_back(line.substr(at));
        break;
      }
      size_t space = line.find(' ', at);
      if (space == std::string::npos) space = line.size();
      f.push_back(line.substr(at, space - at));
      at = space + 1;
    }
    found.push_back(f);
  }
  return found;
}

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

bool read_png(const std::string& path, Image* image) {
  png_image png;
  memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_RGB;
  image->width = (int)png.width;
  image->height = (int)png.height;
  image->rgb.resize(PNG_IMAGE_SIZE(png));
  return png_image_finish_read(&png, nullptr, image->rgb.data(), 0, nullptr) != 0;
}

// Mean absolute difference over all channels, as a fraction of full scale.
double mean_abs_error(const Image& a, const Image& b) {
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs((int)a.rgb[i] - (int)b.rgb[i]);
  return sum / (255.0 * (double)a.rgb.size());
}

// A free port on 127.0.0.1 (free when asked; the server takes it at once).
int free_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(s, (sockaddr*)&a, sizeof a) == 0 && getsockname(s, (sockaddr*)&a, &len) == 0) port = ntohs(a.sin_port);
  close(s);
  return port;
}

bool accepting(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons((uint16_t)port);
  bool ok = connect(s, (sockaddr*)&a, sizeof a) == 0;
  close(s);
  return ok;
}

// Serves a folder with three sites: full/ (the built page), nopak/ (no
// data.pak) and badpak/ (a data.pak that is not an archive).
class PageTest : public ::testing::Test {
 protected:
  static std::string root;
  static std::string base;
  static pid_t server;

  static void SetUpTestSuite() {
    if (!missing_reason().empty()) return;
    char dir[] = "/tmp/velmora_page_XXXXXX";
    root = mkdtemp(dir);
    const char* names[] = {"index.html", "page.js", "openmpt.js", "song.worklet.js",
                           "velmora.js", "velmora.wasm", "libopenmpt.worklet.js"};
    for (const char* sub : {"full", "nopak", "badpak"}) {
      std::string d = root + "/" + sub;
      mkdir(d.c_str(), 0777);
      for (const char* name : names) symlink((site + "/" + name).c_str(), (d + "/" + name).c_str());
    }
    symlink((site + "/data.pak").c_str(), (root + "/full/data.pak").c_str());
    // Its signature damaged: no longer an archive.
    std::ifstream in(site + "/data.pak", std::ios::binary);
    std::string pak((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!pak.empty()) pak[0] = (char)(pak[0] ^ 0x5A);
    std::ofstream(root + "/badpak/data.pak", std::ios::binary) << pak;

    int port = free_port();
    std::string port_text = std::to_string(port);
    const char* argv[] = {"python3", "-m", "http.server", port_text.c_str(), "--bind", "127.0.0.1",
                          "--directory", root.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&server, "python3", &actions, nullptr, (char* const*)argv, environ) != 0) server = 0;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 100 && server && !accepting(port); ++i) usleep(100000);
    base = "http://127.0.0.1:" + port_text;
  }

  static void TearDownTestSuite() {
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
      server = 0;
    }
    if (!root.empty()) system(("rm -rf '" + root + "'").c_str());
  }

  void SetUp() override {
    std::string why = missing_reason();
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_GT(server, 0) << "python3's http.server did not start";
  }

  static std::string drive(const std::string& site_name, const std::string& args) {
    return command_output("node '" + driver + "' '" + node_modules + "' '" + base + "/" + site_name + "' " + args +
                      " 2>&1");
  }
};

std::string PageTest::root;
std::string PageTest::base;
pid_t PageTest::server = 0;

// One position in each scene, where its own features show: the logo's
// wire rings and glow, the credits cards over the grid, the tunnel, the
// reflection-mapped goddess, the leech, the credits scene, the final
// landscape in its thin fog with the closing card and the white fade.
struct StillCase {
  const char* scene;
  int order, row;
};
const StillCase still_cases[] = {
    {"logo", 1, 16}, {"present", 4, 16}, {"tunel", 11, 32}, {"diosa", 16, 32},
    {"leech", 21, 32}, {"credits", 26, 32}, {"final", 32, 18},
};

TEST_F(PageTest, StillsMatchCaptureFramesInEveryScene) {
  char dir[] = "/tmp/velmora_stills_XXXXXX";
  std::string out = mkdtemp(dir);
  std::string positions;
  for (const StillCase& c : still_cases) positions += " " + std::to_string(c.order) + ":" + std::to_string(c.row);
  std::string driven = drive("full", "stills 320 240 '" + out + "'" + positions);
  auto stills = records(driven, "still");
  ASSERT_EQ(stills.size(), sizeof still_cases / sizeof still_cases[0]) << driven;
  for (size_t i = 0; i < stills.size(); ++i) {
    const StillCase& c = still_cases[i];
    SCOPED_TRACE(c.scene);
    // Capture's frame for the same position: the first at or after it.
    std::string cap = out + "/capture_" + c.scene;
    std::string at = std::to_string(c.order) + ":" + std::to_string(c.row);
    std::string command = "cd '" + build_dir + "' && ./velmora --capture '" + cap +
                          "' --fps 30 --width 320 --height 240 --no-sound --no-setup --from " +
                          std::to_string(c.order) + " --to " + at + " >/dev/null 2>&1";
    ASSERT_EQ(system(command.c_str()), 0) << command;
    auto timeline = records(command_output("tail -n 1 '" + cap + "/timeline.tsv' | tr '\\t' ' ' | sed 's/^/f /'"), "f");
    ASSERT_EQ(timeline.size(), 1u);
    const std::vector<std::string>& last = timeline[0];  // frame seconds order row scene ticks
    EXPECT_EQ(stills[i][1], "ready");
    // The page's clock reached the same position as capture's.
    EXPECT_EQ(stills[i][2], last[2]);
    EXPECT_EQ(stills[i][3], last[3]);
    char frame_name[64];
    snprintf(frame_name, sizeof frame_name, "/frame_%06d.png", atoi(last[0].c_str()));
    Image page, reference;
    ASSERT_TRUE(read_png(out + "/still_" + std::to_string(c.order) + "_" + std::to_string(c.row) + ".png", &page));
    ASSERT_TRUE(read_png(cap + frame_name, &reference));
    ASSERT_EQ(page.width, 320);
    ASSERT_EQ(page.height, 240);
    ASSERT_EQ(reference.width, 320);
    ASSERT_EQ(reference.height, 240);
    double mae = mean_abs_error(page, reference);
    printf("still %-8s at %2d:%02d (capture frame %s): mean absolute error %.2f%% of full scale, page %s s\n",
           c.scene, c.order, c.row, last[0].c_str(), mae * 100.0, stills[i][4].c_str());
    EXPECT_LE(mae, 0.04);
  }
  system(("rm -rf '" + out + "'").c_str());
}

// Rows from the song's start, 64 to an order (the song's pattern length).
int song_rows(const std::string& order, const std::string& row) { return atoi(order.c_str()) * 64 + atoi(row.c_str()); }

TEST_F(PageTest, SongPositionAdvancesWhilePlayingAndTracksTheSong) {
  std::string driven = drive("full", "play 4");
  auto samples = records(driven, "sample");
  ASSERT_GE(samples.size(), 20u) << driven;
  auto phase = records(driven, "phase");
  ASSERT_EQ(phase.size(), 1u) << driven;
  EXPECT_EQ(phase[0][0], "playing");
  int first = song_rows(samples.front()[1], samples.front()[2]);
  int last = song_rows(samples.back()[1], samples.back()[2]);
  // About eight rows a second at the song's start.
  EXPECT_GE(last - first, 16) << driven;
  int worst = 0, previous = first;
  for (const auto& s : samples) {
    int page_row = song_rows(s[1], s[2]), song_row = song_rows(s[3], s[4]);
    worst = std::max(worst, std::abs(page_row - song_row));
    EXPECT_GE(page_row, previous) << "the position went back";
    previous = page_row;
  }
  printf("song: %d rows in %zu samples; page vs song's own position at the frame heard: at most %d row(s) apart\n",
         last - first, samples.size(), worst);
  EXPECT_LE(worst, 1);
}

// The desktop's box lines for an archive at `pak`, run where no data folder
// could stand in for it: "velmora: " and the file named after an error taken
// off, as the page shows them; a missing picture's warning is no box.
std::vector<std::string> desktop_lines(const std::string& pak) {
  char dir[] = "/tmp/velmora_boxes_XXXXXX";
  std::string cwd = mkdtemp(dir);
  std::string out = command_output("cd '" + cwd + "' && '" + build_dir + "/velmora' --capture frames --fps 10 --to 0:1 " +
                               "--width 64 --height 48 --no-sound --pak '" + pak + "' 2>&1 >/dev/null");
  system(("rm -rf '" + cwd + "'").c_str());
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 9, "velmora: ") != 0) continue;
    line = line.substr(9);
    if (line.compare(0, 7, "no data") == 0) continue;  // the archive's place is said in each host's terms
    if (line.compare(0, 12, "the picture ") == 0) continue;  // a warning on standard error, not a box
    size_t file = line.find(" (data\\");
    if (file != std::string::npos) line = line.substr(0, file);
    lines.push_back(line);
  }
  return lines;
}

// Without a usable archive the page shows the desktop's messages and stops,
// instead of waiting for a click that could only fail.
TEST_F(PageTest, UnusableArchiveShowsTheDesktopsMessagesInThePage) {
  struct Case {
    const char* site;
    std::string pak;  // the same archive for the desktop
    bool says_missing;
  };
  const Case cases[] = {{"nopak", root + "/nopak/data.pak", true}, {"badpak", root + "/badpak/data.pak", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.site);
    std::vector<std::string> expected = desktop_lines(c.pak);
    ASSERT_FALSE(expected.empty()) << "the desktop said nothing about " << c.pak;
    std::string driven = drive(c.site, "messages");
    auto phase = records(driven, "phase");
    ASSERT_EQ(phase.size(), 1u) << driven;
    EXPECT_EQ(phase[0][0], "failed") << driven;
    std::vector<std::string> shown;
    bool missing = false;
    for (const auto& m : records(driven, "message", 1)) {
      if (m[0].find("no data.pak found") != std::string::npos)
        missing = true;
      else
        shown.push_back(m[0]);
    }
    EXPECT_EQ(missing, c.says_missing) << driven;
    EXPECT_EQ(shown, expected) << driven;
  }
}

}  // namespace
