// Tunnel scene (orders 10 to 13): a looping ride with four cameras cut on
// fixed rows and one sign per eight rows; every order shows the same.
#include "demo/overlay.h"
#include "demo/picture.h"
#include "demo/scenes.h"

static struct {
  SceneState scene;
  Picture redlocal, plazas, aguacaliente, internet, mesasredonda, abril;
} tunel_state;

void tunel_load(int32_t width, int32_t height) {
  scene_build(&tunel_state.scene, width, height, "data\\tunel\\tunel.3ds", "Error Loading Motion",
              "Toma1Torus", 0.0f);
  picture_load(&tunel_state.redlocal, "data\\tunel\\redlocal.tga", PICTURE_NEAREST);
  picture_load(&tunel_state.plazas, "data\\tunel\\200plazas.tga", PICTURE_NEAREST);
  picture_load(&tunel_state.aguacaliente, "data\\tunel\\aguacaliente.tga", PICTURE_NEAREST);
  picture_load(&tunel_state.internet, "data\\tunel\\internet.tga", PICTURE_NEAREST);
  picture_load(&tunel_state.mesasredonda, "data\\tunel\\mesasredonda.tga", PICTURE_NEAREST);
  picture_load(&tunel_state.abril, "data\\tunel\\1922abril.tga", PICTURE_NEAREST);
}

struct TunelSign {
  int32_t last_row;  // inclusive upper end of the band
  const Picture* picture;
  float x, y, s;
};

void tunel_render(int32_t ticks, int32_t order, int32_t row) {
  SceneState* s = &tunel_state.scene;
  scene_begin(s);
  // Cuts on exact rows only; the camera stays until the next cut.
  switch (row) {
    case 15: scene_cut(s, "Toma1Torus"); break;
    case 31: scene_cut(s, "Toma2extei"); break;
    case 47: scene_cut(s, "Camarapasa"); break;
    case 63: scene_cut(s, "Cameragiro"); break;
    default: break;
  }
  scene_use_camera(s);
  scene_draw(s);

  const TunelSign signs[] = {
      {8, &tunel_state.abril, -0.2f, 0.3f, 0.26f},
      {16, &tunel_state.plazas, 0.2f, -0.3f, 0.26f},
      {24, &tunel_state.aguacaliente, -0.2f, -0.2f, 0.26f},
      {32, &tunel_state.redlocal, 0.3f, 0.2f, 0.26f},
      {40, &tunel_state.internet, 0.0f, -0.3f, 0.26f},
      {48, &tunel_state.mesasredonda, 0.0f, 0.0f, 0.3f},
      {56, &tunel_state.abril, -0.2f, 0.3f, 0.26f},
      {64, &tunel_state.mesasredonda, 0.0f, 0.0f, 0.26f},
  };
  if (row >= 0) {
    for (const TunelSign& sign : signs) {
      if (row <= sign.last_row) {
        overlay_glow(sign.picture, sign.x, sign.y, sign.s);
        break;
      }
    }
  }

  // Whole frames, looping every end_frame frames from frame 0. An animation
  // shorter than one frame has nothing to loop: it holds frame 0.
  int32_t a = (int32_t)(ticks * 0.18);
  int32_t b = (int32_t)s->end_frame;
  s->next_frame = b > 0 ? (float)(a % b) : 0.0f;
}

void tunel_free(void) {
  Picture* pictures[] = {&tunel_state.redlocal, &tunel_state.plazas, &tunel_state.aguacaliente,
                         &tunel_state.internet, &tunel_state.mesasredonda, &tunel_state.abril};
  for (Picture* p : pictures) bitmap_free(&p->bitmap);
  scene_release(&tunel_state.scene);
}
