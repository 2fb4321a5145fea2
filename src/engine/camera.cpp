// The camera's view matrix: yaw and pitch from the line of sight, roll
// about it, then the eye point moved to the origin. Camera space has z
// growing away from the viewer.
#include "engine/camera.h"

#include <cmath>

#include "engine/world.h"

static const double kPi = 3.14159265359;
static const float kOneOver180 = 0.0055555557f;
static const float kDegToRad = 0.017453292f;

void camera_update(Camera* camera) {
  mat34 rot;
  mat_identity(&rot);
  vec3 d;
  vec_sub(&camera->target, &camera->position, &d);
  float len = vec_length(&d);
  float h = (float)std::tan(camera->fov * 0.5f * kOneOver180 * kPi);
  camera->half_view_width = h * camera->screen_width * 0.5f;
  camera->half_view_height = h * camera->screen_height / (camera->aspect + camera->aspect);
  float yaw = -std::atan2(d.x, d.z);
  float sine_pitch = d.y / len;
  // Rounding can carry the ratio a hair past 1 for a vertical line of sight.
  if (sine_pitch > 1.0f) sine_pitch = 1.0f;
  if (sine_pitch < -1.0f) sine_pitch = -1.0f;
  float pitch = std::asin(sine_pitch);
  float r = -(camera->roll * kDegToRad);
  float sy = std::sin(yaw), cy = std::cos(yaw);
  float sp = std::sin(pitch), cp = std::cos(pitch);
  float sr = std::sin(r), cr = std::cos(r);
  rot.m[0][0] = cr * cy + sr * sp * sy;
  rot.m[0][1] = sr * cp;
  rot.m[0][2] = cr * sy - sr * sp * cy;
  rot.m[1][0] = cr * sp * sy - sr * cy;
  rot.m[1][1] = cr * cp;
  rot.m[1][2] = -cr * sp * cy - sr * sy;
  rot.m[2][0] = -cp * sy;
  rot.m[2][1] = sp;
  rot.m[2][2] = cp * cy;
  vec3 minus_position;
  vec_negate(&camera->position, &minus_position);
  mat_translate_local(&minus_position, &rot, &camera->view_matrix);
}
