// Shared by the install and package tests: running commands, temporary
// directories, and the list of files an installation holds.
#pragma once
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "support/command_output.h"
#include "support/testdata.h"

// Runs a shell command; its exit status, with standard output (and standard
// error when `merge`) in *out.
inline int run_command(const std::string& cmd, std::string* out, bool merge = true) {
  return command_status(cmd + (merge ? " 2>&1" : ""), out);
}

inline std::string make_temp_dir(const char* what) {
  std::string pattern = std::string("/tmp/velmora_") + what + "_XXXXXX";
  if (!mkdtemp(&pattern[0])) return std::string();
  return pattern;
}

inline void remove_tree(const std::string& dir) {
  if (dir.rfind("/tmp/velmora_", 0) == 0) system(("rm -rf '" + dir + "'").c_str());
}

inline bool is_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Every file (not directory) an installation holds, relative to its prefix,
// for the layout given: the demo in `game_bindir`, its data in `game_datadir`.
inline std::set<std::string> installed_files(const std::string& game_bindir, const std::string& game_datadir) {
  std::set<std::string> files = {
      game_bindir + "/velmora",
      "bin/velmora-tool",
      game_datadir + "/data.pak",
      "share/applications/velmora.desktop",
      "share/man/man6/velmora.6.gz",
      "share/man/man1/velmora-tool.1.gz",
      "share/doc/velmora/copyright",
      "share/doc/velmora/changelog.gz",
  };
  std::istringstream sizes(VELMORA_ICON_SIZES);
  for (std::string size; sizes >> size;)
    files.insert("share/icons/hicolor/" + size + "x" + size + "/apps/velmora.png");
  return files;
}
