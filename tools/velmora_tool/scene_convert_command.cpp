// `velmora-tool scene convert IN OUT.e3d`: loads a 3DS or E3D scene through
// the scene API and writes it in the engine's own format.
#include <cstdio>
#include <cstring>

#include "engine/e3dfile.h"
#include "engine/engine.h"
#include "gfxlib/mem.h"
#include "velmora_tool/commands.h"

static void convert_usage(FILE* out) {
  fprintf(out, "usage: velmora-tool scene convert IN.3ds|IN.e3d OUT.e3d\n");
}

static void release(World* world) {
  world_free_nodes(world);
  world_free_key_nodes(world);
  mem_free(world, "engine", __LINE__);
}

int scene_convert_command(int argc, char** argv) {
  if (argc == 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
    convert_usage(stdout);
    return 0;
  }
  if (argc != 3) {
    convert_usage(stderr);
    return 2;
  }
  const char* in = argv[1];
  const char* out = argv[2];
  scene_api_state.load_textures = 0;
  engine_reset(ENGINE_DEFAULT_FLAGS);
  World* world = nullptr;
  if (world_alloc(&world) != ENGINE_OK) {
    fprintf(stderr, "velmora-tool: scene convert: out of memory\n");
    return 1;
  }
  int r = scene_load(in, world);
  if (r != ENGINE_OK) {
    fprintf(stderr, "velmora-tool: scene convert: cannot load %s: %s (code %d)\n", in,
            engine_error_text(r), r);
    release(world);
    return 1;
  }
  world_set_current(world);
  FILE* stream = fopen(out, "wb");
  if (!stream) {
    fprintf(stderr, "velmora-tool: scene convert: cannot write %s\n", out);
    release(world);
    return 1;
  }
  r = save_e3d(stream);
  // The writer itself does not look at write errors; the stream does.
  int write_failed = ferror(stream);
  if (fclose(stream) != 0) write_failed = 1;
  release(world);
  if (r != ENGINE_OK || write_failed) {
    fprintf(stderr, "velmora-tool: scene convert: writing %s failed%s\n", out,
            r == ENGINE_ERR_NO_WORLD ? " (the scene has no records)" : "");
    remove(out);
    return 1;
  }
  return 0;
}
