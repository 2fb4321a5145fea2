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

void fuzz_seeds(std::vector<FuzzInput>& out) {
  for (auto& file : sample_3ds_files()) out.push_back(file);
  for (auto& file : hostile_animation_3ds_files()) out.push_back(file);
}
