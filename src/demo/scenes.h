// The seven scenes of the production. Each builds its world and pictures at
// load (reporting its own problems, never failing as a whole), draws one frame
// for (ticks, order, row), and releases what it built.
#pragma once
#include <cstdint>

#define VELMORA_SCENE(S)                                  \
  void S##_load(int32_t width, int32_t height);           \
  void S##_render(int32_t ticks, int32_t order, int32_t row); \
  void S##_free(void);

VELMORA_SCENE(logo)
VELMORA_SCENE(present)
VELMORA_SCENE(diosa)
VELMORA_SCENE(tunel)
VELMORA_SCENE(leech)
VELMORA_SCENE(credits)
VELMORA_SCENE(final)

#undef VELMORA_SCENE
