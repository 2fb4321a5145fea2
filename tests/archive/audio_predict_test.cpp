// The multimedia predictor takes its error sums over 32 bytes at once; the
// weights it ends up with, and every byte it decodes, must be those of the
// plain rule that adds the eleven errors after every byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "archive/unpack.h"

namespace {

// Reference state: five weights, four past deltas, the last delta and byte, eleven error sums, and
// a byte count.
struct PlainChannel {
  int32_t w[5], d[4], last_delta, last_byte;
  uint32_t error[11], byte_count;
};

// Low 8 bits read as signed: 0x80 gives -128, 0x17F gives 127.
int32_t signed_byte(int32_t x) { return (int8_t)(uint8_t)(x & 0xFF); }

uint32_t plain_prediction(const PlainChannel *v, int32_t cd) {
  int32_t d1 = v->last_delta, d2 = v->last_delta - v->d[0], d3 = v->d[1], d4 = v->d[2];
  // Bytes are scaled by 8 to match the weights; the arithmetic shift undoes that, and only the low
  // byte is kept.
  int32_t p = 8 * v->last_byte + v->w[0] * d1 + v->w[1] * d2 + v->w[2] * d3 + v->w[3] * d4 + v->w[4] * cd;
  return (uint32_t)(p >> 3) & 0xFF;
}

uint8_t plain_predict(PlainChannel *v, int32_t *cd, uint32_t delta) {
  int32_t predicted = (int32_t)plain_prediction(v, *cd);
  v->byte_count++;
  v->d[3] = v->d[2];
  v->d[2] = v->d[1];
  v->d[1] = v->last_delta - v->d[0];
  v->d[0] = v->last_delta;
  int32_t ch = predicted - (int32_t)delta;
  int32_t e = signed_byte((int32_t)delta) * 8;
  // error[0] scores leaving the weights as they are; error[2k+1] scores lowering weight k, and
  // error[2k+2] scores raising it.
  int32_t against[5] = {v->d[0], v->d[1], v->d[2], v->d[3], *cd};
  v->error[0] += (uint32_t)abs(e);
  for (int k = 0; k < 5; ++k) {
    v->error[2 * k + 1] += (uint32_t)abs(e - against[k]);
    v->error[2 * k + 2] += (uint32_t)abs(e + against[k]);
  }
  // `cd` is shared by all channels, so the next channel sees this one's delta.
  v->last_delta = *cd = signed_byte(ch - v->last_byte);
  v->last_byte = ch;
  if (v->byte_count % 32 == 0) {
    int best = 0;
    for (int k = 1; k < 11; ++k)
      if (v->error[k] < v->error[best]) best = k;
    for (uint32_t &x : v->error) x = 0;
    if (best) {
      int32_t &w = v->w[(best - 1) / 2];
      // Example: best 4 raises w[1]. Odd picks lower a weight, down to -17; even picks raise it,
      // up to 16.
      if (best % 2 && w >= -16) w--;
      if (!(best % 2) && w < 16) w++;
    }
  }
  return (uint8_t)ch;
}

}  // namespace

TEST(RarAudioPredict, BatchedSumsMatchThePlainRule) {
  struct Case {
    const char *what;
    uint32_t channels, bytes,
        spread;  // deltas near 0 (spread small) or anywhere (256)
  } cases[] = {{"one channel, small deltas", 1, 5000, 6},
               {"three channels, small deltas", 3, 9000, 10},
               {"four channels, any delta", 4, 9000, 256},
               {"two channels, extreme deltas", 2, 4000, 2}};
  for (const Case &c : cases) {
    AudioChannel fast[4] = {};
    PlainChannel plain[4] = {};
    int32_t fast_cd = 0, plain_cd = 0;
    uint32_t s = c.bytes;
    for (uint32_t i = 0; i < c.bytes; ++i) {
      // Channels are interleaved byte by byte, as in the stream.
      uint32_t ch = i % c.channels;
      s = s * 1664525u + 1013904223u;
      uint32_t r = s >> 16;
      // Spread 2 alternates 0x80 and 0x7F. Otherwise the unsigned wrap plus the mask gives signed
      // bytes: with spread 6, r % 6 = 0 gives 0xFD, i.e. -3, so the range is -3 to 2.
      uint32_t delta = c.spread == 2 ? (r & 1 ? 0x80 : 0x7F) : (uint32_t)(r % c.spread - c.spread / 2) & 0xFF;
      // Predictions are compared before each decode, so a mismatch is reported at the first byte
      // where it appears.
      ASSERT_EQ(audio_prediction(&fast[ch], fast_cd), plain_prediction(&plain[ch], plain_cd))
          << c.what << ", byte " << i;
      uint8_t a = audio_predict(&fast[ch], &fast_cd, delta);
      uint8_t b = plain_predict(&plain[ch], &plain_cd, delta);
      ASSERT_EQ(a, b) << c.what << ", byte " << i;
    }
    for (uint32_t ch = 0; ch < c.channels; ++ch) {
      EXPECT_EQ(fast[ch].w1, plain[ch].w[0]) << c.what;
      EXPECT_EQ(fast[ch].w5, plain[ch].w[4]) << c.what;
    }
    // The weights must have moved, or the comparison proved little.
    bool moved = false;
    for (uint32_t ch = 0; ch < c.channels; ++ch)
      moved = moved || plain[ch].w[0] || plain[ch].w[1] || plain[ch].w[2] || plain[ch].w[3] || plain[ch].w[4];
    EXPECT_TRUE(moved) << c.what;
  }
}
