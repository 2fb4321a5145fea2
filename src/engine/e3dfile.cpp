// Stand-in until the E3D reader and writer land: every operation reports a
// read failure so that callers take their error path.
#include "engine/e3dfile.h"

#include "engine/world.h"

int read_e3d_world(VFile* file) {
  (void)file;
  return ENGINE_ERR_READ;
}

int read_e3d_motion(VFile* file) {
  (void)file;
  return ENGINE_ERR_READ;
}

int save_e3d(FILE* stream) {
  (void)stream;
  return ENGINE_ERR_NO_WORLD;
}
