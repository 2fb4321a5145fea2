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
};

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

// Walks blocks from the current position to the next file block (0x74) or
// sub-block (0x77). 0x74: 1 with the header and name read; 0x77: 2; nothing
// (end, short read, zero or backward size): 0.
static int find_file_block(RarFetch* f) {
  for (;;) {
    f->block_start = src_tell(&f->src);
    uint8_t h[32];
    memset(h, 0, sizeof h);
    int64_t got = src_read(&f->src, h, 32);
    if (got < 7) return 0;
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
    if (r.head_size < 7) return 0;
    f->next_block = f->block_start + r.head_size + ((r.head_flags & RAR_LONG_BLOCK) ? r.pack_size : 0);
    if (f->next_block <= f->block_start) return 0;
    if (r.head_type == RAR_SUB_HEAD) return 2;
    if (r.head_type == RAR_FILE_HEAD) {
      if (got < 32) return 0;  // a file header cut by the end of the archive
      f->hdr = r;
      uint32_t n = r.name_size < (uint32_t)RAR_NAME_MAX ? r.name_size : (uint32_t)RAR_NAME_MAX;
      int64_t k = src_read(&f->src, f->name, n);
      if (k < 0) return 0;
      f->name[k] = 0;
      return 1;
    }
    if (!src_seek(&f->src, f->next_block)) return 0;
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

// Decodes (or reads stored) the current entry; 1 when its bytes are right.
static int handle_entry(RarFetch* f, int wanted) {
  const RarFileHeader* h = &f->hdr;
  if (h->unp_ver < 13 || h->unp_ver > 20) return 0;
  // Sizes are checked against the archive before anything is allocated or
  // decoded: packed data must lie inside the file, and the unpacked size
  // must be reachable from it.
  uint64_t data_start = f->block_start + h->head_size;
  if (data_start + h->pack_size > f->src.size) return 0;
  if (h->method != 0x30 && (uint64_t)h->unp_size > ((uint64_t)h->pack_size + 64) * RAR_MAX_RATIO) return 0;
  int encrypted = f->password[0] && (h->head_flags & RAR_FILE_ENCRYPTED);
  f->crypt_version = encrypted ? h->unp_ver : 0;
  uint64_t cap = round16(h->unp_size);
  if (cap > 0xFFFFFFF0u) return 0;
  uint32_t out_cap = (uint32_t)cap;
  if (h->method == 0x30 && (uint64_t)out_cap > (uint64_t)h->pack_size + 15u) return 0;
  if (wanted) {
    if (out_cap < 16) out_cap = 16;
    f->out = (uint8_t*)calloc(1, out_cap);
    if (!f->out) return 0;
    *f->out_size = 0;
  }
  if (f->crypt_version) crypt_set_keys(&f->crypt, f->password);
  // The header may carry more than the name (comments, extra fields).
  if (!src_seek(&f->src, data_start)) return 0;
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
    if (got < 0 || (uint32_t)got < h->unp_size) return 0;
    *f->out_size = h->unp_size;
  }
  crypt_wipe(&f->crypt);
  if (!wanted) return 1;
  if (*f->out_size != h->unp_size) return 0;
  return crc32_of(f->out, h->unp_size) == h->file_crc;
}

static int extract(RarFetch* f) {
  uint8_t marker[7];
  if (src_read(&f->src, marker, 7) != 7) return 0;
  static const uint8_t rar_marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
  if (memcmp(marker, rar_marker, 7) != 0 && memcmp(marker, "Kembra!", 7) != 0) return 0;
  uint8_t mh[13];
  if (src_read(&f->src, mh, 13) != 13) return 0;
  f->main_flags = le16(mh + 3);
  uint32_t main_size = le16(mh + 5);
  // A main header claiming fewer than its 13 bytes is not walked backwards.
  if (main_size > 13 && !src_seek(&f->src, 7 + (uint64_t)main_size)) return 0;
  f->unpack.window = (uint8_t*)calloc(1, UNP_WINDOW_SIZE);
  if (!f->unpack.window) return 0;
  f->unpack.window_clean = 1;
  int solid = (f->main_flags & RAR_MAIN_SOLID) != 0;
  while (find_file_block(f) == 1) {
    int wanted = names_match(f->name, f->wanted);
    if (solid || wanted) {
      if (!handle_entry(f, wanted)) return 0;
    }
    if (wanted) return 1;
    if (!src_seek(&f->src, f->next_block)) return 0;
  }
  return 0;
}

static int run_fetch(RarFetch* f, uint8_t** data, uint32_t* size, const char* entry, const char* password) {
  crc32_table();
  strncpy(f->wanted, entry ? entry : "", RAR_NAME_MAX);
  f->wanted[RAR_NAME_MAX] = 0;
  if (password) {
    strncpy(f->password, password, sizeof f->password - 1);
    f->password[sizeof f->password - 1] = 0;
  }
  f->out_size = size;
  *size = 0;
  int ok = extract(f);
  volatile char* wipe = f->password;
  for (size_t i = 0; i < sizeof f->password; ++i) wipe[i] = 0;
  crypt_wipe(&f->crypt);
  free(f->unpack.window);
  f->unpack.window = nullptr;
  if (!ok) {
    free(f->out);
    *data = nullptr;
    *size = 0;
    return 0;
  }
  *data = f->out;
  return 1;
}

int rar_get(uint8_t** data, uint32_t* size, const char* entry, const char* archive, const char* password) {
  *data = nullptr;
  *size = 0;
  if (!archive) return 0;
  RarFetch* f = (RarFetch*)calloc(1, sizeof(RarFetch));
  if (!f) return 0;
  f->src.stream = fopen(archive, "rb");
  int ok = 0;
  if (f->src.stream) {
    if (fseeko(f->src.stream, 0, SEEK_END) == 0) {
      off_t end = ftello(f->src.stream);
      f->src.size = end < 0 ? 0 : (uint64_t)end;
      rewind(f->src.stream);
      ok = run_fetch(f, data, size, entry, password);
    }
    fclose(f->src.stream);
  }
  free(f);
  return ok;
}

int rar_get_memory(uint8_t** data, uint32_t* size, const char* entry, const uint8_t* archive,
                   uint32_t archive_size, const char* password) {
  *data = nullptr;
  *size = 0;
  RarFetch* f = (RarFetch*)calloc(1, sizeof(RarFetch));
  if (!f) return 0;
  f->src.mem = archive;
  f->src.mem_size = f->src.size = archive ? archive_size : 0;
  int ok = run_fetch(f, data, size, entry, password);
  free(f);
  return ok;
}

int rar_unpack_memory(uint8_t** data, uint32_t* size, const uint8_t* packed, uint32_t packed_size,
                      uint32_t unp_size) {
  *data = nullptr;
  *size = 0;
  RarFetch* f = (RarFetch*)calloc(1, sizeof(RarFetch));
  if (!f) return 0;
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
    return 0;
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
  return *size == unp_size;
}
