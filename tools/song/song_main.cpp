// velmora-song OUT.it: writes the production's song.
#include <cstdio>
#include <string>

#include "song/song_compose.h"

int main(int argc, char** argv) {
  // Only one argument, the output path, is accepted; any other count prints the usage line and
  // exits with status 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmora-song OUT.it\n");
    return 2;
  }
  ItModule module;
  song_compose(&module);
  std::string error;
  // it_write reports failure through error, which is printed before exiting with status 1.
  if (!it_write(argv[1], &module, &error)) {
    std::fprintf(stderr, "velmora-song: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
