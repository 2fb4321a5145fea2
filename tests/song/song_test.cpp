// The generated song, data/Solwind.it, as libopenmpt plays it: structure,
// timing against the demo's clock, and levels measured over a full render at
// 48 kHz (printed as a table per section).
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/testdata.h"
#include "writers/it_writer.h"

namespace {

const int RATE = 48000;
const int ROW_FRAMES = 7200;  // 6 ticks x 1200 frames at tempo 100
const int ORDERS = 34;
const int ROWS = 64;

struct RowLevel {
  double sum_sq = 0;  // over both channels
  float peak = 0;
};

// Loaded once: the module, its log, and the level of every row rendered.
struct SongRender {
  bool missing = false;  // not generated (content switched off in this build)
  openmpt_module* mod = nullptr;
  std::vector<std::string> log;
  std::vector<RowLevel> rows;  // ORDERS * ROWS
  size_t frames = 0;
  float peak = 0;
  std::string error;
};

void log_to_vector(const char* message, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(message ? message : "");
}

SongRender* g_song = nullptr;

double db(double x) { return 20.0 * std::log10(x > 1e-12 ? x : 1e-12); }

class Song : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_song = new SongRender;
    const std::string path = build_path("data/Solwind.it");
    std::ifstream f(path, std::ios::binary);
    if (!f) {
      g_song->missing = true;
      return;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    int err = 0;
    g_song->mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), log_to_vector, &g_song->log,
                                                     nullptr, nullptr, &err, nullptr, nullptr);
    if (!g_song->mod) {
      g_song->error = "libopenmpt refused the song, error " + std::to_string(err);
      return;
    }
    openmpt_module_ctl_set_text(g_song->mod, "play.at_end", "stop");
  }
  static void TearDownTestSuite() {
    if (g_song->mod) openmpt_module_destroy(g_song->mod);
    delete g_song;
    g_song = nullptr;
  }
  void SetUp() override {
    if (g_song->missing) GTEST_SKIP() << "data/Solwind.it not generated in this build (the content target writes it)";
    ASSERT_TRUE(g_song->error.empty()) << g_song->error;
  }

  // Renders the whole song once, on first use (CTest runs each test in a
  // process of its own, so the tests that need no render skip it).
  static void render() {
    if (!g_song->rows.empty()) return;
    openmpt_module_set_position_order_row(g_song->mod, 0, 0);
    g_song->rows.assign((size_t)ORDERS * ROWS, RowLevel());
    std::vector<float> buf(2 * ROW_FRAMES);
    for (;;) {
      size_t n = openmpt_module_read_interleaved_float_stereo(g_song->mod, RATE, ROW_FRAMES, buf.data());
      if (n == 0) break;
      // Rows are a whole number of frames, so every read covers one row.
      const size_t row = g_song->frames / ROW_FRAMES;
      for (size_t i = 0; i < 2 * n; i++) {
        const float v = buf[i];
        if (row < g_song->rows.size()) {
          g_song->rows[row].sum_sq += (double)v * v;
          g_song->rows[row].peak = std::max(g_song->rows[row].peak, std::fabs(v));
        }
        g_song->peak = std::max(g_song->peak, std::fabs(v));
      }
      g_song->frames += n;
    }
  }

  // RMS (dBFS, both channels) and peak over rows [first, last) of the song.
  static void level(int first_row, int last_row, double* rms_db, double* peak_db) {
    render();
    double sum = 0;
    float peak = 0;
    for (int r = first_row; r < last_row; r++) {
      sum += g_song->rows[(size_t)r].sum_sq;
      peak = std::max(peak, g_song->rows[(size_t)r].peak);
    }
    *rms_db = db(std::sqrt(sum / (2.0 * ROW_FRAMES * (last_row - first_row))));
    *peak_db = db(peak);
  }
  static double rms_db(int first_row, int last_row) {
    double r, p;
    level(first_row, last_row, &r, &p);
    return r;
  }
};

int at(int order, int row) { return order * ROWS + row; }

TEST_F(Song, LoadsCleanlyAsOneStraightRun) {
  openmpt_module* mod = g_song->mod;
  const char* warnings = openmpt_module_get_metadata(mod, "warnings");
  EXPECT_STREQ(warnings, "");
  openmpt_free_string(warnings);
  for (const std::string& m : g_song->log) ADD_FAILURE() << "libopenmpt said: " << m;
  const char* type = openmpt_module_get_metadata(mod, "type");
  EXPECT_STREQ(type, "it");
  openmpt_free_string(type);
  EXPECT_EQ(openmpt_module_get_num_subsongs(mod), 1);
  ASSERT_EQ(openmpt_module_get_num_orders(mod), ORDERS);
  const int channels = openmpt_module_get_num_channels(mod);
  for (int o = 0; o < ORDERS; o++) {
    const int p = openmpt_module_get_order_pattern(mod, o);
    ASSERT_EQ(openmpt_module_get_pattern_num_rows(mod, p), ROWS) << "order " << o;
    for (int r = 0; r < ROWS; r++)
      for (int c = 0; c < channels; c++) {
        const char* fx = openmpt_module_format_pattern_row_channel_command(mod, p, r, c, OPENMPT_MODULE_COMMAND_EFFECT);
        const std::string e = fx;
        openmpt_free_string(fx);
        // Jumps, breaks, tempo, speed and row delays would move the demo's clock.
        EXPECT_TRUE(e != "B" && e != "C" && e != "T" && e != "A")
            << "effect " << e << " at order " << o << " row " << r << " channel " << c;
      }
  }
}

TEST_F(Song, KeepsTheDemoClock) {
  openmpt_module* mod = g_song->mod;
  EXPECT_EQ(openmpt_module_get_current_speed(mod), 6);
  EXPECT_EQ(openmpt_module_get_current_tempo(mod), 100);
  EXPECT_NEAR(openmpt_module_get_duration_seconds(mod), ORDERS * 9.6, 0.001);
  render();
  EXPECT_EQ(g_song->frames, (size_t)ORDERS * ROWS * ROW_FRAMES) << "a render at 48 kHz is exactly 34 patterns long";
  // The demo ends at order 32 row 31: (32 * 64 + 31) rows of 0.15 s.
  EXPECT_NEAR(openmpt_module_set_position_order_row(mod, 32, 31), 311.85, 0.001);
  EXPECT_NEAR(openmpt_module_set_position_order_row(mod, 16, 0), 16 * 9.6, 0.001);
}

// Section levels, printed as a table; the drop is the loudest part, the intro
// no more than 12 dB under it; nothing reaches -1 dBFS.
TEST_F(Song, LevelsStayBelowFullScale) {
  struct Section {
    const char* name;
    int first, last;  // orders, inclusive
  };
  const Section sections[] = {
      {"intro", 0, 1},        {"build-up", 2, 5},    {"countdown", 6, 9}, {"drop", 10, 13},
      {"broad", 14, 15},      {"restart", 16, 19},   {"dark", 20, 22},    {"melodic", 23, 30},
      {"finale", 31, 31},     {"outro", 32, 33},
  };
  std::printf("%-10s %7s %9s %9s\n", "section", "orders", "RMS dBFS", "peak dBFS");
  double drop = 0, intro = 0;
  for (const Section& s : sections) {
    double r, p;
    level(at(s.first, 0), at(s.last + 1, 0), &r, &p);
    std::printf("%-10s %3d-%-3d %9.1f %9.1f\n", s.name, s.first, s.last, r, p);
    if (std::string(s.name) == "drop") drop = r;
    if (std::string(s.name) == "intro") intro = r;
  }
  render();
  std::printf("whole song peak %.2f dBFS\nRMS dBFS per order:", db(g_song->peak));
  for (int o = 0; o < ORDERS; o++) std::printf("%s%2d:%6.1f", o % 8 ? "  " : "\n  ", o, rms_db(at(o, 0), at(o + 1, 0)));
  std::printf("\n");
  EXPECT_LT(db(g_song->peak), -1.0);
  EXPECT_GE(intro, drop - 12.0);
  for (const Section& s : sections)
    if (s.first != 10) {
      EXPECT_LE(rms_db(at(s.first, 0), at(s.last + 1, 0)), drop + 0.5) << s.name;
    }
}

// The demo may be set to 44.1 kHz, where ticks round to whole frames and
// the resampler lands differently: the peak stays under -1 dBFS there too.
TEST_F(Song, PeakAt44100StaysBelowFullScale) {
  openmpt_module_set_position_order_row(g_song->mod, 0, 0);
  std::vector<float> buf(2 * 4096);
  float peak = 0;
  size_t frames = 0;
  for (;;) {
    const size_t n = openmpt_module_read_interleaved_float_stereo(g_song->mod, 44100, 4096, buf.data());
    if (n == 0) break;
    for (size_t i = 0; i < 2 * n; i++) peak = std::max(peak, std::fabs(buf[i]));
    frames += n;
  }
  EXPECT_GT(frames, (size_t)(44100 * 326.0));
  std::printf("peak at 44.1 kHz %.2f dBFS\n", db(peak));
  EXPECT_LT(db(peak), -1.0);
}

// The events the pictures follow: countdown hits, the riser's silent last
// row, the drop, the restart at order 16, the fade to the demo's end.
TEST_F(Song, EventsLandOnTheirRows) {
  for (int o = 6; o <= 9; o++)
    for (int r : {8, 24, 40, 56})
      EXPECT_GT(rms_db(at(o, r), at(o, r) + 1), rms_db(at(o, r) - 1, at(o, r)) + 3.0)
          << "countdown hit at order " << o << " row " << r;
  EXPECT_LT(rms_db(at(9, 63), at(10, 0)), -50.0) << "the last row before the drop is silent";
  EXPECT_GT(rms_db(at(9, 48), at(9, 56)), rms_db(at(9, 0), at(9, 8)) + 3.0) << "the riser rises";
  EXPECT_GT(rms_db(at(10, 0), at(14, 0)), rms_db(at(6, 0), at(10, 0)) + 3.0) << "the drop lands on order 10";
  EXPECT_GT(rms_db(at(16, 0), at(16, 1)), rms_db(at(15, 63), at(16, 0)) + 3.0) << "the crash at order 16";
  EXPECT_LT(rms_db(at(32, 28), at(32, 32)), rms_db(at(32, 0), at(32, 4)) - 6.0) << "fading at the demo's end";
  EXPECT_LT(rms_db(at(33, 32), at(34, 0)), -60.0) << "silence after the tail";
}

}  // namespace

namespace {

// A sample of the song, read straight from the file's IMPS header and data.
struct SongSample {
  std::string name;
  uint32_t c5speed = 0;
  std::vector<int16_t> left;
  bool loop = false;
  uint32_t loop_begin = 0, loop_end = 0;
};

uint32_t le32(const std::vector<char>& b, size_t at) {
  return (uint32_t)(uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8 | (uint32_t)(uint8_t)b[at + 2] << 16 |
         (uint32_t)(uint8_t)b[at + 3] << 24;
}

// The song's samples (left channel only), or an empty list on a malformed file.
std::vector<SongSample> read_samples(const std::vector<char>& b) {
  std::vector<SongSample> out;
  if (b.size() < 0xC0) return out;
  const size_t ord_num = le32(b, 0x20) & 0xFFFF, ins_num = le32(b, 0x22) & 0xFFFF, smp_num = le32(b, 0x24) & 0xFFFF;
  for (size_t i = 0; i < smp_num; i++) {
    const size_t table = 0xC0 + ord_num + 4 * ins_num + 4 * i;
    if (table + 4 > b.size()) return {};
    const size_t h = le32(b, table);
    if (h + 80 > b.size() || std::string(b.data() + h, 4) != "IMPS") return {};
    SongSample s;
    s.name = std::string(b.data() + h + 0x14);
    const uint8_t flags = (uint8_t)b[h + 0x12];
    const size_t length = le32(b, h + 0x30);
    s.loop = flags & 0x10;
    s.loop_begin = le32(b, h + 0x34);
    s.loop_end = le32(b, h + 0x38);
    s.c5speed = le32(b, h + 0x3C);
    const size_t data = le32(b, h + 0x48);
    if (!(flags & 0x02) || data + 2 * length > b.size()) return {};
    s.left.resize(length);
    for (size_t f = 0; f < length; f++)
      s.left[f] = (int16_t)((uint8_t)b[data + 2 * f] | (uint8_t)b[data + 2 * f + 1] << 8);
    out.push_back(s);
  }
  return out;
}

}  // namespace

// Every pitched sample plays in tune with the others: each is put on its
// note in a module of its own, rendered by libopenmpt, and the period of
// the sound found by autocorrelation.
TEST(SongSamples, PitchedSamplesAreInTune) {
  const std::string path = build_path("data/Solwind.it");
  std::ifstream f(path, std::ios::binary);
  if (!f) GTEST_SKIP() << path << " not generated in this build (the content target writes it)";
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const std::vector<SongSample> samples = read_samples(bytes);
  ASSERT_FALSE(samples.empty());
  struct Case {
    const char* name;
    int note;  // 60 = C-5 = 261.63 Hz
  };
  const Case cases[] = {{"bass", 33}, {"bass", 45}, {"pad", 57}, {"lead", 69}, {"lead", 81},
                        {"pluck", 72}, {"choir", 57}, {"drone", 45}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on note " + std::to_string(c.note));
    const SongSample* found = nullptr;
    for (const SongSample& s : samples)
      if (s.name == c.name) found = &s;
    ASSERT_NE(found, nullptr);
    ItModule m;
    it_module_init(&m, "tuning", 1);
    m.initial_tempo = 100;
    ItSample smp;
    smp.left = found->left;
    smp.c5speed = found->c5speed;
    smp.loop = found->loop;
    smp.loop_begin = found->loop_begin;
    smp.loop_end = found->loop_end;
    m.samples = {smp};
    m.patterns.resize(1);
    it_pattern_init(&m.patterns[0], 8, 1);
    it_cell(&m.patterns[0], 1, 0, 0)->note = (uint8_t)c.note;
    it_cell(&m.patterns[0], 1, 0, 0)->sample = 1;
    m.orders = {0};
    std::vector<uint8_t> it;
    ASSERT_EQ(it_encode(&m, &it, nullptr), 1);
    openmpt_module* mod = openmpt_module_create_from_memory2(it.data(), it.size(), nullptr, nullptr, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(mod, nullptr);
    std::vector<float> buf(2 * 9600);
    const size_t n = openmpt_module_read_interleaved_float_stereo(mod, RATE, 9600, buf.data());
    openmpt_module_destroy(mod);
    ASSERT_EQ(n, 9600u);
    // Mono signal from 50 ms on (after the attack), 100 ms long.
    std::vector<double> x(4800);
    for (size_t i = 0; i < x.size(); i++) x[i] = buf[2 * (2400 + i)] + buf[2 * (2400 + i) + 1];
    const double hz = 261.6255653 * std::pow(2.0, (c.note - 60) / 12.0);
    const double period = RATE / hz;
    // The best lag between 0.7 and 1.4 periods must be the period itself.
    const int lo = (int)(period * 0.7), hi = (int)(period * 1.4) + 1;
    double best = -1e30;
    int best_lag = 0;
    for (int lag = lo; lag <= hi; lag++) {
      double sum = 0, e = 0;
      for (size_t i = 0; i + lag < x.size(); i++) {
        sum += x[i] * x[i + lag];
        e += x[i + lag] * x[i + lag];
      }
      const double score = sum / std::sqrt(e + 1e-12);
      if (score > best) {
        best = score;
        best_lag = lag;
      }
    }
    // Within about a fifth of a semitone (1.2%), plus a frame of rounding.
    EXPECT_NEAR(best_lag, period, period * 0.012 + 1.0) << "expected " << hz << " Hz";
  }
}
