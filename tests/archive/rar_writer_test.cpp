// Our archiver against our reader and the independent unar, for every mode.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "archive/rar.h"
#include "archive_fixtures.h"
#include "support/testdata.h"
#include "writers/rar_writer.h"

using namespace archive_test;

namespace {

// `big` adds one entry of 1.2 MB that reaches back across the window; `many` adds 60 small text
// files.
std::vector<RarEntryInput> corpus(bool big, bool many) {
  std::vector<RarEntryInput> in;
  auto add = [&](const std::string& name, std::vector<uint8_t> d) {
    RarEntryInput e;
    e.name = name;
    e.data = std::move(d);
    e.dos_time = 0x5A210000;
    in.push_back(std::move(e));
  };
  // Empty entries at both ends of the fixed list, and a one-byte entry, test zero and minimal
  // lengths among the others.
  add("data\\empty.txt", {});
  add("data\\one.txt", {'x'});
  add("data\\logo\\logo.3ds", binary_bytes(70000, 7));
  add("data\\readme.txt", text_bytes(90000, 8));
  add("data\\noise.bin", noise_bytes(20000, 9));
  add("data\\song\\stereo.raw", pcm_bytes(40000, 2, 10));
  add("data\\song\\three.raw", pcm_bytes(15000, 3, 11));
  add("data\\empty2.txt", {});
  if (big) {
    // Larger than the window: matches reach back across its wrap.
    std::vector<uint8_t> b = text_bytes(700000, 12);
    std::vector<uint8_t> n = noise_bytes(200000, 13);
    b.insert(b.end(), n.begin(), n.end());
    // The source is 700000 + 200000 = 900000 bytes at this point, and its first 300000 bytes are
    // repeated, so each match in the tail lies 900000 bytes back.
    b.insert(b.end(), b.begin(), b.begin() + 300000);
    add("data\\big.bin", b);
  }
  if (many)
    for (int i = 0; i < 60; ++i) add("data\\many\\f" + std::to_string(i) + ".txt", text_bytes(100 + 37 * i, 100 + i));
  return in;
}

struct Mode {
  const char* what;
  int level;
  bool solid;
  const char* password;
  bool big, many;
};

// Each level and stored mode is covered; only two modes add the big entry and four the many small
// files, which bounds the run time.
const Mode kModes[] = {
    {"stored", 0, false, "", false, true},
    {"m1", 1, false, "", true, false},
    {"m2", 2, false, "", false, false},
    {"m3", 3, false, "", false, true},
    {"m4", 4, false, "", false, false},
    {"m5", 5, false, "", false, false},
    {"solid m3", 3, true, "", true, true},
    {"solid m1", 1, true, "", false, false},
    {"encrypted stored", 0, false, "geheim", false, false},
    {"encrypted m3", 3, false, "geheim", false, false},
    {"encrypted solid m5", 5, true, "qorvashel", false, true},
};

// Wraps in single quotes for the shell commands built below.
std::string shell_quote(const std::string& s) { return "'" + s + "'"; }

TEST(RarWriter, EveryModeReadsBackInOurReaderAndUnar) {
  bool unar = have_program("unar");
  for (const Mode& m : kModes) {
    SCOPED_TRACE(m.what);
    std::vector<RarEntryInput> in = corpus(m.big, m.many);
    RarWriteOptions o;
    o.level = m.level;
    o.solid = m.solid;
    o.password = m.password;
    std::vector<uint8_t> a = rar_write_archive(in, o);

    std::vector<RarEntryInfo> listed;
    ASSERT_TRUE(rar_list_entries(a, listed));
    ASSERT_EQ(listed.size(), in.size());
    std::map<std::string, const RarEntryInput*> by_name;
    for (const RarEntryInput& e : in) by_name[e.name] = &e;
    for (const RarEntryInfo& e : listed) {
      // Every header the writer emits must carry a correct header CRC, though the reader does not
      // check it.
      EXPECT_TRUE(e.header_crc_ok) << e.name;
      EXPECT_EQ(e.unp_ver, 20u);
      ASSERT_TRUE(by_name.count(e.name)) << e.name;
      EXPECT_EQ(e.unp_size, by_name[e.name]->data.size());
    }
    for (const RarEntryInput& e : in) {
      uint8_t* d = nullptr;
      uint32_t n = 0;
      ASSERT_EQ(rar_get_memory(&d, &n, e.name.c_str(), a.data(), (uint32_t)a.size(), m.password), 1) << e.name;
      // For empty entries `n == 0` settles the check, so `memcmp` is not called on their data.
      EXPECT_TRUE(n == e.data.size() && (n == 0 || memcmp(d, e.data.data(), n) == 0)) << e.name;
      free(d);
    }
    if (m.password[0]) {  // a wrong password fails through the CRC, never garbage
      // Preset to non-null and non-zero, so the checks below show that the failure writes null and
      // 0 back.
      uint8_t* d = (uint8_t*)1;
      uint32_t n = 1;
      EXPECT_EQ(rar_get_memory(&d, &n, "data\\readme.txt", a.data(), (uint32_t)a.size(), "wrong"), 0);
      EXPECT_EQ(d, nullptr);
      EXPECT_EQ(n, 0u);
    }
    if (!unar) continue;
    std::string dir = temp_dir("unar");
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(write_bytes(dir + "/t.rar", a));
    // `-p` is added only when the mode has a password.
    std::string cmd = "cd " + shell_quote(dir) + " && unar -q -f -D -o out " +
                      (m.password[0] ? "-p " + shell_quote(m.password) + " " : "") + "t.rar >/dev/null 2>&1";
    EXPECT_EQ(system(cmd.c_str()), 0);
    for (const RarEntryInput& e : in) {
      std::string rel = e.name;
      // The names are stored with '\\' but unar writes files with '/', so the paths are converted
      // before reading back.
      for (char& c : rel)
        if (c == '\\') c = '/';
      std::vector<uint8_t> got;
      ASSERT_TRUE(read_bytes(dir + "/out/" + rel, got)) << rel;
      EXPECT_TRUE(got == e.data) << rel;
    }
  }
  if (!unar) GTEST_SKIP() << "unar not installed: checked with our reader only";
}

TEST(RarWriter, CompressesAndUsesMultimediaOnSamples) {
  std::vector<uint8_t> pcm = pcm_bytes(60000, 2, 21);
  std::vector<uint8_t> with = rar_pack_stream(pcm.data(), pcm.size(), 3, true);
  std::vector<uint8_t> without = rar_pack_stream(pcm.data(), pcm.size(), 3, false);
  // Requires the multimedia stream to be under 80% of the other. For example, with `without` at
  // 10000 bytes, `with` must stay below 8000.
  EXPECT_LT(with.size() * 10, without.size() * 8) << with.size() << " vs " << without.size();
  for (const std::vector<uint8_t>* s : {&with, &without}) {
    uint8_t* d = nullptr;
    uint32_t n = 0;
    // Both streams must unpack to the original samples, with the output size given as the sample
    // length.
    EXPECT_EQ(rar_unpack_memory(&d, &n, s->data(), (uint32_t)s->size(), (uint32_t)pcm.size()), 1);
    EXPECT_TRUE(n == pcm.size() && memcmp(d, pcm.data(), n) == 0);
    free(d);
  }
  std::vector<uint8_t> text = text_bytes(100000, 22);
  std::vector<uint8_t> packed = rar_pack_stream(text.data(), text.size(), 5);
  EXPECT_LT(packed.size(), text.size() / 4);
}

// `system` returns a wait status, and shifting it right by 8 gives the process's exit code for a
// normal exit.
int run(const std::string& cmd) { return system((cmd + " >/dev/null 2>&1").c_str()) >> 8; }

TEST(PakCommand, CreateListExtractTestAndRefuseEscapes) {
  std::string tool = build_path("velmora-tool");
  std::string dir = temp_dir("pak");
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(system(("mkdir -p " + dir + "/src/logo").c_str()), 0);
  std::vector<uint8_t> logo = binary_bytes(5000, 31), song = pcm_bytes(4000, 2, 32);
  ASSERT_TRUE(write_bytes(dir + "/src/logo/logo.3ds", logo));
  ASSERT_TRUE(write_bytes(dir + "/song.it", song));
  std::string q = shell_quote(dir);
  // -C DIR maps relative paths with '/' to '\'; NAME=PATH stores any name.
  std::string out;
  {
    // `-C src logo` stores `logo/logo.3ds` as `logo\logo.3ds`, and the quoted `NAME=PATH` argument
    // stores `song.it` under the given name.
    std::string cmd = "cd " + q + " && " + tool + " pak create -p s3cr3tpw --solid -m4 t.rar -C src logo " +
                      "'data\\Solwind.it=song.it' 2>&1";
    // `popen` collects the command's combined output so the password can be checked to be absent
    // from it.
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    EXPECT_EQ(pclose(p), 0);
  }
  EXPECT_EQ(out.find("s3cr3tpw"), std::string::npos);
  std::vector<uint8_t> a;
  ASSERT_TRUE(read_bytes(dir + "/t.rar", a));
  std::vector<RarEntryInfo> listed;
  ASSERT_TRUE(rar_list_entries(a, listed));
  ASSERT_EQ(listed.size(), 2u);
  // The listing keeps the order the paths were given on the command line.
  EXPECT_EQ(listed[0].name, "logo\\logo.3ds");
  EXPECT_EQ(listed[1].name, "data\\Solwind.it");
  EXPECT_EQ(run("cd " + q + " && " + tool + " pak list t.rar"), 0);
  EXPECT_EQ(run("cd " + q + " && " + tool + " pak test -p s3cr3tpw t.rar"), 0);
  EXPECT_EQ(run("cd " + q + " && " + tool + " pak test -p nope t.rar"), 1);
  // The password reaches the tool only through the environment here, never on its command line.
  EXPECT_EQ(run("cd " + q + " && VELMORA_PAK_PASSWORD=s3cr3tpw " + tool + " pak extract --password-from-env t.rar x"), 0);
  std::vector<uint8_t> got;
  ASSERT_TRUE(read_bytes(dir + "/x/data/Solwind.it", got));
  EXPECT_EQ(got, song);
  ASSERT_TRUE(read_bytes(dir + "/x/logo/logo.3ds", got));
  EXPECT_EQ(got, logo);

  // Names that would leave the folder are refused, the rest still extracted.
  std::vector<RarEntryInput> evil(4);
  evil[0].name = "..\\escape.txt";
  evil[1].name = "\\abs.txt";
  evil[2].name = "data\\..\\..\\up.txt";
  evil[3].name = "data\\fine.txt";
  for (auto& e : evil) e.data = {'e'};
  ASSERT_TRUE(write_bytes(dir + "/evil.rar", rar_write_archive(evil, RarWriteOptions())));
  // Exit status 1 reports the refused names, yet the harmless entry must still be extracted.
  EXPECT_EQ(run("cd " + q + " && mkdir -p e/in && " + tool + " pak extract evil.rar e/in"), 1);
  EXPECT_TRUE(read_bytes(dir + "/e/in/data/fine.txt", got));
  // Each escape is checked at the place it would land: one folder up, the working directory and
  // the root.
  EXPECT_FALSE(read_bytes(dir + "/e/escape.txt", got));
  EXPECT_FALSE(read_bytes(dir + "/escape.txt", got));
  EXPECT_FALSE(read_bytes(dir + "/up.txt", got));
  EXPECT_FALSE(read_bytes("/abs.txt", got));
}

}  // namespace
