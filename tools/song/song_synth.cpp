// Sample synthesis: band-limited additive oscillators (partials whose cycle
// counts are whole numbers over the loop, so loops are seamless), FM, and
// filtered noise. Every sample is normalised to the same peak; the song's
// balance comes from the pattern volumes.
#include "song/song_synth.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace {

const double PI = 3.14159265358979323846;
const double C5_HZ = 261.6255653005986;
const float SAMPLE_PEAK = 30000.0f;  // about -0.8 dBFS in 16 bits

typedef std::vector<float> Wave;

// xorshift32 noise in [-1, 1); each sample uses its own fixed seed.
struct Noise {
  uint32_t state;
};

float noise_next(Noise* n) {
  uint32_t x = n->state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  n->state = x;
  return (float)((x >> 8) * (2.0 / 16777216.0) - 1.0);
}

// Chamberlin state-variable filter; stable for cutoffs below about rate / 6.
struct Svf {
  double low = 0, band = 0;
};

// One step: returns low, band and high outputs through the pointers.
void svf_step(Svf* s, double in, double cutoff_hz, double q, double rate, double* low, double* band, double* high) {
  const double f = 2.0 * std::sin(PI * std::min(cutoff_hz, rate / 6.5) / rate);
  s->low += f * s->band;
  const double h = in - s->low - q * s->band;
  s->band += f * h;
  if (low) *low = s->low;
  if (band) *band = s->band;
  if (high) *high = h;
}

// Adds amp(i) * sin(2 pi * cycles_per_frame * i + phase) to every frame of
// `w`, by rotating a unit phasor (renormalised now and then against drift).
template <class Amp>
void add_partial(Wave* w, double cycles_per_frame, double phase, Amp amp) {
  const std::complex<double> step = std::polar(1.0, 2.0 * PI * cycles_per_frame);
  std::complex<double> z = std::polar(1.0, phase);
  for (size_t i = 0; i < w->size(); i++) {
    (*w)[i] += (float)(amp(i) * z.imag());
    z *= step;
    if ((i & 1023) == 1023) z /= std::abs(z);
  }
}

// Saw partial amplitudes with a gentle two-pole low-pass at `cutoff_hz`
// for a fundamental of `f0_hz`.
double saw_partial(int h, double f0_hz, double cutoff_hz) {
  const double x = h * f0_hz / cutoff_hz;
  return (1.0 / h) / std::sqrt(1.0 + x * x * x * x);
}

// A fixed pseudo-random phase per (voice, partial), so stacked saws do not
// line up into one spike.
double phase_of(uint32_t seed, int h) {
  uint32_t x = seed * 2654435761u + (uint32_t)h * 40503u + 12345u;
  x ^= x >> 15;
  x *= 2246822519u;
  x ^= x >> 13;
  return (x & 0xFFFF) / 65536.0 * 2.0 * PI;
}

// Builds an ItSample from one or two channels, scaled to SAMPLE_PEAK.
ItSample make_sample(const char* name, const char* filename, const Wave& l, const Wave* r, uint32_t c5speed) {
  float peak = 1e-9f;
  for (float v : l) peak = std::max(peak, std::fabs(v));
  if (r)
    for (float v : *r) peak = std::max(peak, std::fabs(v));
  const float scale = SAMPLE_PEAK / peak;
  ItSample s;
  s.name = name;
  s.filename = filename;
  s.c5speed = c5speed;
  s.left.resize(l.size());
  for (size_t i = 0; i < l.size(); i++) s.left[i] = (int16_t)std::lround(l[i] * scale);
  if (r) {
    s.right.resize(r->size());
    for (size_t i = 0; i < r->size(); i++) s.right[i] = (int16_t)std::lround((*r)[i] * scale);
  }
  return s;
}

// C-5 speed for a loop of `cycles` periods in `frames` frames at SYNTH_RATE,
// so that C-5 sounds at middle C.
uint32_t c5_for_loop(int frames, int cycles) {
  return (uint32_t)std::lround(frames * C5_HZ / cycles);
}

void set_loop(ItSample* s, uint32_t begin, uint32_t end) {
  s->loop = true;
  s->loop_begin = begin;
  s->loop_end = end;
}

// Short linear fade-in over the first `frames` frames (removes the click of
// a waveform starting at a non-zero value).
void fade_in(Wave* w, size_t frames) {
  for (size_t i = 0; i < frames && i < w->size(); i++) (*w)[i] *= (float)i / (float)frames;
}

size_t frames_of(double seconds, int rate = SYNTH_RATE) { return (size_t)std::lround(seconds * rate); }

// Detuned band-limited saws: each entry of `cycles` is one voice with that
// many periods in `loop` frames. The wave is `attack + loop` frames long and
// periodic over `loop`.
Wave saw_stack(const std::vector<int>& cycles, int loop, int attack, double cutoff_rel, int max_hz, uint32_t seed) {
  Wave w((size_t)(attack + loop), 0.0f);
  for (size_t v = 0; v < cycles.size(); v++) {
    const double f0 = (double)cycles[v] * SYNTH_RATE / loop;
    for (int h = 1; h * f0 * 2.0 < max_hz; h++) {
      const double a = saw_partial(h, f0, f0 * cutoff_rel);
      add_partial(&w, (double)cycles[v] * h / loop, phase_of(seed + (uint32_t)v * 97u, h), [a](size_t) { return a; });
    }
  }
  return w;
}

}  // namespace

double synth_note_hz(int note) { return C5_HZ * std::pow(2.0, (note - 60) / 12.0); }

ItSample synth_kick() {
  const size_t n = frames_of(0.40);
  Wave w(n);
  double phase = 0;
  Noise rng{0x1234567u};
  for (size_t i = 0; i < n; i++) {
    const double t = (double)i / SYNTH_RATE;
    const double f = 45.0 + 105.0 * std::exp(-t / 0.018);  // 150 -> 45 Hz, mostly within 60 ms
    phase += 2.0 * PI * f / SYNTH_RATE;
    const double amp = std::exp(-t / 0.11) * std::min(1.0, (0.40 - t) / 0.05);
    double v = std::sin(phase) * amp;
    if (t < 0.004) v += 0.5 * noise_next(&rng) * (1.0 - t / 0.004);  // the beater's click
    w[i] = (float)std::tanh(1.6 * v);
  }
  ItSample s = make_sample("kick", "KICK.RAW", w, nullptr, SYNTH_RATE);
  return s;
}

ItSample synth_snare() {
  const size_t n = frames_of(0.32);
  Wave w(n);
  Noise rng{0xBEEF01u};
  Svf bp, hp;
  double p1 = 0, p2 = 0;
  for (size_t i = 0; i < n; i++) {
    const double t = (double)i / SYNTH_RATE;
    double band;
    svf_step(&bp, noise_next(&rng), 3200.0, 0.7, SYNTH_RATE, nullptr, &band, nullptr);
    p1 += 2.0 * PI * (180.0 + 40.0 * std::exp(-t / 0.01)) / SYNTH_RATE;
    p2 += 2.0 * PI * 330.0 / SYNTH_RATE;
    const double tone = (0.8 * std::sin(p1) + 0.3 * std::sin(p2)) * std::exp(-t / 0.045);
    double snap;
    svf_step(&hp, noise_next(&rng), 7000.0, 0.8, SYNTH_RATE, nullptr, nullptr, &snap);
    const double rattle = band * std::exp(-t / 0.075) + 0.5 * snap * std::exp(-t / 0.03);
    w[i] = (float)(tone + 1.1 * rattle) * (float)std::min(1.0, (0.32 - t) / 0.03);
  }
  return make_sample("snare", "SNARE.RAW", w, nullptr, SYNTH_RATE);
}

namespace {
// High-passed noise with an exponential decay of `tau` seconds.
Wave hat_noise(double seconds, double tau, double cutoff, uint32_t seed) {
  const size_t n = frames_of(seconds);
  Wave w(n);
  Noise rng{seed};
  Svf f1, f2;
  for (size_t i = 0; i < n; i++) {
    const double t = (double)i / SYNTH_RATE;
    double h1, h2;
    svf_step(&f1, noise_next(&rng), cutoff, 0.9, SYNTH_RATE, nullptr, nullptr, &h1);
    svf_step(&f2, h1, cutoff, 0.9, SYNTH_RATE, nullptr, nullptr, &h2);
    const double tail = std::min(1.0, (seconds - t) / 0.02);
    w[i] = (float)(h2 * std::exp(-t / tau) * tail);
  }
  // Soft saturation: a denser, louder hiss for the same peak.
  float peak = 1e-9f;
  for (float v : w) peak = std::max(peak, std::fabs(v));
  for (float& v : w) v = (float)std::tanh(2.5 * v / peak);
  return w;
}
}  // namespace

ItSample synth_closed_hat() {
  return make_sample("closed hat", "HATC.RAW", hat_noise(0.09, 0.026, 6000.0, 0xC105EDu), nullptr, SYNTH_RATE);
}

ItSample synth_open_hat() {
  return make_sample("open hat", "HATO.RAW", hat_noise(0.60, 0.16, 6500.0, 0x0BE2u), nullptr, SYNTH_RATE);
}

ItSample synth_crash() {
  Wave l = hat_noise(1.8, 0.45, 4500.0, 0xC2A5Au);
  Wave r = hat_noise(1.8, 0.45, 4500.0, 0x5A2C1u);
  // A brighter burst on the strike.
  Wave bl = hat_noise(0.3, 0.05, 9000.0, 0x77u);
  Wave br = hat_noise(0.3, 0.05, 9000.0, 0x99u);
  for (size_t i = 0; i < bl.size(); i++) {
    l[i] += 0.8f * bl[i];
    r[i] += 0.8f * br[i];
  }
  return make_sample("crash", "CRASH.RAW", l, &r, SYNTH_RATE);
}

ItSample synth_riser() {
  // Made at 48 kHz, stored at 24 kHz (pairs averaged): the sweep tops out
  // at 8 kHz, so half the rate keeps everything and halves the size.
  const double seconds = 9.45;
  const size_t n = frames_of(seconds);
  Wave w(n);
  Noise rng{0x415E2u};
  Svf a, b;
  double ph = 0;
  for (size_t i = 0; i < n; i++) {
    const double t = (double)i / SYNTH_RATE;
    const double x = t / seconds;
    const double cutoff = 150.0 * std::pow(8000.0 / 150.0, x);
    double band1, band2;
    svf_step(&a, noise_next(&rng), cutoff, 0.35, SYNTH_RATE, nullptr, &band1, nullptr);
    svf_step(&b, band1, cutoff, 0.35, SYNTH_RATE, nullptr, &band2, nullptr);
    ph += 2.0 * PI * (110.0 * std::pow(8.0, x)) / SYNTH_RATE;  // a rising tone under the noise
    const double amp = 0.15 + 0.85 * x * x;
    // Soft saturation raises the noise's loudness against its peaks.
    w[i] = (float)(std::tanh(3.0 * (band2 * 0.6 + 0.25 * std::sin(ph))) * amp * std::min(1.0, (seconds - t) / 0.05));
  }
  Wave half(n / 2);
  for (size_t i = 0; i < half.size(); i++) half[i] = 0.5f * (w[2 * i] + w[2 * i + 1]);
  return make_sample("riser", "RISER.RAW", half, nullptr, SYNTH_RATE / 2);
}

ItSample synth_noise_sweep() {
  const double seconds = 2.4;
  const int rate = SYNTH_RATE / 2;
  Wave ch[2];
  for (int c = 0; c < 2; c++) {
    const size_t n = frames_of(seconds, SYNTH_RATE);
    Wave w(n);
    Noise rng{c ? 0x5EE9u : 0x9EE5u};
    Svf f;
    for (size_t i = 0; i < n; i++) {
      const double t = (double)i / SYNTH_RATE;
      const double x = t / seconds;
      const double up = std::sin(PI * x);  // up then down
      const double cutoff = 200.0 * std::pow(20.0, up);
      double band;
      svf_step(&f, noise_next(&rng), cutoff, 0.25, SYNTH_RATE, nullptr, &band, nullptr);
      w[i] = (float)(band * up);
    }
    ch[c].resize(n / 2);
    for (size_t i = 0; i < ch[c].size(); i++) ch[c][i] = 0.5f * (w[2 * i] + w[2 * i + 1]);
  }
  return make_sample("noise sweep", "SWEEP.RAW", ch[0], &ch[1], (uint32_t)rate);
}

ItSample synth_bass() {
  // One period of about 110 Hz with a decaying filter on the attack, then a
  // looped single period of the settled tone.
  const int loop = 436;  // frames per period
  const int attack = 48 * 400;
  const double f0 = (double)SYNTH_RATE / loop;
  Wave w((size_t)(attack + loop), 0.0f);
  const double tau = 0.06;
  const double end_env = std::exp(-(double)attack / SYNTH_RATE / tau);
  for (int h = 1; h * f0 * 2.5 < 18000.0; h++) {
    const double settled = saw_partial(h, f0, 3.5 * f0);
    const double bright = saw_partial(h, f0, 14.0 * f0);
    add_partial(&w, (double)h / loop, 0.0, [&](size_t i) {
      if ((int)i >= attack) return settled;
      const double e = (std::exp(-(double)i / SYNTH_RATE / tau) - end_env) / (1.0 - end_env);
      return settled + (bright - settled) * e;
    });
  }
  // Extra fundamental keeps the weight on small speakers.
  add_partial(&w, 1.0 / loop, 0.0, [](size_t) { return 0.5; });
  fade_in(&w, 48);
  ItSample s = make_sample("bass", "BASS.RAW", w, nullptr, c5_for_loop(loop, 1));
  set_loop(&s, (uint32_t)attack, (uint32_t)(attack + loop));
  return s;
}

ItSample synth_pad() {
  // One second loop; voices 1 to 3 cycles apart beat slowly against 220 Hz.
  const int loop = SYNTH_RATE;
  const int attack = 4800;
  const std::vector<int> left = {217, 219, 220, 221, 222, 224};
  const std::vector<int> right = {218, 219, 220, 221, 223, 223};
  Wave l = saw_stack(left, loop, attack, 8.0, 18000 / 2, 0xA0u);
  Wave r = saw_stack(right, loop, attack, 8.0, 18000 / 2, 0xB0u);
  fade_in(&l, (size_t)attack);
  fade_in(&r, (size_t)attack);
  ItSample s = make_sample("pad", "PAD.RAW", l, &r, c5_for_loop(loop, 220));
  set_loop(&s, (uint32_t)attack, (uint32_t)(attack + loop));
  return s;
}

ItSample synth_lead() {
  // 25% pulse at about 440 Hz; eleven partials stay under 24 kHz up to C-7.
  const int loop = 109;
  const double f0 = (double)SYNTH_RATE / loop;
  Wave w((size_t)(loop * 40), 0.0f);
  for (int h = 1; h <= 11; h++) {
    const double a = std::sin(PI * h * 0.25) / h / std::sqrt(1.0 + std::pow(h * f0 / 3500.0, 2.0));
    add_partial(&w, (double)h / loop, PI / 2, [a](size_t) { return a; });
  }
  fade_in(&w, 96);
  ItSample s = make_sample("lead", "LEAD.RAW", w, nullptr, c5_for_loop(loop, 1));
  set_loop(&s, (uint32_t)(loop * 39), (uint32_t)(loop * 40));
  return s;
}

namespace {
// Two-operator FM: carrier at `hz`, modulator at `ratio` x, index and
// amplitude decaying with their own time constants.
Wave fm_tone(double hz, double ratio, double index0, double index_tau, double amp_tau, double seconds) {
  const size_t n = frames_of(seconds);
  Wave w(n);
  for (size_t i = 0; i < n; i++) {
    const double t = (double)i / SYNTH_RATE;
    const double index = index0 * std::exp(-t / index_tau);
    const double m = std::sin(2.0 * PI * hz * ratio * t);
    const double env = std::exp(-t / amp_tau) * std::min(1.0, t / 0.002) * std::min(1.0, (seconds - t) / 0.05);
    w[i] = (float)(std::sin(2.0 * PI * hz * t + index * m) * env);
  }
  return w;
}
}  // namespace

ItSample synth_pluck() {
  const double hz = synth_note_hz(72);  // C-6, played on C-6
  Wave w = fm_tone(hz, 2.0, 2.2, 0.06, 0.11, 0.5);
  return make_sample("pluck", "PLUCK.RAW", w, nullptr, (uint32_t)std::lround(SYNTH_RATE * C5_HZ / hz));
}

ItSample synth_bell() {
  const double hz = synth_note_hz(72);
  Wave w = fm_tone(hz, 3.5, 2.5, 0.35, 0.55, 2.2);
  Wave sub = fm_tone(hz, 1.0, 0.8, 0.4, 0.9, 2.2);
  for (size_t i = 0; i < w.size(); i++) w[i] = 0.7f * w[i] + 0.5f * sub[i];
  return make_sample("bell", "BELL.RAW", w, nullptr, (uint32_t)std::lround(SYNTH_RATE * C5_HZ / hz));
}

ItSample synth_choir() {
  // Partials 1, 2, 3, 5 of 220 Hz, each a pair one cycle apart over a
  // one-second loop, so each beats once a second; left and right pair up
  // differently for width.
  const int loop = SYNTH_RATE;
  const int attack = 4800;
  const int mult[4] = {1, 2, 3, 5};
  const double amp[4] = {1.0, 0.45, 0.3, 0.12};
  Wave ch[2];
  for (int c = 0; c < 2; c++) {
    ch[c].assign((size_t)(attack + loop), 0.0f);
    for (int p = 0; p < 4; p++) {
      const int k = 220 * mult[p];
      const double a = amp[p];
      add_partial(&ch[c], (double)k / loop, phase_of(0xC0u + c, p), [a](size_t) { return a; });
      add_partial(&ch[c], (double)(k + (c ? 1 : -1)) / loop, phase_of(0xD0u + c, p), [a](size_t) { return 0.7 * a; });
    }
    fade_in(&ch[c], (size_t)attack);
  }
  ItSample s = make_sample("choir", "CHOIR.RAW", ch[0], &ch[1], c5_for_loop(loop, 220));
  set_loop(&s, (uint32_t)attack, (uint32_t)(attack + loop));
  return s;
}

ItSample synth_drone() {
  // Two-second loop around 55 Hz: three saws a cycle apart, low-passed hard.
  const int loop = 2 * SYNTH_RATE;
  const int attack = 9600;
  Wave l = saw_stack({109, 110, 111}, loop, attack, 4.0, 6000, 0xE0u);
  Wave r = saw_stack({110, 111, 109}, loop, attack, 4.0, 6000, 0xF0u);
  fade_in(&l, (size_t)attack);
  fade_in(&r, (size_t)attack);
  ItSample s = make_sample("drone", "DRONE.RAW", l, &r, c5_for_loop(loop, 110));
  set_loop(&s, (uint32_t)attack, (uint32_t)(attack + loop));
  return s;
}

ItSample synth_stab(const int* notes, int count, const char* name) {
  const double seconds = 0.9;
  const size_t n = frames_of(seconds);
  Wave ch[2];
  for (int c = 0; c < 2; c++) {
    ch[c].assign(n, 0.0f);
    for (int k = 0; k < count && k < 6; k++) {
      const double hz = synth_note_hz(notes[k]);
      for (int d = -1; d <= 1; d++) {
        const double f = hz * std::pow(2.0, (d * (c ? 9.0 : 7.0)) / 1200.0);
        for (int h = 1; h * f < 16000.0; h++) {
          const double a = saw_partial(h, f, 2500.0);
          add_partial(&ch[c], f * h / SYNTH_RATE, phase_of(0x51u + (uint32_t)(c * 31 + k * 7 + d), h),
                      [a](size_t) { return a; });
        }
      }
    }
    for (size_t i = 0; i < n; i++) {
      const double t = (double)i / SYNTH_RATE;
      ch[c][i] *= (float)(std::exp(-t / 0.22) * std::min(1.0, t / 0.003) * std::min(1.0, (seconds - t) / 0.05));
    }
  }
  return make_sample(name, "STAB.RAW", ch[0], &ch[1], SYNTH_RATE);
}
