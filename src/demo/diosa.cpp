// Goddess scene (orders 14 to 19, timer reset at 14 and 16): one animation
// seen through ten cameras cut on song rows.
#include "demo/scenes.h"

static struct {
  SceneState scene;
} diosa_state;

// Cameras by order 14..18 and row band 0-16, 17-32, 33-48, 49-64.
static const char* const diosa_cuts[5][4] = {
    {"camara1", "camara2", "camara3", "camara9"},
    {"camara1", "camara5lej", "camara2", "camara4"},
    {"camara7cer", "camara7cer", "camara3", "camara9"},
    {"camara8", "camara6med", "camara4", "camara4"},
    {"camara4", "camara13", "camara13", "camara13"},
};

void diosa_load(int32_t width, int32_t height) {
  // This scene keeps a square aspect whatever the window.
  scene_build(&diosa_state.scene, width, height, "data\\diosa\\diosa.3ds", "Error Loading Motion",
              "camara1", 1.0f);
}

void diosa_render(int32_t ticks, int32_t order, int32_t row) {
  SceneState* s = &diosa_state.scene;
  scene_begin(s);
  if (order >= 14 && order <= 18 && row >= 0 && row <= 64) {
    int band = row <= 16 ? 0 : row <= 32 ? 1 : row <= 48 ? 2 : 3;
    scene_cut(s, diosa_cuts[order - 14][band]);
    scene_use_camera(s);
  } else if (order == 19) {
    // Row 16 belongs to both halves: "camara8" first, then "camara9" wins
    // when the file has it.
    if (row <= 16) {
      scene_cut(s, "camara8");
      scene_use_camera(s);
    }
    if (row >= 16) {
      scene_cut(s, "camara9");
      scene_use_camera(s);
    }
  }
  // Outside the table no camera is made current: the previous one stays.
  scene_draw(s);
  s->next_frame = (float)(ticks * 0.1);
}

void diosa_free(void) { scene_release(&diosa_state.scene); }
