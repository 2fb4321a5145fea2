// Where the demo finds data.pak: the --pak name alone when given, else the
// working directory, then beside the executable in the cmake --install and
// the Debian games layouts; and the disk fallback's root that goes with it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "archive/vfile.h"
#include "shell/data_path.h"

namespace {

// A pretend file system: the names that exist, and every name asked about.
struct FakeFiles {
  // Names match by exact string, so a relative name such as "data.pak" counts as present only when
  // it is asked for in that same spelling.
  std::set<std::string> present;
  std::vector<std::string> asked;
};

// Stands in for the existence check given to data_path_find. It logs every path, even absent ones,
// so the --pak rows can prove that no other place was asked about. It returns 1 or 0.
int fake_exists(const char* path, void* context) {
  FakeFiles* files = (FakeFiles*)context;
  files->asked.push_back(path);
  return files->present.count(path) != 0;
}

// One row of the table. `found` is the expected return value and paths.found. `pak` and `root` are
// the expected outputs even when nothing is found. `root` is a directory ending in "/", or "" for
// the working directory.
struct LookupCase {
  const char* what;
  const char* pak_option;  // null: --pak not given
  const char* exe_path;
  const char* cwd;
  std::vector<std::string> present;  // relative names are in the working directory
  int found;
  const char* pak;
  const char* root;
  std::vector<std::string> message_names;  // each must appear in the message
};

// Worked case: for the executable "/opt/vp/bin/velmora", the parent of bin/ gives
// "/opt/vp/share/velmora/data.pak" with that directory as the root. A relative --pak "sub/x.pak"
// gives the root "sub/". With cwd "/" the working directory's own data.pak is never the answer, so
// the two share/ places decide the row.
const LookupCase lookup_cases[] = {
    {"--pak given and there", "/srv/demo/other.pak", "/usr/games/velmora", "/home/u",
     {"/srv/demo/other.pak", "data.pak"}, 1, "/srv/demo/other.pak", "/srv/demo/", {}},
    {"--pak relative: data/ beside it", "sub/x.pak", "/usr/games/velmora", "/home/u", {"sub/x.pak"}, 1,
     "sub/x.pak", "sub/", {}},
    {"--pak given but missing: nothing else is tried", "sub/x.pak", "/usr/games/velmora", "/home/u",
     {"data.pak", "/usr/share/games/velmora/data.pak"}, 0, "sub/x.pak", "sub/", {"sub/x.pak", "--pak"}},
    {"--pak \"\": the data directory only", "", "/usr/games/velmora", "/home/u", {}, 1, "", "", {}},
    {"working directory first", nullptr, "/opt/vp/bin/velmora", "/home/u",
     {"data.pak", "/opt/vp/share/velmora/data.pak"}, 1, "data.pak", "", {}},
    {"cmake --install layout", nullptr, "/opt/vp/bin/velmora", "/home/u", {"/opt/vp/share/velmora/data.pak"}, 1,
     "/opt/vp/share/velmora/data.pak", "/opt/vp/share/velmora/", {}},
    {"Debian games layout", nullptr, "/usr/games/velmora", "/home/u", {"/usr/share/games/velmora/data.pak"}, 1,
     "/usr/share/games/velmora/data.pak", "/usr/share/games/velmora/", {}},
    {"share/velmora before share/games/velmora", nullptr, "/usr/games/velmora", "/",
     {"/usr/share/velmora/data.pak", "/usr/share/games/velmora/data.pak"}, 1, "/usr/share/velmora/data.pak",
     "/usr/share/velmora/", {}},
    {"nothing anywhere: every place named", nullptr, "/usr/games/velmora", "/home/u", {}, 0, "data.pak", "",
     {"/home/u/data.pak", "/usr/share/velmora/data.pak", "/usr/share/games/velmora/data.pak"}},
    {"unknown executable: only the working directory", nullptr, nullptr, "/home/u", {}, 0, "data.pak", "",
     {"/home/u/data.pak", "unknown"}},
    {"relative executable name counts as unknown", nullptr, "velmora", nullptr, {"../share/velmora/data.pak"}, 0,
     "data.pak", "", {"./data.pak", "unknown"}},
};

TEST(DataPathFind, TableOfPlaces) {
  for (const LookupCase& c : lookup_cases) {
    SCOPED_TRACE(c.what);
    FakeFiles files;
    files.present.insert(c.present.begin(), c.present.end());
    DataPaths paths;
    // Filling the struct with 0x55 bytes first means a field the function leaves unset fails the
    // checks below instead of passing as zero.
    memset(&paths, 0x55, sizeof paths);
    EXPECT_EQ(data_path_find(c.pak_option, c.exe_path, c.cwd, fake_exists, &files, &paths), c.found);
    EXPECT_EQ(paths.found, c.found);
    EXPECT_STREQ(paths.pak, c.pak);
    EXPECT_STREQ(paths.root, c.root);
    // The message must be empty only on success. On failure, each listed name must appear
    // somewhere in it.
    if (c.found) {
      EXPECT_STREQ(paths.message, "");
    }
    for (const std::string& name : c.message_names)
      EXPECT_NE(std::string(paths.message).find(name), std::string::npos) << paths.message;
    // A given --pak, including "", must be the only name ever asked about.
    if (c.pak_option) {
      for (const std::string& asked : files.asked) EXPECT_EQ(asked, c.pak_option) << "looked elsewhere";
    }
  }
}

// Normalising works in place and on text alone. "." and doubled slashes go, ".." drops one
// component but never climbs above "/", a trailing slash stays, and relative paths are left as
// they are.
TEST(DataPathNormalise, ResolvesDotsLexically) {
  const char* const cases[][2] = {
      {"/usr/games/../share/games/velmora/", "/usr/share/games/velmora/"},
      {"/a/./b//c", "/a/b/c"},
      {"/../..", "/"},
      {"/a/b/../../../c", "/c"},
      {"/", "/"},
      {"relative/../x", "relative/../x"},
  };
  for (const auto& c : cases) {
    char buf[256];
    strcpy(buf, c[0]);
    data_path_normalise(buf);
    EXPECT_STREQ(buf, c[1]) << c[0];
  }
}

// The disk fallback reads relative names under the root; absolute names
// (the tools' own paths) are left alone.
class DiskRoot : public ::testing::Test {
 protected:
  // The global pak_config is saved before pak_set changes it and is restored in TearDown, so
  // data_path_apply in these tests cannot leak into other tests.
  void SetUp() override {
    char pattern[] = "/tmp/velmora_root_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(mkdir((dir_ + "/data").c_str(), 0755), 0);
    write(dir_ + "/data/note.txt", "beside the pak");
    saved_ = pak_config;
    pak_set("", "");
  }
  void TearDown() override {
    vfile_set_disk_root("");
    pak_config = saved_;
    system(("rm -rf '" + dir_ + "'").c_str());
  }
  static void write(const std::string& path, const char* text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(text, f);
    fclose(f);
  }
  // "(not opened)" can never be file content here. At most 63 bytes are read into a zeroed buffer,
  // so the result is always terminated.
  static std::string read_all(const char* name) {
    VFile f;
    if (!vfile_open(name, "rb", &f)) return "(not opened)";
    char buf[64] = {0};
    vfile_read(buf, 1, sizeof buf - 1, &f);
    vfile_close(&f);
    return buf;
  }
  std::string dir_;
  PakConfig saved_;
};

TEST_F(DiskRoot, RelativeNamesAreReadUnderTheRoot) {
  // The backslashed name is read from dir_/data/note.txt once the root is set, so the separator is
  // translated on the way to disk.
  EXPECT_EQ(read_all("data\\note.txt"), "(not opened)") << "the test's working directory has no such file";
  vfile_set_disk_root((dir_ + "/").c_str());
  EXPECT_EQ(read_all("data\\note.txt"), "beside the pak");
  EXPECT_EQ(read_all((dir_ + "/data/note.txt").c_str()), "beside the pak");
  vfile_set_disk_root("");
  EXPECT_EQ(read_all("data\\note.txt"), "(not opened)");
}

// The host's side on the real file system: a data.pak in the working
// directory is taken as it always was.
TEST_F(DiskRoot, HostTakesTheWorkingDirectorysArchive) {
  // There is no ASSERT between the two chdir calls, so the working directory is always restored
  // before anything can end the test early.
  write(dir_ + "/data.pak", "not really an archive");
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  FILE* err = tmpfile();
  int found = data_path_apply(nullptr, "pw", err);
  // ftell on the temporary stream counts the bytes written to it, so 0 means data_path_apply
  // printed nothing.
  long said = ftell(err);
  fclose(err);
  ASSERT_EQ(chdir(old_cwd), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(said, 0) << "nothing to say when the archive is found";
  EXPECT_STREQ(pak_config.pak_name, "data.pak");
  EXPECT_STREQ(pak_config.pak_password, "pw");
}

}  // namespace
