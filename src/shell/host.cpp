#include "shell/host.h"

#include <SDL.h>

#include "audio/song.h"
#include "shell/shell.h"

static_assert(SONG_POSITION_NONE == DEMO_POSITION_NONE, "one value for 'no position'");

static void host_swap(void* user) {
  (void)user;
  gl_swap();
}

static int host_message_box(void* user, const char* text, const char* caption, uint32_t flags) {
  (void)user;
  return message_box(text, caption, flags);
}

void shell_song_open(void* user) {
  const ShellHost* state = (const ShellHost*)user;
  // A device that does not open falls back to the silent output inside.
  song_open(state->song_output, state->sample_rate);
}

int shell_song_start(void* user, const uint8_t* bytes, uint32_t size) {
  (void)user;
  if (song_load_memory(bytes, size) != SONG_OK) return DEMO_ERR_SONG_LOAD;
  if (song_play() != SONG_OK) return DEMO_ERR_SONG_PLAY;
  return DEMO_OK;
}

void shell_song_stop(void* user) {
  (void)user;
  song_stop();
  song_free();
}

void shell_song_close(void* user) {
  (void)user;
  song_close();
}

DemoHost shell_demo_host(ShellHost* state) {
  DemoHost host = {};
  host.user = state;
  host.swap = host_swap;
  host.message_box = host_message_box;
  host.song_open = shell_song_open;
  host.song_start = shell_song_start;
  host.song_stop = shell_song_stop;
  host.song_close = shell_song_close;
  return host;
}

uint64_t shell_row_length(const ShellHost* state, uint64_t frequency) {
  uint64_t rate = state && state->sample_rate ? state->sample_rate : 48000;
  return (uint64_t)song_row_frames() * frequency / rate;
}

void shell_clock(const ShellHost* state, DemoClock* clock) {
  clock->position = song_position();
  clock->counter = SDL_GetPerformanceCounter();
  clock->frequency = SDL_GetPerformanceFrequency();
  clock->row_length = shell_row_length(state, clock->frequency);
}

int shell_loop(const ShellHost* host) {
  while (!shell.demo_done) {
    SDL_Event event;
    if (SDL_PollEvent(&event)) {
      shell_handle_event(&event);
      continue;
    }
    if (shell.active) {
      if (shell.keys[0x1B]) {
        shell.demo_done = 1;
        break;
      }
      DemoClock clock;
      shell_clock(host, &clock);
      int ended = demo_frame(&clock) == DEMO_ENDED;
      gl_swap();
      // The last frame is shown; the loop ends before the next one.
      if (ended) shell.demo_done = 1;
    } else {
      // Minimised: nothing to draw; the music plays on its own thread and
      // the timeline picks up at the song's position once restored.
      SDL_WaitEventTimeout(nullptr, 10);
    }
  }
  return 0;
}
