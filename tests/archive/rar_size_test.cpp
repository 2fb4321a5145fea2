// An UNP_SIZE near 4 GiB must not wrap the output block's size: a stored
// entry claiming 0xFFFFFFF8 bytes over 700 packed bytes once got a 16-byte
// block and 700 bytes copied into it (found by fuzzing; the copy past the
// block shows under the address sanitizer).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/crc.h"
#include "archive/rar.h"

namespace {

void put16(std::vector<uint8_t>* b, uint32_t v) {
  b->push_back((uint8_t)v);
  b->push_back((uint8_t)(v >> 8));
}
void put32(std::vector<uint8_t>* b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

std::vector<uint8_t> one_entry_archive(uint8_t method, uint32_t pack_size, uint32_t unp_size,
                                       uint32_t crc = 0) {
  std::vector<uint8_t> b = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
  put16(&b, 0);  // main header: CRC (not verified), type, flags, size, reserved
  b.push_back(0x73);
  put16(&b, 0);
  put16(&b, 13);
  b.insert(b.end(), 6, 0);
  put16(&b, 0);  // file header
  b.push_back(0x74);
  put16(&b, 0x8000);
  put16(&b, 32 + 1);
  put32(&b, pack_size);
  put32(&b, unp_size);
  b.push_back(0);   // host OS
  put32(&b, crc);
  put32(&b, 0);     // time
  b.push_back(20);  // version needed
  b.push_back(method);
  put16(&b, 1);  // name size
  put32(&b, 0);  // attributes
  b.push_back('a');
  b.insert(b.end(), pack_size, 0x41);
  return b;
}

TEST(RarSizes, SizesNearFourGibFailCleanly) {
  struct Case {
    uint8_t method;
    uint32_t unp_size;
  } cases[] = {{0x30, 0xFFFFFFF8u}, {0x30, 0xFFFFFFFFu}, {0x30, 0xFFFFFFF1u}, {0x33, 0xFFFFFFF8u}};
  for (const Case& c : cases) {
    std::vector<uint8_t> a = one_entry_archive(c.method, 700, c.unp_size);
    uint8_t* data = nullptr;
    uint32_t size = 123;
    EXPECT_EQ(rar_get_memory(&data, &size, "a", a.data(), (uint32_t)a.size(), nullptr), 0)
        << "method " << (int)c.method << " size " << c.unp_size;
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    free(data);
  }
  // The same archive with honest sizes reads back whole.
  std::vector<uint8_t> content(700, 0x41);
  std::vector<uint8_t> ok = one_entry_archive(0x30, 700, 700, crc32_of(content.data(), content.size()));
  uint8_t* data = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(rar_get_memory(&data, &size, "a", ok.data(), (uint32_t)ok.size(), nullptr), 1);
  ASSERT_EQ(size, 700u);
  EXPECT_EQ(memcmp(data, content.data(), 700), 0);
  free(data);
}

}  // namespace
