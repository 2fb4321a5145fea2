// CRC-32 (reflected polynomial 0xEDB88320) shared by the archive reader, the
// cipher's key mixing and the archiver. Cannot fail.
#pragma once
#include <cstddef>
#include <cstdint>

// The 256-entry table; built on first use, identical on every call.
const uint32_t* crc32_table();
// Running value update (start with 0xFFFFFFFF, complement at the end).
uint32_t crc32_update(uint32_t running, const uint8_t* data, size_t n);
// The same by the table method only (the above may use carry-less multiply
// instructions); both must agree, which the tests check.
uint32_t crc32_update_portable(uint32_t running, const uint8_t* data, size_t n);
// Complemented CRC-32 of a whole block, as stored in FILE_CRC.
uint32_t crc32_of(const uint8_t* data, size_t n);
