// 3DS loading: this engine's scene load (both passes, bounding boxes, first
// pose; no textures) against lib3ds's lib3ds_file_load on the same files,
// measured in the same run, each side's best of alternating rounds. lib3ds
// is opened at run time. The files: the third-party test scenes, the
// production's scenes (build/data), generated grids from a few triangles to
// a 1 MB scene; small files show the fixed cost of a load, the big one the
// cost per element.
//   bench_load_3ds [TESTDATA_DIR]
#include <dlfcn.h>

#include <chrono>
#include <functional>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/engine/build3ds.h"
#include "engine/engine.h"

namespace {

typedef void* (*Lib3dsLoad)(const char*);
typedef void (*Lib3dsFree)(void*);

double seconds_per_call(int reps, const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < reps; i++) f();
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(t1 - t0).count() / reps;
}

// Both sides timed in alternating rounds, each side's best round kept: a
// busy moment of a shared machine then falls on one round of one side, not
// on one side's whole measurement.
enum { kRounds = 7 };
void best_of_rounds(int reps, const std::function<void()>& ours, const std::function<void()>& theirs,
                    double* ours_best, double* theirs_best) {
  ours();  // warm the file cache and the allocator
  theirs();
  *ours_best = *theirs_best = 1e30;
  for (int round = 0; round < kRounds; round++) {
    double a = seconds_per_call(reps, ours);
    double b = seconds_per_call(reps, theirs);
    if (a < *ours_best) *ours_best = a;
    if (b < *theirs_best) *theirs_best = b;
  }
}

// A large generated scene: a grid mesh of n x n vertices with its faces and
// a keyframer node with long position and rotation tracks.
std::vector<uint8_t> big_scene(int n, int keys) {
  Build3ds b;
  b.start().material("M");
  b.begin(0x4000).str("Grid").begin(0x4100);
  b.begin(0x4110).u16((uint16_t)(n * n));
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) b.floats({(float)x, (float)y, (float)((x * y) % 7)});
  b.end();
  int faces = (n - 1) * (n - 1) * 2;
  b.begin(0x4120).u16((uint16_t)faces);
  for (int y = 0; y + 1 < n; y++)
    for (int x = 0; x + 1 < n; x++) {
      uint16_t i = (uint16_t)(y * n + x);
      b.u16(i).u16((uint16_t)(i + 1)).u16((uint16_t)(i + n)).u16(0);
      b.u16((uint16_t)(i + 1)).u16((uint16_t)(i + n + 1)).u16((uint16_t)(i + n)).u16(0);
    }
  b.begin(0x4130).str("M").u16((uint16_t)faces);
  for (int i = 0; i < faces; i++) b.u16((uint16_t)i);
  b.end().end();
  b.begin(0x4160).floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}).end();
  b.end().end();
  b.keyframer(0, keys).node(0xB002, 0, "Grid", -1);
  b.track_header(0xB020, 0, (uint32_t)keys);
  for (int k = 0; k < keys; k++) b.key((uint32_t)k).floats({(float)k, 0, 0});
  b.end();
  b.track_header(0xB021, 0, (uint32_t)keys);
  for (int k = 0; k < keys; k++) b.key((uint32_t)k).floats({0.01f, 0, 0, 1});
  b.end();
  b.vector_track(0xB022, 0, {{0, 1, 1, 1}});
  return b.finish();
}

}  // namespace

int main(int argc, char** argv) {
  std::string testdata = argc > 1 ? argv[1] : std::string(VELMORA_BUILD_DIR) + "/../../shared/testdata";
  void* lib = dlopen("lib3ds-1.so.3", RTLD_NOW);
  if (!lib) lib = dlopen("lib3ds.so", RTLD_NOW);
  if (!lib) {
    fprintf(stderr, "bench_load_3ds: lib3ds not found (install lib3ds-dev)\n");
    return 1;
  }
  Lib3dsLoad l3_load = (Lib3dsLoad)dlsym(lib, "lib3ds_file_load");
  Lib3dsFree l3_free = (Lib3dsFree)dlsym(lib, "lib3ds_file_free");
  std::vector<std::string> files = {testdata + "/3ds/RotatingCube.3DS", testdata + "/3ds/TargetCameraAnim.3ds",
                                    testdata + "/3ds/CameraRollAnim.3ds",
                                    testdata + "/3ds/cube_with_diffuse_texture.3DS"};
  const std::string data = std::string(VELMORA_BUILD_DIR) + "/data/";
  for (const char* scene : {"logo", "present", "tunel", "diosa", "leech", "credits", "final"})
    files.push_back(data + scene + "/" + scene + ".3ds");
  // Generated grids: n x n vertices and a keyframer track of `keys` keys.
  const int grids[][2] = {{2, 2}, {6, 10}, {20, 50}, {60, 300}, {180, 2000}};
  std::vector<std::string> generated;
  for (const auto& g : grids) {
    std::string path = "/tmp/bench_load_3ds_grid" + std::to_string(g[0]) + ".3ds";
    std::vector<uint8_t> bytes = big_scene(g[0], g[1]);
    std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), bytes.size());
    files.push_back(path);
    generated.push_back(path);
  }
  double worst = 0;
  std::string worst_name;

  scene_api_state.load_textures = 0;
  engine_reset(ENGINE_DEFAULT_FLAGS);
  printf("%-28s %10s %12s %12s %8s\n", "file", "bytes", "engine us", "lib3ds us", "ratio");
  for (const std::string& path : files) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
      printf("%-28s missing\n", path.c_str());
      continue;
    }
    long size = (long)in.tellg();
    int reps = size > 500000 ? 5 : size > 50000 ? 50 : 500;
    bool ok = true;
    double ours, theirs;
    best_of_rounds(
        reps,
        [&] {
          World* w = nullptr;
          world_alloc(&w);
          if (scene_load(path.c_str(), w) != ENGINE_OK) ok = false;
          scene_free(w);
        },
        [&] {
          void* f = l3_load(path.c_str());
          if (!f) ok = false;
          l3_free(f);
        },
        &ours, &theirs);
    std::string name = path.substr(path.rfind('/') + 1);
    if (ok && ours / theirs > worst) worst = ours / theirs, worst_name = name;
    printf("%-28s %10ld %12.1f %12.1f %8.2f%s\n", name.c_str(), size, ours * 1e6, theirs * 1e6,
           ours / theirs, ok ? "" : "  (a load failed)");
  }
  printf("ratio = engine time / lib3ds time (below 1: the engine is faster)\n");
  printf("worst ratio %.2f (%s)\n", worst, worst_name.c_str());
  for (const std::string& path : generated) remove(path.c_str());
  dlclose(lib);
  return 0;
}
