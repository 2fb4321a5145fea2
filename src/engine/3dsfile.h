// 3D Studio scene reader: two passes over one file into a world, the static
// scene (materials, meshes, lights, cameras) and the keyframer (frame range,
// node hierarchy, tracks). Coordinates become y-up. Results are the engine's
// codes (engine/world.h); 9 for a null world.
#pragma once
#include "archive/vfile.h"

struct World;

// World pass. 4 when the byte at offset 28 is below 2, 3 for a malformed
// chunk or string, 1 when memory runs out, 256 for an unknown material name.
int read_3ds_world_in(World* world, VFile* file);
// Motion pass (needs the world pass's records). Same codes; 256 when a node
// or morph key names no record.
int read_3ds_motion_in(World* world, VFile* file);
// The two passes into current_world.
int read_3ds_world(VFile* file);
int read_3ds_motion(VFile* file);
