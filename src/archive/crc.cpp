#include "archive/crc.h"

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

uint32_t crc32_update(uint32_t c, const uint8_t* p, size_t n) {
  if (!crc_tables.built) crc_build();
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

uint32_t crc32_of(const uint8_t* data, size_t n) { return ~crc32_update(0xFFFFFFFFu, data, n); }
