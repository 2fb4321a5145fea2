/*
 * Converts the counter's elapsed counts into scene ticks of 1/170 second, reading either the
 * installed counter or SDL's performance counter.
 */
#include "shell/timer.h"

#include <SDL.h>

TimerState timer_state;

static uint64_t read_counter(void) {
  return timer_state.counter ? timer_state.counter() : SDL_GetPerformanceCounter();
}

void timer_use_counter(uint64_t (*counter)(void), uint64_t frequency) {
  timer_state.counter = counter;
  timer_state.counter_frequency = frequency;
}

void timer_init(void) {
  timer_state.frequency =
      timer_state.counter ? timer_state.counter_frequency : SDL_GetPerformanceFrequency();
  // This guards the division in timer_ticks against a counter that reports zero.
  if (timer_state.frequency == 0) timer_state.frequency = 1;
}

void timer_reset(void) { timer_state.start = read_counter(); }

int32_t timer_ticks(void) {
  // Ticks work even if timer_init was never called.
  if (timer_state.frequency == 0) timer_init();
  timer_state.now = read_counter();
  // For example, with a frequency of 1,000,000,000 and 10^9 counts elapsed, this gives 170 ticks.
  int64_t elapsed = (int64_t)(timer_state.now - timer_state.start);
  // 64-bit: a nanosecond counter reaches 2^63 / 170 after 1.7 years.
  return (int32_t)(elapsed * 170 / (int64_t)timer_state.frequency);
}
