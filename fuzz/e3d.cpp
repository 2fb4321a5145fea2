// Both E3D reader passes over arbitrary bytes, then a few frames of the
// loaded world posed, then a write of it: nothing may crash, hang or read
// outside a buffer.
#include <cstdio>
#include <cstring>

#include "engine/e3dfile.h"
#include "engine/engine.h"
#include "gfxlib/mem.h"
#include "support/fuzz_seeds.h"

// Runs both reader passes, then four poses and a save only if they succeed, and frees whatever the
// readers built before resetting the engine.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs over 1 MiB are skipped.
  if (size > (1u << 20)) return 0;
  scene_api_state.load_textures = 0;
  engine_reset(ENGINE_DEFAULT_FLAGS);
  World world;
  // Zeroing leaves first_node and first_key_node null, which the cleanup checks rely on when the
  // readers build nothing.
  memset(&world, 0, sizeof world);
  world_set_current(&world);
  VFile f;
  vfile_open_memory(&f, data, (uint32_t)size);
  // The motion pass reads from the same VFile and runs only after the world pass returns
  // ENGINE_OK.
  if (read_e3d_world(&f) == ENGINE_OK) {
    world_compute_bboxes(&world);
    if (read_e3d_motion(&f) == ENGINE_OK && world.first_key_node) {
      float start = world.start_frame, end = world.end_frame;
      // Poses at i/4 of the range: with start 0 and end 100 these are frames 0, 25, 50 and 75, so
      // the end frame itself is never posed.
      for (int i = 0; i < 4; i++) {
        // A frame that world_set_frame refuses is not updated.
        if (world_set_frame(start + (end - start) * (float)i / 4.0f) == ENGINE_OK) world_update();
      }
    }
    // The saved bytes are discarded; only the writing path is exercised.
    FILE* sink = fopen("/dev/null", "wb");
    if (sink) {
      save_e3d(sink);
      fclose(sink);
    }
  }
  vfile_close(&f);
  if (world.first_node) world_free_nodes(&world);
  if (world.first_key_node) world_free_key_nodes(&world);
  // A second reset leaves no engine state behind for the next input.
  engine_reset(ENGINE_DEFAULT_FLAGS);
  return 0;
}

namespace {

char* copy_name(const char* text) {
  // Allocates strlen + 1 bytes so the terminator fits.
  char* p = (char*)mem_alloc((uint32_t)strlen(text) + 1, "engine", __LINE__);
  strcpy(p, text);
  return p;
}

template <typename T>
T* record(const char* name, uint32_t id) {
  T* r = (T*)mem_alloc(sizeof(T), "engine", __LINE__);
  memset(r, 0, sizeof(T));
  r->name = copy_name(name);
  r->id = id;
  return r;
}

// Builds a track of n keys, each copying four floats from values[i]. The frame is cast to int32 as
// the key is added, so a frame of 50.7 would become 50.
Track* track_of(uint32_t mode, const float* frames, const float (*values)[4], int n, float tension) {
  Track* t = (Track*)mem_alloc(sizeof(Track), "engine", __LINE__);
  memset(t, 0, sizeof *t);
  t->mode = mode;
  for (int i = 0; i < n; i++) {
    Key* k = (Key*)mem_alloc(sizeof(Key), "engine", __LINE__);
    memset(k, 0, sizeof *k);
    memcpy(k->value, values[i], sizeof k->value);
    k->tension = tension;
    k->ease_from = 0.5f;
    track_add_key(t, k, (int32_t)frames[i]);
  }
  return t;
}

Track** slots(uint32_t type) {
  // Zeroed, so every slot not filled later stays null.
  uint32_t n = key_node_slot_count(type);
  Track** s = (Track**)mem_alloc(n * sizeof(Track*), "engine", __LINE__);
  memset(s, 0, n * sizeof(Track*));
  return s;
}

// A world with every record kind and track kind, as save_e3d writes it.
FuzzInput sample(bool animated, uint32_t mode) {
  World world;
  memset(&world, 0, sizeof world);
  engine_reset(ENGINE_DEFAULT_FLAGS);
  world_set_current(&world);
  Material* m = record<Material>("stone", 0);
  m->texture_map.file_name = copy_name("stone.tga");
  world_add_node(WORLD_MATERIAL, m);
  Object* tri = record<Object>("tri", 1);
  tri->parent_id = -1;
  tri->vertex_count = 3;
  tri->face_count = 1;
  tri->vertices = (Vertex*)mem_alloc(3 * sizeof(Vertex), "engine", __LINE__);
  memset(tri->vertices, 0, 3 * sizeof(Vertex));
  tri->vertices[1].position.x = 1;
  tri->vertices[2].position.y = 1;
  tri->faces = (Face*)mem_alloc(sizeof(Face), "engine", __LINE__);
  memset(tri->faces, 0, sizeof(Face));
  tri->faces[0].a = 0;
  tri->faces[0].b = 1;
  tri->faces[0].c = 2;
  tri->faces[0].material = m;
  world_add_node(WORLD_OBJECT, tri);
  // The dummy with id 1025 is the parent of the triangle's key node.
  Object* dummy = record<Object>("$$$DUMMY", 1025);
  dummy->flags = OBJECT_DUMMY;
  world_add_node(WORLD_OBJECT, dummy);
  Camera* cam = record<Camera>("Camera01", 2);
  cam->fov = 45;
  world_add_node(WORLD_CAMERA, cam);
  Light* spot = record<Light>("spot", 3);
  spot->flags = LIGHT_SPOT;
  spot->falloff = 30;
  world_add_node(WORLD_LIGHT, spot);
  Ambient* amb = record<Ambient>("$AMBIENT$", 1024);
  world_add_node(WORLD_AMBIENT, amb);
  if (animated) {
    world.start_frame = 0;
    world.end_frame = 100;
    const float frames[] = {0, 50, 100};
    const float vectors[][4] = {{0, 0, 0, 0}, {10, 5, 0, 0}, {0, 0, 0, 0}};
    const float turns[][4] = {{0, 0, 1, 0}, {1.5f, 0, 1, 0}, {3.0f, 1, 0, 0}};
    const float ids[][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    uint32_t one = 1, tri_id = 1;
    float hide[2][4] = {};
    // The hide and morph keys carry uint32 values stored bit for bit in the float slots; both
    // morph keys name id 1, the triangle.
    memcpy(&hide[0][0], &one, 4);
    float morph[2][4] = {};
    memcpy(&morph[0][0], &tri_id, 4);
    memcpy(&morph[1][0], &tri_id, 4);
    (void)ids;
    Track** d = slots(KEY_OBJECT);
    d[0] = track_of(mode, frames, vectors, 3, 0.2f);
    world_add_key_node(KEY_OBJECT, 0, -1, d, dummy);
    Track** t = slots(KEY_OBJECT);
    t[0] = track_of(mode, frames, vectors, 3, 0);
    // Only the first two frames, 0 and 50, are used.
    t[1] = track_of(mode, frames, vectors, 2, 0);
    t[2] = track_of(mode, frames, turns, 3, 0);
    // Morph and hide tracks always use TRACK_ONCE, whatever mode is passed in.
    t[3] = track_of(TRACK_ONCE, frames, morph, 2, 0);
    t[4] = track_of(TRACK_ONCE, frames, hide, 2, 0);
    world_add_key_node(KEY_OBJECT, 1, 0, t, tri);
    Track** c = slots(KEY_CAMERA);
    c[0] = track_of(mode, frames, vectors, 3, 0);
    world_add_key_node(KEY_CAMERA, 2, -1, c, cam);
    // Camera target, spot and ambient key nodes get only empty slot arrays.
    world_add_key_node(KEY_CAMERA_TARGET, 3, -1, slots(KEY_CAMERA_TARGET), cam);
    world_add_key_node(KEY_SPOT, 4, -1, slots(KEY_SPOT), spot);
    world_add_key_node(KEY_AMBIENT, 5, -1, slots(KEY_AMBIENT), amb);
  }
  FuzzInput out;
  FILE* f = tmpfile();
  if (f) {
    save_e3d(f);
    // The byte count is taken from the file position after saving; if the read-back is short, the
    // seed stays empty.
    out.resize((size_t)ftell(f));
    rewind(f);
    if (fread(out.data(), 1, out.size(), f) != out.size()) out.clear();
    fclose(f);
  }
  world_free_nodes(&world);
  if (world.first_key_node) world_free_key_nodes(&world);
  engine_reset(ENGINE_DEFAULT_FLAGS);
  return out;
}

}  // namespace

void fuzz_seeds(std::vector<FuzzInput>& out) {
  // One still world, then three animated ones that differ only in their track mode.
  out.push_back(sample(false, TRACK_ONCE));
  out.push_back(sample(true, TRACK_ONCE));
  out.push_back(sample(true, TRACK_LOOP));
  out.push_back(sample(true, TRACK_REPEAT));
}
