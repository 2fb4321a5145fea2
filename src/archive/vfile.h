// Virtual files: one handle type over a disk stream (kind 1) or a memory
// image fetched whole from the archive "data.pak" (kind 2). Every content
// reader takes its bytes through these operations.
#pragma once
#include <cstdint>
#include <cstdio>

#include "archive/archive_result.h"

enum { VFILE_DISK = 1, VFILE_MEMORY = 2 };

struct VFile {
  uint32_t kind;
  FILE* stream;   // kind 1
  uint8_t* data;  // kind 2: the whole file
  uint32_t size;  // kind 2: bytes in data
  uint32_t pos;   // kind 2: read position
};

// Archive configuration; an empty name means no archive is used.
struct PakConfig {
  char pak_name[256];
  char pak_password[256];
};
extern PakConfig pak_config;

// Copies the archive name and password (each cut to 255 characters).
void pak_set(const char* name, const char* password);
// Fetches an entry whole: ARCHIVE_OK with a malloc'ed block (caller frees
// with free()), or ARCHIVE_FAILED with *data null and *size 0 and the reason
// in *why when why is not null. The password copy is wiped. An encrypted
// entry that fails its check says once after each pak_set, on standard
// error and naming the archive, that the password may be wrong: the demo itself goes on to the
// disk without a word, and a person would otherwise never learn why.
int pak_get(const char* name, uint8_t** data, uint32_t* size, ArchiveError* why = nullptr);

// Archive fetches since the last pak_fetch_counts_reset, for tests and
// benchmarks: every pak_get, and how many different entry names those asked
// for (letter case and separators folded as the archive folds them). Equal
// numbers mean that no entry was fetched twice.
struct PakFetchCounts {
  uint32_t fetches;
  uint32_t names;
};
extern PakFetchCounts pak_fetch_counts;
void pak_fetch_counts_reset(void);

// Directory under which the disk fallback opens relative names ("" = the
// working directory, the default); it ends in the platform separator. Cut to
// 1023 characters.
void vfile_set_disk_root(const char* dir);

// Archive entry first, then the disk under the same name ("\" becomes the
// platform separator; a relative name is read under the disk root).
// ARCHIVE_OK or ARCHIVE_FAILED.
int vfile_open(const char* name, const char* mode, VFile* f);
// vfile_open, but a disk file comes whole into memory as an archive entry
// does (kind 2, freed by vfile_close), for readers that would otherwise go to
// the system for every value or seek. A file that cannot be held (2 GiB or
// more, or memory not had) stays an open stream. ARCHIVE_OK or ARCHIVE_FAILED.
int vfile_open_whole(const char* name, VFile* f);
// Whole elements read; a memory image never copies past its end.
uint32_t vfile_read(void* dst, uint32_t elem_size, uint32_t count, VFile* f);
uint32_t vfile_tell(VFile* f);
// Bytes from the read position to the end (0 past it); the position stays.
// Readers compare the sizes a header claims with it before allocating.
uint32_t vfile_bytes_left(VFile* f);
// 1 when the handle holds neither a stream nor a block.
int vfile_is_closed(VFile* f);
// whence 0 set, 1 current, 2 end; others leave the position.
void vfile_seek(VFile* f, int32_t offset, int whence);
void vfile_close(VFile* f);

// Opens a caller-owned memory block as a kind 2 handle that vfile_close will
// not free (used by tests and fuzz targets to feed readers from memory).
void vfile_open_memory(VFile* f, const uint8_t* data, uint32_t size);
