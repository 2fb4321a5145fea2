// The engine's own scene format: every scene we have survives a round trip
// 3DS -> E3D -> World exactly (records, key nodes, tracks, poses), the
// writer lays out the chunks as the format says, and damaged files fail
// with a code, never a crash.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/e3dfile.h"
#include "engine/engine.h"
#include "gfxlib/mem.h"
#include "support/testdata.h"

namespace {

// Raw bytes of a saved scene, compared whole with == in the round trip and patched word by word by
// the layout and damage tests.
typedef std::vector<uint8_t> Bytes;

// A world loaded by the scene API from a file, without textures.
struct SceneWorld {
  World* world = nullptr;
  // Stays -1 if world_alloc fails, so the callers' ASSERT_EQ against ENGINE_OK stops the test
  // before any use of the world.
  int result = -1;
  explicit SceneWorld(const std::string& path) {
    // Set before the load so that only the scene file has to exist, not the images it names.
    scene_api_state.load_textures = 0;
    engine_reset(ENGINE_DEFAULT_FLAGS);
    if (world_alloc(&world) != ENGINE_OK) return;
    result = scene_load(path.c_str(), world);
  }
  // Frees the node and key node lists before the World block that holds their heads, then resets
  // the engine so the next scene starts from default state.
  ~SceneWorld() {
    if (!world) return;
    world_free_nodes(world);
    world_free_key_nodes(world);
    mem_free(world, "engine", __LINE__);
    engine_reset(ENGINE_DEFAULT_FLAGS);
  }
};

// An empty world made current, filled by the test, freed at the end.
struct BuiltWorld {
  World* world = nullptr;
  // Making the world current is what lets the tests call world_add_node, world_add_key_node and
  // save_e3d without passing it.
  BuiltWorld() {
    engine_reset(ENGINE_DEFAULT_FLAGS);
    world_alloc(&world);
    world_set_current(world);
  }
  ~BuiltWorld() {
    world_free_nodes(world);
    world_free_key_nodes(world);
    mem_free(world, "engine", __LINE__);
    engine_reset(ENGINE_DEFAULT_FLAGS);
  }
};

// Name copies come from mem_alloc under the same tag as the records built with them.
char* name_copy(const char* text) {
  char* p = (char*)mem_alloc((uint32_t)strlen(text) + 1, "engine", __LINE__);
  strcpy(p, text);
  return p;
}

// Zero-fills the record so every field a test leaves alone (parents, counts, arrays, flags) starts
// at zero; T needs name and id members.
template <typename T>
T* new_record(const char* name, uint32_t id) {
  T* r = (T*)mem_alloc(sizeof(T), "engine", __LINE__);
  memset(r, 0, sizeof(T));
  r->name = name_copy(name);
  r->id = id;
  return r;
}

// save_e3d writes the current world; the size is where the write left the empty temp file, then it
// is rewound and read back whole. EXPECT failures do not return, so a bad save still yields bytes
// to compare.
Bytes save_current() {
  FILE* f = tmpfile();
  EXPECT_NE(f, nullptr);
  EXPECT_EQ(save_e3d(f), ENGINE_OK);
  long size = ftell(f);
  Bytes out((size_t)size);
  rewind(f);
  EXPECT_EQ(fread(out.data(), 1, out.size(), f), out.size());
  fclose(f);
  return out;
}

// scene_load takes a path, so the bytes go to a real file; every call with the same name
// overwrites the same file.
std::string write_temp(const Bytes& bytes, const std::string& name) {
  std::string path = ::testing::TempDir() + name;
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return path;
}

// Reads both passes from memory into a fresh current world.
struct E3dLoad {
  // The World lives inside this struct and is made current directly, so the destructor frees only
  // its lists, never the block.
  World world = {};
  int world_result = -1, motion_result = -1;
  explicit E3dLoad(const Bytes& bytes) {
    engine_reset(ENGINE_DEFAULT_FLAGS);
    engine_state.current_world = &world;
    VFile f;
    vfile_open_memory(&f, bytes.data(), (uint32_t)bytes.size());
    world_result = read_e3d_world(&f);
    // The motion pass reads on from where the world pass left the file, and runs only after that
    // pass succeeded; otherwise motion_result stays -1.
    if (world_result == ENGINE_OK) motion_result = read_e3d_motion(&f);
    vfile_close(&f);
  }
  ~E3dLoad() {
    // A read that failed early may leave either list empty, so each is freed only if present.
    if (world.first_node) world_free_nodes(&world);
    if (world.first_key_node) world_free_key_nodes(&world);
    engine_reset(ENGINE_DEFAULT_FLAGS);
  }
};

// Reads in host byte order through memcpy, since chunk fields sit at offsets such as 14 that are
// not 4-aligned.
uint32_t u32_at(const Bytes& b, size_t at) {
  uint32_t v;
  memcpy(&v, b.data() + at, 4);
  return v;
}
uint16_t u16_at(const Bytes& b, size_t at) {
  uint16_t v;
  memcpy(&v, b.data() + at, 2);
  return v;
}

// ---- deep comparison -------------------------------------------------------

const float kTolerance = 1e-5f;

// Tolerance is relative with a floor: 1e-5 times (1 + |a|), so 0 allows 1e-5 and 1000 allows about
// 0.01.
void expect_near_floats(const float* a, const float* b, int n, const std::string& what) {
  for (int i = 0; i < n; i++)
    EXPECT_NEAR(a[i], b[i], kTolerance * (1.0f + std::fabs(a[i]))) << what << "[" << i << "]";
}

// Matrices and points built through a hierarchy: rebuilt orientations differ
// from the originals by float rounding of the running angles, which long
// arms turn into absolute differences, so the tolerance follows the size of
// the largest element rather than each element's own.
void expect_near_scaled(const float* a, const float* b, int n, const std::string& what) {
  // Starting at 1 keeps the floor at 1e-5; a matrix with a 500 translation allows 0.005 on every
  // element, its rotation entries included.
  float scale = 1.0f;
  for (int i = 0; i < n; i++) scale = std::fmax(scale, std::fabs(a[i]));
  for (int i = 0; i < n; i++) EXPECT_NEAR(a[i], b[i], kTolerance * scale) << what << "[" << i << "]";
}

// A null name and an empty name count as equal here; expect_same_map checks nullness separately.
void expect_same_name(const char* a, const char* b, const std::string& what) {
  EXPECT_STREQ(a ? a : "", b ? b : "") << what;
}

void expect_same_map(const TextureMap& a, const TextureMap& b, const std::string& what) {
  EXPECT_EQ(a.file_name == nullptr, b.file_name == nullptr) << what;
  expect_same_name(a.file_name, b.file_name, what);
  EXPECT_EQ(a.tiling, b.tiling) << what;
  // Compares the five floats stored from u_scale onward in TextureMap.
  expect_near_floats(&a.u_scale, &b.u_scale, 5, what);
}

void expect_same_records(const WorldNode* a, const WorldNode* b) {
  std::string what = std::string("record ") + (((RecordHead*)a->data)->name ? ((RecordHead*)a->data)->name : "");
  // Fatal, because every cast below assumes both records are the same kind.
  ASSERT_EQ(a->type, b->type) << what;
  expect_same_name(((RecordHead*)a->data)->name, ((RecordHead*)b->data)->name, what);
  EXPECT_EQ(((RecordHead*)a->data)->id, ((RecordHead*)b->data)->id) << what;
  switch (a->type) {
    case WORLD_CAMERA: {
      const Camera* x = (const Camera*)a->data;
      const Camera* y = (const Camera*)b->data;
      EXPECT_EQ(x->parent_id, y->parent_id) << what;
      EXPECT_EQ(x->target_parent_id, y->target_parent_id) << what;
      expect_near_floats(&x->position.x, &y->position.x, 3, what + " position");
      expect_near_floats(&x->target.x, &y->target.x, 3, what + " target");
      EXPECT_FLOAT_EQ(x->fov, y->fov) << what;
      EXPECT_FLOAT_EQ(x->roll, y->roll) << what;
      break;
    }
    case WORLD_LIGHT: {
      const Light* x = (const Light*)a->data;
      const Light* y = (const Light*)b->data;
      EXPECT_EQ(x->flags, y->flags) << what;
      EXPECT_EQ(x->parent_id, y->parent_id) << what;
      expect_near_floats(&x->position.x, &y->position.x, 3, what + " position");
      expect_near_floats(x->color, y->color, 3, what + " color");
      // Spot fields only when flags equal exactly LIGHT_SPOT; the layout test shows an omni with
      // extra flag bits is written without them.
      if (x->flags == LIGHT_SPOT) {
        expect_near_floats(&x->target.x, &y->target.x, 3, what + " target");
        EXPECT_FLOAT_EQ(x->hotspot, y->hotspot) << what;
        EXPECT_FLOAT_EQ(x->falloff, y->falloff) << what;
        EXPECT_FLOAT_EQ(x->roll, y->roll) << what;
      }
      break;
    }
    case WORLD_OBJECT: {
      const Object* x = (const Object*)a->data;
      const Object* y = (const Object*)b->data;
      EXPECT_EQ(x->parent_id, y->parent_id) << what;
      // Hidden and morphing are set per frame by the update, and a saved dummy keeps only
      // OBJECT_DUMMY, so both bits are masked before comparing.
      EXPECT_EQ(x->flags & ~(uint32_t)(OBJECT_HIDDEN | OBJECT_MORPHING),
                y->flags & ~(uint32_t)(OBJECT_HIDDEN | OBJECT_MORPHING))
          << what;
      // Fatal, since the loops below index both arrays with the first object's counts.
      ASSERT_EQ(x->vertex_count, y->vertex_count) << what;
      ASSERT_EQ(x->face_count, y->face_count) << what;
      expect_near_floats(&x->pivot.x, &y->pivot.x, 3, what + " pivot");
      // Boxes are not stored but computed from the vertices the engine
      // holds, which a 3DS world has moved by its pivots: the same both ways.
      expect_near_floats(&x->bbox_min.x, &y->bbox_min.x, 3, what + " bbox_min");
      expect_near_floats(&x->bbox_max.x, &y->bbox_max.x, 3, what + " bbox_max");
      for (int32_t i = 0; i < x->vertex_count; i++) {
        // Positions must match bit for bit, not within tolerance.
        ASSERT_EQ(0, memcmp(&x->vertices[i].position, &y->vertices[i].position, sizeof(vec3))) << what;
        ASSERT_EQ(x->vertices[i].u, y->vertices[i].u) << what;
        ASSERT_EQ(x->vertices[i].v, y->vertices[i].v) << what;
      }
      for (int32_t i = 0; i < x->face_count; i++) {
        const Face& p = x->faces[i];
        const Face& q = y->faces[i];
        ASSERT_TRUE(p.a == q.a && p.b == q.b && p.c == q.c && p.flags == q.flags) << what << " face " << i;
        // The two worlds hold different Material blocks, so faces are matched by material ids
        // rather than pointers.
        ASSERT_EQ(p.material == nullptr, q.material == nullptr) << what << " face " << i;
        if (p.material) {
          ASSERT_EQ(p.material_id, q.material_id) << what << " face " << i;
          ASSERT_EQ(p.material->id, q.material->id) << what << " face " << i;
        }
        // The loaded face's va must point into its own object's vertex array at index a.
        ASSERT_EQ(q.va, &y->vertices[q.a]);
      }
      break;
    }
    case WORLD_MATERIAL: {
      const Material* x = (const Material*)a->data;
      const Material* y = (const Material*)b->data;
      EXPECT_EQ(x->shading, y->shading) << what;
      EXPECT_EQ(x->flags, y->flags) << what;
      expect_near_floats(x->ambient, y->ambient, 3, what);
      expect_near_floats(x->diffuse, y->diffuse, 3, what);
      expect_near_floats(x->specular, y->specular, 3, what);
      // Six floats from shininess onward.
      expect_near_floats(&x->shininess, &y->shininess, 6, what);
      expect_same_map(x->texture_map, y->texture_map, what + " texture");
      expect_same_map(x->bump_map, y->bump_map, what + " bump");
      expect_same_map(x->reflection_map, y->reflection_map, what + " reflection");
      break;
    }
    case WORLD_AMBIENT:
      expect_near_floats(((const Ambient*)a->data)->color, ((const Ambient*)b->data)->color, 3, what);
      break;
  }
}

void expect_same_tracks(const Track* a, const Track* b, const std::string& what) {
  // A null track and a track with no keys are treated as the same empty slot.
  bool a_empty = !a || !a->first_key;
  bool b_empty = !b || !b->first_key;
  ASSERT_EQ(a_empty, b_empty) << what;
  if (a_empty) return;
  EXPECT_EQ(a->mode, b->mode) << what;
  EXPECT_EQ(a->key_count, b->key_count) << what;
  EXPECT_EQ(a->last_frame, b->last_frame) << what;
  // Runs while either list has a key, so lists of different length fail the ASSERT instead of
  // ending early.
  for (const Key *p = a->first_key, *q = b->first_key; p || q; p = p->next, q = q->next) {
    ASSERT_TRUE(p && q) << what;
    EXPECT_EQ(p->frame, q->frame) << what;
    // Five floats from tension onward.
    expect_near_floats(&p->tension, &q->tension, 5, what + " tcb");
    expect_near_floats(p->value, q->value, 4, what + " value");
    expect_near_floats(p->tangent_in, q->tangent_in, 4, what + " tangent_in");
    expect_near_floats(p->tangent_out, q->tangent_out, 4, what + " tangent_out");
    expect_near_floats(&p->rotation.w, &q->rotation.w, 4, what + " rotation");
    expect_near_floats(&p->rot_a.w, &q->rot_a.w, 4, what + " rot_a");
    expect_near_floats(&p->rot_b.w, &q->rot_b.w, 4, what + " rot_b");
  }
}

void expect_same_key_nodes(const World* a, const World* b) {
  // Walks both lists in step; the nullptr checks after the loop catch lists of different length.
  const KeyNode *p = a->first_key_node, *q = b->first_key_node;
  for (; p && q; p = p->next, q = q->next) {
    std::string what = "key node " + std::to_string(p->id);
    ASSERT_EQ(p->type, q->type) << what;
    EXPECT_EQ(p->id, q->id) << what;
    // Parents are compared by id, with -1 standing for a root node; int64_t holds any uint32_t id
    // and -1.
    EXPECT_EQ(p->parent ? (int64_t)p->parent->id : -1, q->parent ? (int64_t)q->parent->id : -1) << what;
    ASSERT_TRUE(p->data && q->data) << what;
    EXPECT_EQ(((RecordHead*)p->data)->id, ((RecordHead*)q->data)->id) << what;
    // How many track slots a node has depends on its type.
    for (uint32_t s = 0; s < key_node_slot_count(p->type); s++)
      expect_same_tracks(p->tracks[s], q->tracks[s], what + " slot " + std::to_string(s));
  }
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(q, nullptr);
}

// world_set_frame and world_update act on the current world, so each world is made current and
// posed in turn; the camera is cleared for both. The return codes must agree, failures included.
void expect_same_pose(World* a, World* b, float frame) {
  world_set_current(a);
  camera_set_current(nullptr);
  int ra = world_set_frame(frame);
  if (ra == ENGINE_OK) world_update();
  world_set_current(b);
  camera_set_current(nullptr);
  int rb = world_set_frame(frame);
  if (rb == ENGINE_OK) world_update();
  ASSERT_EQ(ra, rb);
  std::string at = " at frame " + std::to_string(frame);
  for (WorldNode *p = a->first_node, *q = b->first_node; p && q; p = p->next, q = q->next) {
    std::string what = std::string(((RecordHead*)p->data)->name) + at;
    if (p->type == WORLD_OBJECT) {
      const Object* x = (const Object*)p->data;
      const Object* y = (const Object*)q->data;
      // Twelve floats from m[0][0]: the three rows of four that the pose sets.
      expect_near_scaled(&x->matrix.m[0][0], &y->matrix.m[0][0], 12, what + " matrix");
      EXPECT_EQ(x->flags, y->flags) << what;
      EXPECT_EQ(x->morph_from, y->morph_from) << what;
      EXPECT_EQ(x->morph_to, y->morph_to) << what;
      EXPECT_NEAR(x->morph_factor, y->morph_factor, kTolerance) << what;
    } else if (p->type == WORLD_CAMERA) {
      const Camera* x = (const Camera*)p->data;
      const Camera* y = (const Camera*)q->data;
      expect_near_scaled(&x->position.x, &y->position.x, 3, what + " position");
      expect_near_scaled(&x->target.x, &y->target.x, 3, what + " target");
      // fov and roll as two consecutive floats.
      expect_near_scaled(&x->fov, &y->fov, 2, what + " fov/roll");
      expect_near_scaled(&x->view_matrix.m[0][0], &y->view_matrix.m[0][0], 12, what + " view");
    } else if (p->type == WORLD_LIGHT) {
      const Light* x = (const Light*)p->data;
      const Light* y = (const Light*)q->data;
      expect_near_scaled(&x->position.x, &y->position.x, 3, what + " position");
      expect_near_scaled(x->color, y->color, 3, what + " color");
    }
  }
}

// Loads a 3DS scene, saves it as E3D, loads that file through the same scene_load, then compares
// records, key nodes, poses and a second save.
void expect_round_trip(const std::string& path) {
  SCOPED_TRACE(path);
  SceneWorld original(path);
  ASSERT_EQ(original.result, ENGINE_OK);
  world_set_current(original.world);
  Bytes bytes = save_current();
  std::string e3d = write_temp(bytes, "round_trip.e3d");
  SceneWorld copy(e3d);
  ASSERT_EQ(copy.result, ENGINE_OK);
  EXPECT_EQ(original.world->start_frame, copy.world->start_frame);
  EXPECT_EQ(original.world->end_frame, copy.world->end_frame);
  const WorldNode *p = original.world->first_node, *q = copy.world->first_node;
  for (; p && q; p = p->next, q = q->next) expect_same_records(p, q);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(q, nullptr);
  expect_same_key_nodes(original.world, copy.world);
  // A scene without key nodes has no poses to compare.
  if (!original.world->first_key_node) return;
  float start = original.world->start_frame, end = original.world->end_frame;
  // Twelve frames evenly spaced from start, end excluded: for 0 to 120 they are 0, 10, ..., 110.
  for (int i = 0; i < 12; i++) expect_same_pose(original.world, copy.world, start + (end - start) * i / 12.0f);
  // Backwards too: the key lookup restarts from the first key.
  expect_same_pose(original.world, copy.world, start);
  // Saving the copy gives the same bytes again.
  world_set_current(copy.world);
  // Saving the reloaded world must give the first save's bytes exactly.
  EXPECT_EQ(save_current(), bytes);
}

// Matches the suffix case-insensitively; a name must be longer than the suffix, so a bare ".3ds"
// is skipped. Subdirectories are not searched.
std::vector<std::string> files_in(const std::string& dir, const char* suffix_lower) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    std::string lower = name;
    for (char& c : lower) c = (char)tolower((unsigned char)c);
    size_t n = strlen(suffix_lower);
    if (lower.size() > n && lower.compare(lower.size() - n, n, suffix_lower) == 0) out.push_back(dir + "/" + name);
  }
  closedir(d);
  return out;
}

TEST(E3dRoundTrip, ThirdPartyFiles) {
  REQUIRE_TESTDATA();
  std::vector<std::string> files = files_in(testdata_path("3ds"), ".3ds");
  ASSERT_FALSE(files.empty());
  for (const std::string& f : files) expect_round_trip(f);
}

TEST(E3dRoundTrip, ProductionScenes) {
  // Each scene is optional; the test is skipped only when none of them exists.
  const char* scenes[] = {"logo", "present", "tunel", "diosa", "leech", "credits", "final"};
  int found = 0;
  for (const char* s : scenes) {
    std::string path = build_path(std::string("data/") + s + "/" + s + ".3ds");
    // Opened only to check the file exists before the round trip.
    if (FILE* f = fopen(path.c_str(), "rb")) {
      fclose(f);
      found++;
      expect_round_trip(path);
    }
  }
  if (!found) GTEST_SKIP() << "no generated scenes under " << build_path("data");
}

// ---- layout ----------------------------------------------------------------

TEST(E3dLayout, CameraAndOmniLightAreHeaderPlusTwoChunks) {
  // Every file starts with a 12-byte header of three words, then chunks of a 16-bit id, a 32-bit
  // length and that many data bytes.
  BuiltWorld w;
  Camera* cam = new_record<Camera>("cam", 0);
  cam->fov = 45;
  world_add_node(WORLD_CAMERA, cam);
  Light* omni = new_record<Light>("omni", 1);
  omni->flags = LIGHT_OMNI | LIGHT_GL;
  omni->color[0] = 1;
  world_add_node(WORLD_LIGHT, omni);
  Bytes b = save_current();
  ASSERT_GE(b.size(), 12u);
  EXPECT_EQ(u32_at(b, 0), 0xBACAu);
  EXPECT_EQ(u32_at(b, 4), 1u);
  EXPECT_EQ(u32_at(b, 8), 1u);  // no key nodes: static scene only
  // Camera: "cam\0" + id, two parents, two vec3, fov, roll.
  EXPECT_EQ(u16_at(b, 12), 0x300);
  uint32_t cam_len = u32_at(b, 14);
  // 4 for "cam" and its terminator, id, two parent ids, two vec3 and two floats: 52 bytes.
  EXPECT_EQ(cam_len, 4u + 4 + 4 + 4 + 12 + 12 + 4 + 4);
  // 18 is the 12-byte header plus the camera's 6-byte chunk header.
  size_t at = 18 + cam_len;
  EXPECT_EQ(u16_at(b, at), 0x301);
  // Omni (flags 9, not 2): no spot fields, colour right after the position.
  EXPECT_EQ(u32_at(b, at + 2), 5u + 4 + 4 + 4 + 4 + 12 + 12);
  // The light chunk ends the file exactly.
  EXPECT_EQ(b.size(), at + 6 + u32_at(b, at + 2));
}

TEST(E3dLayout, DummyFlagsParentlessNodesAndEmptySlots) {
  BuiltWorld w;
  Object* dummy = new_record<Object>("dummy", 7);
  dummy->flags = OBJECT_DUMMY | OBJECT_HIDDEN | OBJECT_MORPHING;
  dummy->parent_id = -1;
  world_add_node(WORLD_OBJECT, dummy);
  // An object key node gets five track slots, all left null.
  Track** slots = (Track**)mem_alloc(5 * sizeof(Track*), "engine", __LINE__);
  memset(slots, 0, 5 * sizeof(Track*));
  world_add_key_node(KEY_OBJECT, 3, -1, slots, dummy);
  w.world->start_frame = 0;
  w.world->end_frame = 10;
  Bytes b = save_current();
  EXPECT_EQ(u32_at(b, 8), 3u);
  ASSERT_EQ(u16_at(b, 12), 0x302);
  uint32_t len = u32_at(b, 14);
  // The chunk ends after the pivot: name, id, parent, two counts, flags, pivot.
  EXPECT_EQ(len, 6u + 4 + 4 + 4 + 4 + 4 + 12);
  // The flags word after name, id, parent and both counts holds OBJECT_DUMMY alone: hidden and
  // morphing are not written.
  EXPECT_EQ(u32_at(b, 18 + 6 + 4 + 4 + 4 + 4), (uint32_t)OBJECT_DUMMY);
  size_t at = 18 + len;
  EXPECT_EQ(u16_at(b, at), 0x200);
  EXPECT_EQ(u32_at(b, at + 2), 8u);
  // Skips the 6-byte header and the 8 data bytes of that chunk.
  at += 6 + 8;
  EXPECT_EQ(u16_at(b, at), 0x405);
  // Node header (id, parent -1, record id) and five empty slots.
  EXPECT_EQ(u32_at(b, at + 2), 12u + 5 * 4);
  EXPECT_EQ(u32_at(b, at + 6), 3u);
  // The parent of -1 is written as an all-ones word.
  EXPECT_EQ((int32_t)u32_at(b, at + 10), -1);
  EXPECT_EQ(u32_at(b, at + 14), 7u);
  for (int s = 0; s < 5; s++) EXPECT_EQ(u32_at(b, at + 18 + 4 * s), 0u);

  E3dLoad back(b);
  ASSERT_EQ(back.world_result, ENGINE_OK);
  ASSERT_EQ(back.motion_result, ENGINE_OK);
  ASSERT_NE(back.world.first_key_node, nullptr);
  // A slot written as zero reads back as a null track, not an empty one.
  for (int s = 0; s < 5; s++) EXPECT_EQ(back.world.first_key_node->tracks[s], nullptr);
  Object* o = (Object*)back.world.first_node->data;
  EXPECT_EQ(o->flags, (uint32_t)OBJECT_DUMMY);
  EXPECT_EQ(o->vertices, nullptr);

  // A key count that the rest of the file cannot hold is refused before
  // any key is allocated.
  Bytes many = b;
  // Patches the first slot's key count; the world pass is untouched and still succeeds, and only
  // the motion pass refuses it.
  uint32_t count = 0x7FFFFFFF;
  memcpy(many.data() + at + 18, &count, 4);
  E3dLoad refused(many);
  EXPECT_EQ(refused.world_result, ENGINE_OK);
  EXPECT_EQ(refused.motion_result, ENGINE_ERR_COUNT);
}

TEST(E3dLayout, NoWorldOrNoNodesIsRefused) {
  // After a reset there is no current world, giving NOT_FOUND; a current world with no nodes gives
  // NO_WORLD. The same temp file serves both calls.
  engine_reset(ENGINE_DEFAULT_FLAGS);
  FILE* f = tmpfile();
  EXPECT_EQ(save_e3d(f), ENGINE_ERR_NOT_FOUND);
  BuiltWorld w;
  EXPECT_EQ(save_e3d(f), ENGINE_ERR_NO_WORLD);
  fclose(f);
}

// ---- damaged files ---------------------------------------------------------

// A small world with every record kind and an animated object.
// Empty when the third-party files are absent (the callers then skip).
Bytes sample_file() {
  // The callers run REQUIRE_TESTDATA first, so the empty result is not read.
  if (!testdata_present()) return Bytes();
  SceneWorld s(testdata_path("3ds/TargetCameraAnim.3ds"));
  EXPECT_EQ(s.result, ENGINE_OK);
  world_set_current(s.world);
  return save_current();
}

// Frames data the way the writer does: id, length, then the bytes, in host byte order.
void append_chunk(Bytes* b, uint16_t id, const Bytes& data) {
  uint32_t len = (uint32_t)data.size();
  b->insert(b->end(), (uint8_t*)&id, (uint8_t*)&id + 2);
  b->insert(b->end(), (uint8_t*)&len, (uint8_t*)&len + 4);
  b->insert(b->end(), data.begin(), data.end());
}

TEST(E3dDamage, UnknownChunksAreSkippedInBothPasses) {
  REQUIRE_TESTDATA();
  Bytes b = sample_file();
  // One unknown chunk goes right after the header and another at the very end, so each pass must
  // skip one; node counts must match the plain load.
  Bytes with_extra(b.begin(), b.begin() + 12);
  append_chunk(&with_extra, 0x7777, Bytes(9, 0xEE));
  with_extra.insert(with_extra.end(), b.begin() + 12, b.end());
  append_chunk(&with_extra, 0x1234, Bytes(3, 0x55));
  E3dLoad plain(b);
  int plain_nodes = 0;
  for (WorldNode* n = plain.world.first_node; n; n = n->next) plain_nodes++;
  E3dLoad extra(with_extra);
  EXPECT_EQ(extra.world_result, ENGINE_OK);
  EXPECT_EQ(extra.motion_result, ENGINE_OK);
  int extra_nodes = 0;
  for (WorldNode* n = extra.world.first_node; n; n = n->next) extra_nodes++;
  EXPECT_EQ(extra_nodes, plain_nodes);
}

TEST(E3dDamage, EveryTruncationFailsCleanlyOrReadsAWholeChunkPrefix) {
  REQUIRE_TESTDATA();
  Bytes b = sample_file();
  // Every prefix from 0 bytes up to one byte short of the whole file.
  for (size_t n = 0; n < b.size(); n++) {
    Bytes cut(b.begin(), b.begin() + (long)n);
    E3dLoad l(cut);
    // Fewer than 12 bytes cannot hold the header, so the world pass must fail to read.
    if (n < 12) {
      EXPECT_EQ(l.world_result, ENGINE_ERR_READ) << n;
    }
    // A cut inside an array may be found by its count (ENGINE_ERR_COUNT)
    // before any read fails.
    EXPECT_TRUE(l.world_result == ENGINE_OK || l.world_result == ENGINE_ERR_READ ||
                l.world_result == ENGINE_ERR_COUNT)
        << n;
    // The motion pass is checked only when the world pass let it run; it may also answer NO_WORLD.
    if (l.world_result == ENGINE_OK) {
      EXPECT_TRUE(l.motion_result == ENGINE_OK || l.motion_result == ENGINE_ERR_READ ||
                  l.motion_result == ENGINE_ERR_COUNT || l.motion_result == ENGINE_ERR_NO_WORLD)
          << n;
    }
  }
}

TEST(E3dDamage, LongNamesAreCutAndBadIdsAreRefused) {
  BuiltWorld w;
  // A 300-character name reads back cut to 63 characters.
  std::string long_name(300, 'n');
  Material* m = new_record<Material>(long_name.c_str(), 2);
  world_add_node(WORLD_MATERIAL, m);
  Object* o = new_record<Object>("tri", 5);
  o->vertex_count = 3;
  o->face_count = 1;
  o->vertices = (Vertex*)mem_alloc(3 * sizeof(Vertex), "engine", __LINE__);
  memset(o->vertices, 0, 3 * sizeof(Vertex));
  o->faces = (Face*)mem_alloc(sizeof(Face), "engine", __LINE__);
  memset(o->faces, 0, sizeof(Face));
  o->faces[0].a = 0;
  o->faces[0].b = 1;
  o->faces[0].c = 2;
  o->faces[0].material_id = 2;
  o->faces[0].material = m;
  world_add_node(WORLD_OBJECT, o);
  Bytes b = save_current();
  {
    E3dLoad l(b);
    ASSERT_EQ(l.world_result, ENGINE_OK);
    // The material was added first, so it is the first node.
    EXPECT_EQ(strlen(((Material*)l.world.first_node->data)->name), 63u);
  }
  // Offsets inside the object chunk: header 12, material chunk, then the
  // object's 6-byte chunk header, "tri\0", id, parent, counts, flags, pivot,
  // three 20-byte vertices, then the face's five words.
  size_t object_at = 12 + 6 + u32_at(b, 14);
  // 6 chunk header, 4 for "tri" and terminator, id, parent, two counts, flags, 12 for the pivot
  // and 60 for three vertices: face_at is object_at + 102.
  size_t face_at = object_at + 6 + 4 + 4 + 4 + 4 + 4 + 4 + 12 + 3 * 20;
  struct Case {
    size_t word;
    uint32_t value;
    int expect;
  } cases[] = {
      {0, 3, ENGINE_ERR_READ},        // a vertex the object does not have
      {2, 0xFFFFFFF0u, ENGINE_ERR_READ},
      {4, 99, ENGINE_ERR_NOT_FOUND},  // a material id naming no record
      {4, 5, ENGINE_ERR_NOT_FOUND},   // an id naming an object, not a material
      {4, 0xFFFFFFFFu, ENGINE_OK},    // no material at all
  };
  for (const Case& c : cases) {
    Bytes bad = b;
    memcpy(bad.data() + face_at + 4 * c.word, &c.value, 4);
    E3dLoad l(bad);
    EXPECT_EQ(l.world_result, c.expect) << "word " << c.word << " = " << c.value;
  }
  // A vertex count the file cannot hold is refused before allocating.
  Bytes huge = b;
  uint32_t count = 0x7FFFFFFF;
  // The first count word comes after the chunk header, "tri" and terminator, id and parent;
  // 0x7FFFFFFF vertices cannot fit in the file.
  memcpy(huge.data() + object_at + 6 + 4 + 4 + 4, &count, 4);
  E3dLoad l(huge);
  EXPECT_EQ(l.world_result, ENGINE_ERR_COUNT);
}

}  // namespace
