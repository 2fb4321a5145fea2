#include "archive/rar.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/crc.h"
#include "archive/crypt.h"
#include "archive/unpack.h"

enum {
  RAR_MAIN_HEAD = 0x73,
  RAR_FILE_HEAD = 0x74,
  RAR_SUB_HEAD = 0x77,
  RAR_MAIN_SOLID = 0x0008,
  RAR_FILE_ENCRYPTED = 0x0004,
  RAR_LONG_BLOCK = 0x8000,
  RAR_NAME_MAX = 259,
  // One input bit can stand for at most one repeated match of 260 bytes, so
  // an honest entry never unpacks to more than this many bytes per packed
  // byte; larger claims are lies and are refused before allocating.
  RAR_MAX_RATIO = 8 * 260,
};

// The archive bytes: a buffered disk stream, or an image in memory.
struct RarSource {
  FILE* stream;
  const uint8_t* mem;
  uint64_t mem_size;
  uint64_t mem_pos;
  uint64_t size;  // total bytes
};

struct RarFileHeader {
  uint32_t head_type, head_flags, head_size;
  uint32_t pack_size, unp_size, file_crc;
  uint32_t unp_ver, method, name_size;
};

// Working state of one fetch, cleared at its start.
struct RarFetch {
  RarSource src;
  char wanted[RAR_NAME_MAX + 1];
  char password[255];
  uint32_t main_flags;
  RarFileHeader hdr;
  char name[RAR_NAME_MAX + 1];
  uint64_t block_start, next_block;
  uint32_t unread;
  uint32_t crypt_version;
  CryptState crypt;
  UnpackState unpack;
  uint8_t* out;
  uint32_t* out_size;
  ArchiveError error;  // why the fetch failed
};

// Records why the fetch fails and answers ARCHIVE_FAILED.
static int fail(RarFetch* f, ArchiveError why) {
  f->error = why;
  return ARCHIVE_FAILED;
}

static int64_t src_read(RarSource* s, void* buf, uint32_t n) {
  if (s->stream) {
    size_t got = fread(buf, 1, n, s->stream);
    if (got < n && ferror(s->stream)) return -1;
    return (int64_t)got;
  }
  uint64_t left = s->mem_pos < s->mem_size ? s->mem_size - s->mem_pos : 0;
  uint64_t k = n < left ? n : left;
  if (k) memcpy(buf, s->mem + s->mem_pos, (size_t)k);
  s->mem_pos += k;
  return (int64_t)k;
}

static int src_seek(RarSource* s, uint64_t pos) {
  if (s->stream) return fseeko(s->stream, (off_t)pos, SEEK_SET) == 0;
  s->mem_pos = pos;
  return 1;
}

static uint64_t src_tell(RarSource* s) {
  if (s->stream) {
    off_t p = ftello(s->stream);
    return p < 0 ? 0 : (uint64_t)p;
  }
  return s->mem_pos;
}

static inline uint32_t le16(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
static inline uint32_t le32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Reads up to count packed bytes of the current entry into buffer (never
// more than are left of it), decrypting them when the entry is encrypted.
// Bytes read, 0 at the entry's end, -1 on a read error.
static int32_t rar_read_packed(RarFetch* f, uint8_t* buffer, uint32_t count) {
  uint32_t n = count < f->unread ? count : f->unread;
  if (n == 0) return 0;
  int64_t got = src_read(&f->src, buffer, n);
  if (got < 0) return -1;
  f->unread -= (uint32_t)got;
  // Callers always ask for multiples of 16 and own that much room, so a
  // short final block is decrypted in place as a whole block too.
  if (f->crypt_version >= 20) crypt_decrypt_blocks(&f->crypt, buffer, ((size_t)got + 15) & ~(size_t)15);
  return (int32_t)got;
}

// The decoder's view of the fetch: a source of packed bytes, nothing more.
static int32_t read_packed_source(void* user, uint8_t* buffer, uint32_t count) {
  return rar_read_packed((RarFetch*)user, buffer, count);
}

static PackedSource packed_source(RarFetch* f) { return PackedSource{read_packed_source, f}; }

enum BlockFound { BLOCK_NONE, BLOCK_FILE, BLOCK_SUB };

// Walks blocks from the current position to the next file block (0x74) or
// sub-block (0x77). BLOCK_FILE with the header and name read; BLOCK_SUB;
// BLOCK_NONE at the end of the archive, or with f->error set when a header
// is cut or its size is zero or points backwards.
static BlockFound find_file_block(RarFetch* f) {
  for (;;) {
    f->block_start = src_tell(&f->src);
    uint8_t h[32];
    memset(h, 0, sizeof h);
    int64_t got = src_read(&f->src, h, 32);
    if (got == 0) return BLOCK_NONE;
    if (got < 7) {
      f->error = ARCHIVE_ERR_HEADER;
      return BLOCK_NONE;
    }
    RarFileHeader r;
    r.head_type = h[2];
    r.head_flags = le16(h + 3);
    r.head_size = le16(h + 5);
    r.pack_size = le32(h + 7);
    r.unp_size = le32(h + 11);
    r.file_crc = le32(h + 16);
    r.unp_ver = h[24];
    r.method = h[25];
    r.name_size = le16(h + 26);
    f->next_block = f->block_start + r.head_size + ((r.head_flags & RAR_LONG_BLOCK) ? r.pack_size : 0);
    // A file header cut by the end of the archive is damaged too.
    if (r.head_size < 7 || f->next_block <= f->block_start || (r.head_type == RAR_FILE_HEAD && got < 32)) {
      f->error = ARCHIVE_ERR_HEADER;
      return BLOCK_NONE;
    }
    if (r.head_type == RAR_SUB_HEAD) return BLOCK_SUB;
    if (r.head_type == RAR_FILE_HEAD) {
      f->hdr = r;
      uint32_t n = r.name_size < (uint32_t)RAR_NAME_MAX ? r.name_size : (uint32_t)RAR_NAME_MAX;
      int64_t k = src_read(&f->src, f->name, n);
      if (k < 0) {
        f->error = ARCHIVE_ERR_OPEN;
        return BLOCK_NONE;
      }
      f->name[k] = 0;
      return BLOCK_FILE;
    }
    if (!src_seek(&f->src, f->next_block)) {
      f->error = ARCHIVE_ERR_OPEN;
      return BLOCK_NONE;
    }
  }
}

static void name_key(char* dst, const char* src) {
  size_t i = 0;
  for (; src[i] && i < 511; ++i) {
    unsigned char c = (unsigned char)src[i];
    if (c == '\\' || c == '/') c = '_';
    if (c >= 'a' && c <= 'z') c = (unsigned char)(c - 'a' + 'A');
    dst[i] = (char)c;
  }
  dst[i] = 0;
}

static int names_match(const char* a, const char* b) {
  char ka[512], kb[512];
  name_key(ka, a);
  name_key(kb, b);
  return strcmp(ka, kb) == 0;
}

// n rounded up to a whole number of 16-byte cipher blocks, in 64 bits: an
// UNP_SIZE near 4 GiB must not wrap to a tiny block.
static uint64_t round16(uint32_t n) { return ((uint64_t)n + 15) & ~(uint64_t)15; }

// Why an entry's bytes came out wrong. RAR 1.5 packed and encrypted with
// methods of its own; the 2.0 decoder still tries such an entry (a RAR 2.0
// stream may carry an older version number) but cannot be expected to get
// it right. Otherwise a wrong password and damaged data look alike: the
// cipher has no check value, only the CRC of the plain bytes.
static ArchiveError check_failure(const RarFetch* f) {
  const RarFileHeader* h = &f->hdr;
  const int encrypted = (h->head_flags & RAR_FILE_ENCRYPTED) != 0;
  if (h->unp_ver < 20 && (h->method != 0x30 || encrypted)) return ARCHIVE_ERR_METHOD;
  if (encrypted) return f->password[0] ? ARCHIVE_ERR_PASSWORD : ARCHIVE_ERR_NO_PASSWORD;
  return ARCHIVE_ERR_DAMAGED;
}

// Decodes (or reads stored) the current entry; ARCHIVE_OK when its bytes
// are right (an unwanted entry is not checked).
static int handle_entry(RarFetch* f, int wanted) {
  const RarFileHeader* h = &f->hdr;
  if (h->unp_ver < 13 || h->unp_ver > 20) return fail(f, ARCHIVE_ERR_VERSION);
  // Sizes are checked against the archive before anything is allocated or
  // decoded: packed data must lie inside the file, and the unpacked size
  // must be reachable from it.
  uint64_t data_start = f->block_start + h->head_size;
  if (data_start + h->pack_size > f->src.size) return fail(f, ARCHIVE_ERR_SIZE);
  if (h->method != 0x30 && (uint64_t)h->unp_size > ((uint64_t)h->pack_size + 64) * RAR_MAX_RATIO)
    return fail(f, ARCHIVE_ERR_SIZE);
  int encrypted = f->password[0] && (h->head_flags & RAR_FILE_ENCRYPTED);
  f->crypt_version = encrypted ? h->unp_ver : 0;
  uint64_t cap = round16(h->unp_size);
  if (cap > 0xFFFFFFF0u) return fail(f, ARCHIVE_ERR_SIZE);
  uint32_t out_cap = (uint32_t)cap;
  if (h->method == 0x30 && (uint64_t)out_cap > (uint64_t)h->pack_size + 15u) return fail(f, ARCHIVE_ERR_SIZE);
  if (wanted) {
    if (out_cap < 16) out_cap = 16;
    f->out = (uint8_t*)calloc(1, out_cap);
    if (!f->out) return fail(f, ARCHIVE_ERR_MEMORY);
    *f->out_size = 0;
  }
  if (f->crypt_version) crypt_set_keys(&f->crypt, f->password);
  // The header may carry more than the name (comments, extra fields).
  if (!src_seek(&f->src, data_start)) return fail(f, ARCHIVE_ERR_OPEN);
  f->unread = h->pack_size;

  if (h->method != 0x30) {
    UnpackState* u = &f->unpack;
    u->source = packed_source(f);
    u->head_flags = h->head_flags;
    u->unp_size = h->unp_size;
    u->wanted = wanted;
    u->out = wanted ? f->out : nullptr;
    uint32_t scratch = 0;
    u->out_size = wanted ? f->out_size : &scratch;
    unpack_entry(u);
    u->out = nullptr;
  } else if (wanted) {
    uint32_t count = f->crypt_version ? out_cap : h->unp_size;
    int32_t got = rar_read_packed(f, f->out, count);
    if (got < 0) return fail(f, ARCHIVE_ERR_OPEN);
    if ((uint32_t)got < h->unp_size) return fail(f, ARCHIVE_ERR_SIZE);
    *f->out_size = h->unp_size;
  }
  crypt_wipe(&f->crypt);
  if (!wanted) return ARCHIVE_OK;
  if (*f->out_size != h->unp_size || crc32_of(f->out, h->unp_size) != h->file_crc) return fail(f, check_failure(f));
  return ARCHIVE_OK;
}

// Marker, main header and the decoder's window: what every walk starts with.
static int open_archive(RarFetch* f) {
  uint8_t marker[7];
  if (src_read(&f->src, marker, 7) != 7) return fail(f, ARCHIVE_ERR_NOT_RAR);
  static const uint8_t rar_marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
  if (memcmp(marker, rar_marker, 7) != 0 && memcmp(marker, "Kembra!", 7) != 0) return fail(f, ARCHIVE_ERR_NOT_RAR);
  uint8_t mh[13];
  if (src_read(&f->src, mh, 13) != 13) return fail(f, ARCHIVE_ERR_NOT_RAR);
  f->main_flags = le16(mh + 3);
  uint32_t main_size = le16(mh + 5);
  // A main header claiming fewer than its 13 bytes is not walked backwards.
  if (main_size > 13 && !src_seek(&f->src, 7 + (uint64_t)main_size)) return fail(f, ARCHIVE_ERR_OPEN);
  f->unpack.window = (uint8_t*)calloc(1, UNP_WINDOW_SIZE);
  if (!f->unpack.window) return fail(f, ARCHIVE_ERR_MEMORY);
  f->unpack.window_clean = 1;
  return ARCHIVE_OK;
}

// The end of a walk that found no wanted entry: a sub-block, a damaged
// header, or (when nothing else is wrong) no such entry.
static int walk_ended(RarFetch* f, BlockFound found) {
  if (found == BLOCK_SUB) return fail(f, ARCHIVE_ERR_SUB_BLOCK);
  return fail(f, f->error != ARCHIVE_ERR_NONE ? f->error : ARCHIVE_ERR_NOT_FOUND);
}

static int extract(RarFetch* f) {
  if (!open_archive(f)) return ARCHIVE_FAILED;
  int solid = (f->main_flags & RAR_MAIN_SOLID) != 0;
  BlockFound found;
  while ((found = find_file_block(f)) == BLOCK_FILE) {
    int wanted = names_match(f->name, f->wanted);
    if (solid || wanted) {
      if (!handle_entry(f, wanted)) return ARCHIVE_FAILED;
    }
    if (wanted) return ARCHIVE_OK;
    if (!src_seek(&f->src, f->next_block)) return fail(f, ARCHIVE_ERR_OPEN);
  }
  return walk_ended(f, found);
}

static void set_why(ArchiveError* why, ArchiveError error) {
  if (why) *why = error;
}

static void copy_password(RarFetch* f, const char* password) {
  if (!password) return;
  strncpy(f->password, password, sizeof f->password - 1);
  f->password[sizeof f->password - 1] = 0;
}

// Wipes the password and the keys and lets go of the window.
static void end_fetch(RarFetch* f) {
  volatile char* wipe = f->password;
  for (size_t i = 0; i < sizeof f->password; ++i) wipe[i] = 0;
  crypt_wipe(&f->crypt);
  free(f->unpack.window);
  f->unpack.window = nullptr;
}

static int run_fetch(RarFetch* f, uint8_t** data, uint32_t* size, const char* entry, const char* password,
                     ArchiveError* why) {
  crc32_table();
  strncpy(f->wanted, entry ? entry : "", RAR_NAME_MAX);
  f->wanted[RAR_NAME_MAX] = 0;
  copy_password(f, password);
  f->out_size = size;
  *size = 0;
  int ok = extract(f);
  end_fetch(f);
  set_why(why, ok ? ARCHIVE_ERR_NONE : f->error);
  if (!ok) {
    free(f->out);
    *data = nullptr;
    *size = 0;
    return ARCHIVE_FAILED;
  }
  *data = f->out;
  return ARCHIVE_OK;
}

// Opens the archive file as the fetch's source, its size known.
static int open_source_file(RarFetch* f, const char* archive) {
  f->src.stream = archive ? fopen(archive, "rb") : nullptr;
  if (!f->src.stream) return fail(f, ARCHIVE_ERR_OPEN);
  if (fseeko(f->src.stream, 0, SEEK_END) != 0) return fail(f, ARCHIVE_ERR_OPEN);
  off_t end = ftello(f->src.stream);
  f->src.size = end < 0 ? 0 : (uint64_t)end;
  rewind(f->src.stream);
  return ARCHIVE_OK;
}

int rar_get(uint8_t** data, uint32_t* size, const char* entry, const char* archive, const char* password,
            ArchiveError* why) {
  *data = nullptr;
  *size = 0;
  RarFetch* f = (RarFetch*)calloc(1, sizeof(RarFetch));
  if (!f) {
    set_why(why, ARCHIVE_ERR_MEMORY);
    return ARCHIVE_FAILED;
  }
  int ok = open_source_file(f, archive);
  if (ok) ok = run_fetch(f, data, size, entry, password, why);
  else set_why(why, f->error);
  if (f->src.stream) fclose(f->src.stream);
  free(f);
  return ok;
}

int rar_get_memory(uint8_t** data, uint32_t* size, const char* entry, const uint8_t* archive,
                   uint32_t archive_size, const char* password, ArchiveError* why) {
  *data = nullptr;
  *size = 0;
  RarFetch* f = (RarFetch*)calloc(1, sizeof(RarFetch));
  if (!f) {
    set_why(why, ARCHIVE_ERR_MEMORY);
    return ARCHIVE_FAILED;
  }
  f->src.mem = archive;
  f->src.mem_size = f->src.size = archive ? archive_size : 0;
  int ok = run_fetch(f, data, size, entry, password, why);
  free(f);
  return ok;
}

int rar_unpack_memory(uint8_t** data, uint32_t* size, const uint8_t* packed, uint32_t packed_size,
                      uint32_t unp_size) {
  *data = nullptr;
  *size = 0;
  // The same bound as for an archive entry: more than the packed bytes can
  // reach is refused before the block is allocated.
  if ((uint64_t)unp_size > ((uint64_t)packed_size + 64) * RAR_MAX_RATIO) return ARCHIVE_FAILED;
  RarFetch* f = (RarFetch*)calloc(1, sizeof(RarFetch));
  if (!f) return ARCHIVE_FAILED;
  f->src.mem = packed;
  f->src.mem_size = f->src.size = packed ? packed_size : 0;
  f->unread = f->src.mem ? packed_size : 0;
  UnpackState* u = &f->unpack;
  u->window = (uint8_t*)calloc(1, UNP_WINDOW_SIZE);
  u->window_clean = 1;
  uint8_t* out = (uint8_t*)malloc(unp_size ? unp_size : 1);
  if (!u->window || !out) {
    free(u->window);
    free(out);
    free(f);
    return ARCHIVE_FAILED;
  }
  u->source = packed_source(f);
  u->unp_size = unp_size;
  u->wanted = 1;
  u->out = out;
  u->out_size = size;
  unpack_entry(u);
  free(u->window);
  free(f);
  *data = out;
  return *size == unp_size ? ARCHIVE_OK : ARCHIVE_FAILED;
}

// ---- walking every entry in order --------------------------------------

struct RarWalk {
  RarFetch fetch;
  int at_entry;  // an entry's header has been read
  int decoded;   // and its data decoded (or passed over)
  uint32_t out_size;
};

int rar_walk_open(RarWalk** walk, const char* archive, const char* password, ArchiveError* why) {
  *walk = nullptr;
  RarWalk* w = (RarWalk*)calloc(1, sizeof(RarWalk));
  if (!w) {
    set_why(why, ARCHIVE_ERR_MEMORY);
    return ARCHIVE_FAILED;
  }
  RarFetch* f = &w->fetch;
  crc32_table();
  copy_password(f, password);
  f->out_size = &w->out_size;
  if (!open_source_file(f, archive) || !open_archive(f)) {
    set_why(why, f->error);
    rar_walk_close(w);
    return ARCHIVE_FAILED;
  }
  *walk = w;
  set_why(why, ARCHIVE_ERR_NONE);
  return ARCHIVE_OK;
}

int rar_walk_next(RarWalk* w, RarEntry* entry, ArchiveError* why) {
  RarFetch* f = &w->fetch;
  f->error = ARCHIVE_ERR_NONE;
  if (w->at_entry) {
    // A solid archive's stream runs through every entry: one the caller
    // passed over is still decoded, without output.
    if (!w->decoded && (f->main_flags & RAR_MAIN_SOLID) && !handle_entry(f, 0)) {
      set_why(why, f->error);
      return ARCHIVE_FAILED;
    }
    if (!src_seek(&f->src, f->next_block)) {
      set_why(why, ARCHIVE_ERR_OPEN);
      return ARCHIVE_FAILED;
    }
  }
  w->at_entry = 0;
  BlockFound found = find_file_block(f);
  if (found != BLOCK_FILE) {
    // The plain end of the archive is no error.
    set_why(why, found == BLOCK_SUB ? ARCHIVE_ERR_SUB_BLOCK : f->error);
    return ARCHIVE_FAILED;
  }
  w->at_entry = 1;
  w->decoded = 0;
  memcpy(entry->name, f->name, sizeof entry->name);
  entry->head_flags = f->hdr.head_flags;
  entry->pack_size = f->hdr.pack_size;
  entry->unp_size = f->hdr.unp_size;
  entry->file_crc = f->hdr.file_crc;
  entry->unp_ver = f->hdr.unp_ver;
  entry->method = f->hdr.method;
  set_why(why, ARCHIVE_ERR_NONE);
  return ARCHIVE_OK;
}

int rar_walk_extract(RarWalk* w, uint8_t** data, uint32_t* size, ArchiveError* why) {
  RarFetch* f = &w->fetch;
  *data = nullptr;
  *size = 0;
  if (!w->at_entry || w->decoded) {
    set_why(why, ARCHIVE_ERR_NOT_FOUND);
    return ARCHIVE_FAILED;
  }
  w->decoded = 1;
  f->error = ARCHIVE_ERR_NONE;
  f->out = nullptr;
  w->out_size = 0;
  int ok = handle_entry(f, 1);
  set_why(why, ok ? ARCHIVE_ERR_NONE : f->error);
  if (!ok) {
    free(f->out);
    f->out = nullptr;
    return ARCHIVE_FAILED;
  }
  *data = f->out;
  *size = w->out_size;
  f->out = nullptr;
  return ARCHIVE_OK;
}

void rar_walk_close(RarWalk* w) {
  if (!w) return;
  end_fetch(&w->fetch);
  if (w->fetch.src.stream) fclose(w->fetch.src.stream);
  free(w);
}
