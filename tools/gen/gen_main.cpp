// velmora-gen-scenes SCENE DIR: writes one scene's 3DS file and textures
// into DIR (which must exist). Deterministic: the same bytes on every run.
#include <cstdio>
#include <cstring>
#include <string>

#include "gen/genlib.h"

int main(int argc, char** argv) {
  struct Row {
    const char* name;
    int (*gen)(const std::string& dir);
  };
  static const Row rows[] = {{"logo", gen_logo},     {"present", gen_present}, {"tunel", gen_tunel},
                             {"diosa", gen_diosa},   {"leech", gen_leech},     {"credits", gen_credits},
                             {"final", gen_final}};
  if (argc != 3) {
    fprintf(stderr, "usage: velmora-gen-scenes SCENE DIR\n  scenes: logo present tunel diosa leech credits final\n");
    return 2;
  }
  for (const Row& r : rows)
    if (strcmp(r.name, argv[1]) == 0) return r.gen(argv[2]) ? 0 : 1;
  fprintf(stderr, "velmora-gen-scenes: unknown scene '%s'\n", argv[1]);
  return 2;
}
