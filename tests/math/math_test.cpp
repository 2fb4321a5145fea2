// Vector, matrix and quaternion operations: results, aliasing of output and
// input, and the special cases the engine relies on.
#include <gtest/gtest.h>

#include <cmath>

#include "math/math3d.h"

namespace {

// Compares each component within eps; the aliasing checks pass 0, which demands an exact match
// with the separately computed result.
void expect_quat(const quat& q, float w, float x, float y, float z, float eps = 1e-6f) {
  EXPECT_NEAR(q.w, w, eps);
  EXPECT_NEAR(q.x, x, eps);
  EXPECT_NEAR(q.y, y, eps);
  EXPECT_NEAR(q.z, z, eps);
}

// Fills the 3x4 matrix row by row from a flat list, so element r*4+c lands in row r, column c; the
// list must hold at least 12 values, since its size is not checked.
mat34 rows(std::initializer_list<float> v) {
  mat34 m;
  const float* p = v.begin();
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) m.m[r][c] = p[r * 4 + c];
  return m;
}

}  // namespace

// The zero vector reports length 1 and normalizes to itself; (3,0,4) has length sqrt(9+16) = 5 and
// normalizes to (0.6, 0, 0.8).
TEST(Vector, LengthOfZeroIsOneAndNormalizeKeepsZero) {
  vec3 z = {0, 0, 0};
  EXPECT_EQ(vec_length(&z), 1.0f);
  vec_normalize(&z, &z);
  EXPECT_EQ(z.x, 0.0f);
  EXPECT_EQ(z.y, 0.0f);
  EXPECT_EQ(z.z, 0.0f);
  vec3 v = {3, 0, 4};
  EXPECT_EQ(vec_length(&v), 5.0f);
  vec_normalize(&v, &v);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.z, 0.8f);
}

// (1,0,0) x (0,1,0) = (0,0,1); the lerp gives p + 0.25(q - p), e.g. 2 + 0.25*2 = 2.5, so both
// functions must read their inputs before writing the aliased output.
TEST(Vector, CrossAndLerpInPlace) {
  vec3 a = {1, 0, 0}, b = {0, 1, 0};
  vec_cross(&a, &b, &a);  // output aliases the first input
  EXPECT_EQ(a.x, 0.0f);
  EXPECT_EQ(a.y, 0.0f);
  EXPECT_EQ(a.z, 1.0f);
  vec3 p = {2, 4, 6}, q = {4, 8, 10};
  vec_lerp(&p, &q, 0.25f, &q);  // output aliases the second input
  EXPECT_FLOAT_EQ(q.x, 2.5f);
  EXPECT_FLOAT_EQ(q.y, 5.0f);
  EXPECT_FLOAT_EQ(q.z, 7.0f);
}

// The product's axes are a's rotation scaled by 2, and its translation is a's rotation of (5,0,0)
// plus (1,2,3), which is (1,7,3).
TEST(Matrix, MultiplyAndTransformInPlace) {
  mat34 a = rows({0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3});  // 90 degrees about z, then move
  mat34 b = rows({2, 0, 0, 5, 0, 2, 0, 0, 0, 0, 2, 0});   // scale 2, move x 5
  mat34 ab;
  mat_mul(&a, &b, &ab);
  mat_mul(&a, &b, &a);  // output aliases a
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) EXPECT_FLOAT_EQ(a.m[r][c], ab.m[r][c]);
  // b first: (1,0,0) -> (7,0,0); then a: (0,7,0) + (1,2,3)
  vec3 p = {1, 0, 0};
  mat_transform_point(&ab, &p, &p);
  EXPECT_FLOAT_EQ(p.x, 1.0f);
  EXPECT_FLOAT_EQ(p.y, 9.0f);
  EXPECT_FLOAT_EQ(p.z, 3.0f);
  vec3 v = {1, 0, 0};
  // Vectors skip the translation column, so (1,0,0) becomes only the scaled, rotated (0,2,0).
  mat_transform_vector(&ab, &v, &v);
  EXPECT_FLOAT_EQ(v.x, 0.0f);
  EXPECT_FLOAT_EQ(v.y, 2.0f);
}

// Only the axis block is inverted (2 and 4 become 0.5 and 0.25), while the translation column 5,
// 6, 7 is kept as it was.
TEST(Matrix, InvertAxes) {
  mat34 m = rows({2, 0, 0, 5, 0, 4, 0, 6, 0, 0, 1, 7});
  EXPECT_EQ(mat_invert_axes(&m, &m), 0);
  mat34 want = rows({0.5f, 0, 0, 5, 0, 0.25f, 0, 6, 0, 0, 1, 7});
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) EXPECT_EQ(m.m[r][c], want.m[r][c]);
  mat34 bad = rows({2, 0, 0, 5, 0, 0, 0, 6, 0, 0, 1, 7});
  // A zero axis cannot be inverted: the call returns 13 and leaves the identity in the output.
  EXPECT_EQ(mat_invert_axes(&bad, &bad), 13);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) EXPECT_EQ(bad.m[r][c], mat_identity_table.m[r][c]);
}

// Each row's first three entries are scaled to unit length, e.g. (3,4,0)/5, while column 3 keeps
// its 9.
TEST(Matrix, NormalizeRowsAndTranslateLocal) {
  mat34 m = rows({3, 4, 0, 9, 0, 0, 0, 8, 0, 0, 2, 7});
  mat_normalize_rows(&m, &m);
  EXPECT_FLOAT_EQ(m.m[0][0], 0.6f);
  EXPECT_FLOAT_EQ(m.m[0][1], 0.8f);
  EXPECT_EQ(m.m[1][1], 0.0f);  // a zero row stays zero
  EXPECT_EQ(m.m[2][2], 1.0f);
  EXPECT_EQ(m.m[0][3], 9.0f);
  mat34 r = rows({0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3});
  vec3 v = {1, 0, 0};
  // The local step (1,0,0) is turned by r's axes to (0,1,0) and added to the translation (1,2,3),
  // giving (1,3,3).
  mat_translate_local(&v, &r, &r);
  EXPECT_FLOAT_EQ(r.m[0][3], 1.0f);
  EXPECT_FLOAT_EQ(r.m[1][3], 3.0f);
  EXPECT_FLOAT_EQ(r.m[2][3], 3.0f);
}

// Angles add through the half-angle form: 0.5 + 0.7 = 1.2 rad about z, stored as cos 0.6 and sin
// 0.6.
TEST(Quaternion, MultiplyInverseLogExp) {
  quat a, b, ab;
  quat_from_angle_axis(0.5f, 0, 0, 1, &a);
  quat_from_angle_axis(0.7f, 0, 0, 1, &b);
  quat_mul(&a, &b, &ab);
  quat_mul(&a, &b, &b);  // output aliases b
  expect_quat(b, ab.w, ab.x, ab.y, ab.z, 0);
  expect_quat(ab, std::cos(0.6f), 0, 0, std::sin(0.6f));
  // Squared length exactly 1: the plain conjugate.
  quat u = {0.6f, 0.8f, 0, 0};
  quat inv;
  quat_inverse(&u, &inv);
  expect_quat(inv, 0.6f, -0.8f, 0, 0, 0);
  // Not unit length: the conjugate is divided by the squared length 4, so w = 2/4 = 0.5.
  quat two = {2, 0, 0, 0};
  quat_inverse(&two, &two);
  expect_quat(two, 0.5f, 0, 0, 0, 0);
  // A half turn about y logs to its half angle pi/2 on the y axis.
  quat l = {0, 0, 1, 0};
  quat_log(&l, &l);
  expect_quat(l, 0, 0, 1.5707964f, 0, 0);
  quat e = {0, 0, 0, 0.25f};
  quat_exp(&e, &e);
  expect_quat(e, std::cos(0.25f), 0, 0, std::sin(0.25f));
  // (2,0,0,2) is scaled by 1/(2*sqrt 2) to unit length, then x, y and z are negated.
  quat c = {2, 0, 0, 2};
  quat_unit_conjugate(&c, &c);
  expect_quat(c, 0.70710677f, 0, 0, -0.70710677f);
}

TEST(Quaternion, ToMatrix) {
  quat one = {1, 0, 0, 0};
  mat34 m;
  quat_to_matrix(&one, &m);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) EXPECT_EQ(m.m[r][c], mat_identity_table.m[r][c]);
  quat z90 = {0.70710677f, 0, 0, 0.70710677f};
  quat_to_matrix(&z90, &m);
  vec3 p = {1, 0, 0};
  mat_transform_point(&m, &p, &p);
  EXPECT_NEAR(p.x, 0, 1e-6);
  EXPECT_NEAR(p.y, 1, 1e-6);
  // All four components zero (an object without a rotation track).
  quat zero = {0, 0, 0, 0};
  quat_to_matrix(&zero, &m);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) EXPECT_EQ(m.m[r][c], mat_identity_table.m[r][c]);
}

// One slerp input and its expected output; shortest picks quat_slerp_short over quat_slerp_spin.
// In these cases each unit of spin adds pi to the quaternion arc, so id to z90 with spin 1 ends at
// half angle 45 + 180 = 225 degrees, which is -z90.
struct SlerpCase {
  const char* what;
  bool shortest;
  quat a, b;
  float spin, t;
  quat want;
};

TEST(Quaternion, SlerpCases) {
  const quat id = {1, 0, 0, 0};
  const quat z90 = {0.7071068f, 0, 0, 0.7071068f};
  const quat neg = {-1, 0, 0, 0};
  // For a = -b the spin form passes linearly through the zero quaternion at t = 0.5, while the
  // short form stays at a for both t = 0.5 and 0.9; a b with negative dot against a is reached as
  // its negation, so t = 1 gives z90.
  const SlerpCase cases[] = {
      {"same keys: linear branch", false, z90, z90, 0, 0.3f, z90},
      {"same keys: spin has no effect", false, z90, z90, 1, 0.3f, z90},
      {"a = -b passes through zero", false, id, neg, 0, 0.5f, {0, 0, 0, 0}},
      {"short with a = -b stays at a", true, id, neg, 0, 0.5f, id},
      {"short with a = -b stays at a, t = 0.9", true, id, neg, 0, 0.9f, id},
      {"half way", false, id, z90, 0, 0.5f, {0.9238795f, 0, 0, 0.3826834f}},
      {"one spin, half way: 225 degrees", false, id, z90, 1, 0.5f, {-0.3826834f, 0, 0, 0.9238795f}},
      {"one spin, end: -b", false, id, z90, 1, 1.0f, {-0.7071068f, 0, 0, -0.7071068f}},
      {"short flips a far b", true, id, {-0.7071068f, 0, 0, -0.7071068f}, 0, 1.0f, z90},
  };
  // Each case runs twice on copies of its keys: once into a separate output, then into a itself,
  // and the two results must match exactly.
  for (const SlerpCase& c : cases) {
    SCOPED_TRACE(c.what);
    quat a = c.a, b = c.b, out;
    if (c.shortest)
      quat_slerp_short(&a, &b, c.spin, c.t, &out);
    else
      quat_slerp_spin(&a, &b, c.spin, c.t, &out);
    expect_quat(out, c.want.w, c.want.x, c.want.y, c.want.z, 2e-6f);
    // The same with the output on top of the first input.
    if (c.shortest)
      quat_slerp_short(&a, &b, c.spin, c.t, &a);
    else
      quat_slerp_spin(&a, &b, c.spin, c.t, &a);
    expect_quat(a, out.w, out.x, out.y, out.z, 0);
  }
}

// g is the log of the step from a to b, so exp(g) multiplied onto a must rebuild b.
TEST(Quaternion, LogDiffLeadsFromAToB) {
  quat a, b, g, e, r;
  quat_from_angle_axis(0.3f, 0, 1, 0, &a);
  quat_from_angle_axis(1.1f, 0, 1, 0, &b);
  quat_log_diff(&a, &b, &g);
  EXPECT_NEAR(g.y, 0.4f, 1e-6);  // half the 0.8 radians between them
  quat_exp(&g, &e);
  quat_mul(&a, &e, &r);
  expect_quat(r, b.w, b.x, b.y, b.z, 1e-6f);
}
