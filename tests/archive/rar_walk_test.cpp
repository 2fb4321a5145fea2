// Why a fetch fails, the walk over every entry in stored order, and what
// `velmora-tool pak test|extract` and the demo's file layer tell a person.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/crc.h"
#include "archive/rar.h"
#include "archive/vfile.h"
#include "archive_fixtures.h"
#include "support/command_output.h"
#include "support/testdata.h"
#include "writers/rar_writer.h"

using namespace archive_test;

namespace {

typedef std::vector<uint8_t> Bytes;

void put16(Bytes* b, uint32_t v) {
  b->push_back((uint8_t)v);
  b->push_back((uint8_t)(v >> 8));
}
void put32(Bytes* b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// One entry "a" with the header fields given and `packed` as its data.
Bytes one_entry(uint8_t unp_ver, uint8_t method, uint32_t flags, const Bytes& packed, uint32_t unp_size,
                uint32_t crc) {
  Bytes b = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
  put16(&b, 0);
  b.push_back(0x73);
  put16(&b, 0);
  put16(&b, 13);
  b.insert(b.end(), 6, 0);
  put16(&b, 0);
  b.push_back(0x74);
  put16(&b, 0x8000 | flags);
  put16(&b, 32 + 1);
  put32(&b, (uint32_t)packed.size());
  put32(&b, unp_size);
  b.push_back(0);
  put32(&b, crc);
  put32(&b, 0);
  b.push_back(unp_ver);
  b.push_back(method);
  put16(&b, 1);
  put32(&b, 0);
  b.push_back('a');
  b.insert(b.end(), packed.begin(), packed.end());
  return b;
}

Bytes archive_of(const std::vector<std::pair<std::string, Bytes>>& entries, int level, bool solid,
                 const char* password) {
  std::vector<RarEntryInput> in;
  for (const auto& e : entries) {
    RarEntryInput r;
    r.name = e.first;
    r.data = e.second;
    r.dos_time = 0x5A210000;
    in.push_back(r);
  }
  RarWriteOptions o;
  o.level = level;
  o.solid = solid;
  o.password = password;
  return rar_write_archive(in, o);
}

Bytes text(const char* s) { return Bytes(s, s + strlen(s)); }

// Flips one byte of the stored bytes `content` inside an archive image.
void damage(Bytes* archive, const Bytes& content) {
  auto at = std::search(archive->begin(), archive->end(), content.begin(), content.end());
  ASSERT_NE(at, archive->end());
  // Flips bit 0x20 in the middle byte of that content, leaving the headers untouched so only the
  // entry's data check can catch it.
  at[content.size() / 2] ^= 0x20;
}

// Runs the built tool with `args`, merges stderr into stdout with `2>&1` so messages from either
// stream are searched, and passes the exit status out through `status`.
std::string tool_output(const std::string& args, int* status) {
  std::string out;
  *status = command_status(build_path("velmora-tool") + " " + args + " 2>&1", &out);
  return out;
}

TEST(RarReasons, EachFailureSaysWhy) {
  const Bytes plain = text_bytes(3000, 5);
  const uint32_t crc = crc32_of(plain.data(), plain.size());
  const Bytes packed = rar_pack_stream(plain.data(), plain.size(), 3);
  Bytes garbage = noise_bytes(400, 3);
  // Level 3 packs the data, and the byte 40 from the end is flipped so that the damage lands in
  // packed data rather than in a header.
  Bytes damaged_data = archive_of({{"a", plain}}, 3, false, "");
  damaged_data[damaged_data.size() - 40] ^= 0x55;
  Bytes cut_header = archive_of({{"a", plain}}, 0, false, "");
  // Keeps the 7-byte marker, the 13-byte main header and only 20 bytes of the first file header,
  // whose fixed part alone is 32 bytes (see `one_entry`), so the cut falls inside that header.
  cut_header.resize(7 + 13 + 20);
  const struct {
    const char* name;
    Bytes archive;
    const char* entry;
    const char* password;
    ArchiveError why;
  } cases[] = {
      {"a good entry", one_entry(20, 0x33, 0, packed, (uint32_t)plain.size(), crc), "a", nullptr, ARCHIVE_ERR_NONE},
      {"not an archive", text("just some text, not RAR"), "a", nullptr, ARCHIVE_ERR_NOT_RAR},
      {"no such entry", archive_of({{"a", plain}}, 3, false, ""), "b", nullptr, ARCHIVE_ERR_NOT_FOUND},
      {"wrong password", archive_of({{"a", plain}}, 3, false, "right"), "a", "wrong", ARCHIVE_ERR_PASSWORD},
      {"no password", archive_of({{"a", plain}}, 3, false, "right"), "a", nullptr, ARCHIVE_ERR_NO_PASSWORD},
      {"damaged data", damaged_data, "a", nullptr, ARCHIVE_ERR_DAMAGED},
      {"RAR 1.5 method", one_entry(15, 0x33, 0, garbage, (uint32_t)plain.size(), crc), "a", nullptr, ARCHIVE_ERR_METHOD},
      {"RAR 1.5 cipher", one_entry(15, 0x30, 0x4, garbage, (uint32_t)garbage.size(), crc), "a", "pw", ARCHIVE_ERR_METHOD},
      {"RAR 2.9 entry", one_entry(29, 0x33, 0, packed, (uint32_t)plain.size(), crc), "a", nullptr, ARCHIVE_ERR_VERSION},
      {"packed data past the end", one_entry(20, 0x33, 0, packed, (uint32_t)plain.size(), crc), "a", nullptr, ARCHIVE_ERR_SIZE},
      {"more than the packed bytes can reach", one_entry(20, 0x33, 0, Bytes(10, 0), 0x7FFFFFFF, 0), "a", nullptr,
       ARCHIVE_ERR_SIZE},
      {"header cut", cut_header, "a", nullptr, ARCHIVE_ERR_HEADER},
  };
  for (const auto& c : cases) {
    Bytes a = c.archive;
    // This case is built whole and then loses its last 10 bytes here, so the header's packed size
    // reaches past the end of the image.
    if (std::string(c.name) == "packed data past the end") a.resize(a.size() - 10);
    uint8_t* data = nullptr;
    uint32_t size = 0;
    // Starts from a reason no case expects, so a call that never writes `why` fails the check,
    // even for the good entry.
    ArchiveError why = ARCHIVE_ERR_MEMORY;
    int ok = rar_get_memory(&data, &size, c.entry, a.data(), (uint32_t)a.size(), c.password, &why);
    EXPECT_EQ(why, c.why) << c.name << ": " << archive_error_text(why);
    // The return value must agree with the reason: `ARCHIVE_OK` only when the reason is
    // `ARCHIVE_ERR_NONE`.
    EXPECT_EQ(ok, c.why == ARCHIVE_ERR_NONE ? ARCHIVE_OK : ARCHIVE_FAILED) << c.name;
    free(data);
  }
  uint8_t* data = nullptr;
  uint32_t size = 0;
  // Preset to `NONE` so the expected `ARCHIVE_ERR_OPEN` must come from the call itself.
  ArchiveError why = ARCHIVE_ERR_NONE;
  EXPECT_EQ(rar_get(&data, &size, "a", "/no/such/archive.rar", nullptr, &why), ARCHIVE_FAILED);
  EXPECT_EQ(why, ARCHIVE_ERR_OPEN);
}

// Entries whose names the demo's lookup takes as one ("readme", "README",
// "doc\x", "doc_x") each keep their own bytes when walked, solid or not,
// packed or stored, as unar extracts them.
TEST(RarWalk, TakesEveryEntryByPosition) {
  // Under the lookup these names collide in two pairs (case, and '\\' against '_'), so only
  // walking by position can tell the entries apart.
  const std::vector<std::pair<std::string, Bytes>> entries = {
      {"readme", text("first, lower case")},
      {"README", text("second, upper case")},
      {"doc\\x", text_bytes(2000, 1)},
      {"doc_x", text_bytes(1500, 2)},
  };
  const struct {
    int level;
    bool solid;
    const char* password;
  } modes[] = {{0, false, ""}, {3, false, ""}, {3, true, ""}, {5, true, "pw"}};
  std::string dir = temp_dir("walk");
  ASSERT_FALSE(dir.empty());
  for (const auto& m : modes) {
    std::string path = dir + "/t.rar";
    ASSERT_TRUE(write_bytes(path, archive_of(entries, m.level, m.solid, m.password)));
    RarWalk* walk = nullptr;
    ArchiveError why = ARCHIVE_ERR_MEMORY;
    // The walk opens from the path on disk, not from a memory image, which is why each mode's
    // archive is written to a file first.
    ASSERT_EQ(rar_walk_open(&walk, path.c_str(), m.password, &why), ARCHIVE_OK);
    RarEntry e;
    size_t i = 0;
    // The loop ends when `rar_walk_next` returns 0; `why` then tells a clean end
    // (`ARCHIVE_ERR_NONE`, checked below) from a failure.
    for (; rar_walk_next(walk, &e, &why); ++i) {
      // Guards `entries[i]` below: a walk that yields more entries than were written stops here
      // instead of reading past the vector.
      ASSERT_LT(i, entries.size());
      EXPECT_EQ(std::string(e.name), entries[i].first);
      // In a solid archive the stream must go on through entries passed over.
      if (m.solid && i == 1) continue;
      uint8_t* data = nullptr;
      uint32_t size = 0;
      ASSERT_EQ(rar_walk_extract(walk, &data, &size, &why), ARCHIVE_OK) << e.name << ": " << archive_error_text(why);
      EXPECT_EQ(Bytes(data, data + size), entries[i].second) << e.name << " level " << m.level;
      free(data);
    }
    // Every written entry, including the one whose extraction was skipped, must have been visited.
    EXPECT_EQ(i, entries.size());
    EXPECT_EQ(why, ARCHIVE_ERR_NONE);
    rar_walk_close(walk);
  }
  // The skip comes after all checks made with our reader, so those still count when unar is
  // absent.
  if (!have_program("unar")) GTEST_SKIP() << "unar not installed: checked with our reader only";
  // unar's own extraction of the last archive names the same four contents.
  std::string cmd = "cd '" + dir + "' && unar -q -f -D -p pw -o out t.rar >/dev/null 2>&1";
  // Uses `-p pw` because the archive left in `dir` is the last mode's, the encrypted solid one.
  ASSERT_EQ(system(cmd.c_str()), 0);
  Bytes got;
  // The upper-case name is read first and the lower-case one second; each file must hold its own
  // entry's bytes, not its twin's.
  ASSERT_TRUE(read_bytes(dir + "/out/README", got));
  EXPECT_EQ(got, entries[1].second);
  ASSERT_TRUE(read_bytes(dir + "/out/readme", got));
  EXPECT_EQ(got, entries[0].second);
}

// The tool extracts and tests each entry itself: once, by its name, the
// second of two like-named entries got the first one's bytes, and a
// damaged second entry was reported OK without being read.
TEST(PakCommand, ExtractAndTestEveryEntryItself) {
  std::string dir = temp_dir("walk_tool");
  ASSERT_FALSE(dir.empty());
  const Bytes lower = text("the lower-case readme"), upper = text("THE UPPER-CASE README!");
  // Level 0 keeps both contents verbatim in the image, so `damage` can find the second entry's
  // bytes.
  Bytes a = archive_of({{"readme", lower}, {"README", upper}}, 0, false, "");
  ASSERT_TRUE(write_bytes(dir + "/two.rar", a));
  int status = -1;
  std::string out = tool_output("pak extract '" + dir + "/two.rar' '" + dir + "/x'", &status);
  EXPECT_EQ(status, 0) << out;
  Bytes got;
  ASSERT_TRUE(read_bytes(dir + "/x/readme", got));
  EXPECT_EQ(got, lower);
  ASSERT_TRUE(read_bytes(dir + "/x/README", got));
  EXPECT_EQ(got, upper);

  // Only the second entry's data changes, so the first must still test OK while the second fails.
  damage(&a, upper);
  ASSERT_TRUE(write_bytes(dir + "/damaged.rar", a));
  out = tool_output("pak test '" + dir + "/damaged.rar'", &status);
  // Exit status 1 means at least one entry failed its check. The first entry's OK line shows that
  // the test goes on past it.
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("readme: OK"), std::string::npos) << out;
  EXPECT_NE(out.find("README: FAILED (damaged data"), std::string::npos) << out;
}

// What a person reads: a wrong password gets one line that names the
// archive; an entry of RAR 1.5 says that its method is not supported.
TEST(PakCommand, MessagesNameTheArchiveAndTheCause) {
  std::string dir = temp_dir("walk_messages");
  ASSERT_FALSE(dir.empty());
  std::vector<std::pair<std::string, Bytes>> eight;
  // Eight entries of 500 to 507 bytes, so the per-entry and summary messages can be counted
  // against a known total.
  for (int i = 0; i < 8; ++i) eight.push_back({"data\\f" + std::to_string(i), text_bytes(500 + i, i)});
  ASSERT_TRUE(write_bytes(dir + "/locked.rar", archive_of(eight, 3, true, "right")));
  const Bytes plain = text_bytes(3000, 5);
  // Unpack version 15 with random bytes as data; the expected message says the method is refused,
  // so those bytes are never unpacked.
  ASSERT_TRUE(write_bytes(dir + "/old.rar", one_entry(15, 0x33, 0, noise_bytes(400, 3), (uint32_t)plain.size(),
                                                      crc32_of(plain.data(), plain.size()))));
  const struct {
    std::string args;
    std::vector<std::string> lines;
    // A wrong password must give a single summary line, while a missing password gives one FAILED
    // line for each of the eight entries.
    size_t count;  // how often the first line occurs
  } cases[] = {
      {"pak test -p wrong '" + dir + "/locked.rar'",
       {dir + "/locked.rar: 8 encrypted entries failed the check; the password may be wrong"}, 1},
      {"pak test '" + dir + "/locked.rar'", {"FAILED (encrypted, and no password was given)"}, 8},
      {"pak test '" + dir + "/old.rar'", {"a: FAILED (packed with the RAR 1.5 method, which is not supported)"}, 1},
      {"pak test -p right '" + dir + "/locked.rar'", {"data\\f7: OK"}, 1},
      {"pak test '" + dir + "/missing.rar'", {dir + "/missing.rar: No such file or directory"}, 1},
  };
  for (const auto& c : cases) {
    int status = -1;
    std::string out = tool_output(c.args, &status);
    for (const std::string& line : c.lines) EXPECT_NE(out.find(line), std::string::npos) << c.args << "\n" << out;
    size_t n = 0;
    // Restarts each search one character past the last hit, so every occurrence of the first
    // expected line is counted.
    for (size_t at = out.find(c.lines[0]); at != std::string::npos; at = out.find(c.lines[0], at + 1)) ++n;
    EXPECT_EQ(n, c.count) << c.args << "\n" << out;
    // Holds even where `right` is the password passed in `args`: only the tool's output is
    // searched, and it must never echo the password.
    EXPECT_EQ(out.find("right"), std::string::npos) << "the password is never printed";
  }
}

// The demo's file layer falls back to the disk without a word, except for
// one line per archive setting when the archive's password looks wrong.
TEST(PakGet, WrongPasswordIsHintedOnce) {
  std::string dir = temp_dir("walk_hint");
  ASSERT_FALSE(dir.empty());
  std::string pak = dir + "/hint.pak";
  ASSERT_TRUE(write_bytes(pak, archive_of({{"data\\a.txt", text("archived a")}, {"data\\b.txt", text("archived b")}},
                                          3, false, "right")));
  const struct {
    const char* password;
    const char* hint;  // null: no line at all
  } cases[] = {
      {"wrong", "encrypted entries fail their check: the password may be wrong"},
      {"", "entries are encrypted and no password was given"},
      {"right", nullptr},
  };
  for (const auto& c : cases) {
    pak_set(pak.c_str(), c.password);
    // Captures stderr over three failing fetches, one name repeated, so the expected single line
    // proves the hint is given once per `pak_set`, not once per fetch.
    testing::internal::CaptureStderr();
    for (const char* name : {"data\\a.txt", "data\\b.txt", "data\\a.txt"}) {
      uint8_t* data = nullptr;
      uint32_t size = 0;
      int ok = pak_get(name, &data, &size);
      EXPECT_EQ(ok, c.hint ? ARCHIVE_FAILED : ARCHIVE_OK) << c.password;
      free(data);
    }
    std::string err = testing::internal::GetCapturedStderr();
    if (!c.hint) {
      EXPECT_EQ(err, "") << c.password;
      continue;
    }
    // An exact match with one trailing newline: the whole of stderr must be that one line naming
    // the archive.
    EXPECT_EQ(err, pak + ": " + c.hint + "; files are read from the disk instead\n") << c.password;
  }
  // Clears the archive setting so later tests in the same process read from the disk.
  pak_set("", "");
}

}  // namespace
