// The setup window as a user meets it: the program on a private X server
// (Xvfb), driven by the keyboard through xdotool. Escape ends without the
// demo; Enter starts the demo's window and remembers the choice; Tab, arrows
// and Space change settings. Also the desktop loop's vsync setting on a real
// OpenGL context.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "shell/settings.h"
#include "shell/shell.h"
#include "support/command_output.h"
#include "support/file_text.h"

namespace {

const char setup_title[] = "Velmora Party 2 Invitation - Setup";
const char demo_title[] = "Velmora Party 2 Invitation - ZEMA 2001";

// Generous: a shared machine may be slow to start a program or a server.
const double window_timeout_s = 180;
const double exit_timeout_s = 60;

std::string build_path(const std::string& rel) { return std::string(VELMORA_BUILD_DIR) + "/" + rel; }

bool have_program(const char* name) {
  return system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A private X server and the program on it, each test its own, so that
// keys never reach another test's window.
class SetupWindowProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    if (!have_program("xdotool")) GTEST_SKIP() << "xdotool is not installed (package xdotool)";
    struct stat st;
    if (stat(build_path("velmora").c_str(), &st) != 0) GTEST_SKIP() << "the velmora program is not built";
    char name[] = "/tmp/velmora_setup_XXXXXX";
    ASSERT_TRUE(mkdtemp(name));
    dir = name;
    config_home = dir + "/config";
    settings_path = config_home + "/velmora/settings.ini";
    start_xvfb();
  }

  void TearDown() override {
    stop(&demo_pid);
    stop(&xvfb_pid);
    if (!dir.empty()) system(("rm -rf '" + dir + "'").c_str());
  }

  // Each test's server takes a display number of its own (from the test
  // process's id) rather than the lowest free one: a number another test's
  // server has just given up may still lose its socket file to that
  // server's clean-up, and the program would find no display there.
  void start_xvfb() {
    std::string number;
    for (int attempt = 0; attempt < 8 && number.empty(); ++attempt) {
      int wanted = 1000 + (int)((getpid() * 37L + attempt * 997L) % 30000);
      number = try_xvfb(wanted);
    }
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display = ":" + number;
  }

  // Starts Xvfb on :wanted; its display number once it accepts connections,
  // or "" when it could not take that number (the server is then gone).
  std::string try_xvfb(int wanted) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    xvfb_pid = fork();
    if (xvfb_pid < 0) return "";
    if (xvfb_pid == 0) {
      close(fds[0]);
      int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0), dup2(null_fd, 1), dup2(null_fd, 2);
      std::string fd = std::to_string(fds[1]);
      std::string name = ":" + std::to_string(wanted);
      execlp("Xvfb", "Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", (char*)nullptr);
      _exit(127);
    }
    close(fds[1]);
    // The server writes its display number once it accepts connections.
    std::string number;
    auto t0 = std::chrono::steady_clock::now();
    while (seconds_since(t0) < window_timeout_s) {
      struct pollfd p = {fds[0], POLLIN, 0};
      if (poll(&p, 1, 500) <= 0) continue;
      char c;
      ssize_t n = read(fds[0], &c, 1);
      if (n <= 0 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) stop(&xvfb_pid);
    return number;
  }

  // Starts velmora in the build directory on the private server.
  void start_demo(const std::vector<std::string>& args) {
    log_path = dir + "/velmora.log";
    demo_pid = fork();
    ASSERT_GE(demo_pid, 0);
    if (demo_pid == 0) {
      if (chdir(VELMORA_BUILD_DIR) != 0) _exit(126);
      setenv("DISPLAY", display.c_str(), 1);
      setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("SDL_VIDEODRIVER");
      int log_fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(log_fd, 1), dup2(log_fd, 2);
      std::vector<char*> argv = {(char*)"velmora"};
      for (const std::string& a : args) argv.push_back((char*)a.c_str());
      argv.push_back(nullptr);
      execv(build_path("velmora").c_str(), argv.data());
      _exit(127);
    }
  }

  std::string xdotool(const std::string& args) {
    return command_output("DISPLAY=" + display + " timeout 60 xdotool " + args + " 2>/dev/null");
  }

  // The id of the visible window with exactly this title, or "".
  std::string find_window(const char* title) {
    std::string ids = xdotool("search --onlyvisible --name '^" + std::string(title) + "$'");
    return ids.substr(0, ids.find('\n'));
  }

  // Polls until the window shows; "" (and the test fails) when the program
  // ends first or the time runs out.
  std::string wait_for_window(const char* title) {
    auto t0 = std::chrono::steady_clock::now();
    while (seconds_since(t0) < window_timeout_s) {
      std::string id = find_window(title);
      if (!id.empty()) return id;
      int status;
      if (waitpid(demo_pid, &status, WNOHANG) == demo_pid) {
        demo_pid = 0;
        ADD_FAILURE() << "velmora ended before \"" << title << "\" showed:\n" << file_text(log_path);
        return "";
      }
      // Not too often: each look is a client coming and going on the server.
      sleep_ms(400);
    }
    ADD_FAILURE() << "no window \"" << title << "\" after " << window_timeout_s << " s; windows on " << display
                  << ":\n"
                  << xdotool("search --name '.' getwindowname %@") << "velmora waits in "
                  << file_text("/proc/" + std::to_string(demo_pid) + "/wchan") << "; its output:\n"
                  << file_text(log_path);
    return "";
  }

  void keys(const std::string& window, const std::string& names) {
    xdotool("windowfocus --sync " + window);
    xdotool("key --delay 120 " + names);
  }

  // Waits for the program's end; its exit code, or -1 when it did not end.
  // Fails the test if the demo's window shows meanwhile.
  int wait_for_exit_without_demo() {
    auto t0 = std::chrono::steady_clock::now();
    while (seconds_since(t0) < exit_timeout_s) {
      int status;
      if (waitpid(demo_pid, &status, WNOHANG) == demo_pid) {
        demo_pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      EXPECT_EQ(find_window(demo_title), "") << "the demo's window opened";
      sleep_ms(400);
    }
    return -1;
  }

  // SIGTERM first (SDL turns it into a quit), then SIGKILL.
  static void stop(pid_t* pid) {
    if (*pid <= 0) return;
    kill(*pid, SIGTERM);
    auto t0 = std::chrono::steady_clock::now();
    int status;
    while (seconds_since(t0) < 20) {
      if (waitpid(*pid, &status, WNOHANG) == *pid) {
        *pid = 0;
        return;
      }
      sleep_ms(100);
    }
    kill(*pid, SIGKILL);
    waitpid(*pid, &status, 0);
    *pid = 0;
  }

  void write_settings(const std::string& text) {
    ASSERT_EQ(system(("mkdir -p '" + config_home + "/velmora'").c_str()), 0);
    FILE* f = fopen(settings_path.c_str(), "wb");
    ASSERT_TRUE(f);
    fputs(text.c_str(), f);
    fclose(f);
  }

  bool have_content() {
    struct stat st;
    return stat(build_path("data.pak").c_str(), &st) == 0 || stat(build_path("data/Solwind.it").c_str(), &st) == 0;
  }

  std::string dir, config_home, settings_path, display, log_path;
  pid_t xvfb_pid = 0, demo_pid = 0;
};

TEST_F(SetupWindowProgram, EscapeEndsWithZeroAndNoDemo) {
  start_demo({"--no-sound"});
  std::string window = wait_for_window(setup_title);
  ASSERT_FALSE(window.empty());
  keys(window, "Escape");
  EXPECT_EQ(wait_for_exit_without_demo(), 0) << file_text(log_path);
  EXPECT_EQ(file_text(settings_path), "") << "Cancel remembers nothing";
  std::string log = file_text(log_path);
  EXPECT_EQ(log.find("velmora:"), std::string::npos) << log;
}

TEST_F(SetupWindowProgram, EnterRunsTheDemoAndRemembersTheChoice) {
  if (!have_content()) GTEST_SKIP() << "no data.pak or data/ in the build directory (the content target makes them)";
  // The command line pre-fills the window; Run takes it as it stands.
  start_demo({"--no-sound", "--width", "320", "--height", "240", "--bits", "16"});
  std::string window = wait_for_window(setup_title);
  ASSERT_FALSE(window.empty());
  keys(window, "Return");
  ASSERT_FALSE(wait_for_window(demo_title).empty());
  std::string saved = file_text(settings_path);
  for (const char* line : {"width=320\n", "height=240\n", "bits=16\n", "sound=0\n", "fullscreen=0\n", "vsync=1\n"})
    EXPECT_NE(saved.find(line), std::string::npos) << line << " not in:\n" << saved;
  EXPECT_EQ(find_window(setup_title), "") << "the setup window closes before the demo's opens";
}

// Keyboard only: Tab walks round the widgets, Space opens a list and ticks a
// box, the arrows pick, Enter takes the pick and then runs. The remembered
// file pre-fills what the command line does not give.
TEST_F(SetupWindowProgram, KeyboardChangesTheSettings) {
  if (!have_content()) GTEST_SKIP() << "no data.pak or data/ in the build directory (the content target makes them)";
  write_settings("[setup]\nbits=24\nvsync=0\nwidth=1280\nheight=960\n");
  start_demo({"--no-sound", "--width", "800", "--height", "600"});
  std::string window = wait_for_window(setup_title);
  ASSERT_FALSE(window.empty());
  // Focus starts on Run: Tab to Cancel, round to the size list; open it, one
  // size down (800 x 600 -> 1024 x 768, the screen's own), take it; Tab past
  // the colours and full screen to vsync and tick it; run.
  keys(window, "Tab Tab space Down Return Tab Tab Tab space Return");
  ASSERT_FALSE(wait_for_window(demo_title).empty());
  std::string saved = file_text(settings_path);
  for (const char* line : {"width=1024\n", "height=768\n", "bits=24\n", "sound=0\n", "fullscreen=0\n", "vsync=1\n"})
    EXPECT_NE(saved.find(line), std::string::npos) << line << " not in:\n" << saved;
}

// With --no-setup the demo's window comes straight away, with the remembered
// size under the command line's options.
TEST_F(SetupWindowProgram, NoSetupGoesStraightToTheDemo) {
  if (!have_content()) GTEST_SKIP() << "no data.pak or data/ in the build directory (the content target makes them)";
  write_settings("[setup]\nwidth=400\nheight=300\n");
  start_demo({"--no-sound", "--no-setup", "--height", "200"});
  std::string window = wait_for_window(demo_title);
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(find_window(setup_title), "");
  std::string geometry = xdotool("getwindowgeometry " + window);
  EXPECT_NE(geometry.find("400x200"), std::string::npos) << geometry;
}

// The desktop loop's window waits for the display's refresh exactly when
// vsync is set; capture's hidden window never does. On SDL's offscreen
// driver (Mesa EGL), which can set the interval, unlike Xvfb's GLX.
TEST(DesktopLoop, SwapIntervalFollowsVsync) {
  const char* old_driver = getenv("SDL_VIDEODRIVER");
  std::string saved_driver = old_driver ? old_driver : "";
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  struct Case {
    uint32_t vsync, hidden;
    int interval;
  } cases[] = {{1, 0, 1}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (const Case& c : cases) {
    memset(&shell, 0, sizeof shell);
    settings_defaults(&demo_settings);
    shell.vsync = c.vsync;
    shell.hidden = c.hidden;
    shell.boxes_to_stderr = 1;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no offscreen video here: " << SDL_GetError();
    shell.video_up = 1;
    if (!gl_window_create(demo_settings.title, 160, 120, 32, 0))
      GTEST_SKIP() << "no OpenGL context could be made here: " << SDL_GetError();
    int interval = SDL_GL_GetSwapInterval();
    if (c.interval == 1 && interval == 0 && SDL_GL_SetSwapInterval(1) != 0) {
      gl_window_kill();
      GTEST_SKIP() << "this GL driver cannot wait for the refresh: " << SDL_GetError();
    }
    EXPECT_EQ(interval, c.interval) << "vsync " << c.vsync << " hidden " << c.hidden;
    gl_window_kill();
  }
  if (old_driver)
    setenv("SDL_VIDEODRIVER", saved_driver.c_str(), 1);
  else
    unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
