// A world loaded from 3DS bytes in memory through both reader passes, the
// way the scene API does it (bounding boxes after each pass, then the first
// pose), without textures; freed when the fixture ends.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/3dsfile.h"
#include "engine/engine.h"

// LoadedWorld keeps both pass results at -1 until that pass runs, so a test can tell "not run"
// from a failure. The motion pass runs only after the world pass returns ENGINE_OK, and
// DamagedInput depends on that.
struct LoadedWorld {
  World world = {};
  int world_result = -1;
  int motion_result = -1;

  explicit LoadedWorld(const std::vector<uint8_t>& bytes, bool pose = true) {
    scene_api_state.load_textures = 0;
    engine_reset(ENGINE_DEFAULT_FLAGS);
    // The reader and update calls below take no World argument. They work on
    // engine_state.current_world, so it must point here before the first read.
    engine_state.current_world = &world;
    VFile f;
    vfile_open_memory(&f, bytes.data(), (uint32_t)bytes.size());
    world_result = read_3ds_world(&f);
    if (world_result == ENGINE_OK) {
      world_compute_bboxes(&world);
      motion_result = read_3ds_motion(&f);
      if (motion_result == ENGINE_OK) world_compute_bboxes(&world);
      // Posing needs both passes to succeed and at least one key node. A file without a keyframer
      // keeps its vertices and records exactly as loaded.
      if (motion_result == ENGINE_OK && pose && world.first_key_node) {
        world_set_frame(0);
        world_update();
      }
    }
    vfile_close(&f);
  }
  // Node lists are freed before the engine is reset. The reset means the next fixture or test does
  // not inherit engine state.
  ~LoadedWorld() {
    world_free_nodes(&world);
    world_free_key_nodes(&world);
    engine_reset(ENGINE_DEFAULT_FLAGS);
  }
  // The current world is pointed back here because another fixture's constructor or destructor may
  // have changed it. The lookup returns null both for an unknown name and for a record of another
  // type, so camera("Red") on a material is null.
  void* record(const char* name, uint32_t type) {
    engine_state.current_world = &world;
    WorldNode* n = nullptr;
    world_find_by_name(name, &n);
    return n && n->type == type ? n->data : nullptr;
  }
  Object* object(const char* name) { return (Object*)record(name, WORLD_OBJECT); }
  Camera* camera(const char* name) { return (Camera*)record(name, WORLD_CAMERA); }
  Light* light(const char* name) { return (Light*)record(name, WORLD_LIGHT); }
  Material* material(const char* name) { return (Material*)record(name, WORLD_MATERIAL); }
  // A type of 0 matches any key node type, and the first node in list order with that id is
  // returned.
  KeyNode* key_node(uint32_t id, uint32_t type = 0) {
    for (KeyNode* k = world.first_key_node; k; k = k->next)
      if (k->id == id && (!type || k->type == type)) return k;
    return nullptr;
  }
  int count(uint32_t type) {
    int n = 0;
    for (WorldNode* w = world.first_node; w; w = w->next) n += w->type == type;
    return n;
  }
  int key_count() {
    int n = 0;
    for (KeyNode* k = world.first_key_node; k; k = k->next) n++;
    return n;
  }
  // Poses the world at a frame without a camera.
  void pose(float frame) {
    engine_state.current_world = &world;
    world.frame = frame;
    world_update();
  }
};

// Hide and morph keys keep an integer in the bits of value[0] rather than a float. This reads
// those bits back, for example the morph target's object id.
inline uint32_t key_word(const Key* k) {
  uint32_t w;
  memcpy(&w, &k->value[0], 4);
  return w;
}
