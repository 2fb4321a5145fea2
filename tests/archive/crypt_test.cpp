// The bulk decryption must give exactly what block-by-block decryption gives,
// for every length around its four-block grouping, and leave the same keys
// behind for the blocks that follow.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "archive/crc.h"
#include "archive/crypt.h"

TEST(RarCrypt, BulkDecryptionMatchesBlockByBlock) {
  const char* passwords[] = {"", "password", "qorvashel"};
  const size_t lengths[] = {0, 16, 48, 64, 80, 128, 272, 8160};
  for (const char* pw : passwords)
    for (size_t n : lengths) {
      std::vector<uint8_t> plain(n + 32);
      uint32_t s = (uint32_t)n * 2654435761u + 1;
      for (uint8_t& byte : plain) byte = (uint8_t)((s = s * 1664525u + 1013904223u) >> 24);
      CryptState enc;
      crypt_set_keys(&enc, pw);
      CryptState one = enc, bulk = enc;
      std::vector<uint8_t> cipher = plain;
      for (size_t i = 0; i < cipher.size(); i += 16) crypt_encrypt_block(&enc, cipher.data() + i);

      std::vector<uint8_t> by_block = cipher, by_bulk = cipher;
      for (size_t i = 0; i < n; i += 16) crypt_decrypt_block(&one, by_block.data() + i);
      crypt_decrypt_blocks(&bulk, by_bulk.data(), n);
      // Two more blocks one at a time: the keys left behind must agree too.
      for (size_t i = n; i < n + 32; i += 16) {
        crypt_decrypt_block(&one, by_block.data() + i);
        crypt_decrypt_block(&bulk, by_bulk.data() + i);
      }
      EXPECT_EQ(by_block, plain) << "password '" << pw << "', " << n << " bytes";
      EXPECT_EQ(by_bulk, plain) << "password '" << pw << "', " << n << " bytes";
      EXPECT_EQ(0, memcmp(one.crypt_key, bulk.crypt_key, sizeof one.crypt_key));
    }
}

// The fast CRC path folds 64 and 16 bytes at a time: every length around
// those steps, from several start offsets, must give the table method's value.
TEST(RarCrc, FastPathMatchesTheTableMethod) {
  std::vector<uint8_t> data(1200);
  uint32_t s = 7;
  for (uint8_t& byte : data) byte = (uint8_t)((s = s * 1664525u + 1013904223u) >> 24);
  for (size_t start = 0; start < 16; start += 5)
    for (size_t n = 0; n + start <= data.size(); n += (n < 200 ? 1 : 97)) {
      uint32_t want = crc32_update_portable(0xFFFFFFFFu, data.data() + start, n);
      ASSERT_EQ(want, crc32_update(0xFFFFFFFFu, data.data() + start, n)) << start << " + " << n;
      ASSERT_EQ(want, crc32_update(crc32_update(0xFFFFFFFFu, data.data() + start, n / 2), data.data() + start + n / 2,
                                   n - n / 2));
    }
  // The check value of this CRC: "123456789" gives 0xCBF43926.
  std::vector<uint8_t> nine(200, '9');
  memcpy(nine.data(), "123456789", 9);
  EXPECT_EQ(0xCBF43926u, crc32_of(nine.data(), 9));
}
