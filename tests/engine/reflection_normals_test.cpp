// Sphere-mapped objects carry normals into the update even with the
// default engine flags, which compute no others: without them the texture
// coordinate generation sees zero normals and the reflection collapses into
// a single texel.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/engine.h"
#include "gfxlib/mem.h"
#include "writers/tds_writer.h"

namespace {

TdsMesh quad(const char* name, const char* material, float x) {
  TdsMesh m;
  m.name = name;
  m.points = {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 0, 1}, {x, 0, 1}};
  m.faces = {{0, 1, 2, 7}, {0, 2, 3, 7}};
  m.matrix[9] = x;
  m.groups = {{material, {0, 1}}};
  return m;
}

TEST(ReflectionNormals, OnlySphereMappedObjectsGetNormalsWithDefaultFlags) {
  TdsScene s;
  TdsMaterial chrome;
  chrome.name = "chrome";
  chrome.reflection.file = "env.tga";
  TdsMaterial paint;
  paint.name = "paint";
  paint.texture.file = "paint.tga";
  s.materials = {chrome, paint};
  s.meshes = {quad("mirror", "chrome", 0), quad("wall", "paint", 3)};
  for (const char* name : {"mirror", "wall"}) {
    TdsNode n;
    n.name = name;
    TdsKey k;
    k.v[0] = 0;
    n.pos.keys = {k};
    TdsKey one;
    one.v[0] = one.v[1] = one.v[2] = 1;
    n.scale.keys = {one};
    s.nodes.push_back(n);
  }
  std::string path = ::testing::TempDir() + "reflection_normals.3ds";
  std::string error;
  ASSERT_EQ(tds_write(path.c_str(), &s, &error), 1) << error;

  scene_api_state.load_textures = 0;
  engine_reset(ENGINE_DEFAULT_FLAGS);
  World* world = nullptr;
  ASSERT_EQ(world_alloc(&world), ENGINE_OK);
  ASSERT_EQ(scene_load(path.c_str(), world), ENGINE_OK);
  world_set_current(world);
  ASSERT_EQ(world_set_frame(1), ENGINE_OK);
  ASSERT_EQ(world_update(), ENGINE_OK);
  for (WorldNode* n = world->first_node; n; n = n->next) {
    if (n->type != WORLD_OBJECT) continue;
    Object* o = (Object*)n->data;
    bool mirror = std::string(o->name) == "mirror";
    for (int32_t i = 0; i < o->vertex_count; i++) {
      const vec3& vn = o->vertices[i].view_normal;
      float len = std::sqrt(vn.x * vn.x + vn.y * vn.y + vn.z * vn.z);
      if (mirror) {
        // The quad lies in the file's x-z plane: its normal is the engine's z axis.
        EXPECT_NEAR(len, 1.0f, 1e-5f) << o->name << " vertex " << i;
        EXPECT_NEAR(std::fabs(vn.z), 1.0f, 1e-5f) << o->name << " vertex " << i;
      } else {
        EXPECT_EQ(len, 0.0f) << o->name << " vertex " << i;
      }
    }
  }
  world_free_nodes(world);
  world_free_key_nodes(world);
  mem_free(world, "engine", __LINE__);
  engine_reset(ENGINE_DEFAULT_FLAGS);
}

}  // namespace
