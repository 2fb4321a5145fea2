/*
 * Turns the host's counter into scene ticks of 1/170 second: timer_init sets the frequency,
 * timer_reset marks zero, timer_ticks reads elapsed ticks.
 */
#include "demo/timer.h"

void timer_init(FrameTimer* timer, uint64_t frequency) { timer->frequency = frequency ? frequency : 1; }

void timer_reset(FrameTimer* timer, uint64_t now) { timer->start = now; }

int32_t timer_ticks(FrameTimer* timer, uint64_t now) {
  // A zeroed timer, such as the one demo_load sets, would otherwise divide by zero.
  if (timer->frequency == 0) timer->frequency = 1;
  timer->now = now;
  int64_t elapsed = (int64_t)(now - timer->start);
  // 64-bit: a nanosecond counter reaches 2^63 / 170 after 1.7 years.
  return (int32_t)(elapsed * 170 / (int64_t)timer->frequency);
}
