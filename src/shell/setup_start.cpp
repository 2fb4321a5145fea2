/*
 * Runs the whole setup: defaults, the saved file and the command line through settings_merge, then
 * the setup window unless parsing stopped, capture mode is on or --no-setup was given. Cancel ends
 * with exit code 0, while Run saves the choice when a path exists.
 */
#include "shell/setup_start.h"

#include "shell/settings_file.h"
#include "shell/setup_window.h"

int setup_start(int argc, char** argv, DemoSettings* settings, SetupOptions* options, int* exit_code,
                FILE* out, FILE* err) {
  char path[4096];
  const char* file = settings_file_path(path, sizeof path) ? path : nullptr;
  int result = settings_merge(argc, argv, file, settings, options, exit_code, out, err);
  if (result != SETUP_RUN || options->capture || options->no_setup) return result;
  int answer = setup_window_show(settings, options);
  if (answer == SETUP_WINDOW_CANCEL) {
    *exit_code = 0;
    return SETUP_DO_NOT_RUN;
  }
  if (answer == SETUP_WINDOW_RUN && file) settings_file_write(file, settings, options, err);
  return SETUP_RUN;
}
