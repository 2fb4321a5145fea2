// Locating the third-party test files (../shared/testdata from the project's
// root) and generated content. Tests that need the third-party files skip
// with a reason when the folder is absent, as in a fresh clone.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

inline std::string testdata_path(const std::string& rel) {
  return std::string(VELMORA_TESTDATA_DIR) + "/" + rel;
}

inline bool testdata_present() {
  struct stat st;
  return stat(VELMORA_TESTDATA_DIR, &st) == 0 && S_ISDIR(st.st_mode);
}

#define REQUIRE_TESTDATA()                                                        \
  do {                                                                            \
    if (!testdata_present())                                                      \
      GTEST_SKIP() << "third-party test files not found at " VELMORA_TESTDATA_DIR \
                      " (they live in ../shared/testdata beside the project)";    \
  } while (0)

// The build tree (generated data/, data.pak, velmora, velmora-tool).
inline std::string build_path(const std::string& rel) {
  return std::string(VELMORA_BUILD_DIR) + "/" + rel;
}

// True when `tool` is on the PATH (independent oracles such as unar,
// convert, 3dsdump, assimp).
inline bool have_program(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return system(cmd.c_str()) == 0;
}
