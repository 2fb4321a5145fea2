// RAR 2.x archive reader: fetches one entry of an archive file whole into
// memory, decrypting (RAR 2.0 cipher) and unpacking (RAR 2.0 method), and
// checking its size and CRC-32. Holds nothing between fetches.
#pragma once
#include <cstdint>

#include "archive/archive_result.h"

// ARCHIVE_OK with *data a malloc'ed block of *size bytes (caller frees);
// ARCHIVE_FAILED with *data null and *size 0, and the reason in *why when
// why is not null. password may be null. Names match without regard to
// case or to '\', '/' and '_'.
int rar_get(uint8_t** data, uint32_t* size, const char* entry, const char* archive, const char* password,
            ArchiveError* why = nullptr);

// The same fetch over an archive image already in memory (same results).
int rar_get_memory(uint8_t** data, uint32_t* size, const char* entry, const uint8_t* archive,
                   uint32_t archive_size, const char* password, ArchiveError* why = nullptr);

// Unpacks raw RAR 2.0 packed bytes as one non-solid entry of unp_size bytes.
// ARCHIVE_OK when exactly unp_size bytes came out (no CRC to check), else
// ARCHIVE_FAILED; *data is a malloc'ed block of *size bytes either way
// (null/0 when unp_size is more than the packed bytes can reach, or on
// allocation failure).
int rar_unpack_memory(uint8_t** data, uint32_t* size, const uint8_t* packed, uint32_t packed_size,
                      uint32_t unp_size);

// Every entry of an archive in stored order, each taken by its position
// (names play no part, so entries whose names match alike stay apart): for
// tools that test or extract a whole archive. One walk holds the archive
// open and the decoder's state, which a solid archive's entries share.
struct RarWalk;
struct RarEntry {
  char name[260];  // as stored, cut to 259 bytes
  uint32_t head_flags, pack_size, unp_size, file_crc, unp_ver, method;
};

// ARCHIVE_OK with *walk set (free it with rar_walk_close), else
// ARCHIVE_FAILED with *walk null. password may be null.
int rar_walk_open(RarWalk** walk, const char* archive, const char* password, ArchiveError* why);
// The next entry's header: ARCHIVE_OK; ARCHIVE_FAILED at the end (*why
// ARCHIVE_ERR_NONE) or where the walk cannot go on (a damaged header, a
// sub-block).
int rar_walk_next(RarWalk* walk, RarEntry* entry, ArchiveError* why);
// Decodes and checks the entry rar_walk_next last gave, once: as rar_get.
int rar_walk_extract(RarWalk* walk, uint8_t** data, uint32_t* size, ArchiveError* why);
// Closes the archive and wipes the password (null is allowed).
void rar_walk_close(RarWalk* walk);
