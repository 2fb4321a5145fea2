// RAR 2.x archive reader: fetches one entry of an archive file whole into
// memory, decrypting (RAR 2.0 cipher) and unpacking (RAR 2.0 method).
#pragma once
#include <cstdint>

// 1 on success with *data a malloc'ed block of *size bytes (caller frees);
// 0 on any failure with *data null and *size 0. password may be null.
int rar_get(uint8_t** data, uint32_t* size, const char* entry, const char* archive, const char* password);
