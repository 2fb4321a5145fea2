// The real 3DS files in shared/testdata against two independent readings:
// lib3ds's 3dsdump program (meshes, materials, cameras, node names, the mesh
// matrix and world-space points) and the lib3ds library itself, opened at
// run time (frame segment, key counts, pivots, rotation keys, and the
// position tracks evaluated at frames).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#if __has_include(<lib3ds/file.h>)
#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/tracks.h>
// Defined only when the lib3ds headers are present; the library-based test below compiles only
// then, while the 3dsdump and scene API tests need no headers.
#define HAVE_LIB3DS_HEADERS 1
#endif

#include "engine/engine_fixture.h"
#include "gfxlib/mem.h"
#include "support/command_output.h"
#include "support/testdata.h"
#ifdef HAVE_LIB3DS_HEADERS
#include "support/lib3ds_library.h"
#endif

namespace {

// Paths under the test data root; each of the three tests walks every entry and reports failures
// under that path.
const char* kFiles[] = {"3ds/RotatingCube.3DS", "3ds/TargetCameraAnim.3ds",
                        "3ds/CameraRollAnim.3ds", "3ds/cube_with_diffuse_texture.3DS"};

// Reads the whole file into memory so LoadedWorld can parse the same bytes that lib3ds or 3dsdump
// read from disk.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One mesh as 3dsdump prints it: counts from its header line, the matrix rows as printed, and the
// points in world space.
struct DumpMesh {
  std::string name;
  int vertices = 0, faces = 0;
  // Zeroed so a mesh with no matrix block keeps a defined, all-zero matrix.
  float matrix[3][4] = {};
  std::vector<std::array<float, 3>> points;
};
// Fields start unset and are filled only by the report lines that follow the camera's name.
struct DumpCamera {
  std::string name;
  float position[3], target[3], roll, fov;
};
// Materials, meshes and cameras stay in report order, because the test pairs them with the
// engine's by index.
struct Dump {
  std::vector<std::string> materials;
  std::vector<DumpMesh> meshes;
  std::vector<DumpCamera> cameras;
  // Compared later as a multimap, so order is free but duplicate name and type pairs must match in
  // number.
  std::vector<std::pair<std::string, std::string>> nodes;  // name, type
};

// Returns the text after the first colon with leading spaces skipped, e.g. "  name: chrome" gives
// "chrome"; nothing after the colon gives "".
std::string after_colon(const std::string& line) {
  size_t c = line.find(':');
  size_t s = line.find_first_not_of(' ', c + 1);
  return s == std::string::npos ? "" : line.substr(s);
}

// Reads three numbers from the first parenthesis on, e.g. "  position: (1, 2, 3)" fills 1, 2, 3;
// values sscanf does not match stay as they were.
void parse_triple(const std::string& line, float* out) {
  size_t open = line.find('(');
  sscanf(line.c_str() + open, "(%f, %f, %f)", &out[0], &out[1], &out[2]);
}

// Parses 3dsdump's default report.
Dump parse_dump(const std::string& text) {
  Dump d;
  std::istringstream in(text);
  std::string line, section;
  // -1 means no matrix is being read, 0 to 2 the next row to fill, and 3 the matrix is done.
  int matrix_row = -1;
  bool in_points = false;
  while (std::getline(in, line)) {
    // Each "Dumping ..." header switches section; lines under sections not handled below are
    // ignored.
    if (line.rfind("Dumping ", 0) == 0) {
      section = line;
      continue;
    }
    if (section == "Dumping materials:" && line.rfind("  name:", 0) == 0) {
      d.materials.push_back(after_colon(line));
    } else if (section == "Dumping meshes:") {
      char name[128];
      int v, f;
      // A mesh header has its name in the third column, e.g. "  Box01 vertices=8 faces=12";
      // deeper-indented lines fail the third-character check.
      if (line.size() > 2 && line[2] != ' ' &&
          sscanf(line.c_str(), "  %127s vertices=%d faces=%d", name, &v, &f) == 3) {
        DumpMesh m;
        m.name = name;
        m.vertices = v;
        m.faces = f;
        d.meshes.push_back(m);
        // A new mesh resets both states so its own matrix and points land on it rather than on the
        // previous mesh.
        matrix_row = -1;
        in_points = false;
      } else if (line == "  matrix:") {
        matrix_row = 0;
      } else if (matrix_row >= 0 && matrix_row < 3) {
        float* r = d.meshes.back().matrix[matrix_row++];
        sscanf(line.c_str(), "%f %f %f %f", &r[0], &r[1], &r[2], &r[3]);
      } else if (line == "  point list:") {
        in_points = true;
        matrix_row = 3;
      } else if (line.rfind("  facelist:", 0) == 0) {
        in_points = false;
      } else if (in_points) {
        std::array<float, 3> p;
        // Lines without three numbers inside the point list are skipped.
        if (sscanf(line.c_str(), "%f %f %f", &p[0], &p[1], &p[2]) == 3)
          d.meshes.back().points.push_back(p);
      }
    } else if (section == "Dumping cameras:") {
      // A name line starts a new camera record; the lines after it fill that last record.
      if (line.rfind("  name:", 0) == 0) {
        d.cameras.push_back(DumpCamera());
        d.cameras.back().name = after_colon(line);
      } else if (line.rfind("  position:", 0) == 0) {
        parse_triple(line, d.cameras.back().position);
      } else if (line.rfind("  target", 0) == 0) {
        parse_triple(line, d.cameras.back().target);
      } else if (line.rfind("  roll:", 0) == 0) {
        d.cameras.back().roll = std::stof(after_colon(line));
      } else if (line.rfind("  fov:", 0) == 0) {
        d.cameras.back().fov = std::stof(after_colon(line));
      }
    } else if (section == "Dumping node hierarchy:") {
      // Node lines end in "(type)"; the last parenthesis is used and lines without one are
      // skipped.
      size_t open = line.rfind('(');
      if (open == std::string::npos) continue;
      std::string type = line.substr(open + 1, line.find(')', open) - open - 1);
      // The name is the first word after the indentation; the indentation shows depth, which the
      // comparison does not use.
      std::string name = line.substr(line.find_first_not_of(' '));
      name = name.substr(0, name.find(' '));
      d.nodes.emplace_back(name, type);
    }
  }
  return d;
}

// Words 3dsdump prints for node types; omni and spot lights share "Light", and an unknown type
// gives "?" so it shows up as a mismatch.
const char* key_type_word(uint32_t t) {
  switch (t) {
    case KEY_OBJECT: return "Object";
    case KEY_CAMERA: return "Camera";
    case KEY_CAMERA_TARGET: return "Target";
    case KEY_OMNI: case KEY_SPOT: return "Light";
    case KEY_SPOT_TARGET: return "Spot";
    case KEY_AMBIENT: return "Ambient";
  }
  return "?";
}

}  // namespace

TEST(RealFiles, AgreeWith3dsdump) {
  REQUIRE_TESTDATA();
  if (!have_program("3dsdump")) GTEST_SKIP() << "3dsdump (lib3ds) is not installed";
  for (const char* rel : kFiles) {
    SCOPED_TRACE(rel);
    std::string path = testdata_path(rel);
    // stderr is dropped; an empty or unreadable report yields no meshes and stops this file at the
    // next assertion.
    Dump dump = parse_dump(command_output("3dsdump '" + path + "' 2>/dev/null"));
    ASSERT_FALSE(dump.meshes.empty());
    // Unposed, so vertex positions and camera values are as loaded, not as moved by the key
    // tracks.
    LoadedWorld w(read_file(path), /*pose=*/false);
    ASSERT_EQ(w.world_result, 0);
    ASSERT_EQ(w.motion_result, 0);

    std::vector<std::string> materials;
    std::vector<const Object*> meshes;
    std::vector<const Camera*> cameras;
    for (WorldNode* n = w.world.first_node; n; n = n->next) {
      if (n->type == WORLD_MATERIAL) materials.push_back(((Material*)n->data)->name);
      // Dummy objects are kept out so the mesh list pairs one-to-one with the dump's meshes.
      if (n->type == WORLD_OBJECT && !(((Object*)n->data)->flags & OBJECT_DUMMY))
        meshes.push_back((Object*)n->data);
      if (n->type == WORLD_CAMERA) cameras.push_back((Camera*)n->data);
    }
    EXPECT_EQ(materials, dump.materials);
    ASSERT_EQ(meshes.size(), dump.meshes.size());
    for (size_t i = 0; i < meshes.size(); i++) {
      const Object* o = meshes[i];
      const DumpMesh& m = dump.meshes[i];
      SCOPED_TRACE(m.name);
      EXPECT_EQ(o->name, m.name);
      EXPECT_EQ(o->vertex_count, m.vertices);
      EXPECT_EQ(o->face_count, m.faces);
      // Guards the point loop below, which indexes m.points up to the vertex count.
      ASSERT_EQ((int)m.points.size(), m.vertices);
      // The dump prints the mesh matrix with the axes as columns and the
      // origin last; the local point is each axis' projection of p - origin
      // over its squared length, then y and z exchanged and the pivot taken off.
      for (int v = 0; v < m.vertices; v++) {
        float local[3];
        for (int a = 0; a < 3; a++) {
          float dot = 0, len2 = 0;
          for (int c = 0; c < 3; c++) {
            // m.matrix[c][a] is component c of axis a; e.g. axis (2,0,0), origin (1,0,0) and point
            // (5,0,0) give dot 2*4 = 8 and len2 4, so local 2.
            dot += m.matrix[c][a] * (m.points[v][c] - m.matrix[c][3]);
            len2 += m.matrix[c][a] * m.matrix[c][a];
          }
          local[a] = dot / len2;
        }
        const vec3& p = o->vertices[v].position;
        // Our y holds the file's z and our z the file's y, hence local[2] and local[1].
        EXPECT_NEAR(p.x + o->pivot.x, local[0], 2e-3) << v;
        EXPECT_NEAR(p.y + o->pivot.y, local[2], 2e-3) << v;
        EXPECT_NEAR(p.z + o->pivot.z, local[1], 2e-3) << v;
      }
    }
    ASSERT_EQ(cameras.size(), dump.cameras.size());
    for (size_t i = 0; i < cameras.size(); i++) {
      const Camera* c = cameras[i];
      const DumpCamera& d = dump.cameras[i];
      EXPECT_EQ(c->name, d.name);
      EXPECT_NEAR(c->position.x, d.position[0], 1e-3);
      // Camera positions exchange y and z too; of the target only the height is checked.
      EXPECT_NEAR(c->position.y, d.position[2], 1e-3);
      EXPECT_NEAR(c->position.z, d.position[1], 1e-3);
      EXPECT_NEAR(c->target.y, d.target[2], 1e-3);
      EXPECT_NEAR(c->fov, d.fov, 1e-3);
      EXPECT_NEAR(c->roll, d.roll, 1e-3);
    }
    // Multimaps make the comparison independent of tree order while still counting duplicates.
    std::multimap<std::string, std::string> ours, theirs(dump.nodes.begin(), dump.nodes.end());
    for (KeyNode* k = w.world.first_key_node; k; k = k->next)
      ours.emplace(((RecordHead*)k->data)->name, key_type_word(k->type));
    EXPECT_EQ(ours, theirs);
  }
}

#ifdef HAVE_LIB3DS_HEADERS
namespace {

// Counts a lib3ds key list, which is linked through next; an empty list gives 0.
template <class K>
uint32_t count_keys(K* k) {
  uint32_t n = 0;
  for (; k; k = k->next) n++;
  return n;
}

// Gives 0 when the node, its track array or that slot is missing, so an absent track matches an
// empty lib3ds list.
uint32_t our_keys(KeyNode* k, int slot) {
  return k && k->tracks && k->tracks[slot] ? k->tracks[slot]->key_count : 0;
}

// Flattens the lib3ds tree depth first, parent before children, so its size can be compared with
// our key node count.
void collect(Lib3dsNode* n, std::vector<Lib3dsNode*>& out) {
  for (; n; n = n->next) {
    out.push_back(n);
    collect(n->childs, out);
  }
}

}  // namespace

TEST(RealFiles, AgreeWithLib3ds) {
  REQUIRE_TESTDATA();
  Lib3dsLibrary lib;
  if (!lib.ok()) GTEST_SKIP() << "lib3ds shared library not found";
  for (const char* rel : kFiles) {
    SCOPED_TRACE(rel);
    std::string path = testdata_path(rel);
    Lib3dsFile* f = lib.load(path.c_str());
    ASSERT_TRUE(f);
    LoadedWorld w(read_file(path), /*pose=*/false);
    ASSERT_EQ(w.motion_result, 0);
    EXPECT_EQ(w.world.start_frame, (float)f->segment_from);
    EXPECT_EQ(w.world.end_frame, (float)f->segment_to);
    std::vector<Lib3dsNode*> nodes;
    collect(f->nodes, nodes);
    EXPECT_EQ((size_t)w.key_count(), nodes.size());
    for (Lib3dsNode* n : nodes) {
      SCOPED_TRACE(n->name);
      // Only object, camera and camera target nodes map to our types; any other gets 0 and is
      // skipped.
      uint32_t type = n->type == LIB3DS_OBJECT_NODE   ? KEY_OBJECT
                      : n->type == LIB3DS_CAMERA_NODE ? KEY_CAMERA
                      : n->type == LIB3DS_TARGET_NODE ? KEY_CAMERA_TARGET
                                                      : 0;
      if (!type) continue;  // the files hold objects and cameras only
      KeyNode* k = w.key_node(n->node_id, type);
      ASSERT_TRUE(k);
      EXPECT_STREQ(((RecordHead*)k->data)->name, n->name);
      if (type == KEY_OBJECT) {
        Lib3dsObjectData& d = n->data.object;
        Object* o = (Object*)k->data;
        // Object slots: 0 position, 1 scale, 2 rotation, 4 hide; slot 3 is not compared.
        EXPECT_EQ(our_keys(k, 0), count_keys(d.pos_track.keyL));
        EXPECT_EQ(our_keys(k, 1), count_keys(d.scl_track.keyL));
        EXPECT_EQ(our_keys(k, 2), count_keys(d.rot_track.keyL));
        EXPECT_EQ(our_keys(k, 4), count_keys(d.hide_track.keyL));
        EXPECT_FLOAT_EQ(o->pivot.x, d.pivot[0]);
        EXPECT_FLOAT_EQ(o->pivot.y, d.pivot[2]);
        EXPECT_FLOAT_EQ(o->pivot.z, d.pivot[1]);
        // Rotation keys: the running angle is the sum of the file's angles,
        // the axis is the file's with y and z exchanged, and the orientation
        // is the product of the keys' rotations, newest on the left.
        float angle = 0;
        quat q = {1, 0, 0, 0};
        Key* ours = k->tracks[2] ? k->tracks[2]->first_key : nullptr;
        // Walks both key lists in step and stops at the shorter one; a count mismatch was already
        // reported above.
        for (Lib3dsQuatKey* rk = d.rot_track.keyL; rk && ours; rk = rk->next, ours = ours->next) {
          angle += rk->angle;
          EXPECT_NEAR(ours->value[0], angle, 1e-4);
          EXPECT_FLOAT_EQ(ours->value[1], rk->axis[0]);
          EXPECT_FLOAT_EQ(ours->value[2], rk->axis[2]);
          EXPECT_FLOAT_EQ(ours->value[3], rk->axis[1]);
          float s = std::sin(rk->angle / 2);
          // Rotation from the key's own angle with y and z exchanged: angle pi about the file's z
          // gives (0, 0, 1, 0), a turn about our y.
          quat r = {std::cos(rk->angle / 2), s * rk->axis[0], s * rk->axis[2], s * rk->axis[1]};
          // Multiplies the new key on the left and stores it back in q, so q accumulates every key
          // so far.
          quat_mul(&r, &q, &q);
          EXPECT_NEAR(ours->rotation.w, q.w, 1e-4);
          EXPECT_NEAR(ours->rotation.x, q.x, 1e-4);
          EXPECT_NEAR(ours->rotation.y, q.y, 1e-4);
          EXPECT_NEAR(ours->rotation.z, q.z, 1e-4);
          // Zero tolerance: frames are whole numbers and must match exactly.
          EXPECT_NEAR(ours->frame, (float)rk->tcb.frame, 0);
        }
      } else if (type == KEY_CAMERA) {
        Lib3dsCameraData& d = n->data.camera;
        EXPECT_EQ(our_keys(k, 0), count_keys(d.pos_track.keyL));
        EXPECT_EQ(our_keys(k, 1), count_keys(d.fov_track.keyL));
        EXPECT_EQ(our_keys(k, 2), count_keys(d.roll_track.keyL));
      } else {
        EXPECT_EQ(our_keys(k, 0), count_keys(n->data.target.pos_track.keyL));
      }
      // Position tracks: both readers must put the node at the same place at
      // every key, after the last key, and inside segments between inner keys
      // (the two differ at the ends on purpose: lib3ds starts and ends a
      // curve on the straight line to the neighbour key, this engine on a
      // quadratic through the first or last three keys).
      Track* pos = k->tracks[0];
      // Object position tracks are not sampled here; only cameras and their targets are.
      if (!pos || type == KEY_OBJECT) continue;
      std::vector<float> frames;
      std::vector<Key*> keys;
      for (Key* key = pos->first_key; key; key = key->next) keys.push_back(key);
      for (size_t i = 0; i < keys.size(); i++) {
        frames.push_back(keys[i]->frame);
        // Only segments with a key on each side are sampled inside: with 5 keys, i = 1 and 2, i.e.
        // segments 1-2 and 2-3.
        if (i >= 1 && i + 2 < keys.size()) {
          frames.push_back(keys[i]->frame * 0.75f + keys[i + 1]->frame * 0.25f);
          frames.push_back((keys[i]->frame + keys[i + 1]->frame) * 0.5f);
        }
      }
      // A frame well past the last key checks that both readers hold the last value.
      frames.push_back(keys.back()->frame + 40);
      for (float frame : frames) {
        lib.node_eval(n, frame);
        const float* theirs = type == KEY_CAMERA ? n->data.camera.pos : n->data.target.pos;
        vec3 mine;
        ASSERT_EQ(anim_eval_vector(pos, frame, &mine), 0);
        EXPECT_NEAR(mine.x, theirs[0], 1e-3) << frame;
        // lib3ds keeps z up, so its y and z compare with our z and y.
        EXPECT_NEAR(mine.y, theirs[2], 1e-3) << frame;
        EXPECT_NEAR(mine.z, theirs[1], 1e-3) << frame;
      }
    }
    lib.release(f);
  }
}
#endif

TEST(RealFiles, LoadAndFreeThroughTheSceneApiWithoutLeaks) {
  REQUIRE_TESTDATA();
  scene_api_state.load_textures = 0;
  engine_reset(ENGINE_DEFAULT_FLAGS);
  for (const char* rel : kFiles) {
    SCOPED_TRACE(rel);
    // Tracking restarts per file, so the zero check at the end counts only this file's
    // allocations.
    ASSERT_EQ(mem_tracking_start(), GFX_OK);
    World* world = nullptr;
    ASSERT_EQ(world_alloc(&world), 0);
    ASSERT_EQ(scene_load(testdata_path(rel).c_str(), world), 0);
    // Loading must not make the world current; world_set_current below does that.
    EXPECT_EQ(engine_state.current_world, nullptr);  // loading leaves the context
    EXPECT_GT(mem_state.bytes_in_use, 0u);
    ASSERT_EQ(world_set_current(world), 0);
    float start, end;
    ASSERT_EQ(world_get_frame_range(&start, &end), 0);
    // A non-integer step samples frames between keys; the loop stops before the end frame.
    for (float f = start; f < end; f += 13.7f) {
      ASSERT_EQ(world_set_frame(f), 0);
      ASSERT_EQ(world_update(), 0);
    }
    EXPECT_EQ(scene_free(world), 0);
    // After scene_free every byte allocated since tracking started must be back.
    EXPECT_EQ(mem_state.bytes_in_use, 0u);
    mem_tracking_stop();
  }
}
