// Loading each production scene from the engine's own format against loading
// it from 3DS, in one run (no textures: the readers and the set-up alone).
//   bench_e3d_load [DATA_DIR] [REPEATS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/e3dfile.h"
#include "engine/engine.h"
#include "gfxlib/mem.h"

// Allocates a world and reads the scene into it; on a failed read it frees the nodes, key nodes
// and world itself and returns nullptr, so callers only ever release a non-null world.
static World* load(const std::string& path) {
  World* world = nullptr;
  if (world_alloc(&world) != ENGINE_OK) return nullptr;
  if (scene_load(path.c_str(), world) != ENGINE_OK) {
    world_free_nodes(world);
    world_free_key_nodes(world);
    mem_free(world, "engine", __LINE__);
    return nullptr;
  }
  return world;
}

// Same three-step teardown as load's failure path; each timed load is paired with one release so
// batches do not pile up worlds.
static void release(World* world) {
  world_free_nodes(world);
  world_free_key_nodes(world);
  mem_free(world, "engine", __LINE__);
}

// Seconds per load, best of three batches.
static double time_loads(const std::string& path, int repeats) {
  // Each batch's time is divided by repeats: 20 loads in 0.1 s give 0.005 s per load; a failed
  // load ends the timing with -1.
  double best = 1e30;
  for (int batch = 0; batch < 3; batch++) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; i++) {
      World* w = load(path);
      if (!w) return -1;
      release(w);
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / repeats;
    if (s < best) best = s;
  }
  return best;
}

int main(int argc, char** argv) {
  std::string data = argc > 1 ? argv[1] : std::string(VELMORA_BUILD_DIR) + "/data";
  int repeats = argc > 2 ? atoi(argv[2]) : 20;
  // Textures are off so the timings cover the readers and the set-up alone.
  scene_api_state.load_textures = 0;
  engine_reset(ENGINE_DEFAULT_FLAGS);
  const char* scenes[] = {"logo", "present", "diosa", "tunel", "leech", "credits", "final"};
  printf("%-8s %10s %10s %12s %12s %8s\n", "scene", "3ds bytes", "e3d bytes", "3ds ms/load", "e3d ms/load", "3ds/e3d");
  for (const char* s : scenes) {
    std::string tds = data + "/" + s + "/" + s + ".3ds";
    World* w = load(tds);
    if (!w) {
      printf("%-8s not loaded from %s\n", s, tds.c_str());
      continue;
    }
    std::string e3d = std::string("/tmp/bench_e3d_") + s + ".e3d";
    // save_e3d takes no world, so the loaded world is made current before writing.
    world_set_current(w);
    FILE* out = fopen(e3d.c_str(), "wb");
    if (!out || save_e3d(out) != ENGINE_OK) {
      printf("%-8s cannot write %s\n", s, e3d.c_str());
      if (out) fclose(out);
      release(w);
      continue;
    }
    fclose(out);
    release(w);
    // A file that cannot be opened counts as 0 bytes.
    auto size_of = [](const std::string& p) {
      FILE* f = fopen(p.c_str(), "rb");
      if (!f) return 0L;
      fseek(f, 0, SEEK_END);
      long n = ftell(f);
      fclose(f);
      return n;
    };
    double a = time_loads(tds, repeats);
    double b = time_loads(e3d, repeats);
    // Last column is 3DS time over e3d time: 3 ms against 1.5 ms prints 2.00.
    printf("%-8s %10ld %10ld %12.3f %12.3f %8.2f\n", s, size_of(tds), size_of(e3d), a * 1e3, b * 1e3, a / b);
    // Each scene's converted file is removed once timed, so at most one is left in /tmp at a time.
    remove(e3d.c_str());
  }
  return 0;
}
