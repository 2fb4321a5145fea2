// Presents scene (orders 2 to 9): credits cards slide across in orders 3 to
// 5, number cards count down from 15 in orders 6 to 9, and the party picture
// grows over the second half of order 9.
#include <cstdio>

#include "demo/overlay.h"
#include "demo/picture.h"
#include "demo/scenes.h"

enum { PRESENT_NUMBERS = 16 };

static struct {
  SceneState scene;
  Picture code, graphics, vp2, music, pim, sorbetto, torvil, m5k;
  Picture numbers[PRESENT_NUMBERS];  // "15" first, down to "0"
} present_state;

void present_load(int32_t width, int32_t height) {
  picture_load(&present_state.code, "data\\present\\code.tga", PICTURE_NEAREST);
  picture_load(&present_state.graphics, "data\\present\\graphics.tga", PICTURE_NEAREST);
  picture_load(&present_state.vp2, "data\\present\\vp2.tga", PICTURE_LINEAR);
  picture_load(&present_state.music, "data\\present\\music.tga", PICTURE_NEAREST);
  picture_load(&present_state.pim, "data\\present\\pim.tga", PICTURE_NEAREST);
  picture_load(&present_state.sorbetto, "data\\present\\sorbetto.tga", PICTURE_NEAREST);
  picture_load(&present_state.torvil, "data\\present\\torvil.tga", PICTURE_NEAREST);
  picture_load(&present_state.m5k, "data\\present\\m5k.tga", PICTURE_NEAREST);
  for (int i = 0; i < PRESENT_NUMBERS; i++) {
    char name[64];
    snprintf(name, sizeof name, "data\\present\\%d.tga", 15 - i);
    picture_load(&present_state.numbers[i], name, PICTURE_NEAREST);
  }
  scene_build(&present_state.scene, width, height, "data\\present\\present.3ds",
              "Error Loading Scene", "Camera01", 0.0f);
}

// Index into numbers for the countdown at (order, row), or -1: two rows on
// each of the four hits of orders 6 to 9.
static int present_number(int32_t order, int32_t row) {
  if (order < 6 || order > 9) return -1;
  for (int hit = 0; hit < 4; hit++) {
    int32_t first = 8 + 16 * hit;
    if (row == first || row == first + 1) return (order - 6) * 4 + hit;
  }
  return -1;
}

void present_render(int32_t ticks, int32_t order, int32_t row) {
  SceneState* s = &present_state.scene;
  scene_begin(s);
  scene_cut(s, "Camera01");
  scene_use_camera(s);
  scene_draw(s);
  s->next_frame = (float)(ticks * 0.15);

  if (order >= 3 && order <= 5 && row > 0 && row < 40) {
    // Single precision throughout: the factor is the float nearest 1/30.
    const float v = (float)(row - 20) * (1.0f / 30.0f);
    if (order == 3) {
      overlay_glow(&present_state.code, v, 0.1f, 0.3f);
      overlay_glow(&present_state.pim, 0.3f, v, 0.4f);
    } else if (order == 4) {
      overlay_glow(&present_state.music, 0.0f, v, 0.3f);
      overlay_glow(&present_state.torvil, -v, -0.2f, 0.4f);
    } else {
      overlay_glow(&present_state.graphics, -0.2f, -v, 0.3f);
      overlay_glow(&present_state.sorbetto, v + 0.2f, -0.3f, 0.4f);
      overlay_glow(&present_state.m5k, 0.3f, v, 0.4f);
    }
  }
  // The party picture goes under the last number cards.
  if (order == 9 && row >= 32)
    overlay_glow(&present_state.vp2, 0.0f, 0.0f, (float)(row - 31) * (1.0f / 32.0f));
  int number = present_number(order, row);
  if (number >= 0) overlay_glow(&present_state.numbers[number], -0.32f, -0.15f, 0.2f);
}

void present_free(void) {
  Picture* pictures[] = {&present_state.code, &present_state.graphics, &present_state.vp2,
                         &present_state.music, &present_state.pim, &present_state.sorbetto,
                         &present_state.torvil, &present_state.m5k};
  for (Picture* p : pictures) bitmap_free(&p->bitmap);
  for (Picture& p : present_state.numbers) bitmap_free(&p.bitmap);
  scene_release(&present_state.scene);
}
