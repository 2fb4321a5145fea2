// The Debian package: CPack run on this build tree into a temporary
// directory (scripts/package.sh makes the release one the same way), then
// read back with dpkg-deb: control fields, Depends computed from the
// binaries, the file list, stripped programs; lintian where installed.
// scripts/package.sh's package in build/ is checked too when it is there.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "install/install_support.h"
#include "velmora_version.h"

namespace {

std::string architecture() {
  std::string arch;
  run_command("dpkg --print-architecture", &arch, false);
  while (!arch.empty() && (arch.back() == '\n' || arch.back() == ' ')) arch.pop_back();
  return arch;
}

std::string field(const std::string& deb, const char* name) {
  std::string value;
  run_command("dpkg-deb -f '" + deb + "' " + name, &value, false);
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

// Checks one package whose demo lives in usr/<game_bindir>.
void check_package(const std::string& deb, const std::string& game_bindir, const std::string& game_datadir) {
  SCOPED_TRACE(deb);
  EXPECT_EQ(field(deb, "Package"), "velmora");
  EXPECT_EQ(field(deb, "Version"), VELMORA_VERSION);
  EXPECT_EQ(field(deb, "Section"), "games");
  EXPECT_EQ(field(deb, "Architecture"), architecture());
  EXPECT_NE(field(deb, "Maintainer").find("@"), std::string::npos);
  EXPECT_NE(field(deb, "Description").find("\n "), std::string::npos) << "a long description";
  // Depends comes from dpkg-shlibdeps on the programs, with versions, plus
  // the GL libraries SDL loads at run time.
  const std::string depends = field(deb, "Depends");
  for (const char* lib : {"libc6 (>=", "libstdc++6 (>=", "libsdl2-2.0-0 (>=", "libopenmpt0 (>=", "libpng16-16 (>=",
                          "libopengl0", "libgl1", "libegl1"})
    EXPECT_NE(depends.find(lib), std::string::npos) << lib << " in " << depends;
  // The file list, exactly.
  std::string listing;
  ASSERT_EQ(run_command("dpkg-deb -c '" + deb + "'", &listing, false), 0);
  std::set<std::string> files, expected;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    // "-rw-r--r-- root/root  1234 2026-12-13 04:00 ./usr/share/..."
    std::istringstream words(line);
    std::string mode, owner, size, day, time, path;
    words >> mode >> owner >> size >> day >> time >> path;
    EXPECT_EQ(owner, "root/root") << line;
    if (mode[0] == 'd') {
      EXPECT_EQ(mode, "drwxr-xr-x") << line;
      continue;
    }
    files.insert(path.substr(strlen("./usr/")));
    const bool program = path == "./usr/bin/velmora-tool" || path == "./usr/" + game_bindir + "/velmora";
    EXPECT_EQ(mode, program ? "-rwxr-xr-x" : "-rw-r--r--") << line;
  }
  EXPECT_EQ(files, installed_files(game_bindir, game_datadir)) << listing;
  // Programs stripped of their symbol tables.
  std::string dir = make_temp_dir("deb");
  ASSERT_EQ(run_command("dpkg-deb -x '" + deb + "' '" + dir + "'", nullptr), 0);
  for (const std::string& program : {dir + "/usr/" + game_bindir + "/velmora", dir + "/usr/bin/velmora-tool"}) {
    std::string sections;
    ASSERT_EQ(run_command("readelf -S '" + program + "'", &sections, false), 0) << program;
    EXPECT_EQ(sections.find(".symtab"), std::string::npos) << program << " is not stripped";
    EXPECT_EQ(sections.find(".debug_info"), std::string::npos) << program << " carries debug information";
  }
  remove_tree(dir);
  if (!have_program("lintian")) {
    printf("lintian not installed: the package was not linted\n");
    return;
  }
  // A package laid out with the demo in bin/ (a build tree's default) is
  // not one lintian takes for a game; package.sh's is.
  std::string suppress = game_bindir == "games" ? "" : "--suppress-tags package-section-games-but-contains-no-game ";
  std::string report;
  run_command("lintian --tag-display-limit 0 " + suppress + "'" + deb + "'", &report);
  printf("lintian:\n%s", report.c_str());
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) EXPECT_NE(line.rfind("E:", 0), 0u) << line;
}

TEST(DebianPackage, FromThisBuildTree) {
  if (!have_program("dpkg-deb") || !have_program("dpkg-shlibdeps"))
    GTEST_SKIP() << "dpkg-deb or dpkg-shlibdeps missing (package dpkg-dev, scripts/packages-package.txt)";
  if (!is_file(VELMORA_BUILD_DIR "/data.pak")) GTEST_SKIP() << "no data.pak: the build made no content";
  std::string dir = make_temp_dir("cpack");
  std::string out;
  ASSERT_EQ(run_command("'" VELMORA_CPACK_COMMAND "' -G DEB --config '" VELMORA_BUILD_DIR "/CPackConfig.cmake' -B '" +
                            dir + "'",
                        &out),
            0)
      << out;
  check_package(dir + "/velmora_" VELMORA_VERSION "_" + architecture() + ".deb", VELMORA_GAME_BINDIR,
                VELMORA_GAME_DATADIR);
  remove_tree(dir);
}

TEST(DebianPackage, ReleasePackageFromPackageScript) {
  const std::string deb = VELMORA_BUILD_DIR "/velmora_" VELMORA_VERSION "_" + architecture() + ".deb";
  if (!is_file(deb)) GTEST_SKIP() << deb << " not there: scripts/package.sh makes it";
  // package.sh installs as Debian's games do.
  check_package(deb, "games", "share/games/velmora");
}

}  // namespace
