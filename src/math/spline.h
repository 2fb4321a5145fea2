// Keyframe curves: Kochanek-Bartels tangents and squad control quaternions
// prepared once per track, evaluation of a track at a frame, and the camera's
// view matrix. Evaluation moves only the track's cursor; nothing allocates.
#pragma once
#include "engine/world.h"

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

// Rebuilds half_view_width, half_view_height and view_matrix from position,
// target, fov, roll and the screen fields.
void camera_update(Camera* camera);
