// RAR decoding throughput (MB of output per second) against zlib's inflate
// and the unar program on the same bytes, archive size against gzip -9, and
// packing speed, all in CPU time. Corpus: data.pak of the build (when present) and a
// generated mixed corpus of about 64 MB (text, binaries, 16-bit PCM).
//   bench_rar_decode [--mb N] [--level L]   (L: the mixed corpus's level, default 3)
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/rar.h"
#include "writers/rar_writer.h"

namespace {

// CPU seconds of this process and its finished children: the machine is
// shared, so wall time would measure the neighbours as much as the code.
double now_s() {
  struct rusage self, kids;
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &kids);
  auto sec = [](const struct timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return sec(self.ru_utime) + sec(self.ru_stime) + sec(kids.ru_utime) + sec(kids.ru_stime);
}

uint32_t lcg(uint32_t& s) { return s = s * 1664525u + 1013904223u; }

std::vector<uint8_t> gen_text(size_t n) {
  static const char* words[] = {"the ",   "velmora ", "party ", "invitation ", "scene ",   "camera ", "light ",
                                "of ",    "and ",     "a ",     "tunnel ",     "goddess ", "final ",  "credits ",
                                "music ", "render ",  "frame ", "order ",      "row ",     "with "};
  std::vector<uint8_t> out;
  uint32_t s = 1;
  int col = 0;
  while (out.size() < n) {
    uint32_t r = lcg(s) >> 8;
    const char* w = words[(r % 20 + (r >> 12) % 20) / 2];  // some words more common
    for (const char* p = w; *p; ++p) out.push_back((uint8_t)*p);
    col += (int)strlen(w);
    if (col > 70 || (r >> 20) % 53 == 0) {
      if ((r >> 25) % 7 == 0) out.push_back('.');
      out.push_back('\n');
      col = 0;
    }
    if ((r >> 16) % 97 == 0) {
      char num[16];
      snprintf(num, sizeof num, "%u ", r % 100000);
      for (const char* p = num; *p; ++p) out.push_back((uint8_t)*p);
    }
  }
  out.resize(n);
  return out;
}

// Real executables and libraries of this machine, in name order.
std::vector<uint8_t> gen_binary(size_t n) {
  std::vector<uint8_t> out;
  const char* dirs[] = {"/usr/bin", "/usr/lib/x86_64-linux-gnu"};
  for (const char* d : dirs) {
    DIR* dir = opendir(d);
    if (!dir) continue;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) names.push_back(e->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      std::string p = std::string(d) + "/" + name;
      struct stat st;
      if (stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (8 << 20)) continue;
      FILE* f = fopen(p.c_str(), "rb");
      if (!f) continue;
      std::vector<uint8_t> b((size_t)st.st_size);
      size_t got = fread(b.data(), 1, b.size(), f);
      fclose(f);
      out.insert(out.end(), b.begin(), b.begin() + got);
      if (out.size() >= n) {
        out.resize(n);
        return out;
      }
    }
  }
  uint32_t s = 5;  // not enough files: pad with structured records
  while (out.size() < n) out.push_back((uint8_t)((out.size() & 15) < 4 ? out.size() >> 4 : lcg(s) >> 29));
  return out;
}

// 44.1 kHz stereo 16-bit: a small synth tune (notes with decaying partials).
std::vector<uint8_t> gen_pcm(size_t n) {
  std::vector<uint8_t> out;
  out.reserve(n);
  uint32_t s = 9;
  const double notes[] = {220.0, 246.9, 261.6, 293.7, 329.6, 349.2, 392.0, 440.0};
  size_t frame = 0;
  while (out.size() < n) {
    double t = frame / 44100.0;
    int beat = (int)(t * 4);
    double nt = t * 4 - beat;
    double f = notes[(beat * 5 + beat / 8) % 8];
    double env = exp(-3.0 * nt);
    double v = env * (0.5 * sin(2 * M_PI * f * t) + 0.25 * sin(4 * M_PI * f * t) + 0.12 * sin(6 * M_PI * f * t));
    double bass = 0.3 * sin(2 * M_PI * notes[(beat / 4) % 8] / 2 * t);
    for (int c = 0; c < 2; ++c) {
      double x = (c ? 0.8 * v + bass : v + 0.8 * bass) * 12000 + (int)(lcg(s) >> 28) - 8;
      int16_t q = (int16_t)std::max(-32768.0, std::min(32767.0, x));
      out.push_back((uint8_t)q);
      out.push_back((uint8_t)(q >> 8));
    }
    ++frame;
  }
  out.resize(n);
  return out;
}

struct Part {
  std::string name;
  std::vector<uint8_t> data;
};

bool write_file(const std::string& p, const std::vector<uint8_t>& b) {
  FILE* f = fopen(p.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
  return fclose(f) == 0 && ok;
}

std::vector<uint8_t> read_file(const std::string& p) {
  std::vector<uint8_t> b;
  FILE* f = fopen(p.c_str(), "rb");
  if (!f) return b;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fseek(f, 0, SEEK_SET);
  b.resize(n > 0 ? (size_t)n : 0);
  if (fread(b.data(), 1, b.size(), f) != b.size()) b.clear();
  fclose(f);
  return b;
}

std::vector<uint8_t> deflate_bytes(const std::vector<uint8_t>& in, int level) {
  uLongf cap = compressBound(in.size());
  std::vector<uint8_t> out(cap);
  compress2(out.data(), &cap, in.data(), in.size(), level);
  out.resize(cap);
  return out;
}

// Seconds for the best of `reps` runs of f().
template <class F>
double best_time(int reps, F f) {
  double best = 1e30;
  for (int i = 0; i < reps; ++i) {
    double t0 = now_s();
    f();
    best = std::min(best, now_s() - t0);
  }
  return best;
}

double mb(size_t bytes) { return bytes / 1e6; }

// Measures one archive of `parts` (already written at `path`).
void measure(const char* title, const std::string& path, const std::vector<Part>& parts, const char* password,
             double pack_seconds) {
  size_t total = 0;
  for (const Part& p : parts) total += p.data.size();
  std::vector<uint8_t> archive = read_file(path);
  // ours: fetch every entry from the archive file. Both decoders hand back a
  // fresh block per entry, as a loader gets it; only the fetches and the
  // inflates are timed, the checks against the originals come after.
  bool ok = true;
  std::vector<uint8_t*> blocks(parts.size());
  std::vector<uint32_t> sizes(parts.size());
  auto check_and_free = [&](bool zlib_ok) {
    for (size_t i = 0; i < parts.size(); ++i) {
      if (!zlib_ok || !blocks[i] || sizes[i] != parts[i].data.size() ||
          memcmp(blocks[i], parts[i].data.data(), sizes[i]) != 0)
        ok = false;
      free(blocks[i]);
      blocks[i] = nullptr;
    }
  };
  double ours = 1e30;
  for (int rep = 0; rep < 5; ++rep) {
    double t0 = now_s();
    for (size_t i = 0; i < parts.size(); ++i)
      rar_get(&blocks[i], &sizes[i], parts[i].name.c_str(), path.c_str(), password);
    ours = std::min(ours, now_s() - t0);
    check_and_free(true);
  }
  // zlib at gzip -6 (inflate speed) and gzip -9 (size)
  std::vector<std::vector<uint8_t>> z6;
  size_t z6_size = 0, z9_size = 0;
  for (const Part& p : parts) {
    z6.push_back(deflate_bytes(p.data, 6));
    z6_size += z6.back().size();
    z9_size += deflate_bytes(p.data, 9).size() + 18;  // gzip header and trailer
  }
  double inflate_s = 1e30;
  for (int rep = 0; rep < 5; ++rep) {
    bool zlib_ok = true;
    double t0 = now_s();
    for (size_t i = 0; i < parts.size(); ++i) {
      uLongf n = parts[i].data.size();
      blocks[i] = (uint8_t*)malloc(n ? n : 1);
      zlib_ok = zlib_ok && blocks[i] && uncompress(blocks[i], &n, z6[i].data(), z6[i].size()) == Z_OK;
      sizes[i] = (uint32_t)n;
    }
    inflate_s = std::min(inflate_s, now_s() - t0);
    check_and_free(zlib_ok);
  }
  // unar: extract the whole archive into a scratch folder
  double unar_s = -1;
  if (system("command -v unar >/dev/null 2>&1") == 0) {
    std::string dir = path + ".unar";
    std::string cmd = "rm -rf '" + dir + "' && unar -q -f -o '" + dir + "' " +
                      (password && password[0] ? std::string("-p '") + password + "' " : "") + "'" + path +
                      "' >/dev/null 2>&1";
    unar_s = best_time(3, [&] {
      if (system(cmd.c_str()) != 0) ok = false;
    });
    std::string rm = "rm -rf '" + dir + "'";
    if (system(rm.c_str()) != 0) ok = false;
  }
  printf("\n== %s: %zu entries, %.1f MB%s\n", title, parts.size(), mb(total), ok ? "" : "  (MISMATCH!)");
  printf("  size:    ours %.2f MB (%.1f%%)   gzip -9 %.2f MB (%.1f%%)   ours/gzip-9 = %.3f\n", mb(archive.size()),
         100.0 * archive.size() / total, mb(z9_size), 100.0 * z9_size / total, (double)archive.size() / z9_size);
  printf("  decode:  ours %.1f MB/s   zlib inflate (-6) %.1f MB/s   ours/inflate = %.2f\n", mb(total) / ours,
         mb(total) / inflate_s, inflate_s / ours);
  if (unar_s > 0)
    printf("           unar %.1f MB/s (whole program, extracting to disk)   ours/unar = %.1fx\n", mb(total) / unar_s,
           unar_s / ours);
  if (pack_seconds > 0) printf("  pack:    %.1f MB/s\n", mb(total) / pack_seconds);
}

}  // namespace

int main(int argc, char** argv) {
  size_t total_mb = 64;
  int level = 3;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--mb") && i + 1 < argc) total_mb = (size_t)atoi(argv[++i]);
    else if (!strcmp(argv[i], "--level") && i + 1 < argc) level = atoi(argv[++i]);
  }
  std::string tmp = "/tmp/bench_rar_decode." + std::to_string(getpid());
  if (mkdir(tmp.c_str(), 0700) != 0) return 1;

  // The build's data.pak, when it has been made.
  std::string pak = std::string(VELMORA_BUILD_DIR) + "/data.pak";
  const char* env_pw = getenv("VELMORA_PAK_PASSWORD");
  std::string pak_password = env_pw ? env_pw : "qorvashel";
  std::vector<uint8_t> pak_image = read_file(pak);
  std::vector<RarEntryInfo> pak_entries;
  if (!pak_image.empty() && rar_list_entries(pak_image, pak_entries) && !pak_entries.empty()) {
    std::vector<Part> parts;
    for (const RarEntryInfo& e : pak_entries) {
      uint8_t* d = nullptr;
      uint32_t n = 0;
      if (!rar_get(&d, &n, e.name.c_str(), pak.c_str(), pak_password.c_str())) {
        fprintf(stderr, "data.pak: cannot read %s\n", e.name.c_str());
        continue;
      }
      parts.push_back({e.name, std::vector<uint8_t>(d, d + n)});
      free(d);
    }
    measure("data.pak", pak, parts, pak_password.c_str(), 0);
    // The same entries without the cipher, to show what it costs.
    std::vector<RarEntryInput> in;
    for (const Part& p : parts) in.push_back({p.name, p.data, 0x5A210000});
    RarWriteOptions o;
    o.level = 5;
    std::string plain = tmp + "/plain.pak";
    double s = best_time(1, [&] { write_file(plain, rar_write_archive(in, o)); });
    measure("data.pak contents, -m5, not encrypted", plain, parts, nullptr, s);
  } else {
    printf("(no data.pak at %s: skipped)\n", pak.c_str());
  }

  size_t unit = total_mb * 1000000 / 8;
  std::vector<Part> parts = {{"corpus\\text.txt", gen_text(3 * unit)},
                             {"corpus\\binaries.bin", gen_binary(3 * unit)},
                             {"corpus\\music.pcm", gen_pcm(2 * unit)}};
  std::vector<RarEntryInput> in;
  for (const Part& p : parts) in.push_back({p.name, p.data, 0x5A210000});
  RarWriteOptions o;
  o.level = level;
  std::vector<uint8_t> image;
  double pack_s = best_time(1, [&] { image = rar_write_archive(in, o); });
  std::string path = tmp + "/corpus.rar";
  write_file(path, image);
  char title[64];
  snprintf(title, sizeof title, "mixed corpus, -m%d", level);
  measure(title, path, parts, nullptr, pack_s);
  for (const Part& p : parts) {
    std::string one = tmp + "/one.rar";
    std::vector<RarEntryInput> single(1, RarEntryInput{p.name, p.data, 0x5A210000});
    double s = best_time(1, [&] { write_file(one, rar_write_archive(single, o)); });
    measure(p.name.c_str(), one, {p}, nullptr, s);
  }
  std::string rm = "rm -rf '" + tmp + "'";
  return system(rm.c_str()) == 0 ? 0 : 1;
}
