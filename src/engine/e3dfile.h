// The engine's own scene format (E3D): reader passes into a world and a
// writer of a world. Results are the engine's codes (engine/world.h).
#pragma once
#include <cstdio>

#include "archive/vfile.h"

struct World;

// World pass of an E3D file into the world; 9 for a null world.
int read_e3d_world_in(World* world, VFile* file);
// Motion pass of an E3D file into the world; 9 for a world without nodes.
int read_e3d_motion_in(World* world, VFile* file);
// Writes the world to stream. 256 for a null world, 9 for a world without
// world nodes, else 0.
int save_e3d_in(const World* world, FILE* stream);
// The same for current_world.
int read_e3d_world(VFile* file);
int read_e3d_motion(VFile* file);
int save_e3d(FILE* stream);
