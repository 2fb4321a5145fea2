// The 3DS writer: a small scene with every record and track kind, read back
// by our reader (values, conversions, hierarchy, tracks) and by lib3ds and
// assimp (they load it and find the same objects); scenes that cannot be
// written as asked are refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

#include "content/content_support.h"
#include "writers/tds_writer.h"

namespace {

// Builds a key at `frame` whose first four values are a, b, c, d, with unused values left at zero.
// Spline parameters and the morph name keep their TdsKey defaults.
TdsKey key(int frame, float a, float b = 0, float c = 0, float d = 0) {
  TdsKey k;
  k.frame = frame;
  k.v[0] = a;
  k.v[1] = b;
  k.v[2] = c;
  k.v[3] = d;
  return k;
}

// Makes a one-face mesh whose three points are shifted by `dz` along z. Its six uv floats pair up
// per point, so point 1 gets (0.5, 0.75), as checked at 227. The face's flag word reads back as
// FACE_U_WRAP alone.
TdsMesh triangle(const char* name, float dz, const char* material) {
  TdsMesh m;
  m.name = name;
  m.points = {{1, 2, 3 + dz}, {4, 5, 6 + dz}, {7, 8, 9 + dz}};
  m.uv = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.125f};
  m.faces = {{0, 1, 2, 0x0007 | 0x0008}};
  m.matrix[9] = 1.0f;  // local origin at (1, 0, 0), axes the file's own
  // A single group puts face 0 under `material`, which must be one of the scene's materials or the
  // writer refuses the scene.
  m.groups = {{material, {0}}};
  m.smoothing = {1};
  return m;
}

// Every record kind, every node kind and every track kind.
TdsScene small_scene() {
  TdsScene s;
  s.ambient = {0.1f, 0.2f, 0.3f};
  TdsMaterial tex;
  tex.name = "MatTex";
  tex.shading = TDS_SHADE_FLAT;
  tex.two_sided = true;
  tex.transparency = 50;
  tex.texture.file = "tex.tga";
  tex.diffuse = {1.0f, 0.0f, 0.0f};
  TdsMaterial refl;
  refl.name = "MatRefl";
  refl.additive = true;
  refl.reflection.file = "env.pcx";
  TdsMaterial wire;
  wire.name = "MatWire";
  wire.wire = true;
  wire.soften = true;
  wire.texture.file = "grid.tga";
  wire.bump.file = "bump.tga";
  s.materials = {tex, refl, wire};

  // shapeA and shapeB are not drawn on their own: tri's morph track names them, and shapeB sits 5
  // higher in z.
  s.meshes.push_back(triangle("tri", 0, "MatTex"));
  TdsMesh quad;
  quad.name = "quad";
  quad.points = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
  // The two faces belong to different groups, so each face gets its own material. That split is
  // why assimp reports five meshes for four objects.
  quad.faces = {{0, 1, 2, 7}, {0, 2, 3, 7}};
  quad.groups = {{"MatRefl", {0}}, {"MatWire", {1}}};
  s.meshes.push_back(quad);
  s.meshes.push_back(triangle("shapeA", 0, "MatTex"));
  s.meshes.push_back(triangle("shapeB", 5, "MatTex"));

  TdsLight lamp;
  lamp.name = "lamp";
  lamp.position = {1, 2, 3};
  lamp.color = {1.0f, 0.5f, 0.25f};
  TdsLight spot;
  spot.name = "spot";
  spot.spot = true;
  spot.position = {0, 0, 50};
  spot.target = {0, 10, 0};
  spot.hotspot = 20;
  spot.falloff = 40;
  s.lights = {lamp, spot};
  TdsCamera cam;
  cam.name = "cam";
  cam.position = {0, -100, 10};
  cam.target = {0, 0, 5};
  cam.lens = 50;
  TdsCamera cam48 = cam;
  cam48.name = "cam48";
  cam48.lens = 48;
  s.cameras = {cam, cam48};

  s.start_frame = 0;
  s.end_frame = 100;
  // The trailing numbers are node indices. `parent` fields refer to them, and a parent must come
  // before its child.
  TdsNode amb;  // 0
  amb.kind = TDS_NODE_AMBIENT;
  amb.name = "$AMBIENT$";
  amb.color.keys = {key(0, 0.1f, 0.2f, 0.3f), key(100, 0.3f, 0.2f, 0.1f)};
  TdsNode dummy;  // 1
  // The dummy is the fifth object the reader counts, and it is looked up by its instance name
  // "holder".
  dummy.name = "$$$DUMMY";
  dummy.instance = "holder";
  dummy.pos.keys = {key(0, 0, 0, 5)};
  dummy.rot.mode = TDS_TRACK_LOOP;
  // Each rotation key is (angle, axis x, y, z), all about z here. The reader keeps a running
  // angle, so keys of 0, 1.0 and 0.5 read back as 0, 1.0 and 1.5.
  dummy.rot.keys = {key(0, 0, 0, 0, 1), key(50, 1.0f, 0, 0, 1), key(100, 0.5f, 0, 0, 1)};
  dummy.scale.keys = {key(0, 1, 1, 1)};
  TdsNode tri;  // 2
  tri.name = "tri";
  // Node 1 is the dummy, so tri's parent_id becomes the dummy's id, 1024 + 1.
  tri.parent = 1;
  tri.has_pivot = true;
  tri.pivot = {0.5f, 0, 0};
  // This key carries every spline parameter so the reader test can see each one survive (267–271).
  TdsKey p0 = key(0, 1, 2, 3);
  p0.tension = 0.25f;
  p0.continuity = -0.5f;
  p0.bias = 0.75f;
  p0.ease_to = 0.1f;
  p0.ease_from = 0.9f;
  tri.pos.mode = TDS_TRACK_REPEAT;
  tri.pos.keys = {p0, key(60, 4, 5, 6)};
  tri.rot.keys = {key(0, 0, 0, 0, 1)};
  tri.scale.keys = {key(0, 1, 2, 3)};
  TdsKey ma, mb;
  ma.frame = 0;
  ma.morph = "shapeA";
  mb.frame = 40;
  mb.morph = "shapeB";
  // Morph keys name meshes by string, and the reader turns them into those objects' ids. Naming
  // anything that is not a mesh, such as "lamp", is refused.
  tri.morph.keys = {ma, mb};
  TdsNode q;  // 3
  q.name = "quad";
  q.flags1 = TDS_NODE_HIDDEN;
  q.pos.keys = {key(0, 0, 0, 0)};
  // Hide keys carry no value of their own. The reader gives them the words 1, 0, 1, as checked at
  // 284–286.
  q.hide.keys = {key(10, 0), key(20, 0), key(30, 0)};
  TdsNode sa, sb;  // 4, 5: morph shapes, hidden
  sa.name = "shapeA";
  sa.flags1 = TDS_NODE_HIDDEN;
  sb.name = "shapeB";
  sb.flags1 = TDS_NODE_HIDDEN;
  TdsNode cn;  // 6
  cn.kind = TDS_NODE_CAMERA;
  cn.name = "cam";
  cn.pos.keys = {key(0, 0, -100, 10)};
  cn.fov.keys = {key(0, 46), key(100, 30)};
  cn.roll.keys = {key(0, 0), key(100, 15)};
  TdsNode ct;  // 7
  ct.kind = TDS_NODE_CAMERA_TARGET;
  // A camera target node shares its camera's name. Parenting it to node 1 sets
  // cam->target_parent_id to the dummy's id.
  ct.name = "cam";
  ct.parent = 1;
  ct.pos.keys = {key(0, 0, 0, 5)};
  TdsNode on;  // 8
  on.kind = TDS_NODE_OMNI;
  on.name = "lamp";
  on.pos.keys = {key(0, 1, 2, 3)};
  on.color.keys = {key(0, 1, 0.5f, 0.25f)};
  TdsNode sn;  // 9
  sn.kind = TDS_NODE_SPOT;
  sn.name = "spot";
  sn.pos.keys = {key(0, 0, 0, 50)};
  sn.color.keys = {key(0, 1, 1, 1)};
  sn.roll.keys = {key(0, 10)};
  TdsNode st;  // 10
  st.kind = TDS_NODE_SPOT_TARGET;
  st.name = "spot";
  st.pos.keys = {key(0, 0, 10, 0)};
  // This order fixes the node numbers the comments above give. Every `parent` (1) precedes its
  // children (2 and 7).
  s.nodes = {amb, dummy, tri, q, sa, sb, cn, ct, on, sn, st};
  return s;
}

// Finds the keyframer node the reader attached to `record`, then maps the pair (node type, track
// kind) to a slot. It returns null when there is no node, when the kind has no slot for that type,
// or when the slot is empty.
Track* track_of(ContentWorld& w, const void* record, uint32_t type, uint32_t kind) {
  KeyNode* k = w.key_node_of(record, type);
  if (!k) return nullptr;
  int slot = key_node_track_slot(type, kind);
  return slot < 0 ? nullptr : k->tracks[slot];
}

// mkdtemp fills the XXXXXX in place and creates a fresh directory, and the file path goes inside
// it. On failure the result is empty, which callers assert against.
std::string temp_file(const char* name) {
  char dir[] = "/tmp/velmora_tds_XXXXXX";
  if (!mkdtemp(dir)) return "";
  return std::string(dir) + "/" + name;
}

}  // namespace

TEST(TdsWriter, ReadsBackThroughOurReader) {
  TdsScene s = small_scene();
  std::vector<uint8_t> bytes;
  std::string error;
  // Encodes in memory; on failure `error` holds the writer's message.
  ASSERT_TRUE(tds_encode(&s, &bytes, &error)) << error;
  ASSERT_GT(bytes.size(), 28u);
  EXPECT_EQ(bytes[28], 3) << "mesh version's first byte at offset 28";

  // Parses the bytes into the static world and the keyframer motion, each with its own result
  // code.
  ContentWorld w(bytes);
  ASSERT_EQ(w.world_result, ENGINE_OK);
  ASSERT_EQ(w.motion_result, ENGINE_OK);
  EXPECT_EQ(w.world.start_frame, 0.0f);
  EXPECT_EQ(w.world.end_frame, 100.0f);
  EXPECT_EQ(w.count(WORLD_MATERIAL), 3);
  EXPECT_EQ(w.count(WORLD_OBJECT), 5);  // four meshes and the dummy
  EXPECT_EQ(w.count(WORLD_CAMERA), 2);
  EXPECT_EQ(w.count(WORLD_LIGHT), 2);
  EXPECT_EQ(w.count(WORLD_AMBIENT), 1);

  // Materials: flags, shading, fractions, maps.
  Material* tex = w.material("MatTex");
  Material* refl = w.material("MatRefl");
  Material* wire = w.material("MatWire");
  ASSERT_TRUE(tex && refl && wire);
  // Only the two-sided flag survives. Flat shading reads back as 1, and transparency 50 becomes
  // the fraction 0.5.
  EXPECT_EQ(tex->flags, (uint32_t)MATERIAL_TWO_SIDED);
  EXPECT_EQ(tex->shading, 1u);
  EXPECT_FLOAT_EQ(tex->transparency, 0.5f);
  EXPECT_FLOAT_EQ(tex->diffuse[0], 1.0f);
  EXPECT_STREQ(tex->texture_map.file_name, "tex.tga");
  EXPECT_EQ(refl->flags, (uint32_t)MATERIAL_ADDITIVE);
  // MatRefl sets no texture, so its texture map has no file name at all rather than an empty one.
  EXPECT_EQ(refl->texture_map.file_name, nullptr);
  EXPECT_STREQ(refl->reflection_map.file_name, "env.pcx");
  EXPECT_EQ(wire->flags, (uint32_t)(MATERIAL_WIRE | MATERIAL_SOFTEN));
  EXPECT_STREQ(wire->bump_map.file_name, "bump.tga");
  // A map given only a file name reads back with a u scale of 1.
  EXPECT_FLOAT_EQ(wire->texture_map.u_scale, 1.0f);

  // Mesh: world-space point (1, 2, 3) less the local origin (1, 0, 0), y and
  // z exchanged, less the pivot (0.5, 0, 0).
  Object* tri = w.object("tri");
  ASSERT_TRUE(tri);
  ASSERT_EQ(tri->vertex_count, 3);
  ASSERT_EQ(tri->face_count, 1);
  EXPECT_FLOAT_EQ(tri->vertices[0].position.x, -0.5f);
  EXPECT_FLOAT_EQ(tri->vertices[0].position.y, 3.0f);
  EXPECT_FLOAT_EQ(tri->vertices[0].position.z, 2.0f);
  EXPECT_FLOAT_EQ(tri->vertices[1].u, 0.5f);
  EXPECT_FLOAT_EQ(tri->vertices[1].v, 0.75f);
  EXPECT_EQ(tri->faces[0].flags, (uint32_t)FACE_U_WRAP);
  EXPECT_EQ(tri->faces[0].material, tex);
  Object* quad = w.object("quad");
  ASSERT_TRUE(quad && quad->face_count == 2);
  EXPECT_EQ(quad->faces[0].material, refl);
  EXPECT_EQ(quad->faces[1].material, wire);
  EXPECT_TRUE(quad->flags & OBJECT_HIDDEN_NODE);

  // Lights and cameras.
  Light* lamp = w.light("lamp");
  Light* spot = w.light("spot");
  ASSERT_TRUE(lamp && spot);
  EXPECT_EQ(lamp->flags, (uint32_t)(LIGHT_OMNI | LIGHT_GL));
  EXPECT_FLOAT_EQ(lamp->color[1], 0.5f);
  EXPECT_EQ(spot->flags, (uint32_t)LIGHT_SPOT);
  EXPECT_FLOAT_EQ(spot->falloff, 40.0f);
  EXPECT_FLOAT_EQ(spot->target.z, 10.0f);
  Camera* cam = w.camera("cam");
  Camera* cam48 = w.camera("cam48");
  ASSERT_TRUE(cam && cam48);
  EXPECT_FLOAT_EQ(cam->fov, 46.0f);
  EXPECT_FLOAT_EQ(cam48->fov, 50.0f);

  // Keyframer: the dummy takes its instance name and id 1024 + node number;
  // the children point at their parents.
  Object* holder = w.object("holder");
  ASSERT_TRUE(holder);
  EXPECT_TRUE(holder->flags & OBJECT_DUMMY);
  EXPECT_EQ(holder->id, 1024u + 1u);
  EXPECT_EQ(tri->parent_id, (int32_t)holder->id);
  EXPECT_EQ(cam->target_parent_id, (int32_t)holder->id);
  EXPECT_FLOAT_EQ(tri->pivot.x, 0.5f);

  Track* pos = track_of(w, tri, KEY_OBJECT, TRACK_POSITION);
  ASSERT_TRUE(pos);
  // TDS_TRACK_REPEAT on the writer side must come back as the reader's TRACK_REPEAT.
  EXPECT_EQ(pos->mode, (uint32_t)TRACK_REPEAT);
  ASSERT_EQ(pos->key_count, 2u);
  const Key* k0 = pos->first_key;
  EXPECT_FLOAT_EQ(k0->tension, 0.25f);
  EXPECT_FLOAT_EQ(k0->continuity, -0.5f);
  EXPECT_FLOAT_EQ(k0->bias, 0.75f);
  EXPECT_FLOAT_EQ(k0->ease_to, 0.1f);
  EXPECT_FLOAT_EQ(k0->ease_from, 0.9f);
  EXPECT_FLOAT_EQ(k0->value[1], 3.0f);  // (1, 2, 3) stored as (1, 3, 2)
  EXPECT_EQ(k0->next->frame, 60.0f);

  Track* rot = track_of(w, holder, KEY_OBJECT, TRACK_ROTATION);
  ASSERT_TRUE(rot);
  EXPECT_EQ(rot->mode, (uint32_t)TRACK_LOOP);
  ASSERT_EQ(rot->key_count, 3u);
  EXPECT_FLOAT_EQ(rot->first_key->next->value[0], 1.0f);
  EXPECT_FLOAT_EQ(rot->first_key->next->next->value[0], 1.5f);  // running angle

  Track* hide = track_of(w, quad, KEY_OBJECT, TRACK_HIDE);
  ASSERT_TRUE(hide && hide->key_count == 3);
  EXPECT_EQ(content_key_word(hide->first_key), 1u);
  EXPECT_EQ(content_key_word(hide->first_key->next), 0u);
  EXPECT_EQ(content_key_word(hide->first_key->next->next), 1u);

  Track* morph = track_of(w, tri, KEY_OBJECT, TRACK_MORPH);
  ASSERT_TRUE(morph && morph->key_count == 2);
  EXPECT_EQ(content_key_word(morph->first_key), w.object("shapeA")->id);
  EXPECT_EQ(content_key_word(morph->first_key->next), w.object("shapeB")->id);

  Track* scale = track_of(w, tri, KEY_OBJECT, TRACK_SCALE);
  ASSERT_TRUE(scale);
  // The scale (1, 2, 3) is stored with y and z exchanged, so value[1] is 3.
  EXPECT_FLOAT_EQ(scale->first_key->value[1], 3.0f);
  Track* fov = track_of(w, cam, KEY_CAMERA, TRACK_FOV);
  Track* roll = track_of(w, cam, KEY_CAMERA, TRACK_ROLL);
  ASSERT_TRUE(fov && roll);
  EXPECT_FLOAT_EQ(fov->first_key->next->value[0], 30.0f);
  EXPECT_FLOAT_EQ(roll->first_key->next->value[0], 15.0f);
  EXPECT_TRUE(track_of(w, lamp, KEY_OMNI, TRACK_COLOR));
  EXPECT_TRUE(track_of(w, spot, KEY_SPOT, TRACK_ROLL));
  EXPECT_TRUE(track_of(w, spot, KEY_SPOT_TARGET, TRACK_POSITION));
  // The ambient node has no record to look it up by, so the loop walks the key node list and keeps
  // the last node of type KEY_AMBIENT. Its colour track sits in slot 0.
  KeyNode* amb = nullptr;
  for (KeyNode* k = w.world.first_key_node; k; k = k->next)
    if (k->type == KEY_AMBIENT) amb = k;
  ASSERT_TRUE(amb && amb->tracks[0]);
  EXPECT_EQ(amb->tracks[0]->key_count, 2u);
}

TEST(TdsWriter, IndependentReadersLoadIt) {
  // Both external tools are needed; without them the test is skipped, not failed.
  if (!have_program("3dsdump") || !have_program("assimp")) GTEST_SKIP() << "3dsdump or assimp not installed";
  TdsScene s = small_scene();
  std::string path = temp_file("small.3ds"), error;
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(tds_write(path.c_str(), &s, &error)) << error;

  int st = -1;
  // dump_names returns the names one listing flag of 3dsdump prints, and `st` receives the tool's
  // exit status.
  EXPECT_EQ(dump_names(path, "-t", &st), (std::set<std::string>{"tri", "quad", "shapeA", "shapeB"}));
  EXPECT_EQ(st, 0);
  EXPECT_EQ(dump_names(path, "-c", &st), (std::set<std::string>{"cam", "cam48"}));
  EXPECT_EQ(dump_names(path, "-l", &st), (std::set<std::string>{"lamp", "spot"}));
  EXPECT_EQ(dump_names(path, "-m", &st), (std::set<std::string>{"MatTex", "MatRefl", "MatWire"}));
  std::string nodes;
  EXPECT_EQ(content_run("3dsdump -n '" + path + "' 2>&1", &nodes), 0);
  // 3dsdump lists the dummy node with its instance name in brackets.
  EXPECT_NE(nodes.find("$$$DUMMY [holder]"), std::string::npos) << nodes;

  int meshes, cameras, lights;
  std::string log;
  EXPECT_EQ(assimp_counts(path, &meshes, &cameras, &lights, &log), 0) << log;
  EXPECT_EQ(meshes, 5) << log;  // one mesh per object and material: quad has two
  EXPECT_EQ(cameras, 2) << log;
  EXPECT_EQ(lights, 2) << log;

  // lib3ds's own rewrite carries every key (frames, spline parameters,
  // values, orientations) back into our reader unchanged.
  std::string rewritten = path + ".rw.3ds", out;
  // lib3ds reads our file and writes its own copy, which our reader then parses as `theirs`.
  ASSERT_EQ(content_run("3dsdump -w '" + rewritten + "' '" + path + "' >/dev/null 2>&1", &out), 0);
  std::vector<uint8_t> ours_bytes;
  // The same scene is encoded again in memory so the comparison pairs our bytes with lib3ds's
  // rewrite of them.
  ASSERT_TRUE(tds_encode(&s, &ours_bytes, &error));
  ContentWorld ours(ours_bytes);
  ContentWorld theirs(content_read_file(rewritten));
  ASSERT_EQ(theirs.motion_result, ENGINE_OK);
  // The scene has well over fifteen tracks, and compare_tracks must report at least that many for
  // the rewrite to count as carrying the keys.
  EXPECT_GE(compare_tracks(ours, theirs, "small scene"), 15);
  unlink(rewritten.c_str());
  unlink(path.c_str());
}

TEST(TdsWriter, RefusesScenesItCannotWrite) {
  // Each case breaks a valid scene in exactly one way, and the writer must return false with a
  // non-empty message.
  struct Case {
    const char* what;
    void (*spoil)(TdsScene* s);
  };
  // For example, c = 3 on a three-point mesh points one past the last point. Setting frame 0 on
  // the second key makes it equal to the first, which also counts as out of order. The
  // 64-character name is over the writer's limit.
  const Case cases[] = {
      {"repeated name", [](TdsScene* s) { s->cameras[1].name = "tri"; }},
      {"face index past the points", [](TdsScene* s) { s->meshes[0].faces[0].c = 3; }},
      {"group names no material", [](TdsScene* s) { s->meshes[0].groups[0].material = "Nope"; }},
      {"group face past the faces", [](TdsScene* s) { s->meshes[1].groups[0].faces = {2}; }},
      {"parent after its child", [](TdsScene* s) { s->nodes[2].parent = 5; }},
      {"node names nothing", [](TdsScene* s) { s->nodes[3].name = "ghost"; }},
      {"fov track on an object", [](TdsScene* s) { s->nodes[3].fov.keys = {TdsKey()}; }},
      {"morph key names no mesh", [](TdsScene* s) { s->nodes[2].morph.keys[1].morph = "lamp"; }},
      {"texture coordinates short", [](TdsScene* s) { s->meshes[0].uv.pop_back(); }},
      {"keys out of frame order", [](TdsScene* s) { s->nodes[2].pos.keys[1].frame = 0; }},
      {"name too long", [](TdsScene* s) { s->materials[0].name = std::string(64, 'm'); }},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh scene so that no two spoils combine.
    TdsScene s = small_scene();
    c.spoil(&s);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(tds_encode(&s, &bytes, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}
