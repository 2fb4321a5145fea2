// Fuzz target: loads a 3DS scene from arbitrary bytes, then poses it at
// frames inside, at the ends of and beyond its range, with and without a
// camera and under every optional engine flag, as the scenes drive it.
#include <cmath>

#include "../tests/engine/build3ds.h"
#include "engine/3dsfile.h"
#include "engine/engine.h"
#include "support/fuzz_seeds.h"

static void pose_at(World* world, float frame) {
  world->frame = frame;
  world_update();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFF) return 0;
  scene_api_state.load_textures = 0;
  engine_reset(ENGINE_DEFAULT_FLAGS);
  World world = {};
  engine_state.current_world = &world;
  VFile f;
  vfile_open_memory(&f, data, (uint32_t)size);
  int r = read_3ds_world(&f);
  if (r == ENGINE_OK) {
    world_compute_bboxes(&world);
    if (world.first_node) r = read_3ds_motion(&f);
  }
  vfile_close(&f);
  if (r == ENGINE_OK && world.first_node && world.first_key_node) {
    Camera* camera = nullptr;
    for (WorldNode* n = world.first_node; n; n = n->next)
      if (n->type == WORLD_CAMERA) camera = (Camera*)n->data;
    const uint32_t flag_sets[] = {
        ENGINE_DEFAULT_FLAGS,
        ENGINE_DEFAULT_FLAGS | ENGINE_NORMALS | ENGINE_MORPH_NORMALS | ENGINE_SLERP,
        ENGINE_DEFAULT_FLAGS | ENGINE_NORMALS | ENGINE_POSED_NORMALS,
    };
    for (uint32_t flags : flag_sets) {
      engine_state.engine_flags = flags;
      if (flags & ENGINE_NORMALS)
        for (WorldNode* n = world.first_node; n; n = n->next)
          if (n->type == WORLD_OBJECT) object_compute_normals((Object*)n->data, 0);
      camera_set_current(flags == ENGINE_DEFAULT_FLAGS ? nullptr : camera);
      float start = world.start_frame, end = world.end_frame;
      const float frames[] = {start, (start + end) * 0.5f, end - 0.001f, end, end * 2.5f + 1,
                              0.0f, 7.25f, 65535.0f};
      for (float frame : frames)
        if (frame >= 0 && std::isfinite(frame)) pose_at(&world, frame);
      // A scene looping its time over the animation's length, as the
      // tunnel does; a length that truncates to 0 gives no valid frame.
      for (int ticks : {0, 170, 3400, 99999}) {
        float frame = std::fmod(ticks * 0.5f, (float)(int)end);
        if (world_set_frame(frame) == ENGINE_OK) world_update();
      }
      world_set_frame(start);
      world_update();
    }
  }
  world_free_nodes(&world);
  world_free_key_nodes(&world);
  engine_reset(ENGINE_DEFAULT_FLAGS);
  return 0;
}

void fuzz_seeds(std::vector<FuzzInput>& out) {
  for (auto& file : sample_3ds_files()) out.push_back(file);
  for (auto& file : hostile_animation_3ds_files()) out.push_back(file);
}
