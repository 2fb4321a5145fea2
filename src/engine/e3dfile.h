// The engine's own scene format (E3D): reader passes into current_world and
// a writer of current_world.
#pragma once
#include <cstdio>

#include "archive/vfile.h"

// World pass of an E3D file into current_world; a result code (0 success).
int read_e3d_world(VFile* file);
// Motion pass of an E3D file into current_world; a result code.
int read_e3d_motion(VFile* file);
// Writes current_world to stream. 256 without a current world, 9 for a
// world without world nodes, else 0.
int save_e3d(FILE* stream);
