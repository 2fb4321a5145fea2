/*
 * Gives the program one file handle that reads either an entry of a configured RAR archive or a
 * file on disk. pak_set names the archive and its password. vfile_open first asks pak_get for the
 * whole entry as a malloc'ed block, and falls back to fopen under the disk root when no archive is
 * set or the fetch fails. Memory handles read, seek and tell through data, size and pos; disk
 * handles go through their FILE stream. pak_get also keeps fetch counts, which
 * pak_fetch_counts_reset clears.
 */
#include "archive/vfile.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "archive/rar.h"

PakConfig pak_config;

// Where the disk fallback reads relative names; empty: the working directory.
static char disk_root[1024];

// A kind 2 handle opened over a caller's block carries this marker in
// `stream` so that vfile_close leaves the block alone.
static FILE* const borrowed_marker = (FILE*)&pak_config;

// Copies at most cap - 1 bytes and always terminates the copy. A null source becomes empty, so
// pak_set(nullptr, ...) turns archive lookup off, because pak_get and vfile_open test pak_name[0].
static void copy_cut(char* dst, const char* src, size_t cap) {
  if (!src) src = "";
  strncpy(dst, src, cap - 1);
  dst[cap - 1] = 0;
}

// The password hint is given once per pak_set, not once per file.
static int password_hint_given;

// Speaks only for the two password errors, and at most once until the next pak_set clears the
// flag.
static void hint_at_password(ArchiveError error) {
  if (error != ARCHIVE_ERR_PASSWORD && error != ARCHIVE_ERR_NO_PASSWORD) return;
  if (password_hint_given) return;
  password_hint_given = 1;
  fprintf(stderr, "%s: %s; files are read from the disk instead\n", pak_config.pak_name,
          error == ARCHIVE_ERR_PASSWORD ? "encrypted entries fail their check: the password may be wrong"
                                        : "entries are encrypted and no password was given");
}

void pak_set(const char* name, const char* password) {
  copy_cut(pak_config.pak_name, name, sizeof pak_config.pak_name);
  copy_cut(pak_config.pak_password, password, sizeof pak_config.pak_password);
  password_hint_given = 0;
}

PakFetchCounts pak_fetch_counts;
static std::set<std::string> pak_fetched_names;

void pak_fetch_counts_reset(void) {
  pak_fetch_counts = PakFetchCounts{};
  pak_fetched_names.clear();
}

// Folds a-z to upper case and '/' and '_' to '\' before counting. So "data/map_1" and "DATA\MAP\1"
// both become "DATA\MAP\1" and count as one name, while fetches still counts both calls.
static void pak_fetch_count(const char* name) {
  std::string key(name ? name : "");
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    if (c == '/' || c == '_') c = '\\';
  }
  pak_fetch_counts.fetches++;
  if (pak_fetched_names.insert(key).second) pak_fetch_counts.names++;
}

int pak_get(const char* name, uint8_t** data, uint32_t* size, ArchiveError* why) {
  *size = 0;
  *data = nullptr;
  if (why) *why = ARCHIVE_ERR_NONE;
  // With no archive set, the call fails with why left at ARCHIVE_ERR_NONE and is not counted.
  if (!pak_config.pak_name[0]) return ARCHIVE_FAILED;
  pak_fetch_count(name);
  // The reader gets its own copy; wipe it however the fetch ends.
  char password[256];
  memcpy(password, pak_config.pak_password, sizeof password);
  ArchiveError error = ARCHIVE_ERR_NONE;
  int ok = rar_get(data, size, name, pak_config.pak_name, password, &error);
  // The wipe writes through a volatile pointer so that the compiler cannot drop the stores to a
  // buffer that is dead afterwards.
  volatile char* wipe = password;
  for (size_t i = 0; i < sizeof password; ++i) wipe[i] = 0;
  if (!ok) {
    // Frees whatever the reader left in *data, so a failed fetch always hands back null and 0.
    free(*data);
    *data = nullptr;
    *size = 0;
    hint_at_password(error);
  }
  if (why) *why = error;
  return ok;
}

void vfile_set_disk_root(const char* dir) { copy_cut(disk_root, dir, sizeof disk_root); }

// The root is joined by plain concatenation, so it must end in a separator. Names starting with
// '/' or '\' are used as given.
static std::string disk_path(const char* name) {
  std::string path(name);
#ifndef _WIN32
  for (char& c : path)
    if (c == '\\') c = '/';
#endif
  if (disk_root[0] && path[0] != '/' && path[0] != '\\') path = disk_root + path;
  return path;
}

int vfile_open(const char* name, const char* mode, VFile* f) {
  memset(f, 0, sizeof *f);
  if (pak_config.pak_name[0]) {
    f->kind = VFILE_MEMORY;
    // No reason is asked for here: any archive failure simply falls back to the disk.
    if (pak_get(name, &f->data, &f->size) == ARCHIVE_OK) return ARCHIVE_OK;
  }
  f->kind = VFILE_DISK;
  f->data = nullptr;
  f->size = 0;
  f->stream = fopen(disk_path(name).c_str(), mode);
  return f->stream ? ARCHIVE_OK : ARCHIVE_FAILED;
}

int vfile_open_whole(const char* name, VFile* f) {
  if (vfile_open(name, "rb", f) != ARCHIVE_OK) return ARCHIVE_FAILED;
  if (f->kind != VFILE_DISK) return ARCHIVE_OK;
  // The bytes go straight into the block: a stream buffer would only be
  // filled to be copied. A small file comes in one read without asking for
  // its size, which costs seeks; a bigger one is then read to its end.
  setvbuf(f->stream, nullptr, _IONBF, 0);
  const uint32_t first = 16384;
  uint8_t* block = (uint8_t*)malloc(first);
  // If the first block cannot be allocated, the handle stays a working disk stream.
  if (!block) return ARCHIVE_OK;
  uint32_t got = (uint32_t)fread(block, 1, first, f->stream);
  if (got == first) {
    uint32_t rest = vfile_bytes_left(f);
    // For example, a 20000-byte file fills the first 16384 bytes, vfile_bytes_left reports 3616,
    // and the block grows to 20000. A 10000-byte file ends at the first read with size 10000.
    uint8_t* whole = rest < 0x7FFFFFFFu - first ? (uint8_t*)realloc(block, first + rest) : nullptr;
    if (!whole) {
      free(block);
      // When the block cannot grow, the file is rewound and left as a disk handle.
      fseek(f->stream, 0, SEEK_SET);
      return ARCHIVE_OK;
    }
    block = whole;
    got += (uint32_t)fread(block + first, 1, rest, f->stream);
  }
  fclose(f->stream);
  f->stream = nullptr;
  f->kind = VFILE_MEMORY;
  f->data = block;
  f->size = got;
  f->pos = 0;
  return ARCHIVE_OK;
}

void vfile_open_memory(VFile* f, const uint8_t* data, uint32_t size) {
  memset(f, 0, sizeof *f);
  f->kind = VFILE_MEMORY;
  f->stream = borrowed_marker;
  f->data = (uint8_t*)data;
  f->size = size;
  // A zero-length image still counts as open.
  if (!f->data) f->data = (uint8_t*)"";
}

uint32_t vfile_read(void* dst, uint32_t elem_size, uint32_t count, VFile* f) {
  if (f->kind == VFILE_DISK) {
    if (!f->stream) return 0;
    return (uint32_t)fread(dst, elem_size, count, f->stream);
  }
  if (!f->data || elem_size == 0) return 0;
  // The 64-bit product cannot overflow. Only whole elements are reported: with 10 bytes left,
  // elem_size 4 and count 5, all 10 bytes are copied and pos moves 10, but 2 is returned.
  uint64_t want = (uint64_t)elem_size * count;
  uint64_t left = f->pos < f->size ? f->size - f->pos : 0;
  uint64_t n = want < left ? want : left;
  if (n) memcpy(dst, f->data + f->pos, (size_t)n);
  f->pos += (uint32_t)n;
  return (uint32_t)(n / elem_size);
}

uint32_t vfile_tell(VFile* f) {
  if (f->kind == VFILE_DISK) return f->stream ? (uint32_t)ftell(f->stream) : 0;
  return f->pos;
}

uint32_t vfile_bytes_left(VFile* f) {
  if (f->kind != VFILE_DISK) return f->data && f->pos < f->size ? f->size - f->pos : 0;
  if (!f->stream) return 0;
  long pos = ftell(f->stream);
  // Measures by seeking to the end and back, and clamps the result to 32 bits.
  if (pos < 0 || fseek(f->stream, 0, SEEK_END) != 0) return 0;
  long end = ftell(f->stream);
  fseek(f->stream, pos, SEEK_SET);
  if (end <= pos) return 0;
  return end - pos > 0xFFFFFFFFL ? 0xFFFFFFFFu : (uint32_t)(end - pos);
}

int vfile_is_closed(VFile* f) {
  if (f->kind == VFILE_DISK) return f->stream == nullptr;
  return f->data == nullptr;
}

void vfile_seek(VFile* f, int32_t offset, int whence) {
  if (f->kind == VFILE_DISK) {
    if (f->stream) fseek(f->stream, offset, whence);
    return;
  }
  // whence 0, 1 and 2 act like SEEK_SET, SEEK_CUR and SEEK_END. A pos past size makes later reads
  // return 0.
  if (whence == 0) f->pos = (uint32_t)offset;
  else if (whence == 1) f->pos += (uint32_t)offset;
  else if (whence == 2) f->pos = f->size + (uint32_t)offset;
}

void vfile_close(VFile* f) {
  if (f->kind == VFILE_DISK) {
    if (f->stream) fclose(f->stream);
    f->stream = nullptr;
    return;
  }
  // A handle from vfile_open_memory carries borrowed_marker in stream, so its caller's block is
  // not freed.
  if (f->stream != borrowed_marker) free(f->data);
  f->data = nullptr;
  f->stream = nullptr;
  f->size = 0;
  f->pos = 0;
}
