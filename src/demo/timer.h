// The frame timer: scene time in ticks of 1/170 second since the last reset,
// on the counter of the clock the host hands each frame (the performance
// counter while the demo plays, song frames while it captures).
#pragma once
#include <cstdint>

// One timer: the counter's frequency, the reset point and the last reading.
struct FrameTimer {
  uint64_t frequency;  // counts per second
  uint64_t start;      // counter at the last reset
  uint64_t now;        // counter at the last reading
};

// Takes the counter's frequency (0 is taken as 1). Never fails.
void timer_init(FrameTimer* timer, uint64_t frequency);
// Scene time starts again at 0 at counter `now`.
void timer_reset(FrameTimer* timer, uint64_t now);
// (now - start) x 170 / frequency on the full 64-bit counts, truncated
// toward zero; nothing is reset, so it grows until the next reset.
int32_t timer_ticks(FrameTimer* timer, uint64_t now);
