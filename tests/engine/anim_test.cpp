// Animation update on small built scenes: hide and morph tracks, frame
// folding, default pose fields, hierarchy order, camera-space transform,
// spherical rotation blending and normals.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/build3ds.h"
#include "engine/engine_fixture.h"
#include "math/spline.h"

namespace {

const std::vector<float> kTri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const std::vector<uint16_t> kFace = {0, 1, 2, 0};

// An object node "Tri" at the origin with unit scale and the given extra
// tracks written by `tracks`.
template <class F>
std::vector<uint8_t> tri_scene(int32_t end_frame, F tracks) {
  Build3ds b;
  b.start().mesh("Tri", kTri, kFace).mesh("Big", {0, 0, 0, 2, 0, 0, 0, 2, 0}, kFace);
  b.mesh("Small", {5, 5, 5}, {});
  b.keyframer(0, end_frame).node(0xB002, -1, "Tri", -1);
  b.vector_track(0xB022, 0, {{0, 1, 1, 1}});
  tracks(b);
  return b.end().finish();
}

}  // namespace

TEST(Update, HideTrackVisibility) {
  LoadedWorld w(tri_scene(100, [](Build3ds& b) {
    b.track_header(0xB029, 0, 2).u32(10).u16(0).u32(20).u16(0).end();
  }));
  ASSERT_EQ(w.motion_result, 0);
  Object* o = w.object("Tri");
  struct {
    float frame;
    bool hidden;
  } cases[] = {{0, false}, {9.9f, false}, {10, true}, {15, true}, {20, true}, {20.5f, false}, {90, false}};
  for (auto& c : cases) {
    w.pose(c.frame);
    EXPECT_EQ((o->flags & OBJECT_HIDDEN) != 0, c.hidden) << c.frame;
  }
}

TEST(Update, RepeatingTracksFoldAndColourDoesNot) {
  LoadedWorld w(tri_scene(100, [](Build3ds& b) {
    b.vector_track(0xB020, 3, {{0, 0, 0, 0}, {10, 10, 0, 0}});
  }));
  ASSERT_EQ(w.motion_result, 0);
  Object* o = w.object("Tri");
  for (float x : {0.0f, 3.0f, 7.5f}) {
    w.pose(x);
    float once = o->position.x;
    w.pose(2 * 10 + x);
    EXPECT_FLOAT_EQ(o->position.x, once) << x;
  }
  // A looping colour track holds its last key past the period.
  Track colour = {};
  colour.mode = TRACK_LOOP;
  Key k0 = {}, k1 = {};
  k1.value[0] = 1;
  track_add_key(&colour, &k0, 0);
  track_add_key(&colour, &k1, 10);
  track_setup(&colour);
  vec3 c;
  ASSERT_EQ(anim_eval_color(&colour, 23, &c), 0);
  EXPECT_EQ(c.x, 1.0f);
  ASSERT_EQ(anim_eval_vector(&colour, 23, &c), 0);
  EXPECT_LT(c.x, 1.0f);
  // A period of zero has nothing to fold.
  Track flat = {};
  flat.mode = TRACK_REPEAT;
  Key only = {};
  only.value[0] = 4;
  track_add_key(&flat, &only, 0);
  float v = 0;
  ASSERT_EQ(anim_eval_float(&flat, 37, &v), 0);
  EXPECT_EQ(v, 4.0f);
  uint32_t hidden = 9;
  EXPECT_EQ(anim_eval_hide(nullptr, 5, &hidden), ENGINE_ERR_NULL);
  EXPECT_EQ(hidden, 0u);
  EXPECT_EQ(anim_eval_float(&flat, -1, &v), ENGINE_ERR_RANGE);
}

TEST(Update, MorphTracks) {
  LoadedWorld w(tri_scene(100, [](Build3ds& b) {
    b.track_header(0xB026, 0, 2).key(0).str("Tri").key(10).str("Big").end();
  }));
  ASSERT_EQ(w.motion_result, 0);
  Object* o = w.object("Tri");
  Object* big = w.object("Big");
  w.pose(5);
  EXPECT_TRUE(o->flags & OBJECT_MORPHING);
  EXPECT_EQ(o->morph_from, o->id);
  EXPECT_EQ(o->morph_to, big->id);
  EXPECT_FLOAT_EQ(o->morph_factor, 0.5f);
  EXPECT_FLOAT_EQ(o->vertices[1].view_position.x, 1.5f);  // between 1 and 2
  w.pose(50);  // after the last key: fully the second object
  EXPECT_FLOAT_EQ(o->morph_factor, 1.0f);
  EXPECT_FLOAT_EQ(o->vertices[1].view_position.x, 2.0f);
  // A morph track does not fold even when its flags ask for a loop.
  LoadedWorld once(tri_scene(100, [](Build3ds& b) {
    b.track_header(0xB026, 3, 1).key(0).str("Big").end();
  }));
  Object* single = once.object("Tri");
  once.pose(30);
  EXPECT_TRUE(single->flags & OBJECT_MORPHING);  // a single key names its shape
  EXPECT_EQ(single->morph_from, single->morph_to);
  EXPECT_FLOAT_EQ(single->vertices[2].view_position.z, 2.0f);  // (0, 2, 0) -> (0, 0, 2)
  // Morphing into an object with fewer vertices keeps the rest unmorphed.
  LoadedWorld fewer(tri_scene(100, [](Build3ds& b) {
    b.track_header(0xB026, 0, 2).key(0).str("Tri").key(10).str("Small").end();
  }));
  Object* f = fewer.object("Tri");
  fewer.pose(10);
  EXPECT_FLOAT_EQ(f->vertices[0].view_position.x, 5.0f);
  EXPECT_FLOAT_EQ(f->vertices[1].view_position.x, 1.0f);
  // Before the first key the blend holds the first key's shape, also when
  // the second key eases in and the first does not ease out.
  LoadedWorld late(tri_scene(100, [](Build3ds& b) {
    b.track_header(0xB026, 0, 2).key(20).str("Tri");
    b.u32(40).u16(0x08).f32(0.5f).str("Big").end();  // ease-to 0.5
  }));
  Object* l = late.object("Tri");
  for (float frame : {0.0f, 10.0f, 19.0f}) {
    late.pose(frame);
    EXPECT_EQ(l->morph_factor, 0.0f) << frame;
    EXPECT_FLOAT_EQ(l->vertices[1].view_position.x, 1.0f) << frame;
  }
  // Without a morph track the flag is cleared at every update.
  LoadedWorld none(tri_scene(100, [](Build3ds&) {}));
  Object* n = none.object("Tri");
  n->flags |= OBJECT_MORPHING;
  none.pose(1);
  EXPECT_FALSE(n->flags & OBJECT_MORPHING);
}

TEST(Update, DefaultsWithoutTracks) {
  Build3ds b;
  b.start().mesh("Tri", kTri, kFace).keyframer(0, 10).node(0xB002, -1, "Tri", -1);
  b.vector_track(0xB020, 0, {{0, 3, 4, 5}}).end();
  LoadedWorld w(b.finish());
  ASSERT_EQ(w.motion_result, 0);
  Object* o = w.object("Tri");
  w.pose(2);
  // No scale track: scale stays (0, 0, 0) and the object collapses onto its
  // position; no rotation track: the all-zero rotation acts as the identity.
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) EXPECT_EQ(o->matrix.m[r][c], 0.0f);
  EXPECT_EQ(o->matrix.m[2][3], 4.0f);
  EXPECT_EQ(o->vertices[1].view_position.x, 3.0f);
  EXPECT_EQ(o->rotation.w, 0.0f);
}

TEST(Update, HierarchyCamerasAndCameraSpace) {
  // Parent P moves by (10, 0, 0); child C by (0, 0, 1) in the file (y up
  // here); grandchild G under C gets both. Parents precede their children
  // (a child links only to nodes already in the list).
  Build3ds b;
  b.start().mesh("P", {0, 0, 0}, {}).mesh("C", {0, 0, 0}, {}).mesh("G", {0, 0, 0}, {});
  b.camera("Cam", {0, 0, 0, 0, 1, 0, 0, 50}).omni("Lamp", 1, 2, 3);
  b.keyframer(0, 10);
  auto object_node = [&](int id, const char* name, int parent, std::initializer_list<float> pos) {
    b.node(0xB002, id, name, (int16_t)parent);
    b.track_header(0xB020, 0, 1).key(0).floats(pos).end();
    b.vector_track(0xB022, 0, {{0, 1, 1, 1}}).end();
  };
  object_node(0, "P", -1, {10, 0, 0});
  object_node(1, "C", 0, {0, 0, 1});
  object_node(2, "G", 1, {0, 0, 0});
  // Points without a track would be moved again by every update.
  b.node(0xB003, 3, "Cam", 0).vector_track(0xB020, 0, {{0, 0, 0, 0}}).end();  // under P
  b.node(0xB004, 4, "Cam", -1).vector_track(0xB020, 0, {{0, 0, 1, 0}}).end();
  b.node(0xB005, 5, "Lamp", 3).vector_track(0xB020, 0, {{0, 1, 2, 3}}).end();  // under the camera
  LoadedWorld w(b.finish());
  ASSERT_EQ(w.motion_result, 0);
  w.pose(0);
  Object* c = w.object("C");
  Object* g = w.object("G");
  EXPECT_EQ(c->matrix.m[0][3], 10.0f);
  EXPECT_EQ(c->matrix.m[1][3], 1.0f);
  EXPECT_EQ(g->matrix.m[0][3], 10.0f);
  EXPECT_EQ(g->matrix.m[1][3], 1.0f);
  Camera* cam = w.camera("Cam");
  EXPECT_EQ(cam->position.x, 10.0f);  // moved by P
  Light* lamp = w.light("Lamp");
  EXPECT_EQ(lamp->position.x, 11.0f);  // camera position + own (1, 3, 2)
  EXPECT_EQ(lamp->position.y, 3.0f);
  // camera_update ran: the view matrix looks from (10, 0, 0) to (0, 0, 1).
  vec3 t = cam->target;
  mat_transform_point(&cam->view_matrix, &t, &t);
  EXPECT_NEAR(t.x, 0, 1e-5);
  EXPECT_NEAR(t.z, std::sqrt(101.0f), 1e-4);
  // Without a current camera lights keep their camera-space points and
  // objects go through their own matrices; with one, both move.
  lamp->view_position = {7, 7, 7};
  w.pose(0);
  EXPECT_EQ(lamp->view_position.x, 7.0f);
  EXPECT_EQ(c->vertices[0].view_position.x, 10.0f);
  camera_set_current(cam);
  w.pose(0);
  vec3 want;
  mat_transform_point(&cam->view_matrix, &lamp->position, &want);
  EXPECT_FLOAT_EQ(lamp->view_position.z, want.z);
  vec3 cv = {10, 1, 0};
  mat_transform_point(&cam->view_matrix, &cv, &cv);
  EXPECT_NEAR(c->vertices[0].view_position.z, cv.z, 1e-5);
  camera_set_current(nullptr);
  engine_state.current_world = nullptr;
  EXPECT_EQ(world_update(), ENGINE_ERR_NO_WORLD);
}

TEST(Update, PointsWithoutTracksFollowAMovingParentWithoutDrift) {
  // A parent moving along x carries a camera, its target, a lamp and a spot
  // with its target, none of which has a position track. Wherever the
  // updates went before, each point sits at the parent's matrix times its
  // own point from the file.
  Build3ds b;
  b.start().mesh("P", {0, 0, 0}, {});
  b.camera("Cam", {1, 2, 3, 4, 5, 6, 0, 50}).omni("Lamp", 7, 8, 9);
  b.begin(0x4000).str("Spot").begin(0x4600).floats({10, 11, 12});
  b.begin(0x4610).floats({13, 14, 15, 30, 45}).end().end().end();
  b.keyframer(0, 100).node(0xB002, 0, "P", -1);
  b.vector_track(0xB020, 0, {{0, 0, 0, 0}, {100, 100, 0, 50}});
  b.vector_track(0xB022, 0, {{0, 2, 2, 2}}).end();
  b.node(0xB003, 1, "Cam", 0).end();
  b.node(0xB004, 2, "Cam", 0).end();
  b.node(0xB005, 3, "Lamp", 0).end();
  b.node(0xB007, 4, "Spot", 0).end();
  b.node(0xB006, 5, "Spot", 0).end();
  LoadedWorld w(b.finish());
  ASSERT_EQ(w.motion_result, 0);
  Camera* cam = w.camera("Cam");
  Light* lamp = w.light("Lamp");
  Light* spot = w.light("Spot");
  // Points in the file (z up) become (x, z, y); the parent doubles them and
  // adds its own place.
  struct {
    const vec3* point;
    vec3 local;
  } points[] = {{&cam->position, {1, 3, 2}},  {&cam->target, {4, 6, 5}},
                {&lamp->position, {7, 9, 8}}, {&spot->position, {10, 12, 11}},
                {&spot->target, {13, 15, 14}}};
  for (int steps : {1, 3, 10}) {
    for (int i = 1; i <= steps; i++) w.pose(50.0f * i / steps);
    Object* p = w.object("P");
    for (auto& pt : points) {
      vec3 want;
      mat_transform_point(&p->matrix, &pt.local, &want);
      EXPECT_FLOAT_EQ(pt.point->x, want.x) << steps;
      EXPECT_FLOAT_EQ(pt.point->y, want.y) << steps;
      EXPECT_FLOAT_EQ(pt.point->z, want.z) << steps;
    }
  }
}

TEST(Update, ParentNumberOfTwoNodesKeepsEarlierChildren) {
  // A and B share the number 0. E names 0 while only A has it; C names it
  // after B came. E stays A's child and C becomes B's alone: linking C under
  // both cut E out of A's list. (B's own tracks would go to A, the first
  // node with the number, so B has none and poses as a zero-scale node.)
  Build3ds b;
  b.start();
  for (const char* name : {"A", "B", "C", "E"}) b.mesh(name, {0, 0, 0}, {});
  b.keyframer(0, 10);
  auto object_node = [&](int number, const char* name, int parent, std::initializer_list<float> pos) {
    b.node(0xB002, number, name, (int16_t)parent);
    b.track_header(0xB020, 0, 1).key(0).floats(pos).end();
    b.vector_track(0xB022, 0, {{0, 1, 1, 1}}).end();
  };
  object_node(0, "A", -1, {10, 0, 0});
  object_node(1, "E", 0, {0, 0, 1});
  b.node(0xB002, 0, "B", -1).end();
  object_node(2, "C", 0, {0, 0, 2});
  LoadedWorld w(b.finish());
  ASSERT_EQ(w.motion_result, 0);
  w.pose(0);
  Object* e = w.object("E");
  EXPECT_EQ(e->matrix.m[0][3], 10.0f);
  EXPECT_EQ(e->matrix.m[1][3], 1.0f);
  Object* c = w.object("C");
  EXPECT_EQ(c->parent_id, (int32_t)w.object("B")->id);
  EXPECT_EQ(c->matrix.m[0][3], 0.0f);  // B's zero scale, not A's offset
  KeyNode* first = w.key_node(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->first_child, w.key_node(1));
  EXPECT_EQ(first->first_child->next_sibling, nullptr);
}

TEST(Update, HostileAnimationSeedsPoseFinitely) {
  for (auto& file : hostile_animation_3ds_files()) {
    LoadedWorld w(file);
    ASSERT_EQ(w.world_result, 0);
    ASSERT_EQ(w.motion_result, 0);
    for (float frame : {0.0f, 5.0f, 15.0f, 25.0f, 33.3f, 45.0f, 55.0f, 60.0f, 99.0f, 150.0f}) {
      w.pose(frame);
      for (WorldNode* n = w.world.first_node; n; n = n->next) {
        if (n->type != WORLD_OBJECT) continue;
        const Object* o = (const Object*)n->data;
        for (int r = 0; r < 3; r++)
          for (int c = 0; c < 4; c++) EXPECT_TRUE(std::isfinite(o->matrix.m[r][c])) << o->name << " " << frame;
        EXPECT_TRUE(std::isfinite(o->morph_factor)) << o->name << " " << frame;
      }
    }
  }
}

TEST(Update, SphericalBlendFlagAndNormals) {
  auto scene = tri_scene(100, [](Build3ds& b) {
    b.track_header(0xB021, 0, 2).key(0).floats({0, 0, 0, 1}).key(10).floats({1, 0, 0, 1}).end();
  });
  LoadedWorld w(scene);
  ASSERT_EQ(w.motion_result, 0);
  Object* o = w.object("Tri");
  engine_state.engine_flags = ENGINE_DEFAULT_FLAGS | ENGINE_SLERP;
  w.pose(5);
  EXPECT_NEAR(2 * std::acos(o->rotation.w), 0.5f, 1e-5);
  // Normals: computed from positions, carried by the rotation only.
  engine_state.engine_flags = ENGINE_DEFAULT_FLAGS | ENGINE_NORMALS;
  object_compute_normals(o, 0);
  // Winding (a - b) x (b - c) of the file's face: the triangle lies in the
  // x/z plane of the engine, its normal along y.
  EXPECT_NEAR(std::fabs(o->faces[0].normal.y), 1, 1e-6);
  EXPECT_NEAR(o->vertices[0].normal.y, o->faces[0].normal.y, 1e-6);
  w.pose(10);
  EXPECT_NEAR(std::fabs(o->faces[0].view_normal.y), 1, 1e-6);  // turned about y
  engine_state.engine_flags = ENGINE_DEFAULT_FLAGS;
}
