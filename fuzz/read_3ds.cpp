// Fuzz target: both passes of the 3DS reader over arbitrary bytes fed
// through a memory file, then the bounding boxes and the freeing of
// everything the passes built.
#include "../tests/engine/build3ds.h"
#include "engine/3dsfile.h"
#include "engine/engine.h"
#include "support/fuzz_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFF) return 0;
  scene_api_state.load_textures = 0;
  engine_reset(ENGINE_DEFAULT_FLAGS);
  World world = {};
  engine_state.current_world = &world;
  VFile f;
  vfile_open_memory(&f, data, (uint32_t)size);
  if (read_3ds_world(&f) == ENGINE_OK) {
    world_compute_bboxes(&world);
    read_3ds_motion(&f);
  }
  vfile_close(&f);
  world_free_nodes(&world);
  world_free_key_nodes(&world);
  engine_reset(ENGINE_DEFAULT_FLAGS);
  return 0;
}

// Counts that promise more than the file holds: vertices, faces and keys.
static std::vector<std::vector<uint8_t>> hostile_count_3ds_files() {
  std::vector<std::vector<uint8_t>> files;
  Build3ds vertices;
  vertices.start().begin(0x4000).str("A").begin(0x4100).begin(0x4110).u16(65535).floats({0, 0, 0});
  files.push_back(vertices.finish());
  Build3ds faces;
  faces.start().begin(0x4000).str("A").begin(0x4100).begin(0x4110).u16(1).floats({0, 0, 0}).end();
  faces.begin(0x4120).u16(65535).u16(0).u16(0).u16(0).u16(0);
  files.push_back(faces.finish());
  Build3ds keys;
  keys.start().mesh("Tri", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0});
  keys.keyframer(0, 10).node(0xB002, -1, "Tri", -1);
  keys.track_header(0xB020, 0, 65535).key(0).floats({1, 2, 3});
  files.push_back(keys.finish());
  return files;
}

void fuzz_seeds(std::vector<FuzzInput>& out) {
  for (auto& file : sample_3ds_files()) out.push_back(file);
  for (auto& file : hostile_animation_3ds_files()) out.push_back(file);
  for (auto& file : hostile_count_3ds_files()) out.push_back(file);
}
