// Fuzz target: the RAR 2.0 cipher. Input: one length byte, that many password
// bytes, then data. Encrypting and decrypting with the same password must
// give the data back, block by block and in bulk; decrypting raw bytes must
// not fault.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/crypt.h"
#include "support/fuzz_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  size_t plen = data[0];
  if (plen > size - 1) plen = size - 1;
  char password[256];
  memcpy(password, data + 1, plen);
  password[plen] = 0;
  const uint8_t* body = data + 1 + plen;
  size_t n = (size - 1 - plen) & ~(size_t)15;
  std::vector<uint8_t> buf(body, body + n);
  CryptState enc, dec, bulk;
  crypt_set_keys(&enc, password);
  dec = bulk = enc;  // key set-up is the slow part: do it once
  for (size_t i = 0; i < n; i += 16) crypt_encrypt_block(&enc, buf.data() + i);
  std::vector<uint8_t> copy = buf;
  crypt_decrypt_blocks(&bulk, copy.data(), n);
  for (size_t i = 0; i < n; i += 16) crypt_decrypt_block(&dec, buf.data() + i);
  if (n && memcmp(buf.data(), body, n) != 0) abort();
  if (n && memcmp(copy.data(), body, n) != 0) abort();
  if (memcmp(dec.crypt_key, bulk.crypt_key, sizeof dec.crypt_key) != 0) abort();
  for (size_t i = 0; i < n; i += 16) crypt_decrypt_block(&dec, buf.data() + i);
  return 0;
}

void fuzz_seeds(std::vector<FuzzInput>& out) {
  const char* passwords[] = {"", "pw", "qorvashel", "a much longer password with spaces and 0123456789!"};
  for (const char* p : passwords) {
    FuzzInput in;
    in.push_back((uint8_t)strlen(p));
    in.insert(in.end(), p, p + strlen(p));
    for (int i = 0; i < 64; ++i) in.push_back((uint8_t)(i * 37));
    out.push_back(in);
  }
  FuzzInput longest(1 + 255 + 32, 0xA5);
  longest[0] = 255;
  out.push_back(longest);
}
