// Fuzz target: the archive walk and fetch (block headers, sizes, names,
// decryption and unpacking of the entries on the way) over an archive image.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "archive/rar.h"
#include "support/fuzz_seeds.h"
#include "writers/rar_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static const char* const names[] = {"data\\a.txt", "DATA/C.TXT", "data\\b.bin"};
  static const char* const passwords[] = {"pw", nullptr, "pw"};
  for (int i = 0; i < 3; ++i) {
    uint8_t* out = nullptr;
    uint32_t n = 0;
    int ok = rar_get_memory(&out, &n, names[i], data, (uint32_t)size, passwords[i]);
    if (ok && n) {
      // Touch every byte: the block must really be n bytes long.
      volatile uint8_t sum = 0;
      for (uint32_t k = 0; k < n; ++k) sum += out[k];
    }
    if (!ok && (out || n)) abort();
    free(out);
  }
  return 0;
}

static std::vector<uint8_t> seed_bytes(size_t n, uint32_t seed, int kind) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    if (kind == 0) v[i] = "abcd efgh\r\n"[(seed >> 24) % 11];
    else if (kind == 1) v[i] = (uint8_t)(int)(100 * sin(i * 0.05) + ((seed >> 28) & 3));
    else v[i] = (uint8_t)(i / 7);
  }
  return v;
}

void fuzz_seeds(std::vector<FuzzInput>& out) {
  struct Mode {
    int level;
    bool solid;
    const char* password;
  };
  const Mode modes[] = {{0, false, ""}, {1, false, ""}, {3, true, ""}, {3, false, "pw"}, {5, true, "pw"}, {0, false, "pw"}};
  for (const Mode& m : modes) {
    std::vector<RarEntryInput> in(3);
    in[0].name = "data\\a.txt";
    in[0].data = seed_bytes(700, 1, 0);
    in[1].name = "data\\b.bin";
    in[1].data = seed_bytes(3000, 2, 1);
    in[2].name = "data\\c.txt";
    in[2].data = seed_bytes(300, 3, 2);
    RarWriteOptions o;
    o.level = m.level;
    o.solid = m.solid;
    o.password = m.password;
    out.push_back(rar_write_archive(in, o));
  }
  // Hostile headers: an entry claiming 2 GiB from ten packed bytes (refused
  // before allocating), one marked as RAR 1.5, one needing RAR 2.9, and a
  // file header cut short by the end of the archive.
  const uint8_t versions[][2] = {{20, 0x33}, {15, 0x33}, {29, 0x33}, {15, 0x30}};
  for (const auto& v : versions) {
    FuzzInput a = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00, 0, 0, 0x73, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t file[] = {0, 0, 0x74, 0x00, 0x80, 42, 0, 10, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0,
                            0, v[0], v[1], 10, 0, 0, 0, 0, 0, 'd', 'a', 't', 'a', '\\', 'a', '.', 't', 'x', 't'};
    a.insert(a.end(), file, file + sizeof file);
    a.insert(a.end(), 10, 0x5A);
    out.push_back(a);
  }
  out.push_back(FuzzInput(out.back().begin(), out.back().begin() + 7 + 13 + 20));
}
