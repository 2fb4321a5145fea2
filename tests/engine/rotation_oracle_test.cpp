// Rotation tracks against lib3ds's evaluation (lib3ds_file_eval and the
// nodes' matrices), opened at run time: a built scene with tension,
// continuity and bias on the rotation keys of a chain of joints, and the
// real RotatingCube.3DS, whose key at frame 146 turns 6.229 rad about one
// axis. lib3ds differs from this engine on purpose in three ways, which the
// scenes here stay clear of: it ignores ease, it takes a position curve's end
// tangents from the straight line to the neighbour key, and it reads the
// repeat flag as "smooth". The rotation curve itself must agree.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if __has_include(<lib3ds/file.h>)
#include <lib3ds/file.h>
#include <lib3ds/node.h>
#define HAVE_LIB3DS_HEADERS 1
#endif

#include "engine/build3ds.h"
#include "engine/engine_fixture.h"
#include "support/testdata.h"
#ifdef HAVE_LIB3DS_HEADERS
#include "support/lib3ds_library.h"
#endif

#ifdef HAVE_LIB3DS_HEADERS
namespace {

Lib3dsNode* find_node(Lib3dsNode* n, uint16_t id) {
  for (; n; n = n->next) {
    if (n->node_id == id) return n;
    if (Lib3dsNode* c = find_node(n->childs, id)) return c;
  }
  return nullptr;
}

// Largest difference between an object's matrix and a lib3ds node matrix
// (columns first, z up), whose rows and columns y and z swap into ours.
float matrix_gap(const Object* o, const Lib3dsNode* n) {
  static const int swap_yz[3] = {0, 2, 1};
  float gap = 0;
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++)
      gap = std::fmax(gap, std::fabs(o->matrix.m[r][c] - n->matrix[swap_yz[c]][swap_yz[r]]));
    gap = std::fmax(gap, std::fabs(o->matrix.m[r][3] - n->matrix[3][swap_yz[r]]));
  }
  return gap;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A rotation key with tension, continuity and bias: frame, T, C, B, then
// the angle and the axis as the file holds them (z up).
struct TcbKey {
  uint32_t frame;
  float t, c, b, angle, ax, ay, az;
};

// Three joints in a chain, each with its own position and TCB rotation
// keys on the inner keys, like the leech's body. The end keys carry none:
// lib3ds starts and ends a curve on the straight line to the neighbour key,
// so parameters there shape only this engine's curve.
std::vector<uint8_t> joint_chain() {
  const TcbKey keys[3][5] = {
      {{0, 0, 0, 0, 0, 0, 0, 1},
       {20, 0.2f, -0.2f, 0.3f, 0.6f, 0, 0, 1},
       {45, -0.3f, 0.4f, -0.5f, 0.9f, 0.6f, 0, 0.8f},
       {70, 0.5f, -0.2f, 0.3f, 1.2f, 0, 1, 0},
       {100, 0, 0, 0, 0.5f, 1, 0, 0}},
      {{0, 0, 0, 0, 0.2f, 1, 0, 0},
       {25, 0, -0.2f, 0.3f, -0.8f, 0, 0, 1},
       {50, 0.4f, -0.6f, 0.2f, 1.5f, 0, 0.6f, 0.8f},
       {60, -0.2f, -0.2f, 0.3f, -0.7f, 0, 0, 1},
       {100, 0, 0, 0, 2.5f, 0.48f, 0.6f, 0.64f}},
      {{0, 0, 0, 0, 0, 0, 0, 1},
       {10, 0, -0.2f, 0.3f, 3.0f, 0, 0, 1},
       {30, 0, -0.2f, 0.3f, -2.0f, 0, 0, 1},
       {80, 0.6f, 0.1f, -0.8f, 1.0f, 0, 1, 0},
       {100, 0, 0, 0, 0.4f, 0, 1, 0}},
  };
  const char* names[3] = {"J0", "J1", "J2"};
  Build3ds b;
  b.start();
  for (const char* name : names) b.mesh(name, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0});
  b.keyframer(0, 100);
  for (int j = 0; j < 3; j++) {
    b.node(0xB002, j, names[j], (int16_t)(j - 1));
    // One position key: lib3ds and this engine shape the ends of position
    // curves differently on purpose.
    b.vector_track(0xB020, 0, {{0, j ? 10.0f : 1.0f, 2, 3}});
    b.vector_track(0xB022, 0, {{0, 1, 1, 1}});
    b.track_header(0xB021, 0, 5);
    for (const TcbKey& k : keys[j])
      b.u32(k.frame).u16(0x07).floats({k.t, k.c, k.b}).floats({k.angle, k.ax, k.ay, k.az});
    b.end().end();
  }
  return b.finish();
}

}  // namespace

TEST(RotationOracle, TcbKeysOnAJointChainAgreeWithLib3ds) {
  Lib3dsLibrary lib;
  if (!lib.ok()) GTEST_SKIP() << "lib3ds shared library not found";
  std::vector<uint8_t> bytes = joint_chain();
  char path[] = "/tmp/velmora_tcb_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
  close(fd);
  Lib3dsFile* file = lib.load(path);
  unlink(path);
  ASSERT_TRUE(file);
  LoadedWorld w(bytes, false);
  ASSERT_EQ(w.motion_result, 0);
  for (int i = 0; i <= 400; i++) {
    float frame = i * 0.25f;
    lib.file_eval(file, frame);
    w.pose(frame);
    for (uint16_t id = 0; id < 3; id++) {
      Lib3dsNode* theirs = find_node(file->nodes, id);
      KeyNode* ours = w.key_node(id, KEY_OBJECT);
      ASSERT_TRUE(theirs && ours);
      EXPECT_LT(matrix_gap((Object*)ours->data, theirs), 2e-4f) << "joint " << id << " frame " << frame;
    }
  }
  lib.release(file);
}

TEST(RotationOracle, RotatingCubeStaysOnTheKeyAxisAndAgreesWithLib3ds) {
  REQUIRE_TESTDATA();
  Lib3dsLibrary lib;
  if (!lib.ok()) GTEST_SKIP() << "lib3ds shared library not found";
  std::string path = testdata_path("3ds/RotatingCube.3DS");
  Lib3dsFile* file = lib.load(path.c_str());
  ASSERT_TRUE(file);
  LoadedWorld w(read_file(path), false);
  ASSERT_EQ(w.motion_result, 0);
  KeyNode* node = w.key_node(0, KEY_OBJECT);
  ASSERT_TRUE(node && node->tracks[2]);
  Object* o = (Object*)node->data;
  Key* key = node->tracks[2]->first_key;
  while (key && key->frame != 146) key = key->next;
  ASSERT_TRUE(key);
  vec3 axis = {key->value[1], key->value[2], key->value[3]};
  // From frame 145 to 146 the cube turns about the key's axis (world space:
  // keys turn on the left), so the axis keeps its direction under the turn
  // R(f) R(145)^-1.
  w.pose(145);
  mat34 start = o->matrix;
  for (int i = 0; i <= 40; i++) {
    float frame = 144 + i * 0.05f;
    w.pose(frame);
    lib.file_eval(file, frame);
    EXPECT_LT(matrix_gap(o, file->nodes), 2e-3f) << frame;
    if (frame < 145) continue;
    vec3 back, turned;
    // R(145)^-1 is its transpose; then R(f).
    for (int r = 0; r < 3; r++)
      (&back.x)[r] = start.m[0][r] * axis.x + start.m[1][r] * axis.y + start.m[2][r] * axis.z;
    mat_transform_vector(&o->matrix, &back, &turned);
    float dot = turned.x * axis.x + turned.y * axis.y + turned.z * axis.z;
    float cosine = dot / (vec_length(&turned) * vec_length(&axis));
    float lean = std::acos(std::fmin(1.0f, cosine)) * 180 / (float)M_PI;
    EXPECT_LT(lean, 0.5f) << frame;
  }
  // And over the whole animation.
  for (float frame = 0; frame <= 181; frame += 0.5f) {
    w.pose(frame);
    lib.file_eval(file, frame);
    EXPECT_LT(matrix_gap(o, file->nodes), 2e-3f) << frame;
  }
  lib.release(file);
}
#endif
