// The setup step as the program runs it: the command line, the remembered
// choice and the setup window, in that order of asking.
#pragma once
#include <cstdio>

#include "shell/settings.h"

// The whole setup step the program runs: the command line; then, unless in
// capture mode, the remembered choice under it; then, unless --no-setup or
// no display, the setup window. Results as setup_dialog: nonzero = do not
// run (Cancel in the window ends with *exit_code 0). The choice made with
// Run is remembered for the next start.
int setup_start(int argc, char** argv, DemoSettings* settings, SetupOptions* options, int* exit_code,
                FILE* out, FILE* err);
