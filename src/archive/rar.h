// RAR 2.x archive reader: fetches one entry of an archive file whole into
// memory, decrypting (RAR 2.0 cipher) and unpacking (RAR 2.0 method), and
// checking its size and CRC-32. Holds nothing between fetches.
#pragma once
#include <cstdint>

// 1 on success with *data a malloc'ed block of *size bytes (caller frees);
// 0 on any failure with *data null and *size 0. password may be null. Names
// match without regard to case or to '\', '/' and '_'.
int rar_get(uint8_t** data, uint32_t* size, const char* entry, const char* archive, const char* password);

// The same fetch over an archive image already in memory (same results).
int rar_get_memory(uint8_t** data, uint32_t* size, const char* entry, const uint8_t* archive,
                   uint32_t archive_size, const char* password);

// Unpacks raw RAR 2.0 packed bytes as one non-solid entry of unp_size bytes.
// 1 when exactly unp_size bytes came out (no CRC to check), else 0; *data is
// a malloc'ed block of *size bytes either way (null/0 on allocation failure).
int rar_unpack_memory(uint8_t** data, uint32_t* size, const uint8_t* packed, uint32_t packed_size,
                      uint32_t unp_size);
