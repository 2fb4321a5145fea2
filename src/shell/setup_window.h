// The setup window: a small window of its own, shown before the demo's,
// where the settings are chosen with the keyboard or the mouse. It is closed
// again before the demo opens its window.
#pragma once
#include "shell/settings.h"

enum {
  SETUP_WINDOW_RUN = 0,          // Run: the records hold the choice
  SETUP_WINDOW_CANCEL = 1,       // Cancel, Escape or the close box: do not run
  SETUP_WINDOW_UNAVAILABLE = 2,  // no display, or no window could be made: records untouched
};

// Shows the window pre-filled from the records; on Run writes the choice
// back into them and leaves SDL's video subsystem initialised once more, for
// the demo's window (SDL_Quit ends it). Fetches the emblem through the
// archive named in `options`.
int setup_window_show(DemoSettings* settings, SetupOptions* options);
