#include "archive/unpack.h"

#include <cstdlib>
#include <cstring>
#if defined(__x86_64__) || defined(_M_X64)
#define UNP_HAVE_SSE2 1
#include <emmintrin.h>
#endif

const uint8_t unp_length_base[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                     24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
const uint8_t unp_length_bits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                     2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
const uint32_t unp_dist_base[48] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
const uint8_t unp_dist_bits[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                   7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                   15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
const uint8_t unp_short_base[8] = {0, 4, 8, 16, 32, 64, 128, 192};
const uint8_t unp_short_bits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// ---- bit input -------------------------------------------------------------

static inline uint32_t peek16(const UnpackState* u) {
  const uint8_t* p = u->in_buf + u->in_pos;
  uint32_t v = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
  return (v >> (8 - u->in_bit)) & 0xFFFF;
}

static inline void skip_bits(UnpackState* u, uint32_t n) {
  uint32_t b = u->in_bit + n;
  u->in_pos += b >> 3;
  u->in_bit = b & 7;
}

static inline uint32_t get_bits(UnpackState* u, uint32_t n) {
  uint32_t v = peek16(u) >> (16 - n);
  skip_bits(u, n);
  return v;
}

static void input_refill_first(UnpackState* u) {
  int32_t got = u->source.read(u->source.user, u->in_buf, UNP_IN_SIZE);
  u->in_top = got;
  u->in_end = got > 0 ? got : 0;
  u->in_pos = 0;
}

// Keeps the last 32 bytes (the bit reader may still be inside them) and
// reads 8160 new ones behind them; 8160 is a multiple of the cipher's block.
static void input_refill(UnpackState* u) {
  memmove(u->in_buf, u->in_buf + UNP_IN_SIZE - 32, 32);
  u->in_pos &= 31;
  int32_t got = u->source.read(u->source.user, u->in_buf + 32, UNP_IN_SIZE - 32);
  u->in_top = got > 0 ? got + 32 : (int32_t)u->in_pos;
  u->in_end = got > 0 ? got + 32 : (u->in_end > UNP_IN_SIZE - 32 ? u->in_end - (UNP_IN_SIZE - 32) : 0);
}

// ---- Huffman tables --------------------------------------------------------

static inline uint32_t code_length(const HuffTable* t, uint32_t v) {
  for (uint32_t l = 1; l < 15; ++l)
    if (v < t->limit[l]) return l;
  return 15;
}

static inline uint32_t code_symbol(const HuffTable* t, uint32_t v, uint32_t len) {
  uint32_t idx = t->first_index[len] + ((v - t->limit[len - 1]) >> (16 - len));
  if (idx >= t->symbol_count) idx = 0;
  return t->symbols[idx];
}

void build_huffman(const uint8_t* lengths, HuffTable* t, uint32_t n) {
  uint32_t count[16] = {0};
  for (uint32_t i = 0; i < n; ++i) count[lengths[i] & 15]++;
  count[0] = 0;
  t->limit[0] = 0;
  t->first_index[0] = 0;
  uint32_t code = 0;
  for (uint32_t l = 1; l < 16; ++l) {
    code = 2 * (code + count[l]);
    uint32_t lim = code << (15 - l);
    t->limit[l] = lim > 0xFFFF ? 0xFFFF : lim;
    t->first_index[l] = t->first_index[l - 1] + count[l - 1];
  }
  uint32_t next[16];
  memcpy(next, t->first_index, sizeof next);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t l = lengths[i] & 15;
    if (l) t->symbols[next[l]++] = (uint16_t)i;
  }
  t->symbol_count = n;
  // Code values are monotone in their length, so a prefix whose lowest and
  // highest completions have the same short length decides the symbol; both
  // lengths only grow with the prefix, so one sweep finds them.
  const uint32_t shift = 16 - UNP_QUICK_BITS;
  uint32_t len_lo = 1, len_hi = 1;
  for (uint32_t p = 0; p < (1u << UNP_QUICK_BITS); ++p) {
    uint32_t lo = p << shift, hi = (lo | ((1u << shift) - 1)) & 0xFFFE;
    while (len_lo < 15 && lo >= t->limit[len_lo]) ++len_lo;
    while (len_hi < 15 && hi >= t->limit[len_hi]) ++len_hi;
    t->quick[p] = 0;
    if (len_lo <= UNP_QUICK_BITS && len_hi == len_lo) t->quick[p] = (uint16_t)(len_lo << 12 | code_symbol(t, lo, len_lo));
  }
}

static inline uint32_t decode_symbol(UnpackState* u, const HuffTable* t) {
  uint32_t v = peek16(u) & 0xFFFE;
  uint32_t q = t->quick[v >> (16 - UNP_QUICK_BITS)];
  if (q) {
    skip_bits(u, q >> 12);
    return q & 0xFFF;
  }
  uint32_t len = code_length(t, v);
  skip_bits(u, len);
  return code_symbol(t, v, len);
}

// ---- table sets --------------------------------------------------------------

static void read_code_lengths(UnpackState* u) {
  if (u->in_pos > UNP_IN_SIZE - 25) input_refill(u);
  uint32_t h = peek16(u);
  u->audio_mode = (h >> 15) & 1;
  if (!(h & 0x4000)) memset(u->prev_lengths, 0, sizeof u->prev_lengths);
  skip_bits(u, 2);
  uint32_t n;
  if (u->audio_mode) {
    u->channel_count = ((h >> 12) & 3) + 1;
    if (u->channel >= u->channel_count) u->channel = 0;
    skip_bits(u, 2);
    n = UNP_AUDIO_SYMBOLS * u->channel_count;
  } else {
    n = UNP_LZ_LENGTHS;
  }
  uint8_t cl[UNP_CODE_LEN_SYMBOLS];
  for (uint32_t i = 0; i < UNP_CODE_LEN_SYMBOLS; ++i) cl[i] = (uint8_t)get_bits(u, 4);
  build_huffman(cl, &u->code_len_table, UNP_CODE_LEN_SYMBOLS);

  uint8_t lengths[UNP_MAX_LENGTHS];
  uint32_t i = 0;
  while (i < n) {
    if (u->in_pos > UNP_IN_SIZE - 5) input_refill(u);
    uint32_t s = decode_symbol(u, &u->code_len_table);
    if (s < 16) {
      lengths[i] = (uint8_t)((u->prev_lengths[i] + s) & 15);
      i++;
    } else if (s == 16) {
      uint32_t count = get_bits(u, 2) + 3;
      for (; count && i < n; --count, ++i) lengths[i] = i ? lengths[i - 1] : 0;
    } else {
      uint32_t count = s == 17 ? get_bits(u, 3) + 3 : get_bits(u, 7) + 11;
      for (; count && i < n; --count, ++i) lengths[i] = 0;
    }
  }
  if (u->audio_mode) {
    for (uint32_t c = 0; c < u->channel_count; ++c)
      build_huffman(lengths + UNP_AUDIO_SYMBOLS * c, &u->audio_tables[c], UNP_AUDIO_SYMBOLS);
  } else {
    build_huffman(lengths, &u->main_table, UNP_MAIN_SYMBOLS);
    build_huffman(lengths + UNP_MAIN_SYMBOLS, &u->dist_table, UNP_DIST_SYMBOLS);
    build_huffman(lengths + UNP_MAIN_SYMBOLS + UNP_DIST_SYMBOLS, &u->rep_len_table, UNP_REP_LEN_SYMBOLS);
  }
  memcpy(u->prev_lengths, lengths, n);
}

// ---- multimedia prediction -----------------------------------------------------

static inline int32_t signed_byte(int32_t x) { return (int32_t)(int8_t)(uint8_t)(x & 0xFF); }

static inline uint32_t prediction_of(const AudioChannel* v, int32_t channel_delta) {
  int32_t d1 = v->last_delta, d2 = v->last_delta - v->d1, d3 = v->d2, d4 = v->d3;
  int32_t p = 8 * v->last_byte + v->w1 * d1 + v->w2 * d2 + v->w3 * d3 + v->w4 * d4 + v->w5 * channel_delta;
  return (uint32_t)(p >> 3) & 0xFF;
}

uint32_t audio_prediction(const AudioChannel* v, int32_t channel_delta) { return prediction_of(v, channel_delta); }

#ifdef UNP_HAVE_SSE2
// Sum of the eight 16-bit lanes (each at most 4 * 1279, so no overflow).
static inline uint32_t lane_sum(__m128i x) {
  __m128i s = _mm_madd_epi16(x, _mm_set1_epi16(1));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
  return (uint32_t)_mm_cvtsi128_si32(s);
}

static inline __m128i abs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }
#endif

// error[0] = sum |e|, then |e - d1|, |e + d1|, ..., |e - d4|, |e + d4|,
// |e - cd|, |e + cd| over the 32 bytes of the batch.
static void batch_errors(AudioChannel* v) {
#ifdef UNP_HAVE_SSE2
  __m128i sum[11];
  for (int k = 0; k < 11; ++k) sum[k] = _mm_setzero_si128();
  for (int i = 0; i < 32; i += 8) {
    __m128i e = _mm_loadu_si128((const __m128i*)(v->batch_e + i));
    __m128i d[5] = {_mm_loadu_si128((const __m128i*)(v->batch_d1 + i)),
                    _mm_loadu_si128((const __m128i*)(v->batch_d2 + i + 2)),
                    _mm_loadu_si128((const __m128i*)(v->batch_d2 + i + 1)),
                    _mm_loadu_si128((const __m128i*)(v->batch_d2 + i)),
                    _mm_loadu_si128((const __m128i*)(v->batch_cd + i))};
    sum[0] = _mm_add_epi16(sum[0], abs16(e));
    for (int k = 0; k < 5; ++k) {
      sum[2 * k + 1] = _mm_add_epi16(sum[2 * k + 1], abs16(_mm_sub_epi16(e, d[k])));
      sum[2 * k + 2] = _mm_add_epi16(sum[2 * k + 2], abs16(_mm_add_epi16(e, d[k])));
    }
  }
  for (int k = 0; k < 11; ++k) v->error[k] = lane_sum(sum[k]);
#else
  auto absdiff = [](int32_t x) { return (uint32_t)(x < 0 ? -x : x); };
  memset(v->error, 0, sizeof v->error);
  for (int i = 0; i < 32; ++i) {
    int32_t e = v->batch_e[i];
    int32_t d[5] = {v->batch_d1[i], v->batch_d2[i + 2], v->batch_d2[i + 1], v->batch_d2[i], v->batch_cd[i]};
    v->error[0] += absdiff(e);
    for (int k = 0; k < 5; ++k) {
      v->error[2 * k + 1] += absdiff(e - d[k]);
      v->error[2 * k + 2] += absdiff(e + d[k]);
    }
  }
#endif
  v->batch_d2[0] = v->batch_d2[32];
  v->batch_d2[1] = v->batch_d2[33];
}

static inline uint8_t predict_byte(AudioChannel* v, int32_t* channel_delta, uint32_t delta) {
  int32_t predicted = (int32_t)prediction_of(v, *channel_delta);
  uint32_t i = v->byte_count & 31;
  v->byte_count++;
  v->d4 = v->d3;
  v->d3 = v->d2;
  v->d2 = v->last_delta - v->d1;
  v->d1 = v->last_delta;
  int32_t ch = predicted - (int32_t)delta;
  // Every value fits 16 bits: e within -1024..1016, the d and cd within -255..255.
  v->batch_e[i] = (int16_t)(signed_byte((int32_t)delta) * 8);
  v->batch_cd[i] = (int16_t)*channel_delta;
  v->batch_d1[i] = (int16_t)v->d1;
  v->batch_d2[i + 2] = (int16_t)v->d2;
  v->last_delta = *channel_delta = signed_byte(ch - v->last_byte);
  v->last_byte = ch;
  if ((v->byte_count & 31) == 0) {
    batch_errors(v);
    uint32_t best = v->error[0];
    int k = 0;
    for (int j = 1; j < 11; ++j)
      if (v->error[j] < best) {
        best = v->error[j];
        k = j;
      }
    switch (k) {
      case 1: if (v->w1 >= -16) v->w1--; break;
      case 2: if (v->w1 < 16) v->w1++; break;
      case 3: if (v->w2 >= -16) v->w2--; break;
      case 4: if (v->w2 < 16) v->w2++; break;
      case 5: if (v->w3 >= -16) v->w3--; break;
      case 6: if (v->w3 < 16) v->w3++; break;
      case 7: if (v->w4 >= -16) v->w4--; break;
      case 8: if (v->w4 < 16) v->w4++; break;
      case 9: if (v->w5 >= -16) v->w5--; break;
      case 10: if (v->w5 < 16) v->w5++; break;
      default: break;
    }
  }
  return (uint8_t)ch;
}

uint8_t audio_predict(AudioChannel* v, int32_t* channel_delta, uint32_t delta) {
  return predict_byte(v, channel_delta, delta);
}

// ---- output --------------------------------------------------------------------

static void flush_window(UnpackState* u) {
  if (!u->wanted || !u->out) {
    u->flush_pos = u->unp_pos;
    return;
  }
  uint32_t n = (u->unp_pos - u->flush_pos) & UNP_WINDOW_MASK;
  if ((uint64_t)*u->out_size + n > u->unp_size) {
    u->remaining = -1;
  } else {
    uint8_t* dst = u->out + *u->out_size;
    if (u->unp_pos >= u->flush_pos) {
      memcpy(dst, u->window + u->flush_pos, n);
    } else {
      uint32_t first = UNP_WINDOW_SIZE - u->flush_pos;
      memcpy(dst, u->window + u->flush_pos, first);
      memcpy(dst + first, u->window, u->unp_pos);
    }
    *u->out_size += n;
  }
  u->flush_pos = u->unp_pos;
}

static void read_trailing_tables(UnpackState* u) {
  if (u->in_top < (int32_t)u->in_pos + 5) return;
  if (u->audio_mode) {
    if (decode_symbol(u, &u->audio_tables[u->channel]) == 256) read_code_lengths(u);
  } else {
    if (decode_symbol(u, &u->main_table) == 269) read_code_lengths(u);
  }
}

static void unpack_reset(UnpackState* u) {
  u->in_pos = 0;
  u->in_bit = 0;
  if (u->head_flags & 0x0010) return;
  u->channel = 0;
  u->channel_delta = 0;
  memset(u->audio, 0, sizeof u->audio);
  memset(u->dist_history, 0, sizeof u->dist_history);
  u->dist_history_pos = 0;
  u->last_dist = 0;
  u->last_len = 0;
  memset(u->prev_lengths, 0, sizeof u->prev_lengths);
  u->unp_pos = 0;
  u->flush_pos = 0;
  // A window fresh from calloc is already zero; clearing 1 MiB again would
  // cost more than unpacking a small entry.
  if (!u->window_clean) memset(u->window, 0, UNP_WINDOW_SIZE);
}

// The bit reader and output position of the main loop live in locals: the
// window stores go through a byte pointer that could alias any field of the
// state, which would otherwise force every field to be reloaded per byte.
// The loop reads its bits from a 64-bit buffer, topped up once per symbol
// group: a peek is then a shift of a register rather than a load, which
// shortens the chain from one symbol to the next.
struct LoopBits {
  const uint8_t* buf;
  uint32_t next;   // next byte of buf to enter `bits`
  uint32_t count;  // valid bits at the top of `bits`; the ones below are the stream's next bits or zero
  uint64_t bits;
};

// Eight bytes big-endian in one load.
static inline uint64_t load_be64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
#if (defined(__GNUC__) || defined(__clang__)) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#elif !(defined(__GNUC__) || defined(__clang__))
  v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
#endif
  return v;
}

// At least 56 valid bits afterwards: whole bytes enter below the valid ones
// (a byte that only partly fits enters again next time, in the same place).
static inline void lb_fill(LoopBits& b) {
  b.bits |= load_be64(b.buf + b.next) >> b.count;
  b.next += (63 - b.count) >> 3;
  b.count |= 56;
}

// Byte and bit of the stream position, as the state records them.
static inline uint32_t lb_consumed(const LoopBits& b) { return b.next * 8 - b.count; }

static inline void lb_start(LoopBits& b, const uint8_t* buf, uint32_t pos, uint32_t bit) {
  b.buf = buf;
  b.next = pos;
  b.count = 0;
  b.bits = 0;
  lb_fill(b);
  b.bits <<= bit;
  b.count -= bit;
}

static inline uint32_t lb_peek16(const LoopBits& b) { return (uint32_t)(b.bits >> 48); }

static inline void lb_skip(LoopBits& b, uint32_t n) {
  b.bits <<= n;
  b.count -= n;
}

static inline uint32_t lb_bits(LoopBits& b, uint32_t n) {
  uint32_t v = lb_peek16(b) >> (16 - n);
  lb_skip(b, n);
  return v;
}

static inline uint32_t lb_decode(LoopBits& b, const HuffTable* t) {
  uint32_t q = t->quick[b.bits >> (64 - UNP_QUICK_BITS)];
  if (q) {
    lb_skip(b, q >> 12);
    return q & 0xFFF;
  }
  uint32_t v = lb_peek16(b) & 0xFFFE;
  uint32_t len = code_length(t, v);
  lb_skip(b, len);
  return code_symbol(t, v, len);
}

void unpack_entry(UnpackState* u) {
  unpack_reset(u);
  u->window_clean = 0;
  input_refill_first(u);
  if (!(u->head_flags & 0x0010)) read_code_lengths(u);
  u->remaining = (int64_t)u->unp_size - 1;

  LoopBits b;
  lb_start(b, u->in_buf, u->in_pos, u->in_bit);
  uint8_t* const win = u->window;
  uint32_t pos = u->unp_pos;
  int64_t rem = u->remaining;
  uint32_t flush_pos = u->flush_pos;
  uint32_t in_limit = (uint32_t)u->in_end + 16;
  int audio_mode = u->audio_mode;
#define UNP_SAVE()        \
  do {                    \
    uint32_t at = lb_consumed(b); \
    u->in_pos = at >> 3;          \
    u->in_bit = at & 7;           \
    u->unp_pos = pos;     \
    u->remaining = rem;   \
  } while (0)
#define UNP_LOAD()        \
  do {                    \
    lb_start(b, u->in_buf, u->in_pos, u->in_bit); \
    pos = u->unp_pos;     \
    rem = u->remaining;   \
    flush_pos = u->flush_pos;                 \
    in_limit = (uint32_t)u->in_end + 16;      \
    audio_mode = u->audio_mode;               \
  } while (0)

  while (rem >= 0) {
    uint32_t in_pos = lb_consumed(b) >> 3;
    if (in_pos > UNP_IN_SIZE - 30) {
      UNP_SAVE();
      input_refill(u);
      UNP_LOAD();
      in_pos = u->in_pos;
    }
    // Table changes produce no bytes; a stream that keeps decoding them
    // from beyond its own end would never finish, so running 16 bytes past
    // the data ends the entry (short, hence rejected).
    if (in_pos > in_limit) break;
    if (((flush_pos - pos) & UNP_WINDOW_MASK) < 270 && flush_pos != pos) {
      UNP_SAVE();
      flush_window(u);
      UNP_LOAD();
      if (rem < 0) break;
    }
    if (audio_mode) {
      // One symbol of at most 15 bits: most bytes need no top-up.
      if (b.count < 16) lb_fill(b);
      uint32_t ch = u->channel;
      uint32_t s = lb_decode(b, &u->audio_tables[ch]);
      if (s == 256) {
        UNP_SAVE();
        read_code_lengths(u);
        UNP_LOAD();
        continue;
      }
      win[pos] = predict_byte(&u->audio[ch], &u->channel_delta, s);
      pos = (pos + 1) & UNP_WINDOW_MASK;
      u->channel = ch + 1 >= u->channel_count ? 0 : ch + 1;
      rem--;
      continue;
    }
    // Enough bits for the longest symbol group: 15 + 5 + 15 + 16.
    lb_fill(b);
    uint32_t s = lb_decode(b, &u->main_table);
    if (s < 256) {
      win[pos] = (uint8_t)s;
      pos = (pos + 1) & UNP_WINDOW_MASK;
      rem--;
      continue;
    }
    uint32_t length, distance;
    if (s >= 270) {
      uint32_t c = s - 270;
      length = unp_length_base[c] + 3u;
      if (unp_length_bits[c]) length += lb_bits(b, unp_length_bits[c]);
      uint32_t d = lb_decode(b, &u->dist_table);
      if (d >= UNP_DIST_SYMBOLS) d = 0;
      distance = unp_dist_base[d] + 1;
      if (unp_dist_bits[d]) distance += lb_bits(b, unp_dist_bits[d]);
      if (distance >= 0x2000) length++;
      if (distance >= 0x40000) length++;
      u->last_len = length;
      u->last_dist = distance;
    } else if (s == 269) {
      UNP_SAVE();
      read_code_lengths(u);
      UNP_LOAD();
      continue;
    } else if (s == 256) {
      length = u->last_len;
      distance = u->last_dist;
    } else if (s < 261) {
      distance = u->dist_history[(u->dist_history_pos - (s - 256)) & 3];
      uint32_t r = lb_decode(b, &u->rep_len_table);
      if (r >= UNP_REP_LEN_SYMBOLS) r = 0;
      length = unp_length_base[r] + 2u;
      if (unp_length_bits[r]) length += lb_bits(b, unp_length_bits[r]);
      if (distance >= 0x101) length++;
      if (distance >= 0x2000) length++;
      if (distance >= 0x40000) length++;
      u->last_len = length;
      u->last_dist = distance;
    } else {
      uint32_t c = s - 261;
      distance = unp_short_base[c] + 1u + lb_bits(b, unp_short_bits[c]);
      length = 2;
      u->last_len = 2;
      u->last_dist = distance;
    }
    // Every match (new or repeated) enters the distance history; the copy
    // behaves as byte by byte, so a distance below the length repeats a
    // pattern, and positions wrap at the window's end.
    u->dist_history[u->dist_history_pos & 3] = distance;
    u->dist_history_pos++;
    rem -= length;
    uint32_t src = (pos - distance) & UNP_WINDOW_MASK;
    uint32_t eff = distance & UNP_WINDOW_MASK;
    if (eff >= length && src + length <= UNP_WINDOW_SIZE && pos + length <= UNP_WINDOW_SIZE) {
      // The source may lie just ahead of the destination (a distance close
      // to the window size): memmove keeps the byte-by-byte result.
      memmove(win + pos, win + src, length);
      pos = (pos + length) & UNP_WINDOW_MASK;
    } else {
      for (uint32_t i = 0; i < length; ++i) {
        win[pos] = win[src];
        pos = (pos + 1) & UNP_WINDOW_MASK;
        src = (src + 1) & UNP_WINDOW_MASK;
      }
    }
  }
  UNP_SAVE();
#undef UNP_SAVE
#undef UNP_LOAD
  read_trailing_tables(u);
  flush_window(u);
}
