// Logo scene (orders 0 and 1, and whenever the song position is unknown):
// the emblem scene with its glowing picture in the middle of the screen.
#include "demo/overlay.h"
#include "demo/picture.h"
#include "demo/scenes.h"

static struct {
  SceneState scene;
  Picture alfa;
} logo_state;

void logo_load(int32_t width, int32_t height) {
  picture_load(&logo_state.alfa, "data\\logo\\alfa.tga", PICTURE_NEAREST);
  scene_build(&logo_state.scene, width, height, "data\\logo\\logo.3ds", "Error Loading Scene",
              "Camera01", 0.0f);
}

void logo_render(int32_t ticks, int32_t order, int32_t row) {
  SceneState* s = &logo_state.scene;
  scene_begin(s);
  scene_cut(s, "Camera01");
  scene_use_camera(s);
  scene_draw(s);
  s->next_frame = (float)(ticks * 0.157);  // animation frames per 1/170 s tick
  overlay_glow(&logo_state.alfa, 0.0f, 0.0f, 0.3f);
}

void logo_free(void) {
  bitmap_free(&logo_state.alfa.bitmap);
  scene_release(&logo_state.scene);
}
