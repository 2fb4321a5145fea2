// The frame timer: scene time in ticks of 1/170 second since the last reset,
// read from a counter that is the performance counter while the demo plays
// and the capture's virtual clock while it captures.
#pragma once
#include <cstdint>

// The timer's whole state: the counter frequency, the reset point and the
// last reading, all 64-bit; plus the counter it reads.
struct TimerState {
  uint64_t frequency;
  uint64_t start;
  uint64_t now;
  uint64_t (*counter)(void);       // null: the performance counter
  uint64_t counter_frequency;      // counts per second of `counter`
};
extern TimerState timer_state;

// Uses `counter` (counts per second `frequency`) instead of the performance
// counter; null restores the performance counter. Takes effect at timer_init.
void timer_use_counter(uint64_t (*counter)(void), uint64_t frequency);
// Reads the counter's frequency. Never fails.
void timer_init(void);
// Scene time starts again at 0.
void timer_reset(void);
// (now - start) x 170 / frequency on the full 64-bit counts, truncated.
int32_t timer_ticks(void);
