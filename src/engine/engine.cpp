// Stand-in bodies; the scene API follows.
#include "engine/engine.h"
#include "engine/3dsfile.h"
#include "engine/e3dfile.h"

const SceneFormat scene_format_table[] = {
    {"3DS", read_3ds_world, read_3ds_motion, nullptr},
    {"E3D", read_e3d_world, read_e3d_motion, save_e3d},
};
const uint32_t scene_format_count = 2;
SceneApiState scene_api_state = {1};

int engine_reset(uint32_t flags) {
  engine_state.current_world = nullptr;
  engine_state.current_camera = nullptr;
  engine_state.engine_flags = flags;
  return ENGINE_OK;
}
int world_alloc(World** out) { *out = nullptr; return ENGINE_ERR_MEMORY; }
int scene_load(const char* file_name, World* world) { return ENGINE_ERR_FORMAT; }
int scene_load_world(const char* file_name, World* world) { return ENGINE_ERR_FORMAT; }
int scene_load_motion(const char* file_name, World* world) { return ENGINE_ERR_FORMAT; }
int scene_format_find(const char* file_name) { return -1; }
int world_set_current(World* world) { return ENGINE_ERR_NULL; }
int camera_set_current(Camera* camera) { return ENGINE_OK; }
int world_get_frame_range(float* s, float* e) { return ENGINE_ERR_NO_WORLD; }
int world_set_frame(float frame) { return ENGINE_ERR_NO_WORLD; }
int scene_free(World* world) { return ENGINE_ERR_NULL; }
int world_free_nodes(World* world) { return ENGINE_ERR_NULL; }
int world_free_key_nodes(World* world) { return ENGINE_ERR_NULL; }
void world_compute_bboxes(World* world) {}
void object_compute_normals(Object* object, int use_view) {}
int world_update(void) { return ENGINE_ERR_NO_WORLD; }
void world_transform(void) {}
int anim_eval_float(Track* t, float f, float* o) { return ENGINE_ERR_NULL; }
int anim_eval_vector(Track* t, float f, vec3* o) { return ENGINE_ERR_NULL; }
int anim_eval_color(Track* t, float f, vec3* o) { return ENGINE_ERR_NULL; }
int anim_eval_rotation(Track* t, float f, quat* o) { return ENGINE_ERR_NULL; }
int anim_eval_hide(Track* t, float f, uint32_t* o) { *o = 0; return ENGINE_ERR_NULL; }
int anim_eval_morph(Track* t, float f, uint32_t* a, uint32_t* b, float* c) { return ENGINE_ERR_NULL; }
