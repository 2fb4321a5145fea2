// Rotation tracks against lib3ds's evaluation (lib3ds_file_eval and the
// nodes' matrices), opened at run time: the real RotatingCube.3DS, whose key
// at frame 146 turns 6.229 rad about one axis.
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
namespace {

struct Lib3dsEval {
  void* handle = nullptr;
  Lib3dsFile* (*load)(const char*) = nullptr;
  void (*release)(Lib3dsFile*) = nullptr;
  void (*eval)(Lib3dsFile*, Lib3dsFloat) = nullptr;
  Lib3dsEval() {
    for (const char* name : {"lib3ds-1.so.3", "lib3ds.so"}) {
      handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (handle) break;
    }
    if (!handle) return;
    load = (Lib3dsFile * (*)(const char*)) dlsym(handle, "lib3ds_file_load");
    release = (void (*)(Lib3dsFile*))dlsym(handle, "lib3ds_file_free");
    eval = (void (*)(Lib3dsFile*, Lib3dsFloat))dlsym(handle, "lib3ds_file_eval");
  }
  ~Lib3dsEval() {
    if (handle) dlclose(handle);
  }
  bool ok() const { return load && release && eval; }
};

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

}  // namespace

TEST(RotationOracle, RotatingCubeStaysOnTheKeyAxisAndAgreesWithLib3ds) {
  REQUIRE_TESTDATA();
  Lib3dsEval lib;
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
    lib.eval(file, frame);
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
    lib.eval(file, frame);
    EXPECT_LT(matrix_gap(o, file->nodes), 2e-3f) << frame;
  }
  lib.release(file);
}
#endif
