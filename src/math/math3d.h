// Geometry for the engine: 3-component vectors, 3x4 affine matrices acting on
// column vectors (translation in the fourth column) and w-first quaternions,
// all single precision. No state, no allocation. Every operation writes its
// result through an output pointer that may alias any input.
#pragma once
#include <cstdint>

struct vec3 {
  float x, y, z;
};

// Row r holds m[r][0..2] (linear part) and m[r][3] (translation).
struct mat34 {
  float m[3][4];
};

// Stored w, x, y, z (scalar first). Angle-axis values use the same layout:
// angle in radians, then axis x, y, z.
struct quat {
  float w, x, y, z;
};

// The identity table that mat_identity copies.
extern const mat34 mat_identity_table;

// Vectors.
// out = (x, y, z).
void vec_set(float x, float y, float z, vec3* out);
// out = (0, 0, 0).
void vec_zero(vec3* out);
// dst = src.
void vec_copy(const vec3* src, vec3* dst);
// out = a + b.
void vec_add(const vec3* a, const vec3* b, vec3* out);
// out = a - b.
void vec_sub(const vec3* a, const vec3* b, vec3* out);
// out = s * v.
void vec_scale(const vec3* v, float s, vec3* out);
// out = -v.
void vec_negate(const vec3* v, vec3* out);
// Euclidean length; exactly 1.0 for a zero-length vector (never 0).
float vec_length(const vec3* v);
// out = a x b.
void vec_cross(const vec3* a, const vec3* b, vec3* out);
// out = (b - a) * t + a per component.
void vec_lerp(const vec3* a, const vec3* b, float t, vec3* out);
// out = v / vec_length(v); a zero vector stays zero.
void vec_normalize(const vec3* v, vec3* out);

// Matrices.
// All twelve elements 0; returns 0.
int mat_zero(mat34* m);
// Copy of the identity table.
void mat_identity(mat34* m);
// dst = src.
void mat_copy(const mat34* src, mat34* dst);
// out = a * b (b applied first).
void mat_mul(const mat34* a, const mat34* b, mat34* out);
// Rows of in are orthogonal axes; each row's linear part is divided by its
// squared length, translation kept. 0, or 13 with out the identity when a
// row's linear part is all zero.
int mat_invert_axes(const mat34* in, mat34* out);
// Each row's linear part scaled to unit length (a zero row is kept).
void mat_normalize_rows(const mat34* in, mat34* out);
// out = m * T(v): linear part of m, translation m applied to v.
void mat_translate_local(const vec3* v, const mat34* m, mat34* out);
// Identity with the diagonal (v.x, v.y, v.z).
void mat_scale(const vec3* v, mat34* out);
// out = m * p including the translation.
void mat_transform_point(const mat34* m, const vec3* p, vec3* out);
// out = the linear part of m times v.
void mat_transform_vector(const mat34* m, const vec3* v, vec3* out);

// Quaternions.
// out = (w, x, y, z) in storage order (also stores an angle-axis value).
void quat_set(float w, float x, float y, float z, quat* out);
// out = (1, 0, 0, 0).
void quat_identity(quat* out);
// out = (0, 0, 0, 0).
void quat_zero(quat* out);
// dst = src.
void quat_copy(const quat* src, quat* dst);
// (cos(a/2), sin(a/2) * axis); the axis is used as given.
void quat_from_angle_axis(float angle, float x, float y, float z, quat* out);
// Hamilton product a * b (b applied first as a rotation).
void quat_mul(const quat* a, const quat* b, quat* out);
// sqrt(w^2 + x^2 + y^2 + z^2).
float quat_length(const quat* q);
// Four-component dot product.
float quat_dot(const quat* a, const quat* b);
// dot(a, b) / (|b| * |a|); no guard against zero quaternions.
float quat_cos_angle(const quat* a, const quat* b);
// out = s * q.
void quat_scale(const quat* q, float s, quat* out);
// out = q / |q|; no guard against a zero quaternion.
void quat_normalize(const quat* q, quat* out);
// Conjugate divided by the squared length (no division when that is exactly 1).
void quat_inverse(const quat* q, quat* out);
// Normalised, then the vector part negated.
void quat_unit_conjugate(const quat* q, quat* out);
// Exponential of the vector part (w ignored).
void quat_exp(const quat* q, quat* out);
// (0, theta * vector part) with theta = atan(|v| / w), pi/2 when w is 0.
void quat_log(const quat* q, quat* out);
// Logarithm of the rotation leading from a to b.
void quat_log_diff(const quat* a, const quat* b, quat* out);
// Spherical blend with `spin` extra half turns in quaternion space; no
// shortest-arc flip.
void quat_slerp_spin(const quat* a, const quat* b, float spin, float t, quat* out);
// Spherical blend along the shorter arc.
void quat_slerp_short(const quat* a, const quat* b, float spin, float t, quat* out);
// Rotation matrix of a unit quaternion, translation column 0.
void quat_to_matrix(const quat* q, mat34* out);
