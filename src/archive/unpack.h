// RAR 2.0 decompression: LZ77 over a 1 MiB window with Huffman-coded symbols
// and the multimedia (per-channel adaptive delta prediction) blocks. Reports
// nothing itself: damaged input decodes into wrong or short output, which the
// archive reader's size and CRC checks reject.
#pragma once
#include <cstdint>

// Where packed bytes come from: `read` fills buffer with up to count bytes
// (count is a multiple of 16, and buffer has room for that many) and returns
// how many it gave, 0 at the entry's end, -1 on a read error. `user` is the
// caller's own state, handed back on every call. The decoder knows nothing
// else of archives, ciphers or files.
struct PackedSource {
  int32_t (*read)(void* user, uint8_t* buffer, uint32_t count);
  void* user;
};

enum {
  UNP_WINDOW_SIZE = 0x100000,  // bytes
  UNP_WINDOW_MASK = 0xFFFFF,
  UNP_IN_SIZE = 8192,  // input buffer, bytes
  UNP_MAIN_SYMBOLS = 298,
  UNP_DIST_SYMBOLS = 48,
  UNP_REP_LEN_SYMBOLS = 28,
  UNP_CODE_LEN_SYMBOLS = 19,
  UNP_AUDIO_SYMBOLS = 257,
  UNP_LZ_LENGTHS = 374,       // 298 + 48 + 28
  UNP_MAX_LENGTHS = 4 * 257,  // four multimedia channels
  UNP_QUICK_BITS = 11,        // codes up to this length decode by one lookup
};

// A canonical Huffman decoding table. limit[L] is the exclusive upper bound
// of the left-justified 16-bit code values of length <= L; `quick` maps the
// top UNP_QUICK_BITS bits to (length << 12 | symbol) when that prefix alone
// decides the symbol, 0 otherwise.
struct HuffTable {
  uint32_t symbol_count;
  uint32_t limit[16];
  uint32_t first_index[16];
  uint16_t symbols[UNP_MAIN_SYMBOLS];
  uint16_t quick[1 << UNP_QUICK_BITS];
};

// Predictor state of one multimedia channel.
struct AudioChannel {
  int32_t w1, w2, w3, w4, w5;
  int32_t d1, d2, d3, d4;
  int32_t last_delta;
  uint32_t error[11];
  uint32_t byte_count;
  int32_t last_byte;  // full predicted-minus-delta value, not only 8 bits
  // The eleven error sums are taken over 32 bytes at once, when the weights
  // adapt, from what each byte of the batch leaves here: its error e, the
  // channel delta and the d1, d2 it was predicted with (its d3 and d4 are
  // the d2 of the two bytes before it, so batch_d2 starts two bytes early).
  // error[] holds the sums of the last adaptation.
  int16_t batch_e[32], batch_cd[32], batch_d1[32], batch_d2[34];
};

// Decoder state; lives across the entries of one fetch (a solid archive
// continues one stream), only the bit input restarts per entry.
struct UnpackState {
  uint8_t* window;  // UNP_WINDOW_SIZE bytes, owned by the archive reader
  int window_clean;  // the window is known to hold only zeros (fresh from calloc)
  uint32_t unp_pos;
  uint32_t flush_pos;
  int64_t remaining;
  // 16 spare zero bytes: the bit reader may look a few bytes past the end.
  uint8_t in_buf[UNP_IN_SIZE + 16];
  uint32_t in_pos;
  uint32_t in_bit;
  int32_t in_top;
  int32_t in_end;  // valid bytes in in_buf; stays meaningful after the input ends
  HuffTable code_len_table, main_table, dist_table, rep_len_table;
  HuffTable audio_tables[4];
  uint8_t prev_lengths[UNP_MAX_LENGTHS];
  uint32_t dist_history[4];
  uint32_t dist_history_pos;
  uint32_t last_dist, last_len;
  int audio_mode;
  uint32_t channel_count;
  uint32_t channel;
  int32_t channel_delta;
  AudioChannel audio[4];
  // Set by the archive reader for every entry.
  PackedSource source;     // the entry's packed bytes, decrypted
  uint32_t head_flags;     // bit 0x0010: continues the previous entry's stream
  uint32_t unp_size;       // bytes the entry unpacks to
  int wanted;              // copy decoded bytes to `out`
  uint8_t* out;            // unp_size bytes, or null for an unwanted entry
  uint32_t* out_size;      // bytes delivered into `out` so far
};

// Decodes the current entry into the window and, when wanted, the output
// block; stops short (remaining = -1) rather than write past unp_size.
void unpack_entry(UnpackState* u);

// Builds a decoding table from n code lengths (0..15). Cannot fail: over- or
// under-full codes decode to some symbol of the table.
void build_huffman(const uint8_t* lengths, HuffTable* t, uint32_t n);

// The multimedia predictor, shared with the archiver so that both sides
// predict alike. audio_prediction: the byte the next audio_predict call
// predicts (0..255), without changing anything. audio_predict: consumes one
// coded delta and returns the decoded byte, adapting the weights.
uint32_t audio_prediction(const AudioChannel* v, int32_t channel_delta);
uint8_t audio_predict(AudioChannel* v, int32_t* channel_delta, uint32_t delta);

// Format tables, also used by the archiver.
extern const uint8_t unp_length_base[28];
extern const uint8_t unp_length_bits[28];
extern const uint32_t unp_dist_base[48];
extern const uint8_t unp_dist_bits[48];
extern const uint8_t unp_short_base[8];
extern const uint8_t unp_short_bits[8];
