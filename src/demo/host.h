// The demo's contract with whatever runs it. The host owns the loop (the
// desktop's message loop, capture's frame counter, the browser's animation
// frames); the demo is three steps it calls: demo_load once with the GL
// context current, demo_frame once per picture, demo_free at the end.
// The host hands the frame step a clock and, at load, a table of the few
// platform calls the demo makes; the demo keeps no platform state of its own.
#pragma once
#include <cstdint>

// The demo's results: 0 = success, nonzero names what failed.
enum DemoResult {
  DEMO_OK = 0,
  DEMO_ERR_SONG = 1,        // the song could not be loaded or started (its box has been shown)
  DEMO_ERR_SONG_LOAD = 2,   // song_start: the bytes are not a song the host can play
  DEMO_ERR_SONG_PLAY = 3,   // song_start: the song loaded but would not start
};

// What demo_frame says after drawing: the host presents the frame either way;
// after DEMO_ENDED it calls demo_frame no more.
enum DemoFrameResult { DEMO_RUNNING = 0, DEMO_ENDED = 1 };

// Message box flags and answers, as the demo and the shell pass them.
enum {
  BOX_ICON_STOP = 0x10,
  BOX_ICON_EXCLAMATION = 0x30,
  BOX_ICON_INFORMATION = 0x40,
  BOX_YES_NO = 0x04,
  BOX_ANSWER_OK = 1,
  BOX_ANSWER_YES = 6,
  BOX_ANSWER_NO = 7
};

// Song position meaning "none available" (nothing playing yet, or no song).
#define DEMO_POSITION_NONE 0xFFFFFFFFu

// The time the host hands each frame. `counter` is any monotonic count,
// `frequency` counts per second (the performance counter live, song frames
// in capture); scene time is taken from it in ticks of 1/170 s.
struct DemoClock {
  uint32_t position;     // song position heard now: order | row << 16, or DEMO_POSITION_NONE
  uint64_t counter;      // now, in counts
  uint64_t frequency;    // counts per second, nonzero
  uint64_t row_length;   // counts one song row lasts at the current speed and tempo; 0 = unknown
};

// The platform calls the demo makes. `user` is handed back to each. Any entry
// may be null: swap then does nothing, message_box writes "caption: text" on
// standard error, a null song_start counts as a song that does not load.
struct DemoHost {
  void* user;
  // Presents what has been drawn (the loading picture).
  void (*swap)(void* user);
  // A modal box; returns BOX_ANSWER_*.
  int (*message_box)(void* user, const char* text, const char* caption, uint32_t flags);
  // Opens the audio output (music_init); cannot fail: no device means silence.
  void (*song_open)(void* user);
  // Plays the song in `bytes` (the host may keep a pointer: the demo keeps the
  // block until demo_free) once from order 0 row 0: DEMO_OK,
  // DEMO_ERR_SONG_LOAD or DEMO_ERR_SONG_PLAY.
  int (*song_start)(void* user, const uint8_t* bytes, uint32_t size);
  // Stops and releases the song (music_free).
  void (*song_stop)(void* user);
  // Closes the audio output (music_shutdown).
  void (*song_close)(void* user);
};

// GL defaults are set by the host before this (render_init); then the loading
// picture, every scene at width x height, the song fetched and started through
// the host. The host table is copied. DEMO_OK, or DEMO_ERR_SONG after the
// song's box (the scenes stay loaded; music_shutdown closes the output).
int demo_load(const DemoHost* host, int32_t width, int32_t height);
// One frame into the current GL context: clear, the scene the clock's
// position names at its scene time. Does not present. DEMO_ENDED once the
// song reaches order 32 row 31 (that frame is drawn and should be shown).
int demo_frame(const DemoClock* clock);
// Song stopped and released, output closed, scenes freed in load order.
void demo_free(void);
