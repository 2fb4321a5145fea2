// Final scene (orders 31 to 33): the landscape in thin fog with small glows;
// in order 32 the closing picture and the fade from white.
#include <GL/gl.h>

#include "demo/overlay.h"
#include "demo/picture.h"
#include "demo/scenes.h"
#include "demo/timeline.h"
#include "engine/render.h"

static struct {
  SceneState scene;
  Picture fin;
} final_state;

void final_load(int32_t width, int32_t height) {
  picture_load(&final_state.fin, "data\\final\\fin.tga", PICTURE_NEAREST);
  scene_build(&final_state.scene, width, height, "data\\final\\final.3ds", "Error Loading Scene",
              "Camera01", 0.0f);
}

void final_render(int32_t ticks, int32_t order, int32_t row) {
  SceneState* s = &final_state.scene;
  render_clear_color(0.0f, 0.0f, 0.0f, 0.0f);  // takes effect at the next clear
  timeline.render->glow_size = 10.0f;           // stays for the rest of the run
  // Above 1 (white) before tick 1800, down to 0 at tick 2300; GL clamps.
  float level = (float)(1.0 - (ticks - 1800) * 0.002);
  // While the flash is white it covers every pixel: the landscape and the
  // closing picture beneath it still run through GL (their animation and the
  // state they leave are the same) but are clipped to no pixels at all.
  // (The scissor is saved and restored by hand: the page's GL layer saves
  // only the lighting group with glPushAttrib.)
  int hidden = order == 32 && level >= 1.0f;
  GLboolean scissor_on = GL_FALSE;
  GLint scissor[4] = {0, 0, 0, 0};
  if (hidden) {
    scissor_on = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 0, 0);
  }
  scene_begin(s);
  scene_cut(s, "Camera01");
  scene_use_camera(s);
  scene_draw(s);
  s->next_frame = (float)(ticks * 0.1);

  if (order == 32) overlay_glow(&final_state.fin, 0.0f, 0.1f, 0.5f);
  if (hidden) {
    glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    if (!scissor_on) glDisable(GL_SCISSOR_TEST);
  }
  if (order == 32) overlay_flash(s->width, s->height, level);
}

void final_free(void) {
  bitmap_free(&final_state.fin.bitmap);
  scene_release(&final_state.scene);
}
