// The frame timer on counters of several frequencies: ticks of 1/170 s,
// truncated, no wrap-around after ten minutes, reset only by timer_reset.
#include <gtest/gtest.h>

#include "demo/timer.h"

namespace {

TEST(FrameTimer, TicksOfOneHundredSeventiethSecond) {
  for (uint64_t freq : {1000000000ull, 10000000ull, 3579545ull, 48000ull}) {
    FrameTimer timer = {};
    uint64_t now = 123456789ull * 1000;  // any starting count
    timer_init(&timer, freq);
    timer_reset(&timer, now);
    EXPECT_EQ(timer_ticks(&timer, now), 0) << freq;
    now += freq / 170 - 1;
    EXPECT_EQ(timer_ticks(&timer, now), 0) << "truncated, " << freq;
    now += 1 + freq - freq / 170;
    EXPECT_EQ(timer_ticks(&timer, now), 170) << freq;
    now += 599 * freq;
    EXPECT_EQ(timer_ticks(&timer, now), 102000) << "ten minutes, " << freq;
    // Reading does not reset; a reset does.
    EXPECT_EQ(timer_ticks(&timer, now), 102000);
    timer_reset(&timer, now);
    EXPECT_EQ(timer_ticks(&timer, now), 0);
  }
}

}  // namespace
