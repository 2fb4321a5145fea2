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
      g_song->error = "cannot open " + path + " (the content target writes it)";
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
  static void TearDownTestSuite() {
    if (g_song->mod) openmpt_module_destroy(g_song->mod);
    delete g_song;
    g_song = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(g_song->error.empty()) << g_song->error;
  }

  // RMS (dBFS, both channels) and peak over rows [first, last) of the song.
  static void level(int first_row, int last_row, double* rms_db, double* peak_db) {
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
