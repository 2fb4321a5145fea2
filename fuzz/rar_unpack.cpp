// Fuzz target: the RAR 2.0 decompressor fed raw packed bytes. The first four
// bytes give the unpacked size (low 18 bits: at most 256 KiB), the rest is the packed data.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "archive/rar.h"
#include "support/fuzz_seeds.h"
#include "writers/rar_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1u << 20)) return 0;
  uint32_t unp = ((uint32_t)data[0] | (uint32_t)data[1] << 8 | (uint32_t)data[2] << 16) & 0x3FFFF;
  uint8_t* out = nullptr;
  uint32_t n = 0;
  int ok = rar_unpack_memory(&out, &n, data + 4, (uint32_t)(size - 4), unp);
  if (n > unp || (ok && n != unp)) abort();
  free(out);
  return 0;
}

static FuzzInput with_size(const std::vector<uint8_t>& plain, std::vector<uint8_t> packed) {
  // The unpacked size (4 bytes, little-endian), then the packed bytes.
  FuzzInput in;
  in.reserve(4 + packed.size());
  uint32_t n = (uint32_t)plain.size();
  for (int i = 0; i < 4; ++i) in.push_back((uint8_t)(n >> (8 * i)));
  in.insert(in.end(), packed.begin(), packed.end());
  return in;
}

void fuzz_seeds(std::vector<FuzzInput>& out) {
  std::vector<uint8_t> text, pcm, runs;
  uint32_t s = 7;
  for (int i = 0; i < 4000; ++i) {
    s = s * 1664525u + 1013904223u;
    text.push_back((uint8_t)"the quick velmora\n"[(s >> 24) % 18]);
  }
  for (int i = 0; i < 6000; ++i) {  // stereo 16-bit samples
    int16_t v = (int16_t)(6000 * sin(i * 0.02 + (i & 1)));
    pcm.push_back((uint8_t)v);
    pcm.push_back((uint8_t)(v >> 8));
  }
  for (int i = 0; i < 3000; ++i) runs.push_back((uint8_t)((i / 50) * 3));
  for (int level : {1, 3, 5}) {
    out.push_back(with_size(text, rar_pack_stream(text.data(), text.size(), level)));
    out.push_back(with_size(pcm, rar_pack_stream(pcm.data(), pcm.size(), level)));
    out.push_back(with_size(runs, rar_pack_stream(runs.data(), runs.size(), level)));
  }
  std::vector<uint8_t> none;
  out.push_back(with_size(none, rar_pack_stream(none.data(), 0, 3)));
  // 256 KiB claimed from two packed bytes: more than they can reach, refused
  // before the output block is allocated.
  out.push_back(FuzzInput{0xFF, 0xFF, 0x03, 0x00, 0x80, 0x00});
}
