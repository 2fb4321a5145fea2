// Helpers of the picture tests: scratch folders, files as bytes, and
// ImageMagick (the real one at /usr/bin) as the independent reader.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/vfile.h"
#include "gfxlib/bitmap.h"

namespace picture_test {

typedef std::vector<uint8_t> Bytes;

inline const char* const kConvert = "/usr/bin/convert";

// A fresh folder removed again at the end of the test.
struct ScratchDir {
  std::string path;
  ScratchDir() {
    char name[] = "/tmp/velmora_pictures_XXXXXX";
    if (mkdtemp(name)) path = name;
  }
  ~ScratchDir() {
    if (!path.empty()) (void)!system(("rm -rf '" + path + "'").c_str());
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
};

inline bool write_bytes(const std::string& path, const Bytes& b) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  size_t n = fwrite(b.data(), 1, b.size(), f);
  return fclose(f) == 0 && n == b.size();
}

inline Bytes read_bytes(const std::string& path) {
  Bytes b;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return b;
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) b.insert(b.end(), chunk, chunk + n);
  fclose(f);
  return b;
}

inline int run(const std::string& cmd) { return system((cmd + " >/dev/null 2>&1").c_str()); }

// A picture as a viewer shows it: rows top first, R,G,B,A per pixel.
struct Rgba {
  int width = 0;
  int height = 0;
  Bytes pixels;
  const uint8_t* at(int x, int y) const { return &pixels[((size_t)y * width + x) * 4]; }
};

// ImageMagick's reading of a file, turned upright with -auto-orient.
inline bool magick_read(const std::string& path, const ScratchDir& dir, Rgba* out) {
  std::string raw = dir.file("magick.rgba");
  std::string cmd = std::string(kConvert) + " '" + path + "' -auto-orient -format '%w %h' -write info:- -depth 8 rgba:'" +
                    raw + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  int ok = fscanf(p, "%d %d", &out->width, &out->height);
  if (pclose(p) != 0) return false;
  out->pixels = read_bytes(raw);
  return ok == 2 && out->pixels.size() == (size_t)out->width * out->height * 4;
}

// Loads bytes through the virtual file layer with a handle-taking reader.
inline int load_memory(int (*reader)(VFile*, Bitmap*), const Bytes& bytes, Bitmap* bitmap) {
  VFile f;
  vfile_open_memory(&f, bytes.data(), (uint32_t)bytes.size());
  int r = reader(&f, bitmap);
  vfile_close(&f);
  return r;
}

// Little-endian building of hand-made files.
inline void put8(Bytes* b, int v) { b->push_back((uint8_t)v); }
inline void put16(Bytes* b, int v) {
  b->push_back((uint8_t)(v & 0xFF));
  b->push_back((uint8_t)((v >> 8) & 0xFF));
}
inline void put(Bytes* b, std::initializer_list<int> values) {
  for (int v : values) b->push_back((uint8_t)v);
}

}  // namespace picture_test

namespace picture_test {

// Test pictures: a few solid stretches (run packets) and busy pixels (raw
// packets), the same on every run.
inline uint8_t pattern(int x, int y, int channel) {
  if (x < 5) return (uint8_t)(40 * channel + 7 * y);
  uint32_t v = (uint32_t)(x * 73856093u) ^ (uint32_t)(y * 19349663u) ^ (uint32_t)(channel * 83492791u);
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  return (uint8_t)(v >> 24);
}

// `count` distinct colours (R,G,B), all of them used by the first pixels.
inline Bytes distinct_colours(int count) {
  Bytes c;
  for (int i = 0; i < count; ++i) {
    c.push_back((uint8_t)(i * 37 + 11));
    c.push_back((uint8_t)(255 - i));
    c.push_back((uint8_t)((i * 91) ^ 0x5A));
  }
  return c;
}

inline int colour_index(int x, int y, int width, int count) {
  int i = y * width + x;
  return i < count ? i : pattern(x, y, 0) % count;
}

// What the test reads from a file's header itself.
struct TgaFacts {
  int image_type;
  int top_first;
  int map_length;
  int map_bits;
  size_t map_offset;
};

inline TgaFacts tga_facts(const Bytes& file) {
  TgaFacts f = {};
  if (file.size() < 18) return f;
  f.image_type = file[2];
  f.top_first = (file[17] & 0x20) != 0;
  f.map_length = file[5] | (file[6] << 8);
  f.map_bits = file[7];
  f.map_offset = 18 + file[0];
  return f;
}

// A colour map entry as stored in the file: 24 bits B,G,R or 16 bits
// A1R5G5B5 (components widened as ImageMagick widens them).
inline void tga_map_entry(const Bytes& file, const TgaFacts& f, int index, uint8_t* rgb) {
  if (f.map_bits == 24) {
    const uint8_t* e = &file[f.map_offset + (size_t)index * 3];
    rgb[0] = e[2], rgb[1] = e[1], rgb[2] = e[0];
    return;
  }
  const uint8_t* e = &file[f.map_offset + (size_t)index * 2];
  int v = e[0] | (e[1] << 8);
  int parts[3] = {(v >> 10) & 31, (v >> 5) & 31, v & 31};
  for (int c = 0; c < 3; ++c) rgb[c] = (uint8_t)((parts[c] * 255 + 15) / 31);
}

// Our bitmap as a viewer shows it, for comparison with ImageMagick: `file`
// holds the file's bytes for what the bitmap does not keep (the TGA origin
// bit, a colour map that is not the 256 x 24-bit kind, the PCX palette's
// stored 0..255 values).
inline Rgba display_of(const Bitmap& b, const Bytes& file, bool pcx) {
  Rgba out;
  out.width = b.width;
  out.height = b.height;
  out.pixels.assign((size_t)b.width * b.height * 4, 255);
  const TgaFacts facts = pcx ? TgaFacts{} : tga_facts(file);
  const bool top_first = pcx || facts.top_first;
  const int bytes = (b.bpp + 7) / 8;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      const int row = top_first ? y : b.height - 1 - y;
      const uint8_t* p = b.pixels + ((size_t)row * b.width + x) * bytes;
      uint8_t* d = &out.pixels[((size_t)y * b.width + x) * 4];
      if (b.bpp == 8 && pcx) {
        memcpy(d, &file[file.size() - 768 + p[0] * 3], 3);
      } else if (b.bpp == 8 && b.palette) {
        memcpy(d, b.palette + p[0] * 3, 3);
      } else if (b.bpp == 8 && (facts.image_type == 1 || facts.image_type == 9)) {
        tga_map_entry(file, facts, p[0], d);
      } else if (b.bpp == 8) {
        d[0] = d[1] = d[2] = p[0];
      } else if (b.bpp == 24) {
        memcpy(d, p, 3);
      } else {
        d[0] = p[2], d[1] = p[1], d[2] = p[0];
        if (!pcx) d[3] = p[3];
      }
    }
  return out;
}

// First differing pixel, for a readable failure.
inline ::testing::AssertionResult same_picture(const Rgba& ours, const Rgba& theirs) {
  if (ours.width != theirs.width || ours.height != theirs.height)
    return ::testing::AssertionFailure() << "size " << ours.width << "x" << ours.height << " vs " << theirs.width << "x"
                                         << theirs.height;
  for (int y = 0; y < ours.height; ++y)
    for (int x = 0; x < ours.width; ++x)
      if (memcmp(ours.at(x, y), theirs.at(x, y), 4) != 0) {
        const uint8_t *a = ours.at(x, y), *b = theirs.at(x, y);
        return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") ours " << (int)a[0] << "," << (int)a[1]
                                             << "," << (int)a[2] << "," << (int)a[3] << " theirs " << (int)b[0] << ","
                                             << (int)b[1] << "," << (int)b[2] << "," << (int)b[3];
      }
  return ::testing::AssertionSuccess();
}

// Source pictures for ImageMagick to convert: kinds of content.
enum SourceKind { SOURCE_RGB, SOURCE_RGBA, SOURCE_GREY, SOURCE_COLOURS_256, SOURCE_COLOURS_16 };

// The reference picture (upright RGBA) and a file ImageMagick reads it from
// (PPM, PGM or PAM).
inline Rgba make_source(SourceKind kind, int width, int height, const std::string& path) {
  Rgba ref;
  ref.width = width;
  ref.height = height;
  ref.pixels.assign((size_t)width * height * 4, 255);
  const int colours = kind == SOURCE_COLOURS_256 ? 256 : 16;
  const Bytes table = distinct_colours(colours);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* d = &ref.pixels[((size_t)y * width + x) * 4];
      if (kind == SOURCE_COLOURS_256 || kind == SOURCE_COLOURS_16) {
        memcpy(d, &table[(size_t)colour_index(x, y, width, colours) * 3], 3);
      } else if (kind == SOURCE_GREY) {
        d[0] = d[1] = d[2] = pattern(x, y, 0);
      } else {
        for (int c = 0; c < 3; ++c) d[c] = pattern(x, y, c);
        if (kind == SOURCE_RGBA) d[3] = pattern(x, y, 3);
      }
    }
  Bytes file;
  std::string head;
  if (kind == SOURCE_RGBA)
    head = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
           "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  else
    head = std::string(kind == SOURCE_GREY ? "P5" : "P6") + "\n" + std::to_string(width) + " " +
           std::to_string(height) + "\n255\n";
  file.assign(head.begin(), head.end());
  for (size_t i = 0; i < (size_t)width * height; ++i) {
    const uint8_t* p = &ref.pixels[i * 4];
    if (kind == SOURCE_GREY)
      file.push_back(p[0]);
    else
      file.insert(file.end(), p, p + (kind == SOURCE_RGBA ? 4 : 3));
  }
  write_bytes(path, file);
  return ref;
}

}  // namespace picture_test
