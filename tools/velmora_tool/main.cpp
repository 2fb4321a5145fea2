// velmora-tool: the content author's tools, one program with subcommands.
#include <cstdio>
#include <cstring>

#include "velmora_tool/commands.h"
#include "velmora_version.h"

// One subcommand: main matches argv[1] against name and calls run, and summary is the line that
// usage prints for it.
struct ToolCommand {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* summary;
};

static const ToolCommand tool_commands[] = {
    {"pak", pak_command, "pak create|list|extract|test  RAR 2.0 archives"},
    {"scene", scene_command, "scene info|convert           3DS and E3D scenes"},
    {"picture", picture_command, "picture info|convert         TGA and PCX pictures"},
};

static void usage(FILE* out) {
  fprintf(out, "usage: velmora-tool COMMAND ...\n");
  fprintf(out, "       velmora-tool --help | --version\n");
  for (const ToolCommand& c : tool_commands) fprintf(out, "  %s\n", c.summary);
  fprintf(out, "Run 'velmora-tool COMMAND --help' for a command's options.\n");
}

int main(int argc, char** argv) {
  // A missing subcommand is a usage error, so the text goes to stderr with exit code 2; an
  // explicit --help prints the same text to stdout and exits 0.
  if (argc < 2) {
    usage(stderr);
    return 2;
  }
  if (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
    usage(stdout);
    return 0;
  }
  if (!strcmp(argv[1], "--version")) {
    printf("velmora-tool %s\n", VELMORA_VERSION);
    return 0;
  }
  // The handler gets the arguments starting at the subcommand name, so its argv[0] is for example
  // "pak" and its argc is one less.
  for (const ToolCommand& c : tool_commands)
    if (!strcmp(argv[1], c.name)) return c.run(argc - 1, argv + 1);
  fprintf(stderr, "velmora-tool: unknown command '%s'\n", argv[1]);
  usage(stderr);
  return 2;
}
