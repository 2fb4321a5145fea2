// Leech scene (orders 20 to 22): the creature, one camera, no overlays.
#include "demo/scenes.h"

static struct {
  SceneState scene;
} leech_state;

void leech_load(int32_t width, int32_t height) {
  scene_build(&leech_state.scene, width, height, "data\\leech\\leech.3ds", "Error Loading Scene",
              "Camera01", 0.0f);
}

void leech_render(int32_t ticks, int32_t order, int32_t row) {
  SceneState* s = &leech_state.scene;
  scene_begin(s);
  // The cut to Camera01 happens on every frame, whatever the order and row.
  scene_cut(s, "Camera01");
  scene_use_camera(s);
  scene_draw(s);
  // Animation advances 0.15 frames per tick and is set after drawing, so tick 1000 gives frame
  // 150.
  s->next_frame = (float)(ticks * 0.15);
}

void leech_free(void) { scene_release(&leech_state.scene); }
