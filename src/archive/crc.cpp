#include "archive/crc.h"

// Four tables of 256 entries: [0] is the classic table, [1..3] advance a byte
// through 1..3 further zero bytes, so four input bytes are folded per step.
struct CrcTables {
  int built;
  uint32_t t[4][256];
};
static CrcTables crc_tables;

static void crc_build() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    crc_tables.t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i)
    for (int k = 1; k < 4; ++k) {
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
  while (n >= 4) {
    c ^= (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    c = t[3][c & 0xFF] ^ t[2][(c >> 8) & 0xFF] ^ t[1][(c >> 16) & 0xFF] ^ t[0][c >> 24];
    p += 4;
    n -= 4;
  }
  while (n--) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  return c;
}

uint32_t crc32_of(const uint8_t* data, size_t n) { return ~crc32_update(0xFFFFFFFFu, data, n); }
