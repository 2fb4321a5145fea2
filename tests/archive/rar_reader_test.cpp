// The archive reader against real third-party archives, damaged archives and
// the virtual file layer's fallback to the disk.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/crc.h"
#include "archive/rar.h"
#include "archive/vfile.h"
#include "archive_fixtures.h"
#include "support/testdata.h"
#include "writers/rar_writer.h"

using namespace archive_test;

namespace {

struct RealCase {
  const char* file;
  const char* entry;
  const char* password;
  const char* content;  // null: the fetch must fail
  uint32_t crc;
};

const RealCase kRealCases[] = {
    {"rar/rar2-unix-owner.rar", "file.txt", nullptr, "foo\n", 0x7e3265a8},
    {"rar/rar2-unix-owner.rar", "FILE.TXT", nullptr, "foo\n", 0x7e3265a8},
    {"rar/rar202-comment-psw.rar", "FILE1.TXT", "password", "file1\r\n", 0x7a197dba},
    {"rar/rar202-comment-psw.rar", "file2.txt", "password", "file2\r\n", 0x785fc3e3},
    // wrong, missing and empty passwords fail through the CRC check
    {"rar/rar202-comment-psw.rar", "FILE1.TXT", "Password", nullptr, 0},
    {"rar/rar202-comment-psw.rar", "FILE2.TXT", nullptr, nullptr, 0},
    {"rar/rar202-comment-psw.rar", "FILE2.TXT", "", nullptr, 0},
    {"rar/rar202-comment-psw.rar", "FILE3.TXT", "password", nullptr, 0},
};

TEST(RarReader, RealArchives) {
  REQUIRE_TESTDATA();
  for (const RealCase& c : kRealCases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.entry);
    uint8_t* data = (uint8_t*)1;
    uint32_t size = 99;
    int ok = rar_get(&data, &size, c.entry, testdata_path(c.file).c_str(), c.password);
    if (!c.content) {
      EXPECT_EQ(ok, 0);
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(size, 0u);
      continue;
    }
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(size, strlen(c.content));
    EXPECT_EQ(memcmp(data, c.content, size), 0);
    EXPECT_EQ(crc32_of(data, size), c.crc);
    free(data);
  }
}

// A small archive of our own to damage: three compressed entries.
std::vector<uint8_t> sample_archive(bool solid, const char* password = "") {
  std::vector<RarEntryInput> in(3);
  in[0].name = "data\\a.txt";
  in[0].data = text_bytes(20000, 1);
  in[1].name = "data\\b.bin";
  in[1].data = binary_bytes(30000, 2);
  in[2].name = "data\\c.txt";
  in[2].data = text_bytes(5000, 3);
  for (auto& e : in) e.dos_time = 0x5A210000;
  RarWriteOptions o;
  o.solid = solid;
  o.password = password;
  return rar_write_archive(in, o);
}

int fetch(const std::vector<uint8_t>& a, const char* name, std::vector<uint8_t>* out = nullptr,
          const char* password = nullptr) {
  uint8_t* d = nullptr;
  uint32_t n = 0;
  int ok = rar_get_memory(&d, &n, name, a.data(), (uint32_t)a.size(), password);
  if (ok && out) out->assign(d, d + n);
  if (!ok) {
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(n, 0u);
  }
  free(d);
  return ok;
}

TEST(RarReader, NamesMatchWithoutCaseOrSeparator) {
  std::vector<uint8_t> a = sample_archive(false);
  for (const char* name : {"data\\a.txt", "DATA\\A.TXT", "data/a.txt", "data_a.txt", "Data/B.Bin"})
    EXPECT_EQ(fetch(a, name), 1) << name;
  for (const char* name : {"data\\a.tx", "a.txt", "data\\a.txt ", ""}) EXPECT_EQ(fetch(a, name), 0) << name;
}

TEST(RarReader, AlternativeMarkerIsAccepted) {
  std::vector<uint8_t> a = sample_archive(false);
  memcpy(a.data(), "Kembra!", 7);
  EXPECT_EQ(fetch(a, "data\\c.txt"), 1);
  memcpy(a.data(), "Rar!\x1a\x07\x01", 7);
  EXPECT_EQ(fetch(a, "data\\c.txt"), 0);
}

// Offsets of the file blocks of an archive made by our writer.
std::vector<size_t> block_offsets(const std::vector<uint8_t>& a) {
  std::vector<size_t> out;
  size_t p = 20;
  while (p + 32 <= a.size()) {
    out.push_back(p);
    uint32_t hs = a[p + 5] | a[p + 6] << 8;
    uint32_t ps = a[p + 7] | a[p + 8] << 8 | a[p + 9] << 16 | (uint32_t)a[p + 10] << 24;
    p += hs + ps;
  }
  return out;
}

void put32(std::vector<uint8_t>& a, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) a[at + i] = (uint8_t)(v >> (8 * i));
}

TEST(RarReader, DamagedArchivesFailCleanly) {
  const std::vector<uint8_t> good = sample_archive(false);
  const std::vector<size_t> blocks = block_offsets(good);
  ASSERT_EQ(blocks.size(), 3u);
  struct Damage {
    const char* what;
    void (*apply)(std::vector<uint8_t>& a, const std::vector<size_t>& b);
  };
  const Damage cases[] = {
      {"cut inside the marker", [](std::vector<uint8_t>& a, const std::vector<size_t>&) { a.resize(5); }},
      {"cut inside the main header", [](std::vector<uint8_t>& a, const std::vector<size_t>&) { a.resize(15); }},
      {"cut inside the last header", [](std::vector<uint8_t>& a, const std::vector<size_t>& b) { a.resize(b[2] + 20); }},
      {"cut inside the last data", [](std::vector<uint8_t>& a, const std::vector<size_t>& b) { a.resize(a.size() - 100); }},
      {"packed data damaged", [](std::vector<uint8_t>& a, const std::vector<size_t>& b) { a[b[2] + 60] ^= 0x55; }},
      {"header size zero", [](std::vector<uint8_t>& a, const std::vector<size_t>& b) { a[b[1] + 5] = a[b[1] + 6] = 0; }},
      {"packed size runs off the end",
       [](std::vector<uint8_t>& a, const std::vector<size_t>& b) { put32(a, b[1] + 7, 0xFFFFFF00u); }},
      {"unpacked size far beyond the packed data",
       [](std::vector<uint8_t>& a, const std::vector<size_t>& b) { put32(a, b[2] + 11, 0xFFFFFFF0u); }},
      {"unpacked size a little too large",
       [](std::vector<uint8_t>& a, const std::vector<size_t>& b) { put32(a, b[2] + 11, 5001); }},
      {"unpacked size too small", [](std::vector<uint8_t>& a, const std::vector<size_t>& b) { put32(a, b[2] + 11, 4000); }},
      {"packed size beyond the end",
       [](std::vector<uint8_t>& a, const std::vector<size_t>& b) { put32(a, b[2] + 7, 0x7FFFFFFFu); }},
      {"version 29", [](std::vector<uint8_t>& a, const std::vector<size_t>& b) { a[b[2] + 24] = 29; }},
      {"file CRC wrong", [](std::vector<uint8_t>& a, const std::vector<size_t>& b) { a[b[2] + 16] ^= 1; }},
      {"sub-block before the entry", [](std::vector<uint8_t>& a, const std::vector<size_t>& b) { a[b[1] + 2] = 0x77; }},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    std::vector<uint8_t> a = good;
    d.apply(a, blocks);
    EXPECT_EQ(fetch(a, "data\\c.txt"), 0);
  }
  // Header CRCs are not checked: a wrong one alone does no harm.
  std::vector<uint8_t> a = good;
  a[blocks[2]] ^= 0xFF;
  EXPECT_EQ(fetch(a, "data\\c.txt"), 1);
}

TEST(RarReader, SolidEntriesNeedEveryEarlierEntryButPlainOnesDoNot) {
  for (bool solid : {false, true}) {
    SCOPED_TRACE(solid ? "solid" : "non-solid");
    std::vector<uint8_t> a = sample_archive(solid, "pw");
    std::vector<size_t> b = block_offsets(a);
    std::vector<uint8_t> got;
    ASSERT_EQ(fetch(a, "data\\c.txt", &got, "pw"), 1);
    EXPECT_EQ(got, text_bytes(5000, 3));
    a[b[0] + 60] ^= 0x10;  // damage the first entry's data
    EXPECT_EQ(fetch(a, "data\\c.txt", nullptr, "pw"), solid ? 0 : 1);
    EXPECT_EQ(fetch(a, "data\\a.txt", nullptr, "pw"), 0);
  }
}

TEST(RarReader, EmptyStoredEntryAndLongNames) {
  std::vector<RarEntryInput> in(2);
  in[0].name = "data\\empty";
  in[1].name = std::string(300, 'n');
  in[1].data = {1, 2, 3};
  RarWriteOptions o;
  o.level = 0;
  std::vector<uint8_t> a = rar_write_archive(in, o);
  uint8_t* d = nullptr;
  uint32_t n = 7;
  ASSERT_EQ(rar_get_memory(&d, &n, "DATA/EMPTY", a.data(), (uint32_t)a.size(), nullptr), 1);
  EXPECT_NE(d, nullptr);  // an open memory image, even of 0 bytes
  EXPECT_EQ(n, 0u);
  free(d);
  // Names are compared on their first 259 characters.
  EXPECT_EQ(fetch(a, std::string(259, 'n').c_str()), 1);
  EXPECT_EQ(fetch(a, std::string(280, 'n').c_str()), 1);
  EXPECT_EQ(fetch(a, std::string(258, 'n').c_str()), 0);
}

TEST(RarReader, VFileServesArchiveEntriesAndFallsBackToDisk) {
  std::string dir = temp_dir("vfile");
  ASSERT_FALSE(dir.empty());
  ASSERT_TRUE(write_bytes(dir + "/data.pak", sample_archive(true, "qorvashel")));
  std::vector<uint8_t> damaged = sample_archive(true, "qorvashel");
  damaged.resize(damaged.size() - 50);
  ASSERT_TRUE(write_bytes(dir + "/damaged.pak", damaged));
  ASSERT_EQ(system(("mkdir -p '" + dir + "/data'").c_str()), 0);
  ASSERT_TRUE(write_bytes(dir + "/data/c.txt", {'d', 'i', 's', 'k'}));
  ASSERT_TRUE(write_bytes(dir + "/data/only_disk.txt", {'x'}));
  std::string c_name = dir + "\\data\\c.txt";

  struct Case {
    const char* pak;
    const char* password;
    const char* name;
    uint32_t kind;
    size_t size;
  };
  const Case cases[] = {
      {"data.pak", "qorvashel", "data\\c.txt", VFILE_MEMORY, 5000},   // archive wins over the disk
      {"data.pak", "qorvashel", "data\\only_disk.txt", VFILE_DISK, 1},  // absent entry: disk
      {"data.pak", "wrong", "data\\c.txt", VFILE_DISK, 4},              // wrong password: disk
      {"damaged.pak", "qorvashel", "data\\c.txt", VFILE_DISK, 4},       // truncated archive: disk
      {"", "", "data\\c.txt", VFILE_DISK, 4},                           // no archive configured
  };
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pak) + " " + c.name);
    pak_set(c.pak, c.password);
    VFile f;
    ASSERT_NE(vfile_open(c.name, "rb", &f), 0);
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(vfile_is_closed(&f), 0);
    std::vector<uint8_t> buf(c.size + 10);
    EXPECT_EQ(vfile_read(buf.data(), 1, (uint32_t)buf.size(), &f), c.size);
    if (c.kind == VFILE_MEMORY) {
      vfile_seek(&f, 0, 2);
      EXPECT_EQ(vfile_tell(&f), c.size);
    }
    vfile_close(&f);
  }
  uint8_t* d = nullptr;
  uint32_t n = 0;
  pak_set("data.pak", "qorvashel");
  EXPECT_EQ(pak_get("data/A.TXT", &d, &n), 1);
  EXPECT_EQ(n, 20000u);
  free(d);
  pak_set("", "");
  ASSERT_EQ(chdir(here), 0);
}

}  // namespace

namespace {

// MSB-first bit packing for hand-made packed streams.
struct Bits {
  std::vector<uint8_t> bytes;
  int used = 8;
  void put(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      if ((v >> i) & 1) bytes.back() |= (uint8_t)(0x80 >> used);
      ++used;
    }
  }
};

// A table set whose main table holds nothing but the table-change symbol,
// followed by zero bytes: every symbol asks for new tables and none of them
// produces a byte. Decoding must still end (short) instead of looping.
TEST(RarUnpack, EndlessTableChangesEndAtTheDataEnd) {
  Bits b;
  b.put(0, 2);  // LZ block, absolute lengths
  for (int i = 0; i < 19; ++i) b.put(i < 2 ? 1 : 0, 4);  // code-length codes: '0' -> 0, '1' -> 1
  for (int i = 0; i < 374; ++i) b.put(i == 269 ? 1 : 0, 1);
  b.bytes.resize(b.bytes.size() + 64, 0);
  uint8_t* d = nullptr;
  uint32_t n = 0;
  EXPECT_EQ(rar_unpack_memory(&d, &n, b.bytes.data(), (uint32_t)b.bytes.size(), 100), 0);
  EXPECT_EQ(n, 0u);
  free(d);
}

// The hand-made stream "literal 'a', then a match of distance 1 and length
// 10": a distance below the length repeats the previous byte.
TEST(RarUnpack, ShortDistanceRepeatsThePreviousByte) {
  Bits b;
  b.put(0, 2);
  for (int i = 0; i < 19; ++i) b.put(i < 2 ? 1 : 0, 4);
  // main: 'a' (97) and 277 (length code 7: length 7 + 3 = 10) get one bit
  // each; dist: symbol 0 (distance 1) one bit, so the table is complete.
  for (int i = 0; i < 374; ++i) b.put(i == 97 || i == 277 || i == 298 ? 1 : 0, 1);
  b.put(0, 1);  // 'a'
  b.put(1, 1);  // length code 7
  b.put(0, 1);  // distance code 0
  b.bytes.resize(b.bytes.size() + 4, 0);
  uint8_t* d = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(rar_unpack_memory(&d, &n, b.bytes.data(), (uint32_t)b.bytes.size(), 11), 1);
  EXPECT_EQ(std::string((const char*)d, n), std::string(11, 'a'));
  free(d);
}

}  // namespace

namespace {

// Found by fuzzing: a distance just under the window size puts the source 9
// bytes ahead of the destination, overlapping it; the copy must still act
// byte by byte (reading the window's older bytes, zeros here).
TEST(RarUnpack, DistanceNearTheWindowSizeOverlapsAhead) {
  Bits b;
  b.put(0, 2);
  for (int i = 0; i < 19; ++i) b.put(i < 2 ? 1 : 0, 4);
  // main: 'a' and 277 (length code 7) one bit each; dist: code 47 alone
  for (int i = 0; i < 374; ++i) b.put(i == 97 || i == 277 || i == 298 + 47 ? 1 : 0, 1);
  b.put(0, 3);                     // 'a' three times
  b.put(1, 1);                     // length code 7: 7 + 3, +2 for the distance
  b.put(0, 1);                     // distance code 47: 983041 + 16 extra bits
  b.put(0x100000 - 9 - 983041, 16);  // distance 0xFFFF7: source = position + 9
  b.bytes.resize(b.bytes.size() + 4, 0);
  uint8_t* d = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(rar_unpack_memory(&d, &n, b.bytes.data(), (uint32_t)b.bytes.size(), 15), 1);
  EXPECT_EQ(std::string((const char*)d, n), std::string("aaa") + std::string(12, '\0'));
  free(d);
}

}  // namespace
