// Vectors, 3x4 matrices and quaternions. Results are built in locals before
// being stored so that outputs may alias inputs.
#include "math/math3d.h"

#include <cmath>

const mat34 mat_identity_table = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

// pi/2 as the 32-bit float, the angle of a logarithm whose scalar part is 0.
static const float kHalfPi = 1.5707964f;

void vec_set(float x, float y, float z, vec3* out) {
  out->x = x;
  out->y = y;
  out->z = z;
}

void vec_zero(vec3* out) { vec_set(0, 0, 0, out); }

void vec_copy(const vec3* src, vec3* dst) { *dst = *src; }

void vec_add(const vec3* a, const vec3* b, vec3* out) {
  vec_set(a->x + b->x, a->y + b->y, a->z + b->z, out);
}

void vec_sub(const vec3* a, const vec3* b, vec3* out) {
  vec_set(a->x - b->x, a->y - b->y, a->z - b->z, out);
}

void vec_scale(const vec3* v, float s, vec3* out) { vec_set(v->x * s, v->y * s, v->z * s, out); }

void vec_negate(const vec3* v, vec3* out) { vec_set(-v->x, -v->y, -v->z, out); }

// A zero length comes back as 1, so vec_normalize divides by 1 and a zero vector stays (0, 0, 0)
// instead of becoming NaN.
float vec_length(const vec3* v) {
  float len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  return len == 0.0f ? 1.0f : len;
}

void vec_cross(const vec3* a, const vec3* b, vec3* out) {
  vec_set(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x, out);
}

void vec_lerp(const vec3* a, const vec3* b, float t, vec3* out) {
  vec_set((b->x - a->x) * t + a->x, (b->y - a->y) * t + a->y, (b->z - a->z) * t + a->z, out);
}

void vec_normalize(const vec3* v, vec3* out) { vec_scale(v, 1.0f / vec_length(v), out); }

int mat_zero(mat34* m) {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) m->m[r][c] = 0;
  return 0;
}

void mat_identity(mat34* m) { *m = mat_identity_table; }

void mat_copy(const mat34* src, mat34* dst) { *dst = *src; }

// Composes two affine maps with an implied bottom row (0, 0, 0, 1): the linear part is the 3x3
// product, and the translation is a's linear part applied to b's translation plus a's own
// translation. Results go into t first, so out may be a or b.
void mat_mul(const mat34* a, const mat34* b, mat34* out) {
  mat34 t;
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++)
      t.m[r][c] = a->m[r][0] * b->m[0][c] + a->m[r][1] * b->m[1][c] + a->m[r][2] * b->m[2][c];
    t.m[r][3] = a->m[r][0] * b->m[0][3] + a->m[r][1] * b->m[1][3] + a->m[r][2] * b->m[2][3] +
                a->m[r][3];
  }
  *out = t;
}

// Each row's linear part is divided by its squared length, so a row (2, 0, 0) becomes (0.5, 0, 0).
// The rows are only written through t, so an aliased in stays readable until the end.
int mat_invert_axes(const mat34* in, mat34* out) {
  mat34 t;
  for (int r = 0; r < 3; r++) {
    float s = in->m[r][0] * in->m[r][0] + in->m[r][1] * in->m[r][1] + in->m[r][2] * in->m[r][2];
    if (s == 0.0f) {
      // out gets the identity even when in and out are the same matrix. Rows already processed are
      // discarded.
      mat_identity(out);
      return 13;
    }
    float inv = 1.0f / s;
    for (int c = 0; c < 3; c++) t.m[r][c] = in->m[r][c] * inv;
    t.m[r][3] = in->m[r][3];
  }
  *out = t;
  return 0;
}

void mat_normalize_rows(const mat34* in, mat34* out) {
  mat34 t;
  for (int r = 0; r < 3; r++) {
    float len = std::sqrt(in->m[r][0] * in->m[r][0] + in->m[r][1] * in->m[r][1] +
                          in->m[r][2] * in->m[r][2]);
    // A zero-length row gets the factor 1 and keeps its zeros rather than dividing by zero.
    float f = len == 0.0f ? 1.0f : 1.0f / len;
    for (int c = 0; c < 3; c++) t.m[r][c] = in->m[r][c] * f;
    t.m[r][3] = in->m[r][3];
  }
  *out = t;
}

// The new translation is m applied to v as a point. For example, m = identity with translation (1,
// 0, 0) and v = (0, 2, 0) give the translation (1, 2, 0). The linear part is copied unchanged.
void mat_translate_local(const vec3* v, const mat34* m, mat34* out) {
  mat34 t = *m;
  vec3 p = *v;
  for (int r = 0; r < 3; r++)
    t.m[r][3] = m->m[r][0] * p.x + m->m[r][1] * p.y + m->m[r][2] * p.z + m->m[r][3];
  *out = t;
}

void mat_scale(const vec3* v, mat34* out) {
  vec3 s = *v;
  mat_identity(out);
  out->m[0][0] = s.x;
  out->m[1][1] = s.y;
  out->m[2][2] = s.z;
}

void mat_transform_point(const mat34* m, const vec3* p, vec3* out) {
  vec3 t;
  t.x = m->m[0][0] * p->x + m->m[0][1] * p->y + m->m[0][2] * p->z + m->m[0][3];
  t.y = m->m[1][0] * p->x + m->m[1][1] * p->y + m->m[1][2] * p->z + m->m[1][3];
  t.z = m->m[2][0] * p->x + m->m[2][1] * p->y + m->m[2][2] * p->z + m->m[2][3];
  *out = t;
}

// The fourth column is left out, so directions and normals ignore the translation.
void mat_transform_vector(const mat34* m, const vec3* v, vec3* out) {
  vec3 t;
  t.x = m->m[0][0] * v->x + m->m[0][1] * v->y + m->m[0][2] * v->z;
  t.y = m->m[1][0] * v->x + m->m[1][1] * v->y + m->m[1][2] * v->z;
  t.z = m->m[2][0] * v->x + m->m[2][1] * v->y + m->m[2][2] * v->z;
  *out = t;
}

void quat_set(float w, float x, float y, float z, quat* out) {
  out->w = w;
  out->x = x;
  out->y = y;
  out->z = z;
}

void quat_identity(quat* out) { quat_set(1, 0, 0, 0, out); }

void quat_zero(quat* out) { quat_set(0, 0, 0, 0, out); }

void quat_copy(const quat* src, quat* dst) { *dst = *src; }

// Only a unit axis gives a unit quaternion. For example, angle pi about (0, 0, 1) gives about (0,
// 0, 0, 1).
void quat_from_angle_axis(float angle, float x, float y, float z, quat* out) {
  float half = angle * 0.5f;
  float s = std::sin(half);
  quat_set(std::cos(half), s * x, s * y, s * z, out);
}

void quat_mul(const quat* a, const quat* b, quat* out) {
  quat t;
  t.w = a->w * b->w - a->x * b->x - a->y * b->y - a->z * b->z;
  t.x = a->w * b->x + a->x * b->w + a->y * b->z - a->z * b->y;
  t.y = a->w * b->y + a->y * b->w + a->z * b->x - a->x * b->z;
  t.z = a->w * b->z + a->z * b->w + a->x * b->y - a->y * b->x;
  *out = t;
}

float quat_length(const quat* q) {
  return std::sqrt(q->w * q->w + q->x * q->x + q->y * q->y + q->z * q->z);
}

float quat_dot(const quat* a, const quat* b) {
  return a->w * b->w + a->x * b->x + a->y * b->y + a->z * b->z;
}

float quat_cos_angle(const quat* a, const quat* b) {
  // The dot product is divided by the product of both lengths. Two zero-length quaternions give a
  // division by zero here.
  return quat_dot(a, b) * (1.0f / (quat_length(b) * quat_length(a)));
}

void quat_scale(const quat* q, float s, quat* out) {
  quat_set(q->w * s, q->x * s, q->y * s, q->z * s, out);
}

void quat_normalize(const quat* q, quat* out) { quat_scale(q, 1.0f / quat_length(q), out); }

void quat_inverse(const quat* q, quat* out) {
  float n = q->w * q->w + q->x * q->x + q->y * q->y + q->z * q->z;
  // With a squared length of exactly 1 the conjugate is returned without a division. q = (2, 0, 0,
  // 0) has n = 4 and gives (0.5, 0, 0, 0).
  float s = n == 1.0f ? 1.0f : 1.0f / n;
  quat_set(s * q->w, -s * q->x, -s * q->y, -s * q->z, out);
}

void quat_unit_conjugate(const quat* q, quat* out) {
  quat t;
  quat_normalize(q, &t);
  quat_set(t.w, -t.x, -t.y, -t.z, out);
}

void quat_exp(const quat* q, quat* out) {
  float theta = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z);
  // sin(theta)/theta tends to 1 as theta goes to 0. A zero vector part therefore gives (1, 0, 0,
  // 0) with no division.
  float f = theta > 0.0f ? std::sin(theta) / theta : 1.0f;
  quat_set(std::cos(theta), f * q->x, f * q->y, f * q->z, out);
}

void quat_log(const quat* q, quat* out) {
  float theta;
  // w = 0 would divide by zero in the atan argument, so the limit pi/2 is used instead. With w > 0
  // and q = (cos a, sin a * axis), the angle is atan(tan a) = a.
  if (q->w == 0.0f)
    theta = kHalfPi;
  else
    theta = std::atan(std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z) / q->w);
  quat_set(0, theta * q->x, theta * q->y, theta * q->z, out);
}

void quat_log_diff(const quat* a, const quat* b, quat* out) {
  quat inv, m;
  quat_inverse(a, &inv);
  quat_mul(&inv, b, &m);
  // m = a^-1 * b. s is the length of its vector part, the sine of the half angle between a and b
  // when both are unit. c is the cosine of that angle.
  float s = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
  float c = quat_cos_angle(a, b);
  float theta = c == 0.0f ? kHalfPi : std::atan(s / c);
  // f scales m's vector part to length theta. When s is 0 and c is not 0, theta is atan(0) = 0, so
  // the result is zero.
  float f = s != 0.0f ? theta / s : theta;
  quat_set(0, f * m.x, f * m.y, f * m.z, out);
}

// Shared body of the two blends: d is the dot product as the blend sees it
// (its arccos is the arc), sign (+1 or -1) multiplies the weight of b.
static void slerp_weights(float d, float spin, float t, float sign, const quat* a, const quat* b,
                          quat* out) {
  float k0, k1;
  // When the ends are nearly equal or opposite, sin(theta) is close to 0. In that case plain
  // linear weights are used instead of dividing by it.
  if (1.0f - std::fabs(d) < 1e-8f) {
    k0 = 1.0f - t;
    k1 = t;
  } else {
    float theta = std::acos(d);
    float st = std::sin(theta);
    // spin adds spin * pi to the arc covered. With spin 0 and t = 0.5, k0 = k1 = sin(theta/2) /
    // sin(theta).
    float phi = (float)((spin * 3.14159265359 + theta) * t);
    k0 = std::sin(theta - phi) / st;
    k1 = std::sin(phi) / st;
  }
  // The sign is applied after the weights. Negating b's weight blends toward -b, which is the same
  // orientation as b.
  k1 *= sign;
  quat r;
  r.w = k0 * a->w + k1 * b->w;
  r.x = k0 * a->x + k1 * b->x;
  r.y = k0 * a->y + k1 * b->y;
  r.z = k0 * a->z + k1 * b->z;
  *out = r;
}

void quat_slerp_spin(const quat* a, const quat* b, float spin, float t, quat* out) {
  slerp_weights(quat_dot(a, b), spin, t, 1.0f, a, b, out);
}

void quat_slerp_short(const quat* a, const quat* b, float spin, float t, quat* out) {
  float d = quat_dot(a, b);
  float sign = 1.0f;
  // A negative dot product means b lies in the opposite hemisphere. Flipping d and the weight of b
  // makes the blend take the shorter arc.
  if (d < 0.0f) {
    d = -d;
    sign = -1.0f;
  }
  slerp_weights(d, spin, t, sign, a, b, out);
}

void quat_to_matrix(const quat* q, mat34* out) {
  // The doubled components fold the factor 2 of the rotation formula into each product. The
  // diagonal is right only when q has unit length.
  float x2 = q->x + q->x, y2 = q->y + q->y, z2 = q->z + q->z;
  float xx = x2 * q->x, yy = y2 * q->y, zz = z2 * q->z;
  float xy = y2 * q->x, xz = z2 * q->x, yz = z2 * q->y;
  float wx = x2 * q->w, wy = y2 * q->w, wz = z2 * q->w;
  mat34 t = {{{1.0f - (yy + zz), xy - wz, xz + wy, 0},
              {xy + wz, 1.0f - (xx + zz), yz - wx, 0},
              {xz - wy, yz + wx, 1.0f - (xx + yy), 0}}};
  *out = t;
}
