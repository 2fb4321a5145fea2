// RAR 2.0 block cipher: four 32-bit running keys and a password-permuted
// byte substitution table; 16-byte blocks, keys evolve after every block, so
// blocks must be processed strictly in stream order. Never fails: any
// password gives keys (a wrong one shows only in the entry's CRC).
#pragma once
#include <cstddef>
#include <cstdint>

struct CryptState {
  uint32_t crypt_key[4];
  uint8_t subst_table[256];
  // subst_table spread to each byte lane of a word (lane k: value << 8k),
  // so that substituting a word takes four lookups and no shifts.
  uint32_t subst_lanes[4][256];
};

// Sets keys and substitution table from a zero-terminated password (at most
// 255 bytes are used); wipes its scratch copy of the password.
void crypt_set_keys(CryptState* cs, const char* password);
// Decrypts 16 bytes in place and advances the keys with the cipher bytes.
void crypt_decrypt_block(CryptState* cs, uint8_t* block);
// Decrypts n bytes in place (n a multiple of 16): the same as calling
// crypt_decrypt_block on each block in turn, only faster.
void crypt_decrypt_blocks(CryptState* cs, uint8_t* data, size_t n);
// Encrypts 16 bytes in place and advances the keys with the cipher bytes.
void crypt_encrypt_block(CryptState* cs, uint8_t* block);
// Wipes keys and table (called when an entry is done).
void crypt_wipe(CryptState* cs);
