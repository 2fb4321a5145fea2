// The steps every scene shares: building its world at load, making it
// current with its frame and camera at render, drawing, and freeing.
#include "demo/scenes.h"
#include "demo/timeline.h"
#include "engine/engine.h"
#include "engine/render.h"

void scene_report(const char* message, const char* file_name) {
  demo_file_error(message, "", 0, file_name);
}

// The camera record named so, or null (a record of another kind with the
// same name is not a camera).
static Camera* scene_find_camera(const World* world, const char* name) {
  WorldNode* node = nullptr;
  if (world_find_by_name_in(world, name, &node) != 0 || !node || node->type != WORLD_CAMERA) return nullptr;
  return (Camera*)node->data;
}

void scene_build(SceneState* scene, int32_t width, int32_t height, const char* file_name,
                 const char* load_message, const char* first_camera, float aspect) {
  scene->width = width;
  scene->height = height;
  scene->world = nullptr;
  scene->camera = nullptr;
  scene->next_frame = 0.0f;
  scene->end_frame = 0.0f;
  if (world_alloc(&scene->world) != 0 || !scene->world) {
    scene->world = nullptr;
    scene_report(load_message, file_name);
    return;
  }
  // A load refused before the reader runs leaves the frames untouched.
  scene->world->start_frame = scene->world->end_frame = scene->world->frame = 0.0f;
  if (scene_load(file_name, scene->world) != 0) scene_report(load_message, file_name);

  world_set_current(scene->world);
  scene->next_frame = scene->world->start_frame;
  scene->end_frame = scene->world->end_frame;

  scene->camera = scene_find_camera(scene->world, first_camera);
  if (!scene->camera) scene->camera = scene_find_camera(scene->world, "rolli");
  if (scene->camera) {
    scene->camera->screen_width = (float)width;
    scene->camera->screen_height = (float)height;
    scene->camera->aspect = aspect > 0.0f ? aspect : (float)height / (float)width;
  }
}

void scene_begin(SceneState* scene) {
  if (!scene->world) return;
  world_set_current(scene->world);
  world_set_frame(scene->next_frame);
}

int scene_cut(SceneState* scene, const char* camera_name) {
  if (!scene->world) return 0;
  Camera* camera = scene_find_camera(scene->world, camera_name);
  if (!camera) return 0;
  scene->camera = camera;
  return 1;
}

void scene_use_camera(SceneState* scene) { camera_set_current(scene->camera); }

void scene_draw(SceneState* scene) {
  // Without a world of its own or a camera to look through, the scene's
  // frame stays cleared; its overlays are still drawn by the caller.
  if (!scene->world || !scene->camera) return;
  world_update_in(scene->world, scene->camera, engine_state.engine_flags);
  render_world_in(scene->world, timeline.render);
}

void scene_release(SceneState* scene) {
  if (scene->world) scene_free(scene->world);
  scene->world = nullptr;
  scene->camera = nullptr;
}
