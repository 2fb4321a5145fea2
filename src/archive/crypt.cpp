/*
 * Implements a 16-byte block cipher of 32 rounds over four 32-bit words, with the key words mixed
 * in on input and output. After every block the key words are XORed with CRC-32 table entries of
 * that block's cipher bytes, so each block's keys depend on every cipher byte before it.
 * crypt_set_keys must run first: it copies and permutes the substitution table by the password,
 * spreads it into lanes, then encrypts the padded password to advance the keys.
 * crypt_decrypt_blocks gives the same bytes and final keys as crypt_decrypt_block called on each
 * block in turn.
 */
#include "archive/crypt.h"

#include <cstring>

#include "archive/crc.h"

// Copied into every state by crypt_set_keys, then permuted by the password; it is never changed
// itself.
static const uint8_t initial_subst[256] = {
    0xD7, 0x13, 0x95, 0x23, 0x49, 0xC5, 0xC0, 0xCD, 0xF9, 0x1C, 0x10, 0x77, 0x30, 0xDD, 0x02, 0x2A,
    0xE8, 0x01, 0xB1, 0xE9, 0x0E, 0x58, 0xDB, 0x19, 0xDF, 0xC3, 0xF4, 0x5A, 0x57, 0xEF, 0x99, 0x89,
    0xFF, 0xC7, 0x93, 0x46, 0x5C, 0x42, 0xF6, 0x0D, 0xD8, 0x28, 0x3E, 0x1D, 0xD9, 0xE6, 0x56, 0x06,
    0x47, 0x18, 0xAB, 0xC4, 0x65, 0x71, 0xDA, 0x7B, 0x5D, 0x5B, 0xA3, 0xB2, 0xCA, 0x43, 0x2C, 0xEB,
    0x6B, 0xFA, 0x4B, 0xEA, 0x31, 0xA7, 0x7D, 0xD3, 0x53, 0x72, 0x9D, 0x90, 0x20, 0xC1, 0x8F, 0x24,
    0x9E, 0x7C, 0xF7, 0xBB, 0x59, 0xD6, 0x8D, 0x2F, 0x79, 0xE4, 0x3D, 0x82, 0xD5, 0xC2, 0xAE, 0xFB,
    0x61, 0x6E, 0x36, 0xE5, 0x73, 0x39, 0x98, 0x5E, 0x69, 0xF3, 0xD4, 0x37, 0xD1, 0xF5, 0x3F, 0x0B,
    0xA4, 0xC8, 0x1F, 0x9C, 0x51, 0xB0, 0xE3, 0x15, 0x4C, 0x63, 0x8B, 0xBC, 0x7F, 0x11, 0xF8, 0x33,
    0xCF, 0x78, 0xBD, 0xD2, 0x08, 0xE2, 0x29, 0x48, 0xB7, 0xCB, 0x87, 0xA5, 0xA6, 0x3C, 0x62, 0x07,
    0x7A, 0x26, 0x9B, 0xAA, 0x45, 0xAC, 0xFC, 0xEE, 0x27, 0x86, 0x3B, 0x80, 0xEC, 0x1B, 0xF0, 0x50,
    0x83, 0x03, 0x55, 0xCE, 0x91, 0x4F, 0x9A, 0x8E, 0x9F, 0xDC, 0xC9, 0x85, 0x4A, 0x40, 0x14, 0x81,
    0xE0, 0xB9, 0x8A, 0x67, 0xAD, 0xB6, 0x2B, 0x22, 0xFE, 0x52, 0xC6, 0x97, 0xE7, 0xB4, 0x3A, 0x0A,
    0x76, 0x1A, 0x66, 0x0C, 0x32, 0x84, 0x16, 0xBF, 0x88, 0x6F, 0xA2, 0xB3, 0x2D, 0x04, 0x94, 0x6C,
    0xA1, 0x38, 0x4E, 0x7E, 0xF2, 0xDE, 0x0F, 0xAF, 0x92, 0x17, 0x21, 0xF1, 0xB5, 0xBE, 0x4D, 0xE1,
    0x00, 0x2E, 0xA9, 0xBA, 0x44, 0x5F, 0xED, 0x41, 0x35, 0xD0, 0xFD, 0xA8, 0x09, 0x12, 0x64, 0x34,
    0x74, 0xB8, 0xA0, 0x60, 0x6D, 0x25, 0x1E, 0x6A, 0x8C, 0x68, 0x96, 0x05, 0xCC, 0x75, 0x70, 0x54,
};

// n must lie in 1..31, since n = 0 would shift by 32; the rounds use only 11 and 17.
static inline uint32_t rol32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
// Little-endian, so the cipher gives the same bytes on any host.
static inline uint32_t get32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
static inline void put32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}

// Each byte of t goes through subst_table in its own byte lane; the lanes fill disjoint bytes, so
// OR joins them. For t = 0x0102, lane 1 gives subst_table[0x01] << 8 and lane 0 gives
// subst_table[0x02].
static inline uint32_t subst(const CryptState* cs, uint32_t t) {
  return cs->subst_lanes[0][t & 0xFF] | cs->subst_lanes[1][(t >> 8) & 0xFF] | cs->subst_lanes[2][(t >> 16) & 0xFF] |
         cs->subst_lanes[3][t >> 24];
}

// Must run again whenever subst_table changes, because subst reads only the lanes.
static void spread_lanes(CryptState* cs) {
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 4; ++k) cs->subst_lanes[k][i] = (uint32_t)cs->subst_table[i] << (8 * k);
}

// One round with key word k.
static inline void crypt_round(const CryptState* cs, uint32_t k, uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) {
  // Both new words come from the old c and d before a and b are overwritten. Decryption runs this
  // same round with the keys in reverse order; the swapped output order (c, d, a, b) in both
  // directions is what lets it undo encryption.
  uint32_t ta = a ^ subst(cs, (c + rol32(d, 11)) ^ k);
  uint32_t tb = b ^ subst(cs, (d ^ rol32(c, 17)) + k);
  a = c;
  b = d;
  c = ta;
  d = tb;
}

// Byte i of the block goes into key word i % 4; callers always pass cipher bytes.
static void update_keys(uint32_t key[4], const uint8_t* b) {
  const uint32_t* crc = crc32_table();
  for (int i = 0; i < 16; i += 4) {
    key[0] ^= crc[b[i]];
    key[1] ^= crc[b[i + 1]];
    key[2] ^= crc[b[i + 2]];
    key[3] ^= crc[b[i + 3]];
  }
}

void crypt_encrypt_block(CryptState* cs, uint8_t* w) {
  uint32_t a = get32(w) ^ cs->crypt_key[0], b = get32(w + 4) ^ cs->crypt_key[1];
  uint32_t c = get32(w + 8) ^ cs->crypt_key[2], d = get32(w + 12) ^ cs->crypt_key[3];
  for (int r = 0; r < 32; ++r) crypt_round(cs, cs->crypt_key[r & 3], a, b, c, d);
  put32(w, c ^ cs->crypt_key[0]);
  put32(w + 4, d ^ cs->crypt_key[1]);
  put32(w + 8, a ^ cs->crypt_key[2]);
  put32(w + 12, b ^ cs->crypt_key[3]);
  update_keys(cs->crypt_key, w);
}

void crypt_decrypt_block(CryptState* cs, uint8_t* w) {
  // w is about to be overwritten with plain bytes, but the keys must advance with the cipher
  // bytes.
  uint8_t in[16];
  memcpy(in, w, 16);
  uint32_t a = get32(w) ^ cs->crypt_key[0], b = get32(w + 4) ^ cs->crypt_key[1];
  uint32_t c = get32(w + 8) ^ cs->crypt_key[2], d = get32(w + 12) ^ cs->crypt_key[3];
  for (int r = 31; r >= 0; --r) crypt_round(cs, cs->crypt_key[r & 3], a, b, c, d);
  put32(w, c ^ cs->crypt_key[0]);
  put32(w + 4, d ^ cs->crypt_key[1]);
  put32(w + 8, a ^ cs->crypt_key[2]);
  put32(w + 12, b ^ cs->crypt_key[3]);
  update_keys(cs->crypt_key, in);
}

// A block's keys depend only on the cipher bytes before it, all of which are
// at hand when decrypting, so four blocks can go through their 32 rounds side
// by side: one block alone waits on table-lookup latency in every round.
void crypt_decrypt_blocks(CryptState* cs, uint8_t* w, size_t n) {
  enum { LANES = 4 };
  while (n >= 16 * LANES) {
    // key[j] holds the keys for block j; key[LANES] is the state after all four blocks, saved back
    // into cs at the end.
    uint32_t key[LANES + 1][4];
    memcpy(key[0], cs->crypt_key, sizeof key[0]);
    for (int j = 0; j < LANES; ++j) {
      memcpy(key[j + 1], key[j], sizeof key[j]);
      update_keys(key[j + 1], w + 16 * j);
    }
    uint32_t a[LANES], b[LANES], c[LANES], d[LANES];
    for (int j = 0; j < LANES; ++j) {
      const uint8_t* p = w + 16 * j;
      a[j] = get32(p) ^ key[j][0];
      b[j] = get32(p + 4) ^ key[j][1];
      c[j] = get32(p + 8) ^ key[j][2];
      d[j] = get32(p + 12) ^ key[j][3];
    }
    // Round-major order gives four independent lookup chains to interleave.
    for (int r = 31; r >= 0; --r)
      for (int j = 0; j < LANES; ++j) crypt_round(cs, key[j][r & 3], a[j], b[j], c[j], d[j]);
    for (int j = 0; j < LANES; ++j) {
      uint8_t* p = w + 16 * j;
      put32(p, c[j] ^ key[j][0]);
      put32(p + 4, d[j] ^ key[j][1]);
      put32(p + 8, a[j] ^ key[j][2]);
      put32(p + 12, b[j] ^ key[j][3]);
    }
    memcpy(cs->crypt_key, key[LANES], sizeof key[LANES]);
    w += 16 * LANES;
    n -= 16 * LANES;
  }
  // Handles any one to three blocks left over; a tail shorter than 16 bytes is left untouched.
  for (; n >= 16; n -= 16, w += 16) crypt_decrypt_block(cs, w);
}

void crypt_set_keys(CryptState* cs, const char* password) {
  const uint32_t* crc = crc32_table();
  // 256 bytes of password plus one: P[i + 1] is read for the last odd index.
  uint8_t p[257];
  memset(p, 0, sizeof p);
  // A null or empty password gives len 0: the table stays as copied and no block is encrypted.
  size_t len = password ? strnlen(password, 255) : 0;
  if (len) memcpy(p, password, len);
  // These starting keys are the ones real RAR 2.0 archives are encrypted
  // with (checked against third-party archives).
  cs->crypt_key[0] = 0xD3A3B879u;
  cs->crypt_key[1] = 0x3F6D12F7u;
  cs->crypt_key[2] = 0x7515A235u;
  cs->crypt_key[3] = 0xA4E7F123u;
  memcpy(cs->subst_table, initial_subst, 256);
  for (uint32_t j = 0; j < 256; ++j)
    for (size_t i = 0; i < len; i += 2) {
      uint32_t n1 = crc[(p[i] - j) & 0xFF] & 0xFF;
      uint32_t n2 = crc[(p[i + 1] + j) & 0xFF] & 0xFF;
      // Swaps until n1 steps round to n2, so at most 255 swaps. With i = 0, n1 = 5 and n2 = 7:
      // s[5] swaps with s[6], then s[6] with s[8], then n1 = 7 stops the loop.
      for (uint32_t k = 1; n1 != n2; ++k) {
        uint8_t* s = cs->subst_table;
        uint32_t other = (n1 + i + k) & 0xFF;
        uint8_t t = s[n1];
        s[n1] = s[other];
        s[other] = t;
        n1 = (n1 + 1) & 0xFF;
      }
    }
  spread_lanes(cs);
  // The encrypted password bytes are thrown away and serve only to advance the keys. For len 17
  // two blocks run, and the second is mostly zero padding; for len 255 the last block ends at
  // p[255].
  for (size_t i = 0; i < len; i += 16) crypt_encrypt_block(cs, p + i);
  // Volatile writes keep the compiler from dropping the wipe of a buffer that is dead afterwards.
  volatile uint8_t* wipe = p;
  for (size_t i = 0; i < sizeof p; ++i) wipe[i] = 0;
}

// Clears keys and both tables, so the state needs crypt_set_keys again before further use.
void crypt_wipe(CryptState* cs) {
  volatile uint8_t* wipe = (volatile uint8_t*)cs;
  for (size_t i = 0; i < sizeof *cs; ++i) wipe[i] = 0;
}
