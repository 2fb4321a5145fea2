// Scene records of the engine: a World holds a list of WorldNode entries
// (cameras, lights, objects, materials, the ambient light) and a list of
// KeyNode entries (the keyframer hierarchy with its tracks of keys). Every
// record, array and name belongs to the world it hangs in and comes from
// mem_alloc under the source name "engine" (or the reader's own name).
#pragma once
#include <cstdint>

#include "math/math3d.h"
#include "math/spline.h"

// Result codes of the engine, the scene readers and the keyframe code: the
// one convention of this layer (0 = success, a named nonzero code on failure).
// Every operation that can fail returns one of these.
enum {
  ENGINE_OK = 0,
  ENGINE_ERR_MEMORY = 1,
  ENGINE_ERR_OPEN = 2,  // the scene file cannot be opened (it does not exist or cannot be read)
  ENGINE_ERR_READ = 3,
  ENGINE_ERR_VERSION = 4,
  ENGINE_ERR_COUNT = 7,  // a count in the file needs more bytes than the file has left
  ENGINE_ERR_FORMAT = 5,
  ENGINE_ERR_RANGE = SPLINE_ERR_RANGE,  // 6
  ENGINE_ERR_NO_ANIMATION = 8,
  ENGINE_ERR_NO_WORLD = 9,
  ENGINE_ERR_NULL = SPLINE_ERR_NULL,    // 10
  ENGINE_ERR_KEYS = SPLINE_ERR_KEYS,    // 12
  ENGINE_ERR_NOT_FOUND = 256
};

// What a result code means, in a few words for a message ("unknown result"
// for a number that is none of the above).
const char* engine_error_text(int code);

// World node types (WorldNode.type).
enum {
  WORLD_CAMERA = 1,
  WORLD_LIGHT = 2,
  WORLD_OBJECT = 4,
  WORLD_MATERIAL = 8,
  WORLD_AMBIENT = 16
};

// Object flags.
enum {
  OBJECT_HIDDEN = 1,       // from the hide track, at every update
  OBJECT_HIDDEN_NODE = 2,  // the keyframer node carries the hidden flag
  OBJECT_DUMMY = 4,        // no geometry
  OBJECT_MORPHING = 8      // the morph track yields a blend, at every update
};

// Face flags.
enum { FACE_U_WRAP = 1, FACE_V_WRAP = 2 };

// Material flags (drawing compares the whole value with 4 and with 8).
enum {
  MATERIAL_TWO_SIDED = 1,
  MATERIAL_SOFTEN = 2,
  MATERIAL_WIRE = 4,
  MATERIAL_ADDITIVE = 8
};

// Light flags; a 3DS omni light gets 9, a spot light 2.
enum { LIGHT_OMNI = 1, LIGHT_SPOT = 2, LIGHT_NO_GLOW = 4, LIGHT_GL = 8 };

// Key node types (KeyNode.type).
enum {
  KEY_CAMERA = 1,
  KEY_CAMERA_TARGET = 2,
  KEY_OMNI = 4,
  KEY_SPOT = 8,
  KEY_SPOT_TARGET = 16,
  KEY_OBJECT = 32,
  KEY_AMBIENT = 64
};

// Track kinds, named when a track is attached.
enum {
  TRACK_POSITION = 1,
  TRACK_ROTATION = 2,
  TRACK_SCALE = 3,
  TRACK_FOV = 4,
  TRACK_ROLL = 5,
  TRACK_COLOR = 6,
  TRACK_MORPH = 7,
  TRACK_HIDE = 8
};

// Engine flags (EngineState.engine_flags); the default 13 is
// HIERARCHY | MORPH | TRANSFORM.
enum {
  ENGINE_HIERARCHY = 1,
  ENGINE_NORMALS = 2,
  ENGINE_MORPH = 4,
  ENGINE_TRANSFORM = 8,
  ENGINE_SLERP = 16,
  ENGINE_MORPH_NORMALS = 32,
  ENGINE_POSED_NORMALS = 64,
  ENGINE_DEFAULT_FLAGS = 13
};

struct Material;

// The head that all five world records share.
struct RecordHead {
  char* name;
  uint32_t id;
};

struct Vertex {
  vec3 position;       // object space
  vec3 view_position;  // camera space (update)
  vec3 normal;         // object space, only with ENGINE_NORMALS
  vec3 view_normal;    // update, only with ENGINE_NORMALS
  float u, v;          // texture coordinates, 0 when the file has none
};

struct Face {
  uint32_t a, b, c;  // vertex indexes in file winding
  uint32_t flags;    // FACE_U_WRAP, FACE_V_WRAP
  uint32_t material_id;
  Vertex* va;
  Vertex* vb;
  Vertex* vc;
  Material* material;
  vec3 normal;
  vec3 view_normal;
};

struct TextureMap {
  char* file_name;  // null when the material has no such map
  uint32_t tiling;
  float u_scale, v_scale, u_offset, v_offset, rotation;
  uint32_t gl_texture;  // 0 until the texture manager made the texture
};

struct Material {
  char* name;
  uint32_t id;
  uint32_t shading;  // 1 flat, 2 Gouraud, 3 Phong, ...
  uint32_t flags;    // MATERIAL_*
  float ambient[3];
  float diffuse[3];
  float specular[3];
  float shininess;  // fractions 0..1
  float shininess_strength;
  float transparency;
  float transparency_falloff;
  float reflect_blur;
  float self_illum;
  TextureMap texture_map;
  TextureMap bump_map;
  TextureMap reflection_map;
};

struct Object {
  char* name;
  uint32_t id;
  int32_t parent_id;  // -1 for none
  int32_t vertex_count;
  int32_t face_count;
  uint32_t flags;  // OBJECT_*
  Vertex* vertices;
  Face* faces;
  vec3 pivot;
  vec3 position;
  vec3 scale;
  vec3 bbox_min, bbox_max;
  vec3 world_bbox_min, world_bbox_max;
  quat rotation;
  uint32_t morph_from, morph_to;
  float morph_factor;
  mat34 matrix;  // object to world
};

struct Camera {
  char* name;
  uint32_t id;
  int32_t parent_id;
  int32_t target_parent_id;
  vec3 position;
  vec3 target;
  float fov;   // degrees
  float roll;  // degrees
  float screen_width, screen_height, aspect;
  float half_view_width, half_view_height;
  mat34 view_matrix;  // world to camera
};

struct Light {
  char* name;
  uint32_t id;
  int32_t parent_id;
  int32_t target_parent_id;
  uint32_t flags;  // LIGHT_*
  vec3 position;
  vec3 target;
  vec3 view_position;
  vec3 view_target;
  float roll;     // degrees
  float hotspot;  // degrees
  float falloff;  // degrees
  float color[3];
  uint32_t glow_texture;
};

struct Ambient {
  char* name;
  uint32_t id;
  float color[3];
};


struct WorldNode {
  uint32_t type;  // WORLD_*
  void* data;
  WorldNode* next;
  WorldNode* prev;
};

struct KeyNode {
  uint32_t type;  // KEY_*
  uint32_t id;    // keyframer node number
  Track** tracks; // one slot per track of the type; empty slots null
  void* data;     // the posed record
  // Camera, target and light nodes: the record's point when the node was
  // made, posed whenever no position track yields one.
  vec3 local_point;
  KeyNode* parent;
  KeyNode* first_child;
  KeyNode* next_sibling;
  KeyNode* next;
  KeyNode* prev;
};

struct World {
  float start_frame;
  float end_frame;
  float frame;
  WorldNode* first_node;
  WorldNode* last_node;
  KeyNode* first_key_node;
  KeyNode* last_key_node;
  char path[256];  // directory of the scene file with its trailing backslash
};

// The engine context, one per program.
struct EngineState {
  World* current_world;
  Camera* current_camera;
  uint32_t engine_flags;
};
extern EngineState engine_state;

// Number of track slots a key node type has (camera 3, camera target 1,
// omni 2, spot 5, spot target 1, object 5, ambient 1); 0 for an unknown type.
uint32_t key_node_slot_count(uint32_t type);
// Number of those slots that hold tracks (spot: 3; others as above).
uint32_t key_node_used_slots(uint32_t type);

// Slot of a track kind in a key node type, or -1 when the type has none.
int key_node_track_slot(uint32_t type, uint32_t kind);

// List operations. Each takes the world it works in (the "_in" form); the
// form without a world works in current_world, as the scene API's callers
// expect. A null world counts as "no current world" (9).

// Appends a world node at the tail of the world's list.
// 9 without a world, 1 when the entry cannot be allocated.
int world_add_node_in(World* world, uint32_t type, void* record);
int world_add_node(uint32_t type, void* record);
// Appends a key node and links it under the last node whose id is
// parent_id (-1 or no such node: a root). 9 without a world, 1 on
// allocation failure.
int world_add_key_node_in(World* world, uint32_t type, uint32_t id, int32_t parent_id,
                          Track** tracks, void* record);
int world_add_key_node(uint32_t type, uint32_t id, int32_t parent_id, Track** tracks,
                       void* record);
// Puts a track into the slot of the first key node with that id (a track
// already in the slot is freed); 0 when the node's type has no slot for the
// kind, and the track is then not taken. 9 without world or key nodes, 256
// when no key node has the id.
int world_attach_track_in(World* world, uint32_t kind, uint32_t key_node_id, Track* track);
int world_attach_track(uint32_t kind, uint32_t key_node_id, Track* track);
// First world node whose record is named exactly name (out null when none,
// still 0). 9 without a world or with an empty list.
int world_find_by_name_in(const World* world, const char* name, WorldNode** out);
int world_find_by_name(const char* name, WorldNode** out);
// First world node whose record has the id (out null when none, still 0).
// 9 without a world or with an empty list.
int world_find_by_id_in(const World* world, uint32_t id, WorldNode** out);
int world_find_by_id(uint32_t id, WorldNode** out);

// Frees a track with all its keys (null allowed): the keys in the record's
// own block (block_keys) go with it, every other key is freed by itself.
void track_free(Track* track);

// Appends a key at the end of a track at the given frame and makes it the
// cursor. 10 when the track or key is missing.
int track_add_key(Track* track, Key* key, int32_t frame);
