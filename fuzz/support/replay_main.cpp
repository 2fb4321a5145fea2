// Replays a fuzz target on its generated seeds and on a fixed set of
// mutations of them (truncations, bit flips, byte stores, splices), so that
// CI exercises every reader of outside bytes without a fuzzing engine.
// `--write-seeds DIR` writes the seeds as files for a libFuzzer campaign.
#include "support/fuzz_seeds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// xorshift: the same mutations on every machine and every run.
struct Rng { uint32_t s; };
uint32_t rng_next(Rng* r) {
  uint32_t x = r->s;
  x ^= x << 13; x ^= x >> 17; x ^= x << 5;
  r->s = x;
  return x;
}

void run(const FuzzInput& in) { LLVMFuzzerTestOneInput(in.data(), in.size()); }

void mutate(const FuzzInput& seed, const std::vector<FuzzInput>& all, Rng* r, FuzzInput* out) {
  *out = seed;
  uint32_t edits = 1 + rng_next(r) % 4;
  for (uint32_t e = 0; e < edits; ++e) {
    switch (rng_next(r) % 5) {
      case 0:  // truncate
        if (!out->empty()) out->resize(rng_next(r) % out->size());
        break;
      case 1:  // flip a bit
        if (!out->empty()) (*out)[rng_next(r) % out->size()] ^= (uint8_t)(1u << (rng_next(r) % 8));
        break;
      case 2: {  // store an interesting byte
        static const uint8_t interesting[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x10, 0x40};
        if (!out->empty()) (*out)[rng_next(r) % out->size()] = interesting[rng_next(r) % sizeof interesting];
        break;
      }
      case 3: {  // store a large 32-bit value
        if (out->size() >= 4) {
          size_t at = rng_next(r) % (out->size() - 3);
          uint32_t v = (rng_next(r) & 1) ? 0xFFFFFFFFu : 0x7FFFFFF0u + (rng_next(r) % 16);
          memcpy(out->data() + at, &v, 4);
        }
        break;
      }
      default: {  // splice the tail of another seed
        const FuzzInput& other = all[rng_next(r) % all.size()];
        if (!other.empty() && !out->empty()) {
          size_t at = rng_next(r) % out->size();
          size_t from = rng_next(r) % other.size();
          out->resize(at);
          out->insert(out->end(), other.begin() + (long)from, other.end());
        }
        break;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<FuzzInput> seeds;
  fuzz_seeds(seeds);
  if (argc == 3 && strcmp(argv[1], "--write-seeds") == 0) {
    for (size_t i = 0; i < seeds.size(); ++i) {
      std::string path = std::string(argv[2]) + "/seed_" + std::to_string(i);
      FILE* f = fopen(path.c_str(), "wb");
      if (!f) { fprintf(stderr, "cannot write %s\n", path.c_str()); return 1; }
      fwrite(seeds[i].data(), 1, seeds[i].size(), f);
      fclose(f);
    }
    printf("%zu seeds written to %s\n", seeds.size(), argv[2]);
    return 0;
  }
  int mutations = 3000;
  if (argc == 3 && strcmp(argv[1], "--mutations") == 0) mutations = atoi(argv[2]);
  if (seeds.empty()) { fprintf(stderr, "no seeds\n"); return 1; }
  for (const FuzzInput& s : seeds) run(s);
  Rng r = {0x9E3779B9u};
  FuzzInput m;
  for (int i = 0; i < mutations; ++i) {
    mutate(seeds[(size_t)i % seeds.size()], seeds, &r, &m);
    run(m);
  }
  printf("%zu seeds and %d mutations replayed\n", seeds.size(), mutations);
  return 0;
}
