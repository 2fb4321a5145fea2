// Impulse Tracker module writer for the song generator (never linked into the
// demo). Writes sample-mode modules (no instruments) with uncompressed 16-bit
// signed PCM, in the layout IT 2.14 saves, so that libopenmpt plays them with
// its IT-compatible rules.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Note byte values besides 0..119 (C-0..B-9, 60 = C-5).
enum {
  IT_NOTE_NONE = 253,  // empty note field: not written
  IT_NOTE_CUT = 254,   // "^^^": stops the voice at once
  IT_NOTE_OFF = 255,   // "===": releases a sustain loop only
  IT_VOLUME_NONE = 255 // empty volume column: not written
};

// Effect command numbers (A = 1 .. Z = 26).
enum {
  IT_FX_NONE = 0,
  IT_FX_SPEED = 1,         // Axx
  IT_FX_JUMP = 2,          // Bxx
  IT_FX_BREAK = 3,         // Cxx
  IT_FX_VOLSLIDE = 4,      // Dxy
  IT_FX_PORTA_DOWN = 5,    // Exx
  IT_FX_PORTA_UP = 6,      // Fxx
  IT_FX_TONE_PORTA = 7,    // Gxx
  IT_FX_VIBRATO = 8,       // Hxy
  IT_FX_ARPEGGIO = 10,     // Jxy
  IT_FX_CHANNEL_VOL = 13,  // Mxx
  IT_FX_CHANVOL_SLIDE = 14,// Nxy
  IT_FX_OFFSET = 15,       // Oxx
  IT_FX_PAN_SLIDE = 16,    // Pxy
  IT_FX_RETRIG = 17,       // Qxy
  IT_FX_EXTENDED = 19,     // Sxy
  IT_FX_TEMPO = 20,        // Txx
  IT_FX_GLOBAL_VOL = 22,   // Vxx
  IT_FX_PANNING = 24       // Xxx
};

// One pattern cell. The defaults are an empty cell.
struct ItCell {
  uint8_t note = IT_NOTE_NONE;
  uint8_t sample = 0;                // 1..sample count, 0 = none
  uint8_t volume = IT_VOLUME_NONE;   // volume column byte (0..64 volume, 128..192 pan, ...)
  uint8_t command = IT_FX_NONE;
  uint8_t param = 0;
};

// A pattern: `rows` rows of `channels` cells, row-major (cells[row * channels + ch]).
struct ItPattern {
  int rows = 64;
  std::vector<ItCell> cells;
};

// A sample: 16-bit signed PCM at `c5speed` frames per second for note C-5.
// Mono when `right` is empty; stereo otherwise (both channels the same length).
struct ItSample {
  std::string name;       // at most 25 characters
  std::string filename;   // DOS 8.3 name, at most 12 characters
  std::vector<int16_t> left;
  std::vector<int16_t> right;
  uint32_t c5speed = 48000;
  uint8_t default_volume = 64;  // 0..64
  uint8_t global_volume = 64;   // 0..64
  int default_pan = -1;         // -1: channel pan, else 0..64
  bool loop = false;
  bool pingpong = false;
  uint32_t loop_begin = 0;      // frames
  uint32_t loop_end = 0;        // frames, exclusive
};

// The whole song. Pattern numbers in `orders` index `patterns`; the end
// marker 255 is added by the writer and must not appear in `orders`.
struct ItModule {
  std::string name;             // at most 25 characters
  int channels = 8;             // 1..64; cells per pattern row
  uint8_t initial_speed = 6;    // ticks per row
  uint8_t initial_tempo = 125;  // 32..255; one tick lasts 2.5 / tempo s
  uint8_t global_volume = 128;  // 0..128
  uint8_t mix_volume = 48;      // 1..128, linear master level
  uint8_t channel_pan[64] = {}; // 0 left .. 32 centre .. 64 right, per used channel
  uint8_t channel_volume[64] = {}; // 0..64, per used channel
  std::vector<uint8_t> orders;
  std::vector<ItPattern> patterns;
  std::vector<ItSample> samples;
};

// Sets `module` to an empty song of `channels` channels, centred, full channel
// volume, speed 6, tempo 125. No result; `channels` is clamped to 1..64.
void it_module_init(ItModule* module, const char* name, int channels);

// Sizes `pattern` to `rows` empty rows of `channels` cells. No result.
void it_pattern_init(ItPattern* pattern, int rows, int channels);

// The cell at (row, channel) of `pattern`; null when out of range.
ItCell* it_cell(ItPattern* pattern, int channels, int row, int channel);

// The file's bytes in `out` (replaced). 1 on success, 0 when the module breaks
// a format limit (counts, rows 1..200, notes, sample numbers, loops, orders
// naming missing patterns, a packed pattern past 64 KiB); `error` (if not
// null) then gets the reason.
int it_encode(const ItModule* module, std::vector<uint8_t>* out, std::string* error);

// Writes the module to `path`. 1 on success, 0 on a bad module (as
// it_encode) or a file that cannot be written; `error` gets the reason.
int it_write(const char* path, const ItModule* module, std::string* error);
