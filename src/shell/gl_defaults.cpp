#include "shell/gl_defaults.h"

#include <SDL_opengl.h>

#include "engine/engine.h"

void gl_defaults(void) {
  glEnable(GL_DEPTH_TEST);
  glClearDepth(1.0);
  glDepthFunc(GL_LESS);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glHint(GL_FOG_HINT, GL_NICEST);
  glEnable(GL_CULL_FACE);
  glEnable(GL_LIGHTING);
  glEnable(GL_NORMALIZE);
  // For whatever enables blending later: additive, weighted by source alpha.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  engine_reset(ENGINE_HIERARCHY | ENGINE_MORPH | ENGINE_TRANSFORM);
}
