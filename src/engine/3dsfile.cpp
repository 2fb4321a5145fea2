// Stand-in bodies; the reader follows.
#include "engine/3dsfile.h"
#include "engine/world.h"

int read_3ds_world(VFile* file) { return ENGINE_ERR_READ; }
int read_3ds_motion(VFile* file) { return ENGINE_ERR_READ; }
