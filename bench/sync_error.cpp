// Residual sync error of the live song player, in milliseconds.
//
// A generated song carries a loud click at known rows. A tap on the audio
// device's callback sees each block as it is handed to the device, so the
// moment each click's first frame comes out of the output stream is known:
// the handing-over time plus the frame's offset in the block plus the one
// device buffer queued ahead of it. The main thread polls the reported
// position every 0.2 ms and notes when it first shows each click's row.
// Error = reported time - arrival time, for the latency-corrected position
// and, as the peer, for the decoder's uncorrected position.
//
//   bench_sync_error [--device]      (SYNC_VERBOSE=1 prints every click)
//
// Without --device it uses SDL's dummy audio driver (no sound card needed);
// with it, the default device.
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/audio/click_song.h"
#include "audio/song.h"

namespace {

const int ORDERS = 5, ROWS = 16, RATE = 48000;

struct Arrival {
  std::atomic<int> count{0};
  double seconds[ORDERS * ROWS];  // arrival time of the n-th click onset
  float previous = 0;
  uint64_t t0;
};
Arrival arrivals;

double now_seconds(uint64_t t0) {
  return (double)(SDL_GetPerformanceCounter() - t0) / (double)SDL_GetPerformanceFrequency();
}

void tap(const float* frames, uint32_t count, uint64_t first, void*) {
  (void)first;
  double handed = now_seconds(arrivals.t0);
  uint32_t latency = song_latency_frames();
  for (uint32_t i = 0; i < count; ++i) {
    float v = std::fabs(frames[i * 2]);
    // Onset: loud after silence (the click lasts 10 ms, clicks are 600 ms apart).
    if (v > 0.05f && arrivals.previous <= 0.05f) {
      int n = arrivals.count.load();
      if (n < ORDERS * ROWS) {
        arrivals.seconds[n] = handed + (double)(i + latency) / RATE;
        arrivals.count.store(n + 1);
      }
    }
    arrivals.previous = v;
  }
}

struct Stats {
  double mean, median_abs, max_abs;
};

Stats stats(std::vector<double> e) {
  Stats s = {0, 0, 0};
  for (double v : e) s.mean += v, s.max_abs = std::max(s.max_abs, std::fabs(v));
  if (e.empty()) return s;
  s.mean /= e.size();
  for (double& v : e) v = std::fabs(v);
  std::sort(e.begin(), e.end());
  s.median_abs = e[e.size() / 2];
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  bool device = argc > 1 && strcmp(argv[1], "--device") == 0;
  if (!device) setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Clicks every 4 rows from order 1 on (order 0 lets the output settle).
  std::vector<std::pair<int, int>> clicks;
  for (int o = 1; o < ORDERS; ++o)
    for (int r = 0; r < ROWS; r += 4) clicks.push_back({o, r});
  std::vector<uint8_t> bytes = click_song(ORDERS, ROWS, clicks);
  if (song_open(SONG_OUTPUT_DEVICE, RATE) != SONG_OUTPUT_DEVICE) {
    fprintf(stderr, "bench_sync_error: no audio device opened (%s)\n", device ? "default" : "dummy driver");
    return 1;
  }
  if (song_load_memory(bytes.data(), (uint32_t)bytes.size()) != SONG_OK) {
    fprintf(stderr, "bench_sync_error: the click song did not load\n");
    return 1;
  }
  const uint32_t latency = song_latency_frames();
  arrivals.t0 = SDL_GetPerformanceCounter();
  song_set_tap(tap, nullptr);
  song_play();
  std::vector<double> reported(clicks.size(), -1), decoded(clicks.size(), -1);
  const double end = ORDERS * ROWS * 0.15 + 0.5;
  while (now_seconds(arrivals.t0) < end) {
    uint32_t p = song_position(), d = song_position_decoded();
    double t = now_seconds(arrivals.t0);
    for (size_t i = 0; i < clicks.size(); ++i) {
      uint32_t want = (uint32_t)clicks[i].first | ((uint32_t)clicks[i].second << 16);
      if (reported[i] < 0 && p == want) reported[i] = t;
      if (decoded[i] < 0 && d == want) decoded[i] = t;
    }
    usleep(200);
  }
  song_set_tap(nullptr, nullptr);
  song_close();
  int heard = arrivals.count.load();
  if (heard != (int)clicks.size()) {
    fprintf(stderr, "bench_sync_error: %d clicks came out, %zu were written\n", heard, clicks.size());
    return 1;
  }
  std::vector<double> err_corrected, err_decoded;
  for (size_t i = 0; i < clicks.size(); ++i) {
    if (getenv("SYNC_VERBOSE")) printf("click %zu: arrival %.4f reported %.4f decoded %.4f\n", i, arrivals.seconds[i], reported[i], decoded[i]);
    if (reported[i] >= 0) err_corrected.push_back((reported[i] - arrivals.seconds[i]) * 1000);
    if (decoded[i] >= 0) err_decoded.push_back((decoded[i] - arrivals.seconds[i]) * 1000);
  }
  Stats c = stats(err_corrected), u = stats(err_decoded);
  printf("output: %s, %d Hz, device buffer %u frames (%.1f ms), %zu clicks\n",
         device ? "default device" : "SDL dummy driver", RATE, latency, latency * 1000.0 / RATE,
         clicks.size());
  printf("latency-corrected position: mean %+.2f ms, median |error| %.2f ms, max |error| %.2f ms (%zu of %zu rows seen)\n",
         c.mean, c.median_abs, c.max_abs, err_corrected.size(), clicks.size());
  printf("decoder position (peer):    mean %+.2f ms, median |error| %.2f ms, max |error| %.2f ms (%zu of %zu rows seen)\n",
         u.mean, u.median_abs, u.max_abs, err_decoded.size(), clicks.size());
  if (c.max_abs > 0) printf("peer / corrected max error: %.1fx\n", u.max_abs / c.max_abs);
  return 0;
}
