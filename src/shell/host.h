// The shell's side of the demo's host table (demo/host.h): the window's swap
// and boxes, the song through the audio layer, and the clock from the song
// heard now and the performance counter. Capture reuses the song calls with
// its own clock.
#pragma once
#include <cstdint>

#include "demo/host.h"

// What the shell's host calls work on.
struct ShellHost {
  int32_t song_output;   // SONG_OUTPUT_DEVICE, _SILENT or _CAPTURE
  uint32_t sample_rate;  // output frames per second (0: the player's default)
};

// The desktop's table: user = state, which must outlive the demo.
DemoHost shell_demo_host(ShellHost* state);
// The song calls of that table (user is the ShellHost).
void shell_song_open(void* user);
int shell_song_start(void* user, const uint8_t* bytes, uint32_t size);
void shell_song_stop(void* user);
void shell_song_close(void* user);
// Counts of `frequency` one song row lasts now (0 without a song).
uint64_t shell_row_length(const ShellHost* state, uint64_t frequency);
// The clock now: the song position heard now, then the performance counter.
void shell_clock(const ShellHost* state, DemoClock* clock);
// The desktop's loop: pumps events; while active, one demo_frame on the
// clock of `host` and a swap per pass; until the window closes, Escape, or
// the demo ends. Returns the exit code (0).
int shell_loop(const ShellHost* host);
