#include <cstdio>

#include "velmora_tool/commands.h"

int scene_convert_command(int argc, char** argv) {
  (void)argc;
  (void)argv;
  fprintf(stderr, "velmora-tool: 'scene convert' is not available in this build\n");
  return 2;
}
