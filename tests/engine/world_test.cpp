// World lists and the scene API: lookups, key node linking, track slots,
// loader choice by extension, scene paths, frame range rules, freeing, and
// failed loads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "archive/vfile.h"
#include "engine/3dsfile.h"
#include "engine/build3ds.h"
#include "engine/engine_fixture.h"
#include "gfxlib/mem.h"

namespace {

// Records on the stack, linked into a stack world by the list operations.
struct ListWorld {
  World world = {};
  Object a = {}, b = {}, c = {};
  Camera cam = {};
  Track* cam_slots[3] = {};
  Track* obj_slots[5] = {};
  ListWorld() {
    engine_reset(ENGINE_DEFAULT_FLAGS);
    engine_state.current_world = &world;
    a.name = (char*)"Twin";
    a.id = 1;
    b.name = (char*)"Twin";
    b.id = 2;
    c.name = (char*)"Other";
    c.id = 3;
    cam.name = (char*)"Cam";
    cam.id = 4;
    world_add_node(WORLD_OBJECT, &a);
    world_add_node(WORLD_OBJECT, &b);
    world_add_node(WORLD_OBJECT, &c);
    world_add_node(WORLD_CAMERA, &cam);
  }
  ~ListWorld() {
    // Only the list entries are heap blocks here.
    for (WorldNode* n = world.first_node; n;) {
      WorldNode* next = n->next;
      mem_free(n, "engine", __LINE__);
      n = next;
    }
    for (KeyNode* k = world.first_key_node; k;) {
      KeyNode* next = k->next;
      mem_free(k, "engine", __LINE__);
      k = next;
    }
    engine_reset(ENGINE_DEFAULT_FLAGS);
  }
};

std::string temp_dir() {
  static std::string dir;
  if (dir.empty()) {
    char tmpl[] = "/tmp/velmora_engine_XXXXXX";
    dir = mkdtemp(tmpl);
  }
  return dir;
}

std::string write_temp(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = temp_dir() + "/" + name;
  std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), bytes.size());
  return path;
}

}  // namespace

TEST(WorldLists, FindByNameAndId) {
  ListWorld w;
  WorldNode* n = (WorldNode*)1;
  EXPECT_EQ(world_find_by_name("Twin", &n), 0);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->data, &w.a);  // the first of two in list order
  EXPECT_EQ(world_find_by_name("twin", &n), 0);
  EXPECT_EQ(n, nullptr);  // case matters; still 0
  EXPECT_EQ(world_find_by_id(3, &n), 0);
  EXPECT_EQ(n->data, &w.c);
  EXPECT_EQ(world_find_by_id(99, &n), 0);
  EXPECT_EQ(n, nullptr);
  EXPECT_EQ(w.world.last_node->data, &w.cam);
  EXPECT_EQ(w.world.last_node->prev->data, &w.c);
  World empty = {};
  engine_state.current_world = &empty;
  EXPECT_EQ(world_find_by_name("Twin", &n), ENGINE_ERR_NO_WORLD);
  engine_state.current_world = nullptr;
  EXPECT_EQ(world_find_by_id(1, &n), ENGINE_ERR_NO_WORLD);
  EXPECT_EQ(world_add_node(WORLD_OBJECT, &w.a), ENGINE_ERR_NO_WORLD);
}

TEST(WorldLists, KeyNodeLinksAndTrackSlots) {
  ListWorld w;
  Track t = {};
  EXPECT_EQ(world_attach_track(TRACK_POSITION, 0, &t), ENGINE_ERR_NO_WORLD);  // no key nodes
  ASSERT_EQ(world_add_key_node(KEY_OBJECT, 10, -1, w.obj_slots, &w.a), 0);
  ASSERT_EQ(world_add_key_node(KEY_OBJECT, 10, -1, w.obj_slots, &w.b), 0);  // same id
  ASSERT_EQ(world_add_key_node(KEY_OBJECT, 11, 10, w.obj_slots, &w.c), 0);
  ASSERT_EQ(world_add_key_node(KEY_CAMERA, 12, 77, w.cam_slots, &w.cam), 0);
  ASSERT_EQ(world_add_key_node(KEY_OBJECT, 13, 10, w.obj_slots, &w.c), 0);
  KeyNode* p1 = w.world.first_key_node;
  KeyNode* p2 = p1->next;
  KeyNode* child = p2->next;
  KeyNode* orphan = child->next;
  KeyNode* second = orphan->next;
  // A parent id matching two nodes links each child under the last of them
  // only, and both children stay in its list.
  EXPECT_EQ(p1->first_child, nullptr);
  EXPECT_EQ(p2->first_child, second);
  EXPECT_EQ(second->next_sibling, child);
  EXPECT_EQ(child->next_sibling, nullptr);
  EXPECT_EQ(child->parent, p2);
  EXPECT_EQ(second->parent, p2);
  // A parent id naming nothing leaves a root that is still in the list.
  EXPECT_EQ(orphan->parent, nullptr);
  EXPECT_EQ(orphan->next_sibling, nullptr);
  // A hide track on a camera has no slot: ignored with 0.
  EXPECT_EQ(world_attach_track(TRACK_HIDE, 12, &t), 0);
  for (Track* s : w.cam_slots) EXPECT_EQ(s, nullptr);
  EXPECT_EQ(world_attach_track(TRACK_ROLL, 12, &t), 0);
  EXPECT_EQ(w.cam_slots[2], &t);
  EXPECT_EQ(world_attach_track(TRACK_POSITION, 55, &t), ENGINE_ERR_NOT_FOUND);
}

// The reader allocates a track with its keys in one block; a key appended
// later by hand is a block of its own. Freeing the world frees both kinds.
TEST(WorldLists, TrackFreeTakesBlockKeysAndAppendedKeys) {
  ASSERT_EQ(mem_tracking_start(), GFX_OK);
  {
    World world = {};
    std::vector<uint8_t> bytes = sample_3ds_files()[0];
    VFile f;
    vfile_open_memory(&f, bytes.data(), (uint32_t)bytes.size());
    ASSERT_EQ(read_3ds_world_in(&world, &f), 0);
    ASSERT_EQ(read_3ds_motion_in(&world, &f), 0);
    vfile_close(&f);
    Track* read = nullptr;
    for (KeyNode* n = world.first_key_node; n && !read; n = n->next)
      if (n->tracks && n->tracks[0] && n->tracks[0]->key_count > 1) read = n->tracks[0];
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->block_keys, read->key_count);
    Key* extra = (Key*)mem_alloc(sizeof(Key), "test", __LINE__);
    ASSERT_NE(extra, nullptr);
    memset(extra, 0, sizeof *extra);
    ASSERT_EQ(track_add_key(read, extra, 500), 0);
    EXPECT_EQ(world_free_nodes(&world), 0);
    EXPECT_EQ(world_free_key_nodes(&world), 0);
  }
  EXPECT_EQ(mem_state.bytes_in_use, 0u);  // nothing left behind, nothing freed twice
  mem_tracking_stop();
}

TEST(SceneApi, LoaderChosenByLastExtension) {
  struct {
    const char* name;
    int row;
  } cases[] = {{"data\\logo\\logo.3ds", 0}, {"A.3DS", 0},       {"scene.e3d.3ds", 0},
               {"scene.3ds.E3d", 1},        {"noextension", -1}, {"picture.tga", -1},
               {"dir.3ds\\file", -1},       {"trailing.", -1}};
  for (auto& c : cases) EXPECT_EQ(scene_format_find(c.name), c.row) << c.name;
  World* world = nullptr;
  ASSERT_EQ(world_alloc(&world), 0);
  world->end_frame = 42;
  EXPECT_EQ(scene_load("data\\scenes\\thing.obj", world), ENGINE_ERR_FORMAT);
  EXPECT_STREQ(world->path, "data\\scenes\\");
  EXPECT_EQ(world->end_frame, 42.0f);  // nothing but the path touched
  struct {
    const char* name;
    const char* path;
  } paths[] = {{"data\\logo\\logo.3ds", "data\\logo\\"},
               {"C:\\demo\\x.3ds", "\\demo\\"},
               {"plain.3ds", ""},
               {"/tmp/a/b.3ds", "/tmp/a/"}};
  for (auto& p : paths) {
    scene_load((std::string(p.name) + ".none").c_str(), world);
    EXPECT_STREQ(world->path, p.path) << p.name;
  }
  EXPECT_EQ(scene_free(world), ENGINE_ERR_NULL);  // no world nodes: nothing freed
  mem_free(world, "engine", __LINE__);
}

TEST(SceneApi, FrameRangeRules) {
  engine_reset(ENGINE_DEFAULT_FLAGS);
  float s, e;
  EXPECT_EQ(world_get_frame_range(&s, &e), ENGINE_ERR_NO_WORLD);
  EXPECT_EQ(world_set_frame(0), ENGINE_ERR_NO_WORLD);
  EXPECT_EQ(world_set_current(nullptr), ENGINE_ERR_NULL);
  World world = {};
  KeyNode node = {};
  world.first_key_node = &node;
  world.end_frame = 100;
  ASSERT_EQ(world_set_current(&world), 0);
  ASSERT_EQ(world_get_frame_range(&s, &e), 0);
  EXPECT_EQ(e, 100.0f);
  struct {
    float frame;
    int result;
  } cases[] = {{0, 0}, {99.9f, 0}, {100, ENGINE_ERR_RANGE}, {-0.5f, ENGINE_ERR_RANGE},
               {NAN, ENGINE_ERR_RANGE}, {50, 0}};
  for (auto& c : cases) {
    float before = world.frame;
    EXPECT_EQ(world_set_frame(c.frame), c.result) << c.frame;
    EXPECT_EQ(world.frame, c.result ? before : c.frame);
  }
  world.end_frame = 0;
  EXPECT_EQ(world_get_frame_range(&s, &e), ENGINE_ERR_NO_ANIMATION);
  EXPECT_EQ(world_set_frame(0), ENGINE_ERR_NO_ANIMATION);
  engine_reset(ENGINE_DEFAULT_FLAGS);
}

TEST(SceneApi, FailedLoads) {
  scene_api_state.load_textures = 0;
  engine_reset(ENGINE_DEFAULT_FLAGS);
  World* world = nullptr;
  ASSERT_EQ(world_alloc(&world), 0);
  // A file that is not there is said to be so, not to be malformed.
  EXPECT_EQ(scene_load((temp_dir() + "/missing.3ds").c_str(), world), ENGINE_ERR_OPEN);
  EXPECT_EQ(scene_load_world((temp_dir() + "/missing.3ds").c_str(), world), ENGINE_ERR_OPEN);
  EXPECT_EQ(world->first_node, nullptr);
  // The motion pass fails on a node naming nothing: the meshes stay.
  Build3ds b;
  b.start().mesh("Tri", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0});
  b.keyframer(0, 10).node(0xB002, -1, "Tri", -1).end().node(0xB002, -1, "Ghost", -1).end();
  std::string path = write_temp("motion_fails.3DS", b.finish());
  EXPECT_EQ(scene_load(path.c_str(), world), ENGINE_ERR_NOT_FOUND);
  EXPECT_EQ(engine_state.current_world, nullptr);
  ASSERT_NE(world->first_node, nullptr);
  EXPECT_EQ(world->first_key_node, nullptr);
  EXPECT_EQ(((Object*)world->first_node->data)->vertex_count, 3);
  EXPECT_EQ(scene_free(world), ENGINE_ERR_NULL);  // key nodes already gone
  // A good file loads, is posed at frame 0 and leaves the context alone.
  Build3ds good;
  good.start().mesh("Tri", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0});
  good.keyframer(0, 10).node(0xB002, -1, "Tri", -1);
  good.vector_track(0xB020, 0, {{0, 5, 6, 7}}).vector_track(0xB022, 0, {{0, 1, 1, 1}});
  path = write_temp("good.3ds", good.finish());
  World* other = nullptr;
  ASSERT_EQ(world_alloc(&other), 0);
  world_set_current(other);
  ASSERT_EQ(world_alloc(&world), 0);
  ASSERT_EQ(scene_load(path.c_str(), world), 0);
  EXPECT_EQ(engine_state.current_world, other);
  Object* o = (Object*)world->first_node->data;
  EXPECT_EQ(o->matrix.m[1][3], 7.0f);  // posed: (5, 6, 7) -> (5, 7, 6)
  EXPECT_EQ(o->vertices[1].view_position.x, 6.0f);
  EXPECT_EQ(scene_free(world), 0);
  mem_free(other, "engine", __LINE__);
  engine_reset(ENGINE_DEFAULT_FLAGS);
}
