// Shared helpers of the archive tests: generated corpora and temp files.
#pragma once
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "writers/rar_writer.h"

namespace archive_test {

// Builds a fresh directory named after `name` under the gtest temp dir by deleting any old one and
// recreating it through the shell; returns an empty string when that command does not exit with 0.
inline std::string temp_dir(const std::string& name) {
  std::string d = ::testing::TempDir() + "archive_" + name;
  std::string cmd = "rm -rf '" + d + "' && mkdir -p '" + d + "'";
  if (system(cmd.c_str()) != 0) return "";
  return d;
}

// True only when every byte was written and the close also succeeded; the file is closed even
// after a short write.
inline bool write_bytes(const std::string& path, const std::vector<uint8_t>& b) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
  return fclose(f) == 0 && ok;
}

// Replaces the contents of `b` with the whole file, one byte at a time; false only when the file
// cannot be opened.
inline bool read_bytes(const std::string& path, std::vector<uint8_t>& b) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  b.clear();
  int c;
  while ((c = fgetc(f)) != EOF) b.push_back((uint8_t)c);
  fclose(f);
  return true;
}

// Deterministic pseudo-random bytes.
inline uint32_t lcg(uint32_t& s) { return s = s * 1664525u + 1013904223u; }

// Text-like data: words joined until exactly `n` bytes, the last word cut short if needed.
inline std::vector<uint8_t> text_bytes(size_t n, uint32_t seed) {
  static const char* words[] = {"velmora ", "party ",  "invitation ", "scene ", "camera ", "light ",
                                "tunnel ",  "goddess ", "\r\n",        "order ", "row ",    "0123 "};
  std::vector<uint8_t> out;
  while (out.size() < n) {
    // When bits 16 to 18 of the first draw are all zero (1 draw in 8), "\r\n" is taken; otherwise
    // a second draw picks any of the 12 words. So each word costs one or two draws.
    const char* w = words[lcg(seed) >> 16 & 7 ? (lcg(seed) >> 20) % 12 : 8];
    for (const char* p = w; *p && out.size() < n; ++p) out.push_back((uint8_t)*p);
  }
  return out;
}

inline std::vector<uint8_t> noise_bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  // Keeps only the top 8 bits of each draw.
  for (size_t i = 0; i < n; ++i) out[i] = (uint8_t)(lcg(seed) >> 24);
  return out;
}

// Structured binary: records with counters, small floats and repeats.
inline std::vector<uint8_t> binary_bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> out;
  uint32_t k = 0;
  while (out.size() < n) {
    float f = (float)sin(k * 0.01) * 100.0f;
    // Each 16-byte record holds the counter `k` and the float in host byte order, then eight
    // filler bytes.
    uint8_t rec[16];
    memcpy(rec, &k, 4);
    memcpy(rec + 4, &f, 4);
    // Each filler byte is normally its own index 8 to 15; when a draw's top 4 bits are zero (1 in
    // 16), it is a random byte instead.
    for (int i = 8; i < 16; ++i) rec[i] = (uint8_t)((lcg(seed) >> 28) == 0 ? lcg(seed) >> 24 : i);
    for (int i = 0; i < 16 && out.size() < n; ++i) out.push_back(rec[i]);
    ++k;
  }
  return out;
}

// Interleaved 16-bit PCM: `channels` voices of mixed sines with a little noise.
inline std::vector<uint8_t> pcm_bytes(size_t frames, int channels, uint32_t seed) {
  std::vector<uint8_t> out;
  out.reserve(frames * channels * 2);
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      // Each channel has its own frequency (0.031 + 0.013 * c) plus a second sine shifted by c,
      // with noise from 0 to 31 * 20. The peak of 7000 + 2500 + 620 stays inside int16.
      double v = 7000 * sin(i * (0.031 + 0.013 * c)) + 2500 * sin(i * 0.173 + c) + (int)(lcg(seed) >> 27) * 20;
      int16_t s = (int16_t)v;
      // Little-endian: low byte first.
      out.push_back((uint8_t)s);
      out.push_back((uint8_t)(s >> 8));
    }
  return out;
}

}  // namespace archive_test
