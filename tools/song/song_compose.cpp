// The song, section by section. Order n plays pattern n. Sections follow the
// scenes: intro (0-1), build-up (2-5), countdown (6-9), drop (10-13), broad
// (14-15), restart (16-19), dark (20-22), melodic (23-30), finale (31),
// outro (32-33). A bar is 16 rows (4/4 at 100 BPM), a pattern four bars.
#include "song/song_compose.h"

#include "song/song_synth.h"

#include <algorithm>
#include <cmath>

namespace {

// Sample numbers (1-based, in the order song_compose adds them).
enum {
  S_KICK = 1,
  S_SNARE,
  S_HAT,
  S_OPEN_HAT,
  S_CRASH,
  S_RISER,
  S_SWEEP,
  S_BASS,
  S_PAD,
  S_LEAD,
  S_PLUCK,
  S_BELL,
  S_CHOIR,
  S_DRONE,
  S_STAB_MINOR,
  S_STAB_MAJOR,
  S_STAB_CLUSTER
};

// Channels.
enum {
  CH_KICK,
  CH_SNARE,
  CH_HAT,
  CH_CRASH,
  CH_BASS,
  CH_PAD1,
  CH_PAD2,
  CH_PAD3,
  CH_LEAD,
  CH_ARP,
  CH_CHOIR,  // choir in the broad sections; riser and sweeps elsewhere
  CH_STAB,   // stabs; the lead's echo in the melodic parts
  CH_COUNT
};

// Channels whose samples loop: they sound until cut.
const int LOOPED_CHANNELS[] = {CH_BASS, CH_PAD1, CH_PAD2, CH_PAD3, CH_LEAD, CH_CHOIR, CH_STAB};

const int C5 = 60;
const int NONE = IT_NOTE_NONE;

// Volume-column bytes.
int vol_slide_down(int per_tick) { return 95 + per_tick; }  // 1..9
// Effect parameters.
const int FINE_DOWN_1 = 0xF1;  // Dxy: one unit down, once per row
const int FINE_UP_1 = 0x1F;    // Dxy: one unit up, once per row

struct Chord {
  int root;      // bass note, octave 2 (A-2 = 33 = 55 Hz)
  int pad[3];    // voicing around A-4
  int arp[4];    // arpeggio tones an octave above the pad
  int stab;      // stab sample
  int stab_note; // note that plays the stab as this chord
};

// The minor stab is rendered as A-C-E and the major one as C-E-G on C-5.
const Chord AM = {33, {57, 60, 64}, {69, 72, 76, 81}, S_STAB_MINOR, 60};
const Chord FM = {29, {57, 60, 65}, {65, 69, 72, 77}, S_STAB_MAJOR, 53};
const Chord CM = {36, {55, 60, 64}, {67, 72, 76, 79}, S_STAB_MAJOR, 60};
const Chord GM = {31, {55, 59, 62}, {67, 71, 74, 79}, S_STAB_MAJOR, 55};
const Chord EM = {28, {56, 59, 64}, {64, 68, 71, 76}, S_STAB_MAJOR, 64};

const Chord* const HOME[4] = {&AM, &FM, &CM, &GM};     // Am - F - C - G
const Chord* const CREDITS[4] = {&CM, &AM, &FM, &GM};  // C - Am - F - G
const Chord* const FINALE[4] = {&AM, &FM, &CM, &EM};   // ends on E, leading home to Am

struct Note {
  int row, note, len;
};

// The theme over Am - F - C - G, and its answer.
const Note THEME_A[] = {
    {0, 64, 6},  {6, 62, 2},  {8, 60, 4},  {12, 59, 2}, {14, 60, 2},  // Am
    {16, 57, 6}, {22, 60, 2}, {24, 65, 6}, {30, 64, 2},               // F
    {32, 67, 6}, {38, 64, 2}, {40, 60, 4}, {44, 62, 2}, {46, 64, 2},  // C
    {48, 62, 8}, {56, 59, 4}, {60, 55, 4},                            // G
};
const Note THEME_B[] = {
    {0, 69, 4},  {4, 67, 2},  {6, 64, 2},  {8, 60, 4},  {12, 64, 4},  // Am
    {16, 65, 4}, {20, 64, 2}, {22, 62, 2}, {24, 60, 8},               // F
    {32, 64, 4}, {36, 67, 4}, {40, 72, 6}, {46, 71, 2},               // C
    {48, 71, 4}, {52, 69, 2}, {54, 67, 2}, {56, 62, 4}, {60, 59, 4},  // G
};
// The theme's rhythm and contour moved onto C - Am - F - G (credits), and
// its answer.
const Note THEME_C[] = {
    {0, 64, 6},  {6, 62, 2},  {8, 60, 4},  {12, 62, 2}, {14, 64, 2},  // C
    {16, 60, 6}, {22, 64, 2}, {24, 69, 6}, {30, 67, 2},               // Am
    {32, 65, 6}, {38, 69, 2}, {40, 72, 4}, {44, 69, 4},               // F
    {48, 67, 8}, {56, 62, 4}, {60, 59, 4},                            // G
};
const Note THEME_D[] = {
    {0, 67, 4},  {4, 64, 2},  {6, 67, 2},  {8, 72, 4},  {12, 71, 4},  // C
    {16, 69, 4}, {20, 67, 2}, {22, 64, 2}, {24, 69, 8},               // Am
    {32, 69, 4}, {36, 72, 4}, {40, 69, 6}, {46, 67, 2},               // F
    {48, 67, 4}, {52, 65, 2}, {54, 62, 2}, {56, 59, 4}, {60, 62, 4},  // G
};
// Long notes for the broad section: one or two per bar.
const Note THEME_SLOW[] = {
    {0, 64, 12}, {12, 60, 4}, {16, 65, 16}, {32, 67, 12}, {44, 64, 4}, {48, 62, 16},
};
// The finale's last phrase lands on the tonic instead of the leading G.
const Note THEME_END[] = {
    {0, 64, 6},  {6, 62, 2},  {8, 60, 4},  {12, 59, 2}, {14, 60, 2},
    {16, 57, 6}, {22, 60, 2}, {24, 65, 6}, {30, 64, 2},
    {32, 67, 6}, {38, 64, 2}, {40, 72, 4}, {44, 71, 2}, {46, 72, 2},
    {48, 74, 8}, {56, 71, 4}, {60, 68, 4},  // over E: G# leads into the final A
};

struct Song {
  ItModule* m;
  ItPattern* p;  // the pattern being written
  int order;
};

ItCell* cell(Song* s, int row, int ch) { return it_cell(s->p, s->m->channels, row, ch); }

// Mixer trims per sample, applied to every volume written with a sample
// number: the balance between instruments in one place.
double sample_trim(int sample) {
  switch (sample) {
    case S_HAT: return 1.4;
    case S_OPEN_HAT: return 1.3;
    case S_BASS: return 0.85;
    default: return 1.0;
  }
}

void put(Song* s, int row, int ch, int note, int sample, int volume = IT_VOLUME_NONE, int command = IT_FX_NONE,
         int param = 0) {
  ItCell* c = cell(s, row, ch);
  if (!c) return;
  if (sample != 0 && volume <= 64) volume = std::min(64, (int)std::lround(volume * sample_trim(sample)));
  c->note = (uint8_t)note;
  c->sample = (uint8_t)sample;
  c->volume = (uint8_t)volume;
  c->command = (uint8_t)command;
  c->param = (uint8_t)param;
}

// Sets only the effect of a cell (keeps its note).
void effect(Song* s, int row, int ch, int command, int param) {
  ItCell* c = cell(s, row, ch);
  if (!c) return;
  c->command = (uint8_t)command;
  c->param = (uint8_t)param;
}

bool empty(Song* s, int row, int ch) {
  ItCell* c = cell(s, row, ch);
  return c && c->note == NONE && c->sample == 0 && c->volume == IT_VOLUME_NONE && c->command == 0;
}

// A note of a looped sample held for `len` rows, then released over one row
// (a fast volume slide) and cut, unless something else is already there.
void held(Song* s, int ch, int row, int len, int note, int sample, int volume) {
  put(s, row, ch, note, sample, volume);
  const int end = row + len;
  if (end < SONG_ROWS && empty(s, end, ch)) put(s, end, ch, NONE, 0, vol_slide_down(8));
  if (end + 1 < SONG_ROWS && empty(s, end + 1, ch)) put(s, end + 1, ch, IT_NOTE_CUT, 0);
}

// --- drums -----------------------------------------------------------------

void kicks_every_beat(Song* s, int volume) {
  for (int r = 0; r < SONG_ROWS; r += 4) put(s, r, CH_KICK, C5, S_KICK, volume);
}

void snares_backbeat(Song* s, int volume) {
  for (int r = 4; r < SONG_ROWS; r += 8) put(s, r, CH_SNARE, C5, S_SNARE, volume);
}

// Closed hats every `step` rows, the off-beat eighths accented.
void hats(Song* s, int step, int volume) {
  for (int r = 0; r < SONG_ROWS; r += step) {
    const bool offbeat = r % 4 == 2;
    put(s, r, CH_HAT, C5, S_HAT, offbeat ? volume : volume * 2 / 3);
  }
}

// Sixteenth hats with an open hat on every off-beat eighth (choked by the
// next closed one).
void hats_drive(Song* s, int volume) {
  for (int r = 0; r < SONG_ROWS; r++) {
    if (r % 4 == 2)
      put(s, r, CH_HAT, C5, S_OPEN_HAT, volume * 3 / 4);
    else
      put(s, r, CH_HAT, C5, S_HAT, r % 2 ? volume * 2 / 3 : volume);
  }
}

// Half-time: kick on 1 and the "and" of 3, snare on 3 of every bar.
void drums_half_time(Song* s, int volume) {
  for (int bar = 0; bar < 4; bar++) {
    put(s, bar * 16, CH_KICK, C5, S_KICK, volume);
    put(s, bar * 16 + 10, CH_KICK, C5, S_KICK, volume * 3 / 4);
    put(s, bar * 16 + 8, CH_SNARE, C5, S_SNARE, volume * 4 / 5);
    for (int r = 0; r < 16; r += 4) put(s, bar * 16 + r + 2, CH_HAT, C5, S_HAT, volume / 2);
  }
}

// Sixteenth snares rising in volume over rows [from, to).
void snare_roll(Song* s, int from, int to, int v0, int v1) {
  for (int r = from; r < to; r++) put(s, r, CH_SNARE, C5, S_SNARE, v0 + (v1 - v0) * (r - from) / (to - from));
}

void crash(Song* s, int row, int volume) { put(s, row, CH_CRASH, C5, S_CRASH, volume); }

// --- bass --------------------------------------------------------------------

// Roots with a bouncing eighth rhythm.
void bass_roots(Song* s, const Chord* const* chords, int volume) {
  static const int rhythm[][2] = {{0, 3}, {4, 2}, {6, 2}, {8, 3}, {12, 1}, {14, 2}};
  for (int bar = 0; bar < 4; bar++)
    for (const auto& n : rhythm) held(s, CH_BASS, bar * 16 + n[0], n[1], chords[bar]->root, S_BASS, volume);
}

// One long root per bar.
void bass_long(Song* s, const Chord* const* chords, int volume) {
  for (int bar = 0; bar < 4; bar++) held(s, CH_BASS, bar * 16, 14, chords[bar]->root, S_BASS, volume);
}

// A note every row: root, root, octave, root ... accents on the beats.
void bass_sixteenths(Song* s, const Chord* const* chords, int volume) {
  static const int shape[16] = {0, 0, 12, 0, 0, 12, 0, 7, 0, 0, 12, 0, 0, 12, 7, 12};
  for (int r = 0; r < SONG_ROWS; r++) {
    const Chord* c = chords[r / 16];
    put(s, r, CH_BASS, c->root + shape[r % 16], S_BASS, r % 4 == 0 ? volume : volume * 4 / 5);
  }
}

// The last half bar over G climbs to G sharp, leading into the next A minor.
void bass_walk_up(Song* s, int volume) {
  static const int line[8] = {31, 33, 35, 36, 38, 40, 43, 44};
  for (int i = 0; i < 8; i++) put(s, 56 + i, CH_BASS, line[i], S_BASS, volume);
}

// --- harmony -------------------------------------------------------------------

// Pad chords, one per bar, held until the next chord.
void pads(Song* s, const Chord* const* chords, int volume) {
  const int ch[3] = {CH_PAD1, CH_PAD2, CH_PAD3};
  for (int bar = 0; bar < 4; bar++)
    for (int v = 0; v < 3; v++) put(s, bar * 16, ch[v], chords[bar]->pad[v], S_PAD, volume);
}

// Pad chords that swell in on every bar: each starts 20 under `volume` and
// slides up 5 a row (D10) over its next four rows.
void pads_swell(Song* s, const Chord* const* chords, int volume) {
  const int ch[3] = {CH_PAD1, CH_PAD2, CH_PAD3};
  const int start = volume > 20 ? volume - 20 : 0;
  for (int bar = 0; bar < 4; bar++)
    for (int v = 0; v < 3; v++) {
      put(s, bar * 16, ch[v], chords[bar]->pad[v], S_PAD, start);
      for (int r = 1; r <= 4; r++) effect(s, bar * 16 + r, ch[v], IT_FX_VOLSLIDE, 0x10);
    }
}

// Arpeggio of chord tones on `sample`, a note every `step` rows.
void arpeggio(Song* s, const Chord* const* chords, int sample, int step, int volume, int transpose) {
  static const int order[8] = {0, 1, 2, 1, 3, 2, 1, 2};
  int i = 0;
  for (int r = 0; r < SONG_ROWS; r += step, i++) {
    const Chord* c = chords[r / 16];
    const int accent = r % 8 == 0 ? volume : volume * 3 / 4;
    put(s, r, CH_ARP, c->arp[order[i % 8]] + transpose, sample, accent);
  }
}

void stab(Song* s, int row, const Chord* c, int volume) { put(s, row, CH_STAB, c->stab_note, c->stab, volume); }

void choir(Song* s, const Chord* const* chords, int volume) {
  for (int bar = 0; bar < 4; bar++) put(s, bar * 16, CH_CHOIR, chords[bar]->root + 24, S_CHOIR, volume);
}

// --- lead --------------------------------------------------------------------

// A phrase on the lead, transposed; notes of four rows or more get a gentle
// vibrato from their third row on.
void lead(Song* s, const Note* notes, int count, int transpose, int volume) {
  for (int i = 0; i < count; i++) {
    const Note& n = notes[i];
    held(s, CH_LEAD, n.row, n.len, n.note + transpose, S_LEAD, volume);
    for (int r = n.row + 2; r < n.row + n.len && n.len >= 4; r++) effect(s, r, CH_LEAD, IT_FX_VIBRATO, 0x43);
  }
}

template <int N>
void lead(Song* s, const Note (&notes)[N], int transpose, int volume) {
  lead(s, notes, N, transpose, volume);
}

// The lead's phrase again three rows later, softer and panned right, on the
// stab channel: a tracker's echo.
template <int N>
void lead_echo(Song* s, const Note (&notes)[N], int transpose, int volume) {
  for (int i = 0; i < N; i++) {
    const int row = notes[i].row + 3;
    if (row >= SONG_ROWS) break;
    held(s, CH_STAB, row, notes[i].len, notes[i].note + transpose, S_LEAD, volume);
    effect(s, row, CH_STAB, IT_FX_PANNING, 0xC0);
  }
}

// --- sections ----------------------------------------------------------------

void intro(Song* s) {
  const int ch[3] = {CH_PAD1, CH_PAD2, CH_PAD3};
  for (int bar = 0; bar < 4; bar++)
    for (int v = 0; v < 3; v++) {
      if (s->order == 0 && bar == 0)
        put(s, 0, ch[v], HOME[0]->pad[v], S_PAD, 0);
      else
        put(s, bar * 16, ch[v], HOME[bar]->pad[v], 0);  // no sample number: keeps the volume
    }
  // Order 0: the pads rise from silence, one unit a row, to 40.
  if (s->order == 0)
    for (int r = 0; r < 40; r++)
      for (int v = 0; v < 3; v++) effect(s, r, ch[v], IT_FX_VOLSLIDE, FINE_UP_1);
  // Bell arpeggio, a note every beat, an octave above the pad.
  for (int r = 0; r < SONG_ROWS; r += 4) {
    static const int tone[4] = {0, 2, 1, 3};
    put(s, r, CH_ARP, HOME[r / 16]->arp[tone[(r / 4) % 4]], S_BELL, s->order == 0 ? 30 : 38);
  }
  if (s->order == 1) {
    for (int bar = 0; bar < 4; bar++) put(s, bar * 16, CH_CHOIR, HOME[bar]->root + 24, S_CHOIR, 24);
    // The last beat before the bass comes in: a rising sweep.
    put(s, 48, CH_STAB, C5, S_SWEEP, 40);
  }
}

void build_up(Song* s) {
  pads(s, HOME, 40);
  bass_roots(s, HOME, 48);
  if (s->order <= 3) {
    kicks_every_beat(s, 40);
    arpeggio(s, HOME, S_PLUCK, 4, 26, 0);
  } else {
    kicks_every_beat(s, 52);
    snares_backbeat(s, 44);
    hats(s, 2, 30);
    arpeggio(s, HOME, S_PLUCK, 2, 22, 0);
    if (s->order == 4)
      lead(s, THEME_A, 0, 44);
    else
      lead(s, THEME_B, 0, 44);
  }
  if (s->order == 2 || s->order == 4) crash(s, 0, 40);
}

// Orders 6-9: the drums thin out; a stab and a crash on rows 8, 24, 40 and
// 56 (the countdown cards); the riser across order 9; silence on its last row.
void countdown(Song* s) {
  const int o = s->order;
  pads(s, HOME, 20);
  if (o <= 8) bass_long(s, HOME, 32);
  if (o <= 7) {
    for (int bar = 0; bar < 4; bar++) put(s, bar * 16, CH_KICK, C5, S_KICK, 40);
    hats(s, 4, 20);
  } else {
    hats(s, 2, o == 8 ? 16 : 20);
  }
  for (int r : {8, 24, 40, 56}) {
    stab(s, r, HOME[r / 16], 64);
    crash(s, r, 64);
    put(s, r, CH_KICK, C5, S_KICK, 60);
    put(s, r, CH_SNARE, C5, S_SNARE, 48);
  }
  if (o == 9) {
    // The pads fade under the riser; the riser plays on the choir's channel.
    for (int r = 1; r < 63; r++)
      for (int ch : {CH_PAD1, CH_PAD2, CH_PAD3}) effect(s, r, ch, IT_FX_VOLSLIDE, FINE_DOWN_1);
    put(s, 0, CH_CHOIR, C5, S_RISER, 64);
    snare_roll(s, 57, 63, 20, 48);
    // Silence on the last row: everything stops before the drop.
    for (int ch = 0; ch < CH_COUNT; ch++) put(s, 63, ch, IT_NOTE_CUT, 0);
  }
}

void drop(Song* s) {
  const int o = s->order;
  kicks_every_beat(s, 64);
  snares_backbeat(s, 60);
  hats_drive(s, 36);
  bass_sixteenths(s, HOME, 60);
  pads(s, HOME, 40);
  arpeggio(s, HOME, S_PLUCK, 1, 24, 0);
  if (o == 10 || o == 12) {
    lead(s, THEME_A, 12, 48);
  } else {
    lead(s, THEME_B, 12, 46);
  }
  // An accent every 8 rows, where the signs change.
  for (int r = 0; r < SONG_ROWS; r += 8) stab(s, r, HOME[r / 16], r % 16 ? 50 : 42);
  if (o == 10 || o == 12) crash(s, 0, 60);
  if (o == 11 || o == 13) bass_walk_up(s, 58);
  if (o == 13) snare_roll(s, 56, 64, 30, 60);
}

void broad(Song* s) {
  const int o = s->order;
  if (o <= 15)
    pads_swell(s, HOME, 40);
  else
    pads(s, HOME, 36);
  choir(s, HOME, 40);
  if (o <= 15) {
    drums_half_time(s, 44);
    lead(s, THEME_SLOW, 0, 40);
    if (o == 14) crash(s, 0, 44);
    return;
  }
  // 16-19: crash and bass back on order 16 row 0, building to full by 19.
  if (o == 16) crash(s, 0, 56);
  if (o <= 17) {
    drums_half_time(s, 50);
    bass_roots(s, HOME, 46);
    arpeggio(s, HOME, S_PLUCK, 4, 24, 0);
    if (o == 17) lead(s, THEME_SLOW, 12, 34);
  } else if (o == 18) {
    kicks_every_beat(s, 54);
    snares_backbeat(s, 46);
    hats(s, 2, 28);
    bass_roots(s, HOME, 48);
    arpeggio(s, HOME, S_PLUCK, 2, 22, 0);
    lead(s, THEME_A, 0, 42);
    lead_echo(s, THEME_A, 0, 18);
  } else {
    kicks_every_beat(s, 58);
    snares_backbeat(s, 50);
    hats_drive(s, 28);
    bass_sixteenths(s, HOME, 44);
    arpeggio(s, HOME, S_PLUCK, 1, 18, 0);
    lead(s, THEME_B, 0, 42);
    crash(s, 0, 48);
    snare_roll(s, 56, 64, 28, 50);
    bass_walk_up(s, 46);
  }
}

// 20-22: a low drone, minor-second stabs, sparse percussion, noise sweeps.
void dark(Song* s) {
  const int o = s->order;
  // The drone holds A across the whole section (sounding from order 20).
  if (o == 20) put(s, 0, CH_PAD1, 33 + 12, S_DRONE, 60);
  put(s, 0, CH_PAD2, 33 + 24, S_DRONE, 30);
  put(s, 32, CH_PAD2, 34 + 24, S_DRONE, 30);  // a semitone above: unease
  static const int kick_rows[] = {0, 6, 20, 32, 38, 52, 58};
  for (int r : kick_rows) put(s, r, CH_KICK, C5, S_KICK, 52);
  for (int r : {16, 48}) put(s, r, CH_SNARE, C5 - 5, S_SNARE, 44);  // lower, darker snare
  static const int hat_rows[] = {2, 5, 10, 13, 18, 26, 29, 34, 37, 42, 45, 50, 58, 61};
  for (int r : hat_rows) put(s, r, CH_HAT, C5, S_HAT, r % 4 == 2 ? 26 : 18);
  // Bass: low As with a rest on every fourth beat.
  for (int bar = 0; bar < 4; bar++) {
    held(s, CH_BASS, bar * 16, 2, 33, S_BASS, 52);
    held(s, CH_BASS, bar * 16 + 3, 2, 33, S_BASS, 44);
    held(s, CH_BASS, bar * 16 + 6, 1, 45, S_BASS, 40);
    held(s, CH_BASS, bar * 16 + 10, 3, bar % 2 ? 34 : 33, S_BASS, 46);
  }
  // Cluster stabs (A, B flat, E) on the off-beats, moved by a semitone.
  static const int stab_rows[] = {7, 14, 27, 39, 46, 59};
  for (int i = 0; i < 6; i++) put(s, stab_rows[i], CH_STAB, C5 + (i % 3 == 2 ? 1 : 0) - 12, S_STAB_CLUSTER, 40);
  // Two plucks a minor second apart, answering the stabs.
  put(s, 24, CH_ARP, 64, S_PLUCK, 30);
  put(s, 25, CH_ARP, 65, S_PLUCK, 26);
  put(s, 56, CH_ARP, 69, S_PLUCK, 28);
  put(s, 57, CH_ARP, 70, S_PLUCK, 24);
  put(s, 0, CH_CHOIR, C5, S_SWEEP, 44);
  put(s, 32, CH_CHOIR, C5 - 2, S_SWEEP, 40);
  if (o == 20) crash(s, 0, 40);
  if (o == 22) snare_roll(s, 60, 64, 24, 40);
}

// 23-30: C major, plucked arpeggios, steady beat, the theme reharmonised.
void melodic(Song* s) {
  const int o = s->order;
  if (o <= 24)
    pads_swell(s, CREDITS, 38);
  else
    pads(s, CREDITS, 34);
  arpeggio(s, CREDITS, S_PLUCK, o <= 24 ? 2 : 1, o <= 24 ? 28 : 20, 0);
  if (o == 23) {
    crash(s, 0, 36);
    bass_long(s, CREDITS, 44);
    hats(s, 2, 22);
    for (int bar = 0; bar < 4; bar++) put(s, bar * 16, CH_KICK, C5, S_KICK, 44);
    return;
  }
  kicks_every_beat(s, o <= 24 ? 48 : 54);
  snares_backbeat(s, o <= 24 ? 40 : 46);
  hats(s, o >= 29 ? 1 : 2, 26);
  bass_roots(s, CREDITS, 48);
  if (o >= 25 && o <= 26) {
    lead(s, THEME_C, 0, 42);
    lead_echo(s, THEME_C, 0, 18);
  }
  if (o >= 27 && o <= 28) {
    lead(s, THEME_D, 0, 40);
    for (int bar = 0; bar < 4; bar++) put(s, bar * 16 + 8, CH_STAB, CREDITS[bar]->arp[3], S_BELL, 26);
  }
  if (o >= 29) {
    choir(s, CREDITS, 30);
    if (o == 29) {
      lead(s, THEME_C, 12, 36);
      lead_echo(s, THEME_C, 12, 14);
    } else {
      lead(s, THEME_D, 12, 36);
      lead_echo(s, THEME_D, 12, 14);
    }
  }
  if (o == 25 || o == 27 || o == 29) crash(s, 0, 44);
  if (o == 30) {
    snare_roll(s, 56, 64, 30, 54);
    bass_walk_up(s, 50);
  }
}

void finale(Song* s) {
  kicks_every_beat(s, 64);
  snares_backbeat(s, 58);
  hats_drive(s, 34);
  bass_sixteenths(s, FINALE, 58);
  pads(s, FINALE, 38);
  choir(s, FINALE, 34);
  arpeggio(s, FINALE, S_PLUCK, 1, 22, 0);
  lead(s, THEME_END, 0, 50);
  crash(s, 0, 60);
  for (int r = 8; r < SONG_ROWS; r += 16) stab(s, r, FINALE[r / 16], 44);
  snare_roll(s, 60, 64, 40, 58);
}

// Order 32: a long A minor chord from row 0 that decays; it is still fading
// at row 31 (where the demo ends) and gone early in order 33.
void outro(Song* s) {
  const int pad_ch[3] = {CH_PAD1, CH_PAD2, CH_PAD3};
  if (s->order == 32) {
    put(s, 0, CH_KICK, C5, S_KICK, 56);
    crash(s, 0, 48);
    stab(s, 0, &AM, 44);
    held(s, CH_BASS, 0, 24, 33, S_BASS, 52);
    for (int r = 1; r < 24; r++) effect(s, r, CH_BASS, IT_FX_VOLSLIDE, FINE_DOWN_1 + 1);
    const int chord[3] = {57, 60, 64};
    for (int v = 0; v < 3; v++) put(s, 0, pad_ch[v], chord[v], S_PAD, 48);
    put(s, 0, CH_CHOIR, 57, S_CHOIR, 44);
    put(s, 0, CH_LEAD, 69, S_LEAD, 32);
    put(s, 0, CH_ARP, 81, S_BELL, 40);
    put(s, 16, CH_ARP, 76, S_BELL, 30);
    put(s, 32, CH_ARP, 69, S_BELL, 22);
    for (int r = 1; r < SONG_ROWS; r++) {
      // One unit a row at first, then one every third row, so a tail is
      // left for order 33; the lead goes first.
      const bool step = r < 32 || r % 3 == 0;
      for (int v = 0; v < 3; v++)
        if (step) effect(s, r, pad_ch[v], IT_FX_VOLSLIDE, FINE_DOWN_1);
      if (step) effect(s, r, CH_CHOIR, IT_FX_VOLSLIDE, FINE_DOWN_1);
      if (r < 32) effect(s, r, CH_LEAD, IT_FX_VOLSLIDE, FINE_DOWN_1);
    }
    put(s, 32, CH_LEAD, IT_NOTE_CUT, 0);
  } else {
    for (int r = 0; r < 24; r += 3) {
      for (int v = 0; v < 3; v++) effect(s, r, pad_ch[v], IT_FX_VOLSLIDE, FINE_DOWN_1);
      effect(s, r, CH_CHOIR, IT_FX_VOLSLIDE, FINE_DOWN_1);
    }
    for (int ch = 0; ch < CH_COUNT; ch++) put(s, 24, ch, IT_NOTE_CUT, 0);
  }
}

// Looped channels that a section leaves empty on row 0 are cut there, so no
// note hangs on into a section that does not use it (held over: the drone
// through the dark section and the outro's chord into order 33).
void cut_hanging_notes(Song* s) {
  for (int ch : LOOPED_CHANNELS) {
    if (s->order == 0 || s->order == 33) continue;
    if ((s->order == 21 || s->order == 22) && ch == CH_PAD1) continue;
    if (empty(s, 0, ch)) put(s, 0, ch, IT_NOTE_CUT, 0);
  }
}

// Per-order level: a factor on every volume written, so that the sections
// keep their place between the quiet intro and the loud drop.
const double ORDER_GAIN[SONG_ORDERS] = {
    1.0, 1.0,                                      // intro
    0.85, 0.85, 0.9, 0.9,                          // build-up
    1.0, 1.0, 1.0, 1.0,                            // countdown
    1.0, 1.0, 1.0, 1.0,                            // drop
    1.0, 1.0, 0.9, 0.9, 0.92, 0.95,                // broad, restart
    0.92, 0.92, 0.92,                              // dark
    0.85, 0.85, 0.88, 0.88, 0.88, 0.88, 0.92, 0.95, // melodic
    0.97, 1.0, 1.0,                                // finale, outro
};

void apply_gain(Song* s, double gain) {
  if (gain == 1.0) return;
  for (ItCell& c : s->p->cells) {
    if (c.volume <= 64) {
      c.volume = (uint8_t)std::lround(c.volume * gain);
    } else if (c.volume == IT_VOLUME_NONE && c.sample != 0 && c.note < 120) {
      c.volume = (uint8_t)std::lround(64 * gain);  // the sample's default volume, scaled
    }
  }
}

void compose_order(Song* s) {
  const int o = s->order;
  if (o <= 1)
    intro(s);
  else if (o <= 5)
    build_up(s);
  else if (o <= 9)
    countdown(s);
  else if (o <= 13)
    drop(s);
  else if (o <= 19)
    broad(s);
  else if (o <= 22)
    dark(s);
  else if (o <= 30)
    melodic(s);
  else if (o == 31)
    finale(s);
  else
    outro(s);
  cut_hanging_notes(s);
  apply_gain(s, ORDER_GAIN[o]);
}

}  // namespace

void song_compose(ItModule* module) {
  it_module_init(module, "Solwind", CH_COUNT);
  module->initial_speed = SONG_SPEED;
  module->initial_tempo = SONG_TEMPO;
  module->mix_volume = 46;
  const int pans[CH_COUNT] = {32, 28, 42, 30, 32, 20, 32, 44, 26, 40, 32, 32};
  for (int c = 0; c < CH_COUNT; c++) module->channel_pan[c] = (uint8_t)pans[c];

  module->samples.push_back(synth_kick());
  module->samples.push_back(synth_snare());
  module->samples.push_back(synth_closed_hat());
  module->samples.push_back(synth_open_hat());
  module->samples.push_back(synth_crash());
  module->samples.push_back(synth_riser());
  module->samples.push_back(synth_noise_sweep());
  module->samples.push_back(synth_bass());
  module->samples.push_back(synth_pad());
  module->samples.push_back(synth_lead());
  module->samples.push_back(synth_pluck());
  module->samples.push_back(synth_bell());
  module->samples.push_back(synth_choir());
  module->samples.push_back(synth_drone());
  const int minor[3] = {57, 60, 64};
  const int major[3] = {60, 64, 67};
  const int cluster[3] = {57, 58, 64};
  module->samples.push_back(synth_stab(minor, 3, "stab minor"));
  module->samples.push_back(synth_stab(major, 3, "stab major"));
  module->samples.push_back(synth_stab(cluster, 3, "stab cluster"));

  Song s;
  s.m = module;
  module->patterns.resize(SONG_ORDERS);
  for (int o = 0; o < SONG_ORDERS; o++) {
    s.p = &module->patterns[(size_t)o];
    s.order = o;
    it_pattern_init(s.p, SONG_ROWS, CH_COUNT);
    compose_order(&s);
    module->orders.push_back((uint8_t)o);
  }
}
