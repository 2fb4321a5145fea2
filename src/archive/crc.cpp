#include "archive/crc.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define CRC_HAVE_CLMUL 1
#include <immintrin.h>
#endif

// Eight tables of 256 entries: [0] is the classic table, [k] advances a byte
// through k further zero bytes, so eight input bytes are folded per step.
struct CrcTables {
  int built;
  uint32_t t[8][256];
};
static CrcTables crc_tables;

static void crc_build() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    crc_tables.t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i)
    for (int k = 1; k < 8; ++k) {
      uint32_t c = crc_tables.t[k - 1][i];
      crc_tables.t[k][i] = crc_tables.t[0][c & 0xFF] ^ (c >> 8);
    }
  crc_tables.built = 1;
}

const uint32_t* crc32_table() {
  if (!crc_tables.built) crc_build();
  return crc_tables.t[0];
}

static uint32_t crc32_tables_update(uint32_t c, const uint8_t* p, size_t n) {
  const uint32_t(*t)[256] = crc_tables.t;
  while (n >= 8) {
    uint32_t lo = c ^ ((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
    uint32_t hi = (uint32_t)p[4] | (uint32_t)p[5] << 8 | (uint32_t)p[6] << 16 | (uint32_t)p[7] << 24;
    c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
        t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    p += 8;
    n -= 8;
  }
  while (n--) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  return c;
}

#ifdef CRC_HAVE_CLMUL
// Carry-less multiplication folding (Gopal et al., "Fast CRC Computation for
// Generic Polynomials Using PCLMULQDQ"): four 128-bit lanes are folded 64
// bytes ahead, then into one lane, then reduced to 32 bits by Barrett's
// method. In the bit-reflected domain of this polynomial the constants are
// x^(512+32), x^(512-32), x^(128+32), x^(128-32) and x^64 mod P, each
// reflected and shifted left by one, then P itself and floor(x^64 / P).
// Runs on at least 64 bytes; about five times the table method's speed.
#define CRC_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

// x times x^(k) for both halves, added to the next 128 bits of input.
CRC_CLMUL_TARGET static inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  __m128i lo = _mm_clmulepi64_si128(x, k, 0x00), hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

CRC_CLMUL_TARGET static uint32_t crc32_clmul_update(uint32_t c, const uint8_t* p, size_t n) {
  const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
  const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  __m128i x1 = _mm_xor_si128(_mm_loadu_si128((const __m128i*)p), _mm_cvtsi32_si128((int)c));
  __m128i x2 = _mm_loadu_si128((const __m128i*)(p + 16));
  __m128i x3 = _mm_loadu_si128((const __m128i*)(p + 32));
  __m128i x4 = _mm_loadu_si128((const __m128i*)(p + 48));
  p += 64;
  n -= 64;
  for (; n >= 64; p += 64, n -= 64) {
    x1 = fold(x1, k1k2, _mm_loadu_si128((const __m128i*)p));
    x2 = fold(x2, k1k2, _mm_loadu_si128((const __m128i*)(p + 16)));
    x3 = fold(x3, k1k2, _mm_loadu_si128((const __m128i*)(p + 32)));
    x4 = fold(x4, k1k2, _mm_loadu_si128((const __m128i*)(p + 48)));
  }
  x1 = fold(x1, k3k4, x2);
  x1 = fold(x1, k3k4, x3);
  x1 = fold(x1, k3k4, x4);
  for (; n >= 16; p += 16, n -= 16) x1 = fold(x1, k3k4, _mm_loadu_si128((const __m128i*)p));
  // 128 bits to 64, then 64 to 32 (Barrett).
  __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
  x = _mm_xor_si128(_mm_srli_si128(x, 4), _mm_clmulepi64_si128(_mm_and_si128(x, low32), k5, 0x00));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  c = (uint32_t)_mm_extract_epi32(_mm_xor_si128(x, t), 1);
  return n ? crc32_tables_update(c, p, n) : c;
}

static int crc_clmul_usable() {
  static int usable = -1;
  if (usable < 0) usable = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return usable;
}
#endif

uint32_t crc32_update(uint32_t c, const uint8_t* p, size_t n) {
  if (!crc_tables.built) crc_build();
#ifdef CRC_HAVE_CLMUL
  if (n >= 64 && crc_clmul_usable()) return crc32_clmul_update(c, p, n);
#endif
  return crc32_tables_update(c, p, n);
}

// For tests: the table method alone, whatever the processor offers.
uint32_t crc32_update_portable(uint32_t c, const uint8_t* p, size_t n) {
  if (!crc_tables.built) crc_build();
  return crc32_tables_update(c, p, n);
}

uint32_t crc32_of(const uint8_t* data, size_t n) { return ~crc32_update(0xFFFFFFFFu, data, n); }
