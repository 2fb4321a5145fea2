// The song, section by section. Order n plays pattern n; every section is
// written by small layer functions (drums, bass, pads, lead, ...) that put
// notes into one pattern.
#include "song/song_compose.h"

#include "song/song_synth.h"

namespace {

// Sample numbers (1-based, in the order they are added).
enum {
  S_KICK = 1,
  S_SNARE,
  S_HAT,
  S_OPEN_HAT,
  S_CRASH,
  S_BASS,
  S_COUNT_PLUS_ONE
};

// Channels.
enum {
  CH_KICK,
  CH_SNARE,
  CH_HAT,
  CH_CRASH,
  CH_BASS,
  CH_COUNT
};

const int C5 = 60;

struct Song {
  ItModule* m;
  ItPattern* p;  // the pattern being written
};

void put(Song* s, int row, int ch, int note, int sample, int volume = IT_VOLUME_NONE,
         int command = IT_FX_NONE, int param = 0) {
  ItCell* c = it_cell(s->p, s->m->channels, row, ch);
  if (!c) return;
  c->note = (uint8_t)note;
  c->sample = (uint8_t)sample;
  c->volume = (uint8_t)volume;
  c->command = (uint8_t)command;
  c->param = (uint8_t)param;
}

// Roots of the home progression Am - F - C - G, one bar (16 rows) each.
const int HOME_ROOTS[4] = {33, 29, 36, 31};

void four_on_floor(Song* s, int volume) {
  for (int r = 0; r < SONG_ROWS; r += 4) put(s, r, CH_KICK, C5, S_KICK, volume);
}

void backbeat(Song* s, int volume) {
  for (int r = 4; r < SONG_ROWS; r += 8) put(s, r, CH_SNARE, C5, S_SNARE, volume);
}

void hats(Song* s, int volume) {
  for (int r = 2; r < SONG_ROWS; r += 4) put(s, r, CH_HAT, C5, S_HAT, volume);
}

void bass_eighths(Song* s, const int* roots, int volume) {
  for (int bar = 0; bar < 4; bar++)
    for (int r = 0; r < 16; r += 2) put(s, bar * 16 + r, CH_BASS, roots[bar], S_BASS, volume);
}

void compose_order(Song* s, int order) {
  if (order == 0 || order == 1) return;
  if (order == 33) return;
  if (order == 32) {
    put(s, 0, CH_KICK, C5, S_KICK, 64);
    put(s, 0, CH_CRASH, C5, S_CRASH, 50);
    put(s, 0, CH_BASS, 33, S_BASS, 48);
    for (int r = 1; r < 48; r++) put(s, r, CH_BASS, IT_NOTE_NONE, 0, IT_VOLUME_NONE, IT_FX_VOLSLIDE, 0xF1);
    put(s, 48, CH_BASS, IT_NOTE_CUT, 0);
    return;
  }
  four_on_floor(s, 60);
  if (order >= 4) backbeat(s, 50);
  if (order >= 4) hats(s, 32);
  bass_eighths(s, HOME_ROOTS, 44);
  if (order % 2 == 0) put(s, 0, CH_CRASH, C5, S_CRASH, 40);
}

}  // namespace

void song_compose(ItModule* module) {
  it_module_init(module, "Solwind", CH_COUNT);
  module->initial_speed = SONG_SPEED;
  module->initial_tempo = SONG_TEMPO;
  module->mix_volume = 48;
  const int pans[CH_COUNT] = {32, 30, 40, 32, 32};
  for (int c = 0; c < CH_COUNT; c++) module->channel_pan[c] = (uint8_t)pans[c];

  module->samples.push_back(synth_kick());
  module->samples.push_back(synth_snare());
  module->samples.push_back(synth_closed_hat());
  module->samples.push_back(synth_open_hat());
  module->samples.push_back(synth_crash());
  module->samples.push_back(synth_bass());

  Song s;
  s.m = module;
  module->patterns.resize(SONG_ORDERS);
  for (int o = 0; o < SONG_ORDERS; o++) {
    s.p = &module->patterns[(size_t)o];
    it_pattern_init(s.p, SONG_ROWS, CH_COUNT);
    compose_order(&s, o);
    module->orders.push_back((uint8_t)o);
  }
}
