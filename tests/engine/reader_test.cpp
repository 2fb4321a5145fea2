// 3DS reader on small files built in memory: what each chunk writes where,
// the keyframer's numbering and tracks, and damaged input.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/build3ds.h"
#include "engine/engine_fixture.h"

namespace {

// One triangle mesh "Tri" with vertices (1,2,3), (4,5,6), (7,8,9) in
// material "Red", and a keyframer node for it.
Build3ds& triangle_scene(Build3ds& b) {
  // The material is written before the mesh, so the records take ids 0 and 1. Face flag word 0x18
  // is what the mesh test expects to read as U and V wrap.
  b.start().material("Red").mesh("Tri", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2, 0x18}, "Red");
  return b;
}

}  // namespace

// Besides the y/z exchange, this checks that face indexes keep their order, that face vertex
// pointers and the material pointer are resolved, and that the frame range comes from the
// keyframer's segment.
TEST(Reader3ds, MeshYZExchangeWindingAndMaterialGroup) {
  Build3ds b;
  triangle_scene(b).keyframer(0, 100).node(0xB002, -1, "Tri", -1).end();
  LoadedWorld w(b.finish());
  ASSERT_EQ(w.world_result, 0);
  ASSERT_EQ(w.motion_result, 0);
  Object* o = w.object("Tri");
  Material* m = w.material("Red");
  ASSERT_TRUE(o && m);
  EXPECT_EQ(m->id, 0u);  // records numbered in file order
  EXPECT_EQ(o->id, 1u);
  ASSERT_EQ(o->vertex_count, 3);
  ASSERT_EQ(o->face_count, 1);
  // Each file vertex (x, y, z) is stored as (x, z, y), so (1,2,3) becomes (1,3,2).
  const float want[3][3] = {{1, 3, 2}, {4, 6, 5}, {7, 9, 8}};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(o->vertices[i].position.x, want[i][0]);
    EXPECT_EQ(o->vertices[i].position.y, want[i][1]);
    EXPECT_EQ(o->vertices[i].position.z, want[i][2]);
  }
  const Face& f = o->faces[0];
  EXPECT_EQ(f.a, 0u);
  EXPECT_EQ(f.b, 1u);
  EXPECT_EQ(f.c, 2u);
  EXPECT_EQ(f.va, &o->vertices[0]);
  EXPECT_EQ(f.vc, &o->vertices[2]);
  EXPECT_EQ(f.flags, (uint32_t)(FACE_U_WRAP | FACE_V_WRAP));
  EXPECT_EQ(f.material_id, m->id);
  EXPECT_EQ(f.material, m);
  // The boxes come from the exchanged positions: the y column holds 3, 6 and 9, so the minimum is
  // 3; the z column holds 2, 5 and 8, so the maximum is 8.
  EXPECT_EQ(o->bbox_min.y, 3.0f);
  EXPECT_EQ(o->bbox_max.z, 8.0f);
  EXPECT_EQ(w.world.start_frame, 0.0f);
  EXPECT_EQ(w.world.end_frame, 100.0f);
}

// A bare World and VFile are used instead of LoadedWorld, because LoadedWorld would skip the
// motion pass after the world pass refuses the file. The version must be refused by each pass on
// its own.
TEST(Reader3ds, VersionByteBelowTwoIsRefusedByBothPasses) {
  for (uint8_t version : {0, 1, 2, 3}) {
    Build3ds b;
    b.start(version).material("M");
    std::vector<uint8_t> bytes = b.finish();
    // This confirms the builder puts the mesh version byte at offset 28, so the test really
    // controls the byte the reader checks.
    ASSERT_EQ(bytes[28], version);
    World world = {};
    engine_state.current_world = &world;
    VFile f;
    vfile_open_memory(&f, bytes.data(), (uint32_t)bytes.size());
    int want = version < 2 ? ENGINE_ERR_VERSION : ENGINE_OK;
    EXPECT_EQ(read_3ds_world(&f), want) << int(version);
    if (version < 2) {
      EXPECT_EQ(world.first_node, nullptr);
    }
    EXPECT_EQ(read_3ds_motion(&f), want) << int(version);
    vfile_close(&f);
    world_free_nodes(&world);
    engine_state.current_world = nullptr;
  }
}

// Skipping goes by each chunk's length field. The 0x7777 body holds the bytes of an 0x4110 header,
// and a reader that scanned byte by byte would misread it. Finding the later material shows the
// walk resumes at the right level after both skips.
TEST(Reader3ds, UnknownChunksAreSkippedAtAnyDepth) {
  Build3ds b;
  b.start();
  b.begin(0x1234).u32(0xFFFFFFFF).str("junk").end();
  b.begin(0x4000).str("Tri").begin(0x4100);
  b.begin(0x7777).u16(0x4110).end();  // looks like a header, is data
  b.begin(0x4110).u16(1).floats({1, 2, 3}).end();
  b.end().end();
  b.material("After");
  LoadedWorld w(b.finish());
  ASSERT_EQ(w.world_result, 0);
  ASSERT_TRUE(w.object("Tri"));
  EXPECT_EQ(w.object("Tri")->vertex_count, 1);
  EXPECT_TRUE(w.material("After"));
}

// Byte colours (0x0011) are divided by 255, so 255 becomes 1.0 and 51 becomes 0.2. Percentages
// (0x0030) become fractions, so 30 becomes 0.3. The three flag chunks together set two-sided,
// additive and wire. Map subchunks set tiling, u scale and v offset.
TEST(Reader3ds, MaterialColoursPercentagesMapsAndFlags) {
  Build3ds b;
  b.start();
  b.begin(0xAFFF);
  b.begin(0xA000).str("Gold").end();
  b.begin(0xA010).begin(0x0010).floats({0.1f, 0.2f, 0.3f}).end().end();
  b.begin(0xA020).begin(0x0011).u8(255).u8(0).u8(51).end().end();
  // Specular first gets 0.5 grey and then bytes (0, 255, 0), so the expected result (0, 1, 0)
  // shows the later chunk replaces the earlier one.
  b.begin(0xA030).begin(0x0010).floats({0.5f, 0.5f, 0.5f}).end();  // later one wins
  b.begin(0x0011).u8(0).u8(255).u8(0).end().end();
  b.begin(0xA040).begin(0x0030).u16(30).end().end();
  b.begin(0xA050).begin(0x0030).u16(50).end().end();
  b.begin(0xA084).begin(0x0030).u16(100).end().end();
  b.begin(0xA100).u16(3).end();
  b.empty_chunk(0xA081).empty_chunk(0xA083).empty_chunk(0xA085);
  b.begin(0xA200).begin(0x0030).u16(77).end();  // map strength: dropped
  b.begin(0xA300).str("gold.tga").end().begin(0xA351).u16(5).end();
  b.begin(0xA354).f32(2).end().begin(0xA35A).f32(-1).end().end();
  b.begin(0xA220).begin(0xA300).str("env.pcx").end().end();
  b.begin(0xA230).begin(0xA300).str("bump.tga").end().end();
  b.end();
  // Colour chunks in the background container change nothing.
  b.begin(0x1200).begin(0x0010).floats({9, 9, 9}).end().end();
  LoadedWorld w(b.finish());
  ASSERT_EQ(w.world_result, 0);
  Material* m = w.material("Gold");
  ASSERT_TRUE(m);
  EXPECT_FLOAT_EQ(m->ambient[2], 0.3f);
  EXPECT_FLOAT_EQ(m->diffuse[0], 1.0f);
  EXPECT_FLOAT_EQ(m->diffuse[2], 0.2f);
  EXPECT_FLOAT_EQ(m->specular[0], 0.0f);
  EXPECT_FLOAT_EQ(m->specular[1], 1.0f);
  EXPECT_FLOAT_EQ(m->shininess, 0.3f);
  EXPECT_FLOAT_EQ(m->transparency, 0.5f);
  EXPECT_FLOAT_EQ(m->self_illum, 1.0f);
  EXPECT_EQ(m->shading, 3u);
  EXPECT_EQ(m->flags, (uint32_t)(MATERIAL_TWO_SIDED | MATERIAL_ADDITIVE | MATERIAL_WIRE));
  EXPECT_STREQ(m->texture_map.file_name, "gold.tga");
  EXPECT_EQ(m->texture_map.tiling, 5u);
  EXPECT_EQ(m->texture_map.u_scale, 2.0f);
  EXPECT_EQ(m->texture_map.v_offset, -1.0f);
  EXPECT_STREQ(m->reflection_map.file_name, "env.pcx");
  EXPECT_STREQ(m->bump_map.file_name, "bump.tga");
}

// Each lens length must give exactly the listed field of view, since EXPECT_EQ compares floats
// exactly. The camera's bank value becomes roll, and its position and target go through the y/z
// exchange: (1,2,3) gives position.y 3 and (4,5,6) gives target.z 5. Without a keyframer the
// parent stays -1.
TEST(Reader3ds, CamerasLensesAndLights) {
  struct {
    float lens, fov;
  } lenses[] = {{50, 46}, {48, 50}, {20, 94.285713f}, {28, 76.36364f}, {135, 18}};
  for (auto& l : lenses) {
    Build3ds b;
    b.start().camera("Cam", {1, 2, 3, 4, 5, 6, 12.5f, l.lens});
    b.omni("Omni", 7, 8, 9);
    b.begin(0x4000).str("Spot").begin(0x4600).floats({0, 0, 10});
    b.begin(0x4610).floats({1, 2, 3, 20, 40}).end().end().end();
    LoadedWorld w(b.finish());
    ASSERT_EQ(w.world_result, 0);
    Camera* c = w.camera("Cam");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->fov, l.fov) << l.lens;
    EXPECT_EQ(c->roll, 12.5f);
    EXPECT_EQ(c->position.y, 3.0f);
    EXPECT_EQ(c->target.z, 5.0f);
    EXPECT_EQ(c->parent_id, -1);
    Light* omni = w.light("Omni");
    ASSERT_TRUE(omni);
    EXPECT_EQ(omni->flags, (uint32_t)(LIGHT_OMNI | LIGHT_GL));
    EXPECT_EQ(omni->position.y, 9.0f);
    EXPECT_EQ(omni->color[1], 1.0f);
    Light* spot = w.light("Spot");
    ASSERT_TRUE(spot);
    EXPECT_EQ(spot->flags, (uint32_t)LIGHT_SPOT);
    EXPECT_EQ(spot->target.y, 3.0f);
    EXPECT_EQ(spot->hotspot, 20.0f);
    EXPECT_EQ(spot->falloff, 40.0f);
  }
}

// Chunk 0x4160 gives three axes and an origin in file space, and vertices are expressed in that
// frame before the exchange.
TEST(Reader3ds, MeshMatrixMovesVerticesIntoTheLocalFrame) {
  // Each case: file axes X, Y, Z and origin; a world-space vertex; its
  // expected object-space position (after the y/z exchange).
  struct {
    const char* what;
    float axes[12];
    float vertex[3];
    float want[3];
  } cases[] = {
      {"translation", {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30}, {11, 22, 33}, {1, 3, 2}},
      {"scaled x axis", {2, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30}, {12, 22, 33}, {1, 3, 2}},
      {"turned about z", {0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0}, {0, 1, 0}, {1, 0, 0}},
  };
  // Case by case: (11,22,33) minus the origin is (1,2,3). For the scaled axis, (2,2,3) with an x
  // axis of length 2 also gives (1,2,3). For the turned frame, (0,1,0) projects to 1 on X =
  // (0,1,0) and 0 on Y = (-1,0,0), giving (1,0,0).
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Build3ds b;
    b.start().begin(0x4000).str("M").begin(0x4100);
    b.begin(0x4110).u16(1).floats({c.vertex[0], c.vertex[1], c.vertex[2]}).end();
    b.begin(0x4160);
    for (float f : c.axes) b.f32(f);
    b.end().end().end();
    LoadedWorld w(b.finish());
    ASSERT_EQ(w.world_result, 0);
    Object* o = w.object("M");
    ASSERT_TRUE(o);
    EXPECT_NEAR(o->vertices[0].position.x, c.want[0], 1e-5);
    EXPECT_NEAR(o->vertices[0].position.y, c.want[1], 1e-5);
    EXPECT_NEAR(o->vertices[0].position.z, c.want[2], 1e-5);
  }
}

// The expected dummy and ambient ids are 1024 plus their node numbers: 5 gives 1029 and 7 gives
// 1031. The dummy's 0xB011 name "Holder" becomes a new vertex-less object. Flag 0x0800 sets
// OBJECT_HIDDEN_NODE.
TEST(Reader3ds, KeyframerNumberingParentsDummiesAndPivot) {
  Build3ds b;
  triangle_scene(b).keyframer(0, 50);
  b.node(0xB002, -1, "Tri", -1, 0x0800);  // node 0, hidden in the file
  b.begin(0xB013).floats({1, 1, 1}).end().end();
  b.node(0xB002, 5, "$$$DUMMY", 0);  // node 5, child of node 0
  b.begin(0xB011).str("Holder").end().end();
  b.node(0xB002, -1, "Tri", 5).end();  // node 6, child of the dummy
  b.node(0xB001, 7, "$AMBIENT$", -1);
  b.vector_track(0xB025, 0, {{0, 0.25f, 0.5f, 0.75f}}).end();
  LoadedWorld w(b.finish());
  ASSERT_EQ(w.world_result, 0);
  ASSERT_EQ(w.motion_result, 0);
  Object* tri = w.object("Tri");
  Object* dummy = w.object("Holder");
  ASSERT_TRUE(tri && dummy);
  EXPECT_EQ(dummy->id, 1029u);
  EXPECT_EQ(dummy->flags & OBJECT_DUMMY, (uint32_t)OBJECT_DUMMY);
  EXPECT_EQ(dummy->vertex_count, 0);
  EXPECT_EQ(dummy->parent_id, (int32_t)tri->id);
  EXPECT_EQ(tri->flags & OBJECT_HIDDEN_NODE, (uint32_t)OBJECT_HIDDEN_NODE);
  // The later header of the same record set its parent to the dummy.
  EXPECT_EQ(tri->parent_id, 1029);
  // Pivot (1, 1, 1) subtracted from (1, 3, 2).
  EXPECT_EQ(tri->pivot.x, 1.0f);
  // The pivot (1,1,1) is subtracted after the exchange, so (1,3,2) becomes (0,2,1).
  EXPECT_EQ(tri->vertices[0].position.x, 0.0f);
  EXPECT_EQ(tri->vertices[0].position.y, 2.0f);
  EXPECT_EQ(tri->vertices[0].position.z, 1.0f);
  KeyNode* n0 = w.key_node(0);
  KeyNode* n5 = w.key_node(5);
  KeyNode* n6 = w.key_node(6);
  KeyNode* n7 = w.key_node(7);
  ASSERT_TRUE(n0 && n5 && n6 && n7);
  EXPECT_EQ(n0->parent, nullptr);
  EXPECT_EQ(n5->parent, n0);
  EXPECT_EQ(n6->parent, n5);
  EXPECT_EQ(n0->first_child, n5);
  EXPECT_EQ(n7->type, (uint32_t)KEY_AMBIENT);
  Ambient* amb = (Ambient*)n7->data;
  EXPECT_STREQ(amb->name, "$AMBIENT$");
  EXPECT_EQ(amb->id, 1031u);
  // The ambient colour keeps its file order (0.25, 0.5, 0.75) and is not y/z-exchanged.
  EXPECT_FLOAT_EQ(amb->color[2], 0.75f);  // posed at frame 0
}

// An unnumbered node takes the previous node's number plus one, with the first node as 0. An
// explicit 7 therefore makes the next unnumbered node 8.
TEST(Reader3ds, NodesWithoutNumbersCountOnFromTheLastNumber) {
  Build3ds b;
  b.start().mesh("A", {0, 0, 0}, {}).mesh("B", {0, 0, 0}, {}).mesh("C", {0, 0, 0}, {});
  b.keyframer(0, 10);
  b.node(0xB002, -1, "A", -1).end();
  b.node(0xB002, -1, "B", -1).end();
  b.node(0xB002, 7, "C", -1).end();
  b.node(0xB002, -1, "A", -1).end();
  LoadedWorld w(b.finish());
  ASSERT_EQ(w.motion_result, 0);
  std::vector<uint32_t> ids;
  for (KeyNode* k = w.world.first_key_node; k; k = k->next) ids.push_back(k->id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, 7, 8}));
}

// Tracks sit in fixed slots: position, scale, rotation, morph, hide. Key flag bits each add one
// float. With 0x3F, six floats come before the angle and axis, and the sixth (99) is not checked.
TEST(Reader3ds, TracksModesKeysAndSplineParameters) {
  Build3ds b;
  triangle_scene(b).mesh("Other", {0, 0, 0}, {}).keyframer(0, 100);
  b.node(0xB002, -1, "Tri", -1);
  b.vector_track(0xB020, 3, {{0, 1, 2, 3}, {10, 4, 5, 6}});  // loop
  b.vector_track(0xB022, 2, {{0, 1, 1, 1}});                 // repeat
  b.track_header(0xB021, 1, 2);                               // once
  b.u32(0).u16(0x3F).floats({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 99.0f});  // T C B to from, extra
  b.floats({1.0f, 0, 0, 1});
  b.u32(20).u16(0).floats({0.5f, 0, 0, 1});
  b.end();
  b.track_header(0xB029, 0, 3).u32(10).u16(0).u32(20).u16(0).u32(30).u16(0).end();
  b.track_header(0xB026, 0, 1).key(5).str("Other").end();
  b.end();
  LoadedWorld w(b.finish());
  ASSERT_EQ(w.world_result, 0);
  ASSERT_EQ(w.motion_result, 0);
  KeyNode* n = w.key_node(0);
  ASSERT_TRUE(n);
  Track* pos = n->tracks[0];
  Track* scl = n->tracks[1];
  Track* rot = n->tracks[2];
  Track* morph = n->tracks[3];
  Track* hide = n->tracks[4];
  ASSERT_TRUE(pos && scl && rot && morph && hide);
  EXPECT_EQ(pos->mode, (uint32_t)TRACK_LOOP);
  EXPECT_EQ(scl->mode, (uint32_t)TRACK_REPEAT);
  EXPECT_EQ(rot->mode, (uint32_t)TRACK_ONCE);
  EXPECT_EQ(pos->key_count, 2u);
  EXPECT_EQ(pos->last_frame, 10.0f);
  EXPECT_EQ(pos->first_key->next->value[1], 6.0f);  // (4, 5, 6) -> (4, 6, 5)
  Key* r0 = rot->first_key;
  Key* r1 = r0->next;
  EXPECT_FLOAT_EQ(r0->tension, 0.1f);
  EXPECT_FLOAT_EQ(r0->continuity, 0.2f);
  EXPECT_FLOAT_EQ(r0->bias, 0.3f);
  EXPECT_FLOAT_EQ(r0->ease_to, 0.4f);
  EXPECT_FLOAT_EQ(r0->ease_from, 0.5f);
  EXPECT_EQ(r1->frame, 20.0f);
  // Running angle and the axis (0, 0, 1) turned into (0, 1, 0).
  EXPECT_FLOAT_EQ(r0->value[0], 1.0f);
  EXPECT_FLOAT_EQ(r1->value[0], 1.5f);
  EXPECT_EQ(r1->value[2], 1.0f);
  EXPECT_EQ(r1->value[3], 0.0f);
  EXPECT_NEAR(r0->rotation.w, std::cos(0.5f), 1e-6);
  EXPECT_NEAR(r0->rotation.y, std::sin(0.5f), 1e-6);
  EXPECT_NEAR(r1->rotation.w, std::cos(0.75f), 1e-6);
  EXPECT_NEAR(r1->rotation.y, std::sin(0.75f), 1e-6);
  EXPECT_NEAR(r1->rotation.z, 0, 1e-7);
  std::vector<uint32_t> hidden;
  for (Key* k = hide->first_key; k; k = k->next) hidden.push_back(key_word(k));
  // Hide keys carry no value, but the stored word alternates starting at 1, so keys at frames 10,
  // 20 and 30 read 1, 0 and 1.
  EXPECT_EQ(hidden, (std::vector<uint32_t>{1, 0, 1}));
  EXPECT_EQ(key_word(morph->first_key), w.object("Other")->id);
}

// Only the low two flag bits pick the mode: 0 and 1 both mean once, and 0x43 still means loop.
TEST(Reader3ds, TrackFlagLowBits) {
  struct {
    uint16_t flags;
    uint32_t mode;
  } cases[] = {{0, TRACK_ONCE}, {1, TRACK_ONCE}, {2, TRACK_REPEAT}, {3, TRACK_LOOP},
               {0x40 | 3, TRACK_LOOP}};
  for (auto& c : cases) {
    Build3ds b;
    triangle_scene(b).keyframer(0, 10).node(0xB002, -1, "Tri", -1);
    b.vector_track(0xB020, c.flags, {{0, 0, 0, 0}, {5, 1, 1, 1}}).end();
    LoadedWorld w(b.finish());
    ASSERT_EQ(w.motion_result, 0);
    EXPECT_EQ(w.key_node(0)->tracks[0]->mode, c.mode) << c.flags;
  }
}

// Damaged or unusual files: each builds a small scene and names the result
// of the failing pass.
TEST(Reader3ds, DamagedInput) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int world_result;
    int motion_result;  // -1: the motion pass does not run
  };
  std::vector<Case> cases;
  {
    Build3ds b;
    // Mesh "B" and its chunks are left open, and finish() closes them. The group names a material
    // that does not exist.
    b.start().mesh("A", {0, 0, 0}, {}, "");
    b.begin(0x4000).str("B").begin(0x4100).begin(0x4110).u16(1).floats({0, 0, 0}).end();
    b.begin(0x4120).u16(1).u16(0).u16(0).u16(0).u16(0);
    b.begin(0x4130).str("Nowhere").u16(0).end();
    cases.push_back({"material group naming nothing", b.finish(), ENGINE_ERR_NOT_FOUND, -1});
  }
  {
    Build3ds b;
    b.start().begin(0x4000).str("Bad\xff").end();
    cases.push_back({"0xFF in a name", b.finish(), ENGINE_ERR_READ, -1});
  }
  {
    Build3ds b;
    // Only vertices 0 and 1 exist, but the face uses index 2.
    b.start().mesh("A", {0, 0, 0, 1, 1, 1}, {0, 1, 2, 0});
    cases.push_back({"face naming a missing vertex", b.finish(), ENGINE_ERR_READ, -1});
  }
  {
    Build3ds b;
    triangle_scene(b).keyframer(0, 10).node(0xB002, -1, "Ghost", -1).end();
    cases.push_back({"node naming nothing", b.finish(), ENGINE_OK, ENGINE_ERR_NOT_FOUND});
  }
  {
    Build3ds b;
    // Node lookup checks the record type as well as the name, so a camera node cannot match the
    // material "Red".
    triangle_scene(b).keyframer(0, 10).node(0xB003, -1, "Red", -1).end();
    cases.push_back({"camera node naming a material", b.finish(), ENGINE_OK,
                     ENGINE_ERR_NOT_FOUND});
  }
  {
    Build3ds b;
    triangle_scene(b).keyframer(0, 10).node(0xB002, -1, "Tri", -1);
    b.track_header(0xB026, 0, 1).key(0).str("Ghost").end().end();
    cases.push_back({"morph key naming nothing", b.finish(), ENGINE_OK, ENGINE_ERR_NOT_FOUND});
  }
  {
    Build3ds b;
    triangle_scene(b).keyframer(0, 10).node(0xB002, -1, "Tri", -1);
    // The header promises three keys, but the chunk holds only one.
    b.track_header(0xB020, 0, 3).key(0).floats({1, 2, 3});  // two keys missing
    cases.push_back({"truncated track", b.finish(), ENGINE_OK, ENGINE_ERR_COUNT});
  }
  // Counts that the rest of the file cannot hold are refused before
  // anything is allocated for them.
  {
    Build3ds b;
    // 65535 vertices would need 786420 bytes, but 12 follow.
    b.start().begin(0x4000).str("A").begin(0x4100).begin(0x4110).u16(65535).floats({0, 0, 0});
    cases.push_back({"vertex count past the end", b.finish(), ENGINE_ERR_COUNT, -1});
  }
  {
    Build3ds b;
    b.start().begin(0x4000).str("A").begin(0x4100).begin(0x4110).u16(1).floats({0, 0, 0}).end();
    // 65535 faces at 8 bytes each far exceed the 8 bytes present.
    b.begin(0x4120).u16(65535).u16(0).u16(0).u16(0).u16(0);
    cases.push_back({"face count past the end", b.finish(), ENGINE_ERR_COUNT, -1});
  }
  {
    Build3ds b;
    triangle_scene(b).keyframer(0, 10).node(0xB002, -1, "Tri", -1);
    // 65535 hide keys at 6 bytes each, with only one key written.
    b.track_header(0xB029, 0, 65535).u32(0).u16(0);
    cases.push_back({"hide key count past the end", b.finish(), ENGINE_OK, ENGINE_ERR_COUNT});
  }
  {
    Build3ds b;
    b.start();
    // Forty editor chunks are nested inside the main and editor chunks, and none is closed until
    // finish().
    for (int i = 0; i < 40; i++) b.begin(0x3D3D);
    cases.push_back({"nesting past the depth limit", b.finish(), ENGINE_ERR_READ, -1});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadedWorld w(c.bytes);
    EXPECT_EQ(w.world_result, c.world_result);
    if (c.motion_result >= 0) {
      EXPECT_EQ(w.motion_result, c.motion_result);
    }
  }
}

// The 100-character name is cut to 63 characters, and the group's 63-character name still finds
// the material. The stray face index 5 is ignored while face 0 gets the material. Extra texture
// pairs beyond the vertex count are dropped.
TEST(Reader3ds, ShortChunksLongNamesAndStrayIndexes) {
  Build3ds b;
  b.start();
  std::string long_name(100, 'n');
  b.material(long_name);
  b.begin(0x4000).str("Mesh").begin(0x4100);
  b.begin(0x4110).u16(2).floats({0, 0, 0, 1, 1, 1}).end();
  b.begin(0x4120).u16(1).u16(0).u16(1).u16(1).u16(0);
  // Face 5 does not exist; face 0 does.
  b.begin(0x4130).str(long_name.substr(0, 63)).u16(2).u16(5).u16(0).end();
  b.end();
  // Four coordinate pairs for two vertices.
  b.begin(0x4140).u16(4).floats({0.5f, 0.25f, 1, 1, 2, 2, 3, 3}).end();
  b.end().end();
  // A chunk claiming 3 bytes ends the walk of the editor chunk.
  b.u16(0xAFFF).u32(3);
  b.material("Unreached");
  LoadedWorld w(b.finish());
  ASSERT_EQ(w.world_result, 0);
  Material* m = w.material(long_name.substr(0, 63).c_str());
  ASSERT_TRUE(m);
  EXPECT_EQ(strlen(m->name), 63u);
  Object* o = w.object("Mesh");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->faces[0].material, m);
  EXPECT_EQ(o->vertices[0].u, 0.5f);
  EXPECT_EQ(o->vertices[1].v, 1.0f);
  EXPECT_FALSE(w.material("Unreached"));
}

// The seed scenes hold 9, 1 and 0 key nodes in turn.
TEST(Reader3ds, SampleScenesLoadWhole) {
  // The fuzz targets' seeds: each must get through both passes, so that
  // mutations start from files that reach every handler.
  auto files = sample_3ds_files();
  ASSERT_EQ(files.size(), 3u);
  int key_nodes[] = {9, 1, 0};
  for (size_t i = 0; i < files.size(); i++) {
    LoadedWorld w(files[i]);
    EXPECT_EQ(w.world_result, 0) << i;
    EXPECT_EQ(w.motion_result, 0) << i;
    EXPECT_EQ(w.key_count(), key_nodes[i]) << i;
  }
  LoadedWorld full(files[0]);
  Object* body = full.object("Body");
  ASSERT_TRUE(body);
  KeyNode* n = full.key_node(2);
  // Body's node carries all five track kinds. In the Glow group, face 3 takes Glow.
  for (int slot = 0; slot < 5; slot++) EXPECT_TRUE(n->tracks[slot]) << slot;
  EXPECT_EQ(body->faces[3].material, full.material("Glow"));
  // Posing runs at frames between keys and before the end of the range. The morph track's keys
  // switch Body to Shape2 and back, and the flag is checked after these poses.
  for (float f : {0.0f, 25.0f, 60.0f, 119.0f}) full.pose(f);
  EXPECT_TRUE(body->flags & OBJECT_MORPHING);
}
