// The program's entry: the setup step fills the settings, then the demo runs
// in a window, or in capture mode renders to files.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/vfile.h"
#include "audio/song.h"
#include "demo/timeline.h"
#include "shell/capture.h"
#include "shell/data_path.h"
#include "shell/gl_defaults.h"
#include "shell/host.h"
#include "shell/settings.h"
#include "shell/setup_start.h"
#include "shell/shell.h"

static void wipe(char* text, size_t size) {
  volatile char* p = text;
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

// The demo in a window: window and context, load, message loop, teardown.
static int run_demo(void) {
  if (shell_open_display(&shell) != SHELL_OK) {
    fprintf(stderr,
            "velmora: no display to open a window on; run it on a desktop, or render it to files "
            "with --capture DIR\n");
    return 1;
  }
  if (gl_window_create(demo_settings.title, (int32_t)demo_settings.width, (int32_t)demo_settings.height,
                       (int32_t)demo_settings.bits, demo_settings.fullscreen) != SHELL_OK) {
    error_box(8, 7, 0);
    return 0;
  }
  ShellHost song = {demo_settings.no_sound ? SONG_OUTPUT_SILENT : SONG_OUTPUT_DEVICE, demo_settings.sample_rate};
  DemoHost host = shell_demo_host(&song);
  gl_defaults();
  if (demo_load(&host, (int32_t)demo_settings.width, (int32_t)demo_settings.height) != DEMO_OK) {
    // The song failed (its box has been shown): nothing to play.
    gl_window_kill();
    music_shutdown();
    return 0;
  }
  int code = shell_loop(&song);
  gl_window_kill();
  demo_free();
  return code;
}

int main(int argc, char** argv) {
  settings_defaults(&demo_settings);
  SetupOptions options;
  setup_defaults(&options);
  int exit_code = 0;
  if (setup_start(argc, argv, &demo_settings, &options, &exit_code, stdout, stderr) != SETUP_RUN) {
    wipe(options.pak_password, sizeof options.pak_password);
    return exit_code;
  }
  shell.vsync = options.vsync;
  data_path_apply(options.pak_given ? options.pak_name : nullptr, options.pak_password, stderr);
  wipe(options.pak_password, sizeof options.pak_password);
  // Programs started later (ffmpeg) need not see the password.
  unsetenv("VELMORA_PAK_PASSWORD");
  SDL_SetMainReady();
  if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    fprintf(stderr, "velmora: SDL could not start: %s\n", SDL_GetError());
    return 1;
  }
  int code = options.capture ? capture_run(&options) : run_demo();
  SDL_Quit();
  return code;
}
