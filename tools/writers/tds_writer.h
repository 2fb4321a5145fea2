// 3D Studio (.3ds) scene writer for the content generators (never linked
// into the demo). A scene is described by plain records and written in one
// call; the file loads in our reader, in lib3ds and in assimp.
//
// Coordinates are the file's own: right-handed, z up (the engine's reader
// exchanges y and z when it loads). Mesh points are in world space; the
// mesh matrix holds the object's local axes and origin. Angles in rotation
// keys are radians, each key's turn relative to the previous key; camera
// bank and fov/roll keys are degrees.
//
//   TdsScene s;
//   TdsMesh& m = ...; s.meshes.push_back(m);
//   tds_write("logo.3ds", &s);
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TdsVec3 {
  float x, y, z;
};
struct TdsRgb {
  float r, g, b;  // 0..1
};

// One map of a material (texture, reflection or bump). Absent when `file`
// is empty.
struct TdsMap {
  std::string file;     // picture name, looked up beside the scene file
  int strength = 100;   // percent
  uint16_t tiling = 0;  // 3DS map tiling flags
  float u_scale = 1.0f, v_scale = 1.0f, u_offset = 0.0f, v_offset = 0.0f, rotation = 0.0f;
};

// 3DS shading values.
enum { TDS_SHADE_WIRE = 0, TDS_SHADE_FLAT = 1, TDS_SHADE_GOURAUD = 2, TDS_SHADE_PHONG = 3, TDS_SHADE_METAL = 4 };

struct TdsMaterial {
  std::string name;
  TdsRgb ambient = {0.2f, 0.2f, 0.2f}, diffuse = {0.8f, 0.8f, 0.8f}, specular = {1.0f, 1.0f, 1.0f};
  int shininess = 20, shininess_strength = 50;  // percent
  int transparency = 0, transparency_falloff = 0, reflect_blur = 0, self_illum = 0;  // percent
  uint16_t shading = TDS_SHADE_GOURAUD;
  bool two_sided = false, additive = false, wire = false, soften = false;
  TdsMap texture, reflection, bump;
};

struct TdsFace {
  uint16_t a, b, c;
  uint16_t flags;  // 0x0007 edge visibility; 0x0008 u wrap, 0x0010 v wrap
};

// Faces listed by index that use one material.
struct TdsFaceGroup {
  std::string material;
  std::vector<uint16_t> faces;
};

struct TdsMesh {
  std::string name;
  std::vector<TdsVec3> points;  // world space
  std::vector<float> uv;        // 2 per point (u, v), or empty
  std::vector<TdsFace> faces;   // counter-clockwise seen from outside
  // Local x, y, z axes and origin (world space), 3 floats each.
  float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::vector<TdsFaceGroup> groups;
  std::vector<uint32_t> smoothing;  // one group mask per face, or empty
};

struct TdsLight {
  std::string name;
  TdsVec3 position = {0, 0, 0};
  TdsRgb color = {1, 1, 1};
  bool spot = false;
  TdsVec3 target = {0, 0, 0};  // spot only
  float hotspot = 30.0f, falloff = 45.0f;  // degrees, spot only
};

struct TdsCamera {
  std::string name;
  TdsVec3 position = {0, 0, 0}, target = {0, 1, 0};
  float bank = 0.0f;   // degrees
  float lens = 50.0f;  // mm
};

// One key. Spline parameters of 0 are left out of the file.
struct TdsKey {
  int frame = 0;
  float tension = 0, continuity = 0, bias = 0, ease_to = 0, ease_from = 0;
  float v[4] = {0, 0, 0, 0};  // position/scale xyz, colour rgb, fov/roll v[0],
                              // rotation: angle (radians), axis xyz
  std::string morph;          // morph keys: the target object's name
};

// Track modes as stored in the file's track flags.
enum { TDS_TRACK_ONCE = 0, TDS_TRACK_REPEAT = 2, TDS_TRACK_LOOP = 3 };

struct TdsTrack {
  uint16_t mode = TDS_TRACK_ONCE;
  std::vector<TdsKey> keys;  // in rising frame order; an empty track is not written
};

enum TdsNodeKind {
  TDS_NODE_AMBIENT = 0xB001,
  TDS_NODE_OBJECT = 0xB002,
  TDS_NODE_CAMERA = 0xB003,
  TDS_NODE_CAMERA_TARGET = 0xB004,
  TDS_NODE_OMNI = 0xB005,
  TDS_NODE_SPOT_TARGET = 0xB006,
  TDS_NODE_SPOT = 0xB007,
};

// Node flag of the first flag word: the node is hidden in the editor.
enum { TDS_NODE_HIDDEN = 0x0800 };

// One keyframer node; its number is its index in TdsScene::nodes. Parents
// come before their children. Dummies are object nodes named "$$$DUMMY"
// with their own name in `instance`; the ambient node is named "$AMBIENT$".
struct TdsNode {
  TdsNodeKind kind = TDS_NODE_OBJECT;
  std::string name;
  std::string instance;  // dummies only
  uint16_t flags1 = 0, flags2 = 0;
  int parent = -1;  // index of the parent node
  bool has_pivot = false;
  TdsVec3 pivot = {0, 0, 0};
  // Which tracks a node kind carries: object pos/rot/scale/morph/hide;
  // camera pos/fov/roll; targets pos; omni pos/colour; spot pos/colour/roll;
  // ambient colour.
  TdsTrack pos, rot, scale, fov, roll, color, morph, hide;
};

struct TdsScene {
  TdsRgb ambient = {0, 0, 0};
  std::vector<TdsMaterial> materials;
  std::vector<TdsMesh> meshes;
  std::vector<TdsLight> lights;
  std::vector<TdsCamera> cameras;
  int start_frame = 0, end_frame = 100;
  std::vector<TdsNode> nodes;  // empty: no keyframer
};

// Encodes the scene into `out` (replaced). 1 on success; 0 with a reason in
// `error` when the scene cannot be written as asked (more than 65535 points
// or faces in a mesh, a face or group index out of range, a parent after
// its child, a track on a node kind that has no such track, keys not in
// rising frame order, a node or material group naming nothing, names
// longer than 63 bytes).
int tds_encode(const TdsScene* scene, std::vector<uint8_t>* out, std::string* error);
// Encodes and writes to `path`. 1 on success, 0 on failure (reason in
// `error` when given).
int tds_write(const char* path, const TdsScene* scene, std::string* error);
