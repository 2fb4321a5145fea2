// Keyframe curves: the key and track records, Kochanek-Bartels tangents and
// squad control quaternions prepared once per track, and evaluation of a
// track at a frame. Evaluation moves only the track's cursor; nothing
// allocates. Math builds on nothing above it: the engine includes this.
#pragma once
#include <cstdint>

#include "math/math3d.h"

// Results of the keyframe code (0 = success). The engine's codes of the same
// meaning (ENGINE_ERR_RANGE, ENGINE_ERR_NULL, ENGINE_ERR_KEYS in
// engine/world.h) are these numbers, so callers may test either name.
enum {
  SPLINE_OK = 0,
  SPLINE_ERR_RANGE = 6,  // a negative frame
  SPLINE_ERR_NULL = 10,  // no track, or a track without keys
  SPLINE_ERR_KEYS = 12   // a track to be prepared has a single key
};

// Track modes.
enum { TRACK_ONCE = 0, TRACK_REPEAT = 1, TRACK_LOOP = 2 };

struct Key {
  float frame;
  float tension, bias, continuity;
  float ease_to, ease_from;
  float value[4];  // by track kind; rotation: running angle, axis x, y, z
  float tangent_in[4];
  float tangent_out[4];
  quat rot_a;
  quat rot_b;
  quat rotation;  // rotation keys: absolute orientation
  Key* next;
  Key* prev;
};

struct Track {
  uint32_t mode;  // TRACK_ONCE, TRACK_REPEAT, TRACK_LOOP
  uint32_t key_count;
  float last_frame;  // frame of the last key appended (the loop period)
  Key* first_key;
  Key* cursor;  // building: the tail; evaluating: the latest lookup
  // Keys allocated in the record's own block, right behind it (the readers
  // allocate a track and its keys at once); 0 when every key is a block of
  // its own. track_free frees each key outside that run by itself.
  uint32_t block_keys;
};

// Reshapes t in 0..1 with ease-out a (from the segment's first key) and
// ease-in b (from its second key); t itself when a + b is 0. A t outside
// 0..1 counts as the nearer end of the segment.
float ease(float t, float a, float b);

// Fills tangent_in / tangent_out of every key of a float or vector track.
// 10 when the track has no key, 12 with one key (nothing changed).
int track_setup(Track* track);
// Fills rot_a / rot_b of every key of a rotation track. Same codes.
int track_setup_rotation(Track* track);

// Value of a float track at frame (no wrapping). 6 for a negative frame,
// 10 for a missing track or one without keys; out untouched on failure.
int track_eval_float(Track* track, float frame, float* out);
// Value of a vector track at frame. Same codes.
int track_eval_vector(Track* track, float frame, vec3* out);
// Orientation of a rotation track at frame. Same codes.
int track_eval_rotation(Track* track, float frame, quat* out);

