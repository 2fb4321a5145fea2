// Credits scene (orders 23 to 30): panels seen from two cameras by order.
#include "demo/scenes.h"

static struct {
  SceneState scene;
} credits_state;

void credits_load(int32_t width, int32_t height) {
  scene_build(&credits_state.scene, width, height, "data\\credits\\credits.3ds",
              "Error Loading Scene", "Camera01", 0.0f);
}

void credits_render(int32_t ticks, int32_t order, int32_t row) {
  SceneState* s = &credits_state.scene;
  scene_begin(s);
  const char* name = nullptr;
  if (order >= 23 && order <= 25) name = "Camera01";
  else if (order >= 26 && order <= 27) name = "Camera02";
  else if (order >= 28 && order <= 30) name = "Camera01";
  // Other orders leave the current camera as it was.
  if (name) {
    scene_cut(s, name);
    scene_use_camera(s);
  }
  scene_draw(s);
  s->next_frame = (float)(ticks * 0.045);
}

void credits_free(void) { scene_release(&credits_state.scene); }
