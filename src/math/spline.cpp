// Stand-in bodies; the keyframe curves follow.
#include "math/spline.h"

float ease(float t, float a, float b) { return t; }
int track_setup(Track* track) { return ENGINE_ERR_NULL; }
int track_setup_rotation(Track* track) { return ENGINE_ERR_NULL; }
int track_eval_float(Track* track, float frame, float* out) { return ENGINE_ERR_NULL; }
int track_eval_vector(Track* track, float frame, vec3* out) { return ENGINE_ERR_NULL; }
int track_eval_rotation(Track* track, float frame, quat* out) { return ENGINE_ERR_NULL; }
void camera_update(Camera* camera) {}
