#include <cstdio>

#include "velmora_tool/commands.h"

int scene_command(int argc, char** argv) {
  (void)argc;
  (void)argv;
  fprintf(stderr, "velmora-tool: 'scene' is not available in this build\n");
  return 2;
}
