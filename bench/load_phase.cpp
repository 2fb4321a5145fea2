// The load phase (demo_load: loading picture, every scene with its pictures
// and textures, the song handed to the player) from data.pak, against the
// same load from the unpacked data/ directory measured in the same run: the
// ratio shows what the archive costs. Below it, where the time goes: every
// entry fetched from the archive alone (against reading the same files from
// disk), and each scene's load from the archive.
//
//   bench_load_phase [repetitions]     (default 7; medians are printed)
//
// Runs in the build directory, which must hold data/ and data.pak.
#include <GL/gl.h>
#include <SDL.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "archive/vfile.h"
#include "audio/song.h"
#include "demo/scenes.h"
#include "demo/timeline.h"
#include "shell/gl_defaults.h"
#include "shell/host.h"
#include "shell/settings.h"
#include "shell/shell.h"

namespace {

double median_seconds(int reps, const std::function<void()>& f) {
  std::vector<double> t;
  for (int i = 0; i < reps; i++) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

std::vector<std::string> content_names;  // "data\logo\logo.3ds", as the program asks
int add_name(const char* path, const struct stat*, int type, struct FTW*) {
  if (type != FTW_F) return 0;
  std::string name = path;
  for (char& c : name)
    if (c == '/') c = '\\';
  content_names.push_back(name);
  return 0;
}

// One whole load phase and its teardown on the capture's song output.
bool load_once(int width, int height) {
  ShellHost song = {SONG_OUTPUT_CAPTURE, 48000};
  DemoHost host = shell_demo_host(&song);
  host.message_box = nullptr;
  host.swap = nullptr;
  bool ok = demo_load(&host, width, height) == DEMO_OK;
  glFinish();
  demo_free();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int reps = argc > 1 ? atoi(argv[1]) : 7;
  if (reps < 1) reps = 1;
  if (chdir(VELMORA_BUILD_DIR) != 0) {
    perror(VELMORA_BUILD_DIR);
    return 1;
  }
  struct stat st;
  if (stat("data.pak", &st) != 0 || stat("data", &st) != 0) {
    fprintf(stderr, "bench_load_phase: %s has no data.pak or data/ (build the content first)\n",
            VELMORA_BUILD_DIR);
    return 1;
  }
  SetupOptions options;
  setup_defaults(&options);  // the archive's default password
  if (!getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  shell.boxes_to_stderr = 1;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "bench_load_phase: no video: %s\n", SDL_GetError());
    return 1;
  }
  DemoSettings settings;
  settings_defaults(&settings);
  const int width = 640, height = 480;
  if (gl_window_open(&shell, &settings, "bench", width, height, 32, SHELL_WINDOW_HIDDEN) != SHELL_OK) {
    fprintf(stderr, "bench_load_phase: no GL context\n");
    return 1;
  }
  gl_defaults();
  nftw("data", add_name, 16, FTW_PHYS);
  std::sort(content_names.begin(), content_names.end());

  bool ok = true;
  pak_set("data.pak", options.pak_password);
  load_once(width, height);  // warm the file cache and the driver
  double from_pak = median_seconds(reps, [&] { ok = load_once(width, height) && ok; });
  double fetch_pak = median_seconds(reps, [&] {
    for (const std::string& name : content_names) {
      uint8_t* data = nullptr;
      uint32_t size = 0;
      if (!pak_get(name.c_str(), &data, &size)) ok = false;
      free(data);
    }
  });
  struct SceneTime {
    const char* name;
    double seconds;
  };
  std::vector<SceneTime> scenes;
  for (const SceneOps& scene : timeline.scenes)
    scenes.push_back({scene.name, median_seconds(reps, [&] {
                        scene.load(width, height);
                        glFinish();
                        scene.free();
                      })});
  pak_set("", "");
  load_once(width, height);
  double from_dir = median_seconds(reps, [&] { ok = load_once(width, height) && ok; });
  double read_dir = median_seconds(reps, [&] {
    for (const std::string& name : content_names) {
      VFile f;
      if (!vfile_open(name.c_str(), "rb", &f)) {
        ok = false;
        continue;
      }
      vfile_seek(&f, 0, 2);
      std::vector<uint8_t> bytes(vfile_tell(&f));
      vfile_seek(&f, 0, 0);
      if (vfile_read(bytes.data(), 1, (uint32_t)bytes.size(), &f) != bytes.size()) ok = false;
      vfile_close(&f);
    }
  });
  gl_window_kill();
  SDL_Quit();

  printf("load phase at %d x %d, median of %d\n", width, height, reps);
  printf("  from data.pak            %8.1f ms\n", from_pak * 1e3);
  printf("  from data/ (peer)        %8.1f ms   pak / directory = %.2f\n", from_dir * 1e3, from_pak / from_dir);
  printf("where the time goes (from data.pak)\n");
  printf("  every entry fetched      %8.1f ms   (%zu entries; read from data/: %.1f ms)\n", fetch_pak * 1e3,
         content_names.size(), read_dir * 1e3);
  for (const SceneTime& s : scenes) printf("  %-8s scene load      %8.1f ms\n", s.name, s.seconds * 1e3);
  if (!ok) printf("(a load or a fetch failed)\n");
  return ok ? 0 : 1;
}
