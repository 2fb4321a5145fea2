// Keyframe curves: ease, set-up codes, Hermite evaluation through keys,
// cursor walks, looping tangents, rotation spins and the camera matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <utility>
#include <vector>

#include "engine/camera.h"
#include "engine/world.h"
#include "math/spline.h"

namespace {

// Keys live in a deque so that the track's pointers stay valid.
struct TestTrack {
  std::deque<Key> keys;
  Track track = {};

  explicit TestTrack(uint32_t mode = TRACK_ONCE) { track.mode = mode; }
  Key& add(int32_t frame, float v0, float v1 = 0, float v2 = 0) {
    keys.emplace_back();
    Key& k = keys.back();
    k = Key{};
    k.value[0] = v0;
    k.value[1] = v1;
    k.value[2] = v2;
    track_add_key(&track, &k, frame);
    return k;
  }
  // A rotation key at `angle` (the running angle) about z.
  Key& add_rotation(int32_t frame, float angle) {
    Key& k = add(frame, angle, 0, 0);
    k.value[3] = 1;  // axis (0, 0, 1)
    quat_from_angle_axis(angle, 0, 0, 1, &k.rotation);
    return k;
  }
  float at(float frame) {
    float out = -999;
    EXPECT_EQ(track_eval_float(&track, frame, &out), 0);
    return out;
  }
};

}  // namespace

TEST(Ease, Table) {
  struct {
    float t, a, b, want;
  } cases[] = {
      {0.3f, 0, 0, 0.3f},    {0.25f, 0.5f, 0.5f, 0.125f}, {0.5f, 0.5f, 0.5f, 0.5f},
      {0.5f, 1, 1, 0.5f},    {1, 0.3f, 0, 1},             {0, 0.3f, 0.2f, 0},
      {0.75f, 0.5f, 0.5f, 0.875f},
      // Outside the segment t counts as its nearer end: before the first
      // key a zero ease-from must not divide by zero.
      {-0.5f, 0, 0.3f, 0},   {-0.5f, 0, 0, 0},            {-2, 0.2f, 0.2f, 0},
      {1.5f, 0.3f, 0, 1},    {1.5f, 0, 0, 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ease(" << c.t << ", " << c.a << ", " << c.b << ")");
    EXPECT_NEAR(ease(c.t, c.a, c.b), c.want, 1e-6);
  }
}

TEST(TrackSetup, CodesAndOneKeyTracks) {
  EXPECT_EQ(track_setup(nullptr), ENGINE_ERR_NULL);
  TestTrack empty;
  EXPECT_EQ(track_setup(&empty.track), ENGINE_ERR_NULL);
  EXPECT_EQ(track_setup_rotation(&empty.track), ENGINE_ERR_NULL);
  float out = 7;
  EXPECT_EQ(track_eval_float(&empty.track, 1, &out), ENGINE_ERR_NULL);
  EXPECT_EQ(track_eval_float(nullptr, 1, &out), ENGINE_ERR_NULL);
  TestTrack one;
  Key& k = one.add(5, 3);
  k.tangent_in[0] = 42;
  EXPECT_EQ(track_setup(&one.track), ENGINE_ERR_KEYS);
  EXPECT_EQ(track_setup_rotation(&one.track), ENGINE_ERR_KEYS);
  EXPECT_EQ(k.tangent_in[0], 42);  // untouched
  EXPECT_EQ(one.at(0), 3);
  EXPECT_EQ(one.at(100), 3);
  EXPECT_EQ(track_eval_float(&one.track, -0.5f, &out), ENGINE_ERR_RANGE);
  EXPECT_EQ(out, 7);  // untouched on failure
}

TEST(TrackEval, TwoKeysMoveLinearly) {
  TestTrack t;
  t.add(10, 10, -4, 1);
  t.add(30, 30, 6, 1);
  ASSERT_EQ(track_setup(&t.track), 0);
  for (float f : {10.0f, 12.5f, 20.0f, 27.0f, 30.0f}) {
    vec3 v;
    ASSERT_EQ(track_eval_vector(&t.track, f, &v), 0);
    EXPECT_NEAR(v.x, f, 1e-4) << f;
    EXPECT_NEAR(v.y, -4 + (f - 10) * 0.5f, 1e-4) << f;
    EXPECT_NEAR(v.z, 1, 1e-6) << f;
  }
}

TEST(TrackEval, UnevenKeysOnALineStayOnIt) {
  // First-key, inner and last-key rules together reproduce a straight line
  // whatever the spacing of the keys.
  TestTrack t;
  t.add(0, 0);
  t.add(5, 5);
  t.add(20, 20);
  t.add(26, 26);
  ASSERT_EQ(track_setup(&t.track), 0);
  for (float f = 0; f <= 26; f += 0.5f) EXPECT_NEAR(t.at(f), f, 1e-4) << f;
}

TEST(TrackEval, KeysAreHitExactlyAndEndsHold) {
  TestTrack t;
  t.add(5, 1);
  t.add(10, 5);
  t.add(20, -3);
  t.add(30, 8);
  ASSERT_EQ(track_setup(&t.track), 0);
  struct {
    float frame, want;
  } cases[] = {{0, 1}, {4.9f, 1}, {5, 1}, {10, 5}, {20, -3}, {30, 8}, {31, 8}, {500, 8}};
  for (auto& c : cases) EXPECT_FLOAT_EQ(t.at(c.frame), c.want) << c.frame;
}

TEST(TrackEval, BackwardJumpRestartsFromFirstKey) {
  auto make = [](TestTrack& t) {
    t.add(0, 0);
    t.add(20, 8);
    t.add(40, -2);
    t.add(70, 5);
    t.add(90, 1);
    track_setup(&t.track);
  };
  TestTrack walked;
  make(walked);
  for (float f : {50.0f, 10.0f, 60.0f, 85.0f, 0.0f, 39.0f}) {
    TestTrack fresh;
    make(fresh);
    EXPECT_EQ(walked.at(f), fresh.at(f)) << f;
  }
}

TEST(TrackSetup, LoopClosesWithEqualEndTangents) {
  TestTrack t(TRACK_LOOP);
  t.add(0, 1, 2, 3);
  t.add(10, 4, -1, 0);
  t.add(25, 2, 5, 1);
  Key& last = t.add(30, 1, 2, 3);
  ASSERT_EQ(track_setup(&t.track), 0);
  Key& first = t.keys.front();
  for (int i = 0; i < 3; i++) {
    EXPECT_FLOAT_EQ(first.tangent_in[i], last.tangent_in[i]) << i;
    EXPECT_FLOAT_EQ(first.tangent_out[i], last.tangent_out[i]) << i;
  }
  EXPECT_NE(first.tangent_out[0], 0.0f);
  // The same keys without looping end on the end-key rule instead.
  TestTrack once;
  once.add(0, 1, 2, 3);
  once.add(10, 4, -1, 0);
  once.add(25, 2, 5, 1);
  once.add(30, 1, 2, 3);
  track_setup(&once.track);
  EXPECT_NE(once.keys.front().tangent_out[0], first.tangent_out[0]);
}

TEST(TrackSetup, KeysOnOneFrameStayFinite) {
  TestTrack t;
  t.add(0, 0);
  t.add(10, 4);
  t.add(10, 6);
  t.add(10, 7);
  t.add(20, 1);
  ASSERT_EQ(track_setup(&t.track), 0);
  for (float f : {0.0f, 5.0f, 10.0f, 15.0f, 20.0f}) EXPECT_TRUE(std::isfinite(t.at(f))) << f;
  TestTrack same;
  same.add(3, 1);
  same.add(3, 2);
  same.add(3, 3);
  ASSERT_EQ(track_setup(&same.track), 0);
  EXPECT_TRUE(std::isfinite(same.at(3)));
}

namespace {

// Signed angle turned about z along the rotation track from its first to
// its last key, followed in small steps.
float turned_about_z(TestTrack& t, float from, float to) {
  float total = 0;
  quat prev;
  track_eval_rotation(&t.track, from, &prev);
  for (int i = 1; i <= 400; i++) {
    quat q;
    track_eval_rotation(&t.track, from + (to - from) * i / 400.0f, &q);
    // Rotation from prev to q, as an angle about z in (-pi, pi].
    float a = 2 * std::atan2(q.z * prev.w - q.w * prev.z, q.w * prev.w + q.z * prev.z);
    if (a > M_PI) a -= 2 * M_PI;
    if (a <= -M_PI) a += 2 * M_PI;
    total += a;
    prev = q;
  }
  return total;
}

}  // namespace

TEST(RotationTrack, TurnFollowsTheKeyAngleForAnyNumberOfTurns) {
  // A two-key track of angle A about z turns A * f / 100 by frame f, in both
  // directions and however many whole turns A holds: 7 rad is one extra
  // revolution forward, -7 rad one backward. Both the orientation at the
  // sample frames (sign included) and the angle turned along the way count.
  for (float a : {0.3f, 1.0f, -2.5f, 6.0f, 6.2f, 6.4f, -6.4f, 7.0f, -7.0f, 9.0f, -9.0f, 11.0f,
                  -11.0f, 13.0f, 20.0f, -20.0f}) {
    SCOPED_TRACE(a);
    TestTrack t;
    t.add_rotation(0, 0);
    t.add_rotation(100, a);
    ASSERT_EQ(track_setup_rotation(&t.track), 0);
    for (float f : {25.0f, 50.0f, 75.0f}) {
      quat q, want;
      ASSERT_EQ(track_eval_rotation(&t.track, f, &q), 0);
      quat_from_angle_axis(a * f / 100, 0, 0, 1, &want);
      EXPECT_NEAR(q.w, want.w, 1e-4) << f;
      EXPECT_NEAR(q.z, want.z, 1e-4) << f;
      EXPECT_NEAR(q.x, 0, 1e-6) << f;
      EXPECT_NEAR(q.y, 0, 1e-6) << f;
    }
    EXPECT_NEAR(turned_about_z(t, 0, 100), a, 1e-3);
  }
}

TEST(RotationTrack, NeighbourInTheOtherHemisphereKeepsTheTurnOnItsAxis) {
  // A tilted start (0.5 rad about x), then turns about z only; the turn of
  // 5 rad puts its key in the other hemisphere from both neighbours. Every
  // step after the tilt turns about z, so from key 1 on the orientation
  // relative to key 1 must stay a rotation about z.
  TestTrack t;
  quat running;
  quat_from_angle_axis(0.5f, 1, 0, 0, &running);
  Key& first = t.add(0, 0.5f, 1, 0);
  first.rotation = running;
  float angle = 0.5f;
  for (auto step : {std::pair<int32_t, float>{10, 0.3f}, {20, 5.0f}, {30, 0.3f}, {40, 0.2f}}) {
    quat turn;
    quat_from_angle_axis(step.second, 0, 0, 1, &turn);
    quat_mul(&turn, &running, &running);
    angle += step.second;
    Key& k = t.add(step.first, angle, 0, 0);
    k.value[3] = 1;
    k.rotation = running;
  }
  ASSERT_EQ(track_setup_rotation(&t.track), 0);
  quat inverse;
  quat_inverse(&t.keys[1].rotation, &inverse);
  for (float f = 10; f <= 40; f += 0.5f) {
    quat q, rel;
    ASSERT_EQ(track_eval_rotation(&t.track, f, &q), 0);
    quat_mul(&q, &inverse, &rel);
    float off = std::sqrt(rel.x * rel.x + rel.y * rel.y) / quat_length(&rel);
    EXPECT_LT(off, 1e-4) << f;
  }
}

TEST(RotationTrack, TensionContinuityAndBiasActAsOnPositions) {
  // About one axis the squad curve reduces to the Hermite curve of the
  // angle, so a rotation track must follow a float track with the same keys
  // and parameters. The end segments differ on purpose (the float track's
  // end tangents come from three keys), so only the inner ones count.
  struct {
    int32_t frame;
    float angle, t, c, b;
  } keys[] = {{0, 0, 0, 0, 0},           {10, 0.8f, 0, -0.2f, 0.3f}, {30, 0.3f, 0.4f, 0.5f, -0.6f},
              {35, 1.6f, -0.3f, -0.7f, 0.8f}, {60, 1.0f, 0.2f, 0.1f, 0.5f}, {80, 2.2f, 0, 0, 0}};
  TestTrack rotation, angle;
  for (auto& k : keys) {
    for (Key* key : {&rotation.add_rotation(k.frame, k.angle), &angle.add(k.frame, k.angle)}) {
      key->tension = k.t;
      key->continuity = k.c;
      key->bias = k.b;
    }
  }
  ASSERT_EQ(track_setup_rotation(&rotation.track), 0);
  ASSERT_EQ(track_setup(&angle.track), 0);
  for (float f = 10; f <= 60; f += 0.5f) {
    quat q;
    ASSERT_EQ(track_eval_rotation(&rotation.track, f, &q), 0);
    EXPECT_NEAR(2 * std::atan2(q.z, q.w), angle.at(f), 1e-4) << f;
  }
}

TEST(RotationTrack, EndKeysControlPointsAndKeysHit) {
  TestTrack t;
  t.add_rotation(0, 0);
  t.add_rotation(10, 0.8f);
  t.add_rotation(30, 2.0f);
  ASSERT_EQ(track_setup_rotation(&t.track), 0);
  for (Key* k : {&t.keys.front(), &t.keys.back()}) {
    EXPECT_NEAR(k->rot_a.w, k->rotation.w, 1e-6);
    EXPECT_NEAR(k->rot_a.z, k->rotation.z, 1e-6);
    EXPECT_NEAR(k->rot_b.w, k->rotation.w, 1e-6);
    EXPECT_NEAR(k->rot_b.z, k->rotation.z, 1e-6);
  }
  // The inner key's control points differ from its orientation.
  EXPECT_GT(std::fabs(t.keys[1].rot_a.z - t.keys[1].rotation.z), 1e-5);
  for (float f : {0.0f, 10.0f, 30.0f}) {
    quat q;
    ASSERT_EQ(track_eval_rotation(&t.track, f, &q), 0);
    float angle = 2 * std::atan2(q.z, q.w);
    EXPECT_NEAR(angle, f == 0 ? 0 : f == 10 ? 0.8f : 2.0f, 1e-5) << f;
  }
}

TEST(Camera, WorkedExamples) {
  struct {
    vec3 target;
    float want[12];
  } cases[] = {
      {{0, 0, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}},
      {{1, 0, 0}, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0}},
  };
  for (auto& c : cases) {
    Camera cam = {};
    cam.target = c.target;
    cam.fov = 90;
    cam.screen_width = 640;
    cam.screen_height = 480;
    cam.aspect = 640.0f / 480.0f;
    camera_update(&cam);
    for (int i = 0; i < 12; i++) EXPECT_NEAR(cam.view_matrix.m[i / 4][i % 4], c.want[i], 1e-6) << i;
    EXPECT_NEAR(cam.half_view_width, 320, 1e-3);
    EXPECT_NEAR(cam.half_view_height, 180, 1e-3);
    vec3 p = c.target;
    mat_transform_point(&cam.view_matrix, &p, &p);
    EXPECT_NEAR(p.z, 1, 1e-6);  // the line of sight maps onto +z
  }
  // Moving the eye moves the world the other way; roll turns up about +z.
  Camera cam = {};
  cam.position = {5, 2, -3};
  cam.target = {5, 2, 10};
  cam.roll = 90;
  camera_update(&cam);
  vec3 above = {5, 3, -3};
  mat_transform_point(&cam.view_matrix, &above, &above);
  EXPECT_NEAR(std::fabs(above.x), 1, 1e-6);
  EXPECT_NEAR(above.y, 0, 1e-6);
  EXPECT_NEAR(above.z, 0, 1e-6);
}
