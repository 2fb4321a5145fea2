// Scene API: the scene format table, loading a scene file into a world in
// its two passes, the engine context, the frame range, and freeing worlds.
#include "engine/engine.h"

#include <cstring>

#include "engine/3dsfile.h"
#include "engine/e3dfile.h"
#include "engine/texture.h"
#include "gfxlib/mem.h"

const SceneFormat scene_format_table[] = {
    {"3DS", read_3ds_world_in, read_3ds_motion_in, nullptr},
    {"E3D", read_e3d_world_in, read_e3d_motion_in, save_e3d_in},
};
const uint32_t scene_format_count = sizeof scene_format_table / sizeof scene_format_table[0];

SceneApiState scene_api_state = {1};

int engine_reset(uint32_t flags) {
  engine_state.current_world = nullptr;
  engine_state.current_camera = nullptr;
  engine_state.engine_flags = flags;
  return ENGINE_OK;
}

int world_alloc(World** out) {
  World* w = (World*)mem_alloc(sizeof(World), "engine", __LINE__);
  *out = w;
  if (!w) return ENGINE_ERR_MEMORY;
  memset(w, 0, sizeof *w);
  return ENGINE_OK;
}

static int same_text_nocase(const char* a, const char* b) {
  for (; *a && *b; a++, b++) {
    char ca = *a >= 'a' && *a <= 'z' ? (char)(*a - 32) : *a;
    char cb = *b >= 'a' && *b <= 'z' ? (char)(*b - 32) : *b;
    if (ca != cb) return 0;
  }
  return *a == *b;
}

int scene_format_find(const char* file_name) {
  const char* dot = file_name ? strrchr(file_name, '.') : nullptr;
  if (!dot) return -1;
  int found = -1;
  for (uint32_t i = 0; i < scene_format_count; i++)
    if (same_text_nocase(dot + 1, scene_format_table[i].extension)) found = (int)i;
  return found;
}

// Directory part of a file name: no drive, with its trailing separator
// (either slash counts, as on the original platform), cut to 255 bytes.
static void copy_directory(const char* file_name, char* path) {
  const char* start = file_name;
  if (start[0] && start[1] == ':') start += 2;
  const char* last = nullptr;
  for (const char* p = start; *p; p++)
    if (*p == '\\' || *p == '/') last = p;
  size_t n = last ? (size_t)(last - start + 1) : 0;
  if (n > 255) n = 255;
  memcpy(path, start, n);
  path[n] = 0;
}

// Empties the world's frames and lists for a world pass (the path stays).
static void clear_for_load(World* world) {
  world->start_frame = 0;
  world->end_frame = 0;
  world->frame = 0;
  world->first_node = world->last_node = nullptr;
  world->first_key_node = world->last_key_node = nullptr;
}

// What both loads start with: the reader for the name's extension, an
// emptied world and the file opened. Sets *row on success.
static int open_for_load(const char* file_name, World* world, int* row, VFile* f) {
  *row = scene_format_find(file_name);
  if (*row < 0) return ENGINE_ERR_FORMAT;
  clear_for_load(world);
  if (!vfile_open_whole(file_name, f)) return ENGINE_ERR_OPEN;
  return ENGINE_OK;
}

int scene_load(const char* file_name, World* world) {
  if (!file_name || !world) return ENGINE_ERR_NULL;
  copy_directory(file_name, world->path);
  // One fetch for both passes: an archive entry is decrypted and unpacked
  // once, a disk file read once, and each pass starts by seeking to the
  // file's beginning.
  int row;
  VFile f;
  int r = open_for_load(file_name, world, &row, &f);
  if (r != ENGINE_OK) return r;
  r = scene_load_world_from(world, &scene_format_table[row], &f);
  if (r == ENGINE_OK) r = scene_load_motion_from(world, &scene_format_table[row], &f);
  vfile_close(&f);
  return r;
}

void world_compute_bboxes(World* world) {
  for (WorldNode* n = world->first_node; n; n = n->next) {
    if (n->type != WORLD_OBJECT) continue;
    Object* o = (Object*)n->data;
    // An object without vertices keeps the zero box it was made with.
    if (!o->vertices || o->vertex_count <= 0) continue;
    o->bbox_min = o->vertices[0].position;
    o->bbox_max = o->vertices[0].position;
    for (int32_t i = 1; i < o->vertex_count; i++) {
      const vec3& p = o->vertices[i].position;
      if (p.x < o->bbox_min.x) o->bbox_min.x = p.x;
      if (p.y < o->bbox_min.y) o->bbox_min.y = p.y;
      if (p.z < o->bbox_min.z) o->bbox_min.z = p.z;
      if (p.x > o->bbox_max.x) o->bbox_max.x = p.x;
      if (p.y > o->bbox_max.y) o->bbox_max.y = p.y;
      if (p.z > o->bbox_max.z) o->bbox_max.z = p.z;
    }
  }
}

int scene_load_world(const char* file_name, World* world) {
  if (!world) return ENGINE_ERR_NULL;
  int row;
  VFile f;
  int r = open_for_load(file_name, world, &row, &f);
  if (r != ENGINE_OK) return r;
  r = scene_load_world_from(world, &scene_format_table[row], &f);
  vfile_close(&f);
  return r;
}

int scene_load_world_from(World* world, const SceneFormat* format, VFile* file) {
  if (!world || !format) return ENGINE_ERR_NULL;
  int r = format->load_world(world, file);
  if (r != ENGINE_OK) {
    world_free_nodes(world);
    return r;
  }
  world_compute_bboxes(world);
  for (WorldNode* n = world->first_node; n; n = n->next)
    if (n->type == WORLD_OBJECT && object_has_normals((Object*)n->data, engine_state.engine_flags))
      object_compute_normals((Object*)n->data, 0);
  // Missing pictures leave their maps untextured; the load still succeeds.
  if (scene_api_state.load_textures) {
    texture_load_materials(world);
    texture_load_glows(ENGINE_GLOW_PICTURE, world);
  }
  return ENGINE_OK;
}

int scene_load_motion(const char* file_name, World* world) {
  if (!world || !world->first_node) return ENGINE_ERR_NO_WORLD;
  int row = scene_format_find(file_name);
  if (row < 0) return ENGINE_ERR_FORMAT;
  VFile f;
  if (!vfile_open_whole(file_name, &f)) return ENGINE_ERR_OPEN;
  int r = scene_load_motion_from(world, &scene_format_table[row], &f);
  vfile_close(&f);
  return r;
}

int scene_load_motion_from(World* world, const SceneFormat* format, VFile* file) {
  if (!world || !world->first_node) return ENGINE_ERR_NO_WORLD;
  if (!format) return ENGINE_ERR_NULL;
  int r = format->load_motion(world, file);
  if (r != ENGINE_OK) {
    world_free_key_nodes(world);
    return r;
  }
  // The 3DS motion pass moves vertices by their pivots; the boxes must
  // describe the vertices the engine holds, as an E3D copy's boxes do.
  world_compute_bboxes(world);
  // The first pose, through whatever camera is current.
  world_set_frame_in(world, 0);
  world_update_in(world, engine_state.current_camera, engine_state.engine_flags);
  return ENGINE_OK;
}

void scene_load_begin(void) { texture_keep_glow_picture(1); }

void scene_load_end(void) { texture_keep_glow_picture(0); }

int world_set_current(World* world) {
  if (!world) return ENGINE_ERR_NULL;
  engine_state.current_world = world;
  return ENGINE_OK;
}

int camera_set_current(Camera* camera) {
  engine_state.current_camera = camera;
  return ENGINE_OK;
}

int world_get_frame_range(float* start_frame, float* end_frame) {
  return world_get_frame_range_in(engine_state.current_world, start_frame, end_frame);
}

int world_get_frame_range_in(const World* w, float* start_frame, float* end_frame) {
  if (!w || !w->first_key_node) return ENGINE_ERR_NO_WORLD;
  if (w->end_frame - w->start_frame == 0.0f) return ENGINE_ERR_NO_ANIMATION;
  *start_frame = w->start_frame;
  *end_frame = w->end_frame;
  return ENGINE_OK;
}

int world_set_frame(float frame) { return world_set_frame_in(engine_state.current_world, frame); }

int world_set_frame_in(World* w, float frame) {
  if (!w || !w->first_key_node) return ENGINE_ERR_NO_WORLD;
  if (w->end_frame - w->start_frame == 0.0f) return ENGINE_ERR_NO_ANIMATION;
  // Written as "not inside" so that a NaN frame is refused too.
  if (!(frame >= w->start_frame && frame < w->end_frame)) return ENGINE_ERR_RANGE;
  w->frame = frame;
  return ENGINE_OK;
}

// True when the texture manager gave the world any texture name.
static int world_has_textures(const World* world) {
  for (const WorldNode* n = world->first_node; n; n = n->next) {
    if (!n->data) continue;
    if (n->type == WORLD_LIGHT && ((const Light*)n->data)->glow_texture) return 1;
    if (n->type != WORLD_MATERIAL) continue;
    const Material* m = (const Material*)n->data;
    if (m->texture_map.gl_texture || m->bump_map.gl_texture || m->reflection_map.gl_texture)
      return 1;
  }
  return 0;
}

int world_free_nodes(World* world) {
  if (!world || !world->first_node) return ENGINE_ERR_NULL;
  // Programs without a GL context load without textures and must not reach
  // GL here either.
  if (scene_api_state.load_textures || world_has_textures(world)) {
    texture_delete_materials(world);
    texture_delete_glows(world);
  }
  WorldNode* n = world->first_node;
  while (n) {
    WorldNode* next = n->next;
    RecordHead* head = (RecordHead*)n->data;
    if (head) {
      if (n->type == WORLD_OBJECT) {
        Object* o = (Object*)head;
        mem_free(o->vertices, "engine", __LINE__);
        mem_free(o->faces, "engine", __LINE__);
      } else if (n->type == WORLD_CAMERA) {
        // Do not leave the context pointing at a freed camera.
        if (engine_state.current_camera == (Camera*)head) engine_state.current_camera = nullptr;
      } else if (n->type == WORLD_MATERIAL) {
        // The map names belong to the material as much as its own name.
        Material* m = (Material*)head;
        mem_free(m->texture_map.file_name, "engine", __LINE__);
        mem_free(m->bump_map.file_name, "engine", __LINE__);
        mem_free(m->reflection_map.file_name, "engine", __LINE__);
      }
      mem_free(head->name, "engine", __LINE__);
      mem_free(head, "engine", __LINE__);
    }
    mem_free(n, "engine", __LINE__);
    n = next;
  }
  world->first_node = world->last_node = nullptr;
  return ENGINE_OK;
}

int world_free_key_nodes(World* world) {
  if (!world || !world->first_key_node) return ENGINE_ERR_NULL;
  KeyNode* k = world->first_key_node;
  while (k) {
    KeyNode* next = k->next;
    if (k->tracks) {
      // Every slot of the type: the unused ones are empty.
      uint32_t slots = key_node_slot_count(k->type);
      for (uint32_t i = 0; i < slots; i++) track_free(k->tracks[i]);
      mem_free(k->tracks, "engine", __LINE__);
    }
    mem_free(k, "engine", __LINE__);
    k = next;
  }
  world->first_key_node = world->last_key_node = nullptr;
  return ENGINE_OK;
}

int scene_free(World* world) {
  int r = world_free_nodes(world);
  if (r != ENGINE_OK) return r;
  r = world_free_key_nodes(world);
  // Do not leave the context pointing at a freed world.
  if (engine_state.current_world == world) engine_state.current_world = nullptr;
  mem_free(world, "engine", __LINE__);
  return r;
}
