// The IT writer's output read back by libopenmpt: order list, pattern cells
// (every packing reuse case), sample names, lengths, stereo layout and loops,
// and the time a note is heard.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "writers/it_writer.h"

namespace {

const int RATE = 48000;
const int ROW_FRAMES = 7200;  // speed 6, tempo 100 at 48 kHz: 6 x 1200 frames

struct Loaded {
  openmpt_module* mod = nullptr;
  std::vector<std::string> log;
  ~Loaded() {
    if (mod) openmpt_module_destroy(mod);
  }
};

void log_to_vector(const char* message, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(message ? message : "");
}

// Encodes and loads `m`; fails the test on either step.
void load(const ItModule& m, Loaded* out) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_EQ(it_encode(&m, &bytes, &error), 1) << error;
  int err = 0;
  out->mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), log_to_vector, &out->log, nullptr,
                                                nullptr, &err, nullptr, nullptr);
  ASSERT_NE(out->mod, nullptr) << "libopenmpt error " << err;
  openmpt_module_ctl_set_text(out->mod, "play.at_end", "stop");
}

// The whole song as float stereo at 48 kHz.
std::vector<float> render(openmpt_module* mod) {
  std::vector<float> all;
  std::vector<float> buf(2 * 1024);
  for (;;) {
    size_t n = openmpt_module_read_interleaved_float_stereo(mod, RATE, 1024, buf.data());
    if (n == 0) break;
    all.insert(all.end(), buf.begin(), buf.begin() + 2 * n);
  }
  return all;
}

// A sine of `frames` frames at full 16-bit level / 2.
std::vector<int16_t> tone(size_t frames, double hz) {
  std::vector<int16_t> v(frames);
  for (size_t i = 0; i < frames; i++) v[i] = (int16_t)std::lround(16000.0 * std::sin(2.0 * M_PI * hz * i / RATE));
  return v;
}

ItModule small_module(int channels) {
  ItModule m;
  it_module_init(&m, "writer test", channels);
  m.initial_speed = 6;
  m.initial_tempo = 100;
  return m;
}

}  // namespace

// Random cells (fixed seed) drawn from few values so that the packer's reuse
// bits and mask changes all occur; every cell must read back as written.
TEST(ItWriter, PatternsAndOrdersReadBackCellForCell) {
  ItModule m = small_module(4);
  ItSample a;
  a.name = "first sample";
  a.left = tone(100, 440);
  ItSample b;
  b.name = "second sample";
  b.left = tone(200, 440);
  m.samples = {a, b};
  const int rows[3] = {32, 48, 64};
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const uint8_t notes[] = {IT_NOTE_NONE, IT_NOTE_NONE, 0, 60, 61, 119, IT_NOTE_CUT, IT_NOTE_OFF};
  const uint8_t volumes[] = {IT_VOLUME_NONE, IT_VOLUME_NONE, 0, 64, 40, 128, 192, 100};
  const uint8_t commands[] = {IT_FX_NONE, IT_FX_NONE, IT_FX_VOLSLIDE, IT_FX_VIBRATO, IT_FX_CHANNEL_VOL, IT_FX_PANNING};
  const uint8_t params[] = {0x00, 0x01, 0x40, 0xF1};
  m.patterns.resize(3);
  for (int p = 0; p < 3; p++) {
    it_pattern_init(&m.patterns[p], rows[p], m.channels);
    for (ItCell& c : m.patterns[p].cells) {
      c.note = notes[next(sizeof notes)];
      c.sample = (uint8_t)next(3);
      c.volume = volumes[next(sizeof volumes)];
      c.command = commands[next(sizeof commands)];
      c.param = c.command ? params[next(sizeof params)] : 0;
    }
  }
  m.orders = {0, 2, 1, 0};
  Loaded l;
  load(m, &l);
  ASSERT_NE(l.mod, nullptr);

  ASSERT_EQ(openmpt_module_get_num_orders(l.mod), 4);
  for (int o = 0; o < 4; o++) EXPECT_EQ(openmpt_module_get_order_pattern(l.mod, o), m.orders[o]);
  ASSERT_EQ(openmpt_module_get_num_samples(l.mod), 2);
  const char* name = openmpt_module_get_sample_name(l.mod, 1);
  EXPECT_STREQ(name, "second sample");
  openmpt_free_string(name);

  for (int p = 0; p < 3; p++) {
    ASSERT_EQ(openmpt_module_get_pattern_num_rows(l.mod, p), rows[p]);
    for (int r = 0; r < rows[p]; r++)
      for (int ch = 0; ch < m.channels; ch++) {
        const ItCell& c = m.patterns[p].cells[(size_t)r * m.channels + ch];
        SCOPED_TRACE("pattern " + std::to_string(p) + " row " + std::to_string(r) + " channel " + std::to_string(ch));
        // libopenmpt numbers notes from 1 (C-0); cut and off keep their values.
        const int note = openmpt_module_get_pattern_row_channel_command(l.mod, p, r, ch, OPENMPT_MODULE_COMMAND_NOTE);
        const int want_note = c.note == IT_NOTE_NONE ? 0 : c.note >= IT_NOTE_CUT ? c.note : c.note + 1;
        EXPECT_EQ(note, want_note);
        EXPECT_EQ(openmpt_module_get_pattern_row_channel_command(l.mod, p, r, ch, OPENMPT_MODULE_COMMAND_INSTRUMENT), c.sample);
        const char* vfx = openmpt_module_format_pattern_row_channel_command(l.mod, p, r, ch, OPENMPT_MODULE_COMMAND_VOLUMEEFFECT);
        const int vol = openmpt_module_get_pattern_row_channel_command(l.mod, p, r, ch, OPENMPT_MODULE_COMMAND_VOLUME);
        if (c.volume == IT_VOLUME_NONE) {
          EXPECT_EQ(openmpt_module_get_pattern_row_channel_command(l.mod, p, r, ch, OPENMPT_MODULE_COMMAND_VOLUMEEFFECT), 0);
        } else if (c.volume <= 64) {
          EXPECT_STREQ(vfx, "v");
          EXPECT_EQ(vol, c.volume);
        } else if (c.volume >= 128 && c.volume <= 192) {
          EXPECT_STREQ(vfx, "p");
          EXPECT_EQ(vol, c.volume - 128);
        } else {
          EXPECT_STREQ(vfx, "d");  // 95..104: slide down by volume - 95
          EXPECT_EQ(vol, c.volume - 95);
        }
        openmpt_free_string(vfx);
        const char* fx = openmpt_module_format_pattern_row_channel_command(l.mod, p, r, ch, OPENMPT_MODULE_COMMAND_EFFECT);
        const std::string want_fx = c.command ? std::string(1, (char)('A' + c.command - 1)) : ".";
        EXPECT_EQ(std::string(fx), want_fx);
        openmpt_free_string(fx);
        if (c.command) {
          EXPECT_EQ(openmpt_module_get_pattern_row_channel_command(l.mod, p, r, ch, OPENMPT_MODULE_COMMAND_PARAMETER), c.param);
        }
      }
  }
}

// A note on a known row is heard from that row's first frame for exactly the
// sample's length; a stereo sample keeps its channels apart (the data is not
// interleaved); a looped sample sounds until its note cut.
TEST(ItWriter, NotesSoundAtTheirRowForTheSampleLength) {
  ItModule m = small_module(2);
  ItSample mono;
  mono.name = "mono";
  mono.left = tone(4800, 1000);  // 0.1 s, unlooped
  ItSample stereo;
  stereo.name = "stereo";
  stereo.left = tone(480, 1000);  // 48 whole periods: a seamless loop
  stereo.right.assign(480, 0);
  stereo.loop = true;
  stereo.loop_begin = 0;
  stereo.loop_end = 480;
  m.samples = {mono, stereo};
  m.patterns.resize(2);
  it_pattern_init(&m.patterns[0], 16, 2);
  it_pattern_init(&m.patterns[1], 16, 2);
  it_cell(&m.patterns[1], 2, 5, 0)->note = 60;  // order 1, row 5: row 21 of the song
  it_cell(&m.patterns[1], 2, 5, 0)->sample = 1;
  it_cell(&m.patterns[0], 2, 2, 1)->note = 60;  // order 0, rows 2..9
  it_cell(&m.patterns[0], 2, 2, 1)->sample = 2;
  it_cell(&m.patterns[0], 2, 10, 1)->note = IT_NOTE_CUT;
  m.orders = {0, 1};
  Loaded l;
  load(m, &l);
  ASSERT_NE(l.mod, nullptr);
  EXPECT_NEAR(openmpt_module_get_duration_seconds(l.mod), 32 * 0.15, 1e-6);
  std::vector<float> out = render(l.mod);
  ASSERT_EQ(out.size(), (size_t)2 * 32 * ROW_FRAMES);
  EXPECT_TRUE(l.log.empty()) << l.log.front();

  // Heard: above a third of the render's peak. The mixer's DC filter leaves
  // a small decaying tail after a sample ends, which this ignores.
  float peak = 0;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  ASSERT_GT(peak, 0.01f);
  auto loud = [&](int ch, size_t frame) { return std::fabs(out[2 * frame + ch]) > peak / 3; };
  auto first_loud = [&](int ch, size_t from, size_t to) {
    for (size_t f = from; f < to; f++)
      if (loud(ch, f)) return (long)f;
    return -1L;
  };
  auto last_loud = [&](int ch, size_t from, size_t to) {
    long last = -1;
    for (size_t f = from; f < to; f++)
      if (loud(ch, f)) last = (long)f;
    return last;
  };
  // The looped stereo note: left only, rows 2 to 9.
  EXPECT_NEAR(first_loud(0, 0, 16 * ROW_FRAMES), 2 * ROW_FRAMES, 64);
  EXPECT_NEAR(last_loud(0, 0, 16 * ROW_FRAMES), 10 * ROW_FRAMES, 200);
  for (size_t f = 0; f < 16 * ROW_FRAMES; f++)
    ASSERT_LT(std::fabs(out[2 * f + 1]), 1e-4f) << "the stereo sample's silent right half sounds at frame " << f;
  // The mono note at song row 21, 4800 frames long, in both outputs.
  for (int ch = 0; ch < 2; ch++) {
    EXPECT_NEAR(first_loud(ch, 16 * ROW_FRAMES, out.size() / 2), 21 * ROW_FRAMES, 64);
    EXPECT_NEAR(last_loud(ch, 16 * ROW_FRAMES, out.size() / 2), 21 * ROW_FRAMES + 4800, 64);
  }
}

// Modules that break a format limit are refused with a reason, not written.
TEST(ItWriter, RefusesModulesOutsideTheFormat) {
  struct Case {
    const char* what;
    void (*spoil)(ItModule*);
  };
  const Case cases[] = {
      {"order names a missing pattern", [](ItModule* m) { m->orders = {0, 3}; }},
      {"end marker inside the orders", [](ItModule* m) { m->orders = {0, 255, 0}; }},
      {"no orders", [](ItModule* m) { m->orders.clear(); }},
      {"pattern of 0 rows", [](ItModule* m) { it_pattern_init(&m->patterns[0], 0, m->channels); }},
      {"pattern of 201 rows", [](ItModule* m) { it_pattern_init(&m->patterns[0], 201, m->channels); }},
      {"cells not rows x channels", [](ItModule* m) { m->patterns[0].cells.pop_back(); }},
      {"missing sample", [](ItModule* m) { m->patterns[0].cells[0].sample = 2; }},
      {"note 120", [](ItModule* m) { m->patterns[0].cells[0].note = 120; }},
      {"undefined volume byte", [](ItModule* m) { m->patterns[0].cells[0].volume = 126; }},
      {"loop past the end", [](ItModule* m) { m->samples[0].loop = true; m->samples[0].loop_end = 101; }},
      {"empty loop", [](ItModule* m) { m->samples[0].loop = true; m->samples[0].loop_begin = m->samples[0].loop_end = 5; }},
      {"stereo halves differ", [](ItModule* m) { m->samples[0].right.assign(99, 0); }},
      {"tempo 31", [](ItModule* m) { m->initial_tempo = 31; }},
      {"mix volume 0", [](ItModule* m) { m->mix_volume = 0; }},
      {"100 samples", [](ItModule* m) { m->samples.resize(100, m->samples[0]); }},
      {"name of 26 characters", [](ItModule* m) { m->name = std::string(26, 'x'); }},
  };
  for (const Case& c : cases) {
    ItModule m = small_module(2);
    ItSample s;
    s.left.assign(100, 0);
    m.samples = {s};
    m.patterns.resize(1);
    it_pattern_init(&m.patterns[0], 64, 2);
    m.orders = {0};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_EQ(it_encode(&m, &bytes, &error), 1) << "the unspoilt module must encode: " << error;
    c.spoil(&m);
    error.clear();
    EXPECT_EQ(it_encode(&m, &bytes, &error), 0) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// it_write puts exactly the encoded bytes in the file, and reports a path it
// cannot create instead of claiming success.
TEST(ItWriter, WritesTheEncodedBytesOrReportsTheFile) {
  ItModule m = small_module(1);
  ItSample s;
  s.left = tone(64, 1000);
  m.samples = {s};
  m.patterns.resize(1);
  it_pattern_init(&m.patterns[0], 32, 1);
  it_cell(&m.patterns[0], 1, 0, 0)->note = 60;
  it_cell(&m.patterns[0], 1, 0, 0)->sample = 1;
  m.orders = {0};
  std::vector<uint8_t> bytes;
  ASSERT_EQ(it_encode(&m, &bytes, nullptr), 1);
  const std::string path = ::testing::TempDir() + "it_writer_test.it";
  std::string error;
  ASSERT_EQ(it_write(path.c_str(), &m, &error), 1) << error;
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> back(bytes.size() + 1);
  const size_t n = std::fread(back.data(), 1, back.size(), f);
  std::fclose(f);
  std::remove(path.c_str());
  back.resize(n);
  EXPECT_EQ(back, bytes);

  error.clear();
  EXPECT_EQ(it_write("/nonexistent-directory/song.it", &m, &error), 0);
  EXPECT_NE(error.find("/nonexistent-directory/song.it"), std::string::npos) << error;
}
