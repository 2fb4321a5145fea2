// The two lists of a world: appending, linking the keyframer hierarchy,
// attaching tracks, lookups by name and id, and appending keys to tracks.
#include <cstring>

#include "engine/world.h"
#include "gfxlib/mem.h"

EngineState engine_state = {nullptr, nullptr, ENGINE_DEFAULT_FLAGS};

const char* engine_error_text(int code) {
  switch (code) {
    case ENGINE_OK: return "success";
    case ENGINE_ERR_MEMORY: return "out of memory";
    case ENGINE_ERR_OPEN: return "the file does not exist or cannot be read";
    case ENGINE_ERR_READ: return "read failed or malformed chunk";
    case ENGINE_ERR_VERSION: return "3DS version below 2";
    case ENGINE_ERR_FORMAT: return "unknown scene extension";
    case ENGINE_ERR_RANGE: return "frame out of range";
    case ENGINE_ERR_COUNT: return "a count needs more bytes than the file has left";
    case ENGINE_ERR_NO_ANIMATION: return "no animation (empty frame range)";
    case ENGINE_ERR_NO_WORLD: return "no world, world nodes or key nodes";
    case ENGINE_ERR_NULL: return "missing world, list, track or key";
    case ENGINE_ERR_KEYS: return "too few keys";
    case ENGINE_ERR_NOT_FOUND: return "a named record does not exist";
  }
  return "unknown result";
}

uint32_t key_node_slot_count(uint32_t type) {
  switch (type) {
    case KEY_CAMERA: return 3;
    case KEY_CAMERA_TARGET: return 1;
    case KEY_OMNI: return 2;
    case KEY_SPOT: return 5;
    case KEY_SPOT_TARGET: return 1;
    case KEY_OBJECT: return 5;
    case KEY_AMBIENT: return 1;
    default: return 0;
  }
}

uint32_t key_node_used_slots(uint32_t type) {
  return type == KEY_SPOT ? 3 : key_node_slot_count(type);
}

int key_node_track_slot(uint32_t type, uint32_t kind) {
  switch (type) {
    case KEY_CAMERA:
      return kind == TRACK_POSITION ? 0 : kind == TRACK_FOV ? 1 : kind == TRACK_ROLL ? 2 : -1;
    case KEY_CAMERA_TARGET:
    case KEY_SPOT_TARGET:
      return kind == TRACK_POSITION ? 0 : -1;
    case KEY_OMNI:
      return kind == TRACK_POSITION ? 0 : kind == TRACK_COLOR ? 1 : -1;
    case KEY_SPOT:
      return kind == TRACK_POSITION ? 0 : kind == TRACK_COLOR ? 1 : kind == TRACK_ROLL ? 2 : -1;
    case KEY_OBJECT:
      switch (kind) {
        case TRACK_POSITION: return 0;
        case TRACK_SCALE: return 1;
        case TRACK_ROTATION: return 2;
        case TRACK_MORPH: return 3;
        case TRACK_HIDE: return 4;
        default: return -1;
      }
    case KEY_AMBIENT:
      return kind == TRACK_COLOR ? 0 : -1;
    default:
      return -1;
  }
}

int world_add_node(uint32_t type, void* record) {
  return world_add_node_in(engine_state.current_world, type, record);
}

int world_add_node_in(World* world, uint32_t type, void* record) {
  if (!world) return ENGINE_ERR_NO_WORLD;
  WorldNode* node = (WorldNode*)mem_alloc(sizeof(WorldNode), "engine", __LINE__);
  if (!node) return ENGINE_ERR_MEMORY;
  node->type = type;
  node->data = record;
  node->next = nullptr;
  node->prev = world->last_node;
  if (world->last_node)
    world->last_node->next = node;
  else
    world->first_node = node;
  world->last_node = node;
  return ENGINE_OK;
}

// The point a camera, target or light node poses, as its record holds it.
static vec3 key_node_point(uint32_t type, const void* record) {
  vec3 zero = {0, 0, 0};
  if (!record) return zero;
  switch (type) {
    case KEY_CAMERA: return ((const Camera*)record)->position;
    case KEY_CAMERA_TARGET: return ((const Camera*)record)->target;
    case KEY_OMNI:
    case KEY_SPOT: return ((const Light*)record)->position;
    case KEY_SPOT_TARGET: return ((const Light*)record)->target;
    default: return zero;
  }
}

int world_add_key_node(uint32_t type, uint32_t id, int32_t parent_id, Track** tracks,
                       void* record) {
  return world_add_key_node_in(engine_state.current_world, type, id, parent_id, tracks, record);
}

int world_add_key_node_in(World* world, uint32_t type, uint32_t id, int32_t parent_id,
                          Track** tracks, void* record) {
  if (!world) return ENGINE_ERR_NO_WORLD;
  KeyNode* node = (KeyNode*)mem_alloc(sizeof(KeyNode), "engine", __LINE__);
  if (!node) return ENGINE_ERR_MEMORY;
  node->type = type;
  node->id = id;
  node->tracks = tracks;
  node->data = record;
  node->local_point = key_node_point(type, record);
  node->parent = nullptr;
  node->first_child = nullptr;
  node->next_sibling = nullptr;
  node->next = nullptr;
  node->prev = world->last_key_node;
  if (world->last_key_node)
    world->last_key_node->next = node;
  else
    world->first_key_node = node;
  world->last_key_node = node;
  if (parent_id == -1) return ENGINE_OK;
  // A node has one sibling link, so it can hang in one child list only:
  // linking it under a second node with the parent's id would cut the first
  // list short and give the node both parents' matrices. It goes under the
  // last node with that id (the new one included), the same node the 3DS
  // reader takes for the record's parent. The update walks one level of
  // children per node, so a node that is its own parent cannot make it loop.
  KeyNode* parent = nullptr;
  for (KeyNode* p = world->first_key_node; p; p = p->next)
    if (p->id == (uint32_t)parent_id) parent = p;
  if (parent) {
    node->parent = parent;
    node->next_sibling = parent->first_child;
    parent->first_child = node;
  }
  return ENGINE_OK;
}

int world_attach_track(uint32_t kind, uint32_t key_node_id, Track* track) {
  return world_attach_track_in(engine_state.current_world, kind, key_node_id, track);
}

int world_attach_track_in(World* world, uint32_t kind, uint32_t key_node_id, Track* track) {
  if (!world || !world->first_key_node) return ENGINE_ERR_NO_WORLD;
  for (KeyNode* node = world->first_key_node; node; node = node->next) {
    if (node->id != key_node_id) continue;
    int slot = key_node_track_slot(node->type, kind);
    if (slot >= 0 && node->tracks) {
      // A second track of one kind for one node replaces the first, which
      // would otherwise be lost to the world's freeing.
      if (node->tracks[slot] != track) track_free(node->tracks[slot]);
      node->tracks[slot] = track;
    }
    return ENGINE_OK;
  }
  return ENGINE_ERR_NOT_FOUND;
}

int world_find_by_name(const char* name, WorldNode** out) {
  return world_find_by_name_in(engine_state.current_world, name, out);
}

int world_find_by_name_in(const World* world, const char* name, WorldNode** out) {
  if (!world || !world->first_node) return ENGINE_ERR_NO_WORLD;
  *out = nullptr;
  for (WorldNode* node = world->first_node; node; node = node->next) {
    const RecordHead* head = (const RecordHead*)node->data;
    if (head && head->name && name && strcmp(head->name, name) == 0) {
      *out = node;
      break;
    }
  }
  return ENGINE_OK;
}

int world_find_by_id(uint32_t id, WorldNode** out) {
  return world_find_by_id_in(engine_state.current_world, id, out);
}

int world_find_by_id_in(const World* world, uint32_t id, WorldNode** out) {
  if (!world || !world->first_node) return ENGINE_ERR_NO_WORLD;
  *out = nullptr;
  for (WorldNode* node = world->first_node; node; node = node->next) {
    const RecordHead* head = (const RecordHead*)node->data;
    if (head && head->id == id) {
      *out = node;
      break;
    }
  }
  return ENGINE_OK;
}

void track_free(Track* track) {
  if (!track) return;
  const Key* block = (const Key*)(track + 1);
  Key* key = track->first_key;
  while (key) {
    Key* next = key->next;
    if (key < block || key >= block + track->block_keys) mem_free(key, "engine", __LINE__);
    key = next;
  }
  mem_free(track, "engine", __LINE__);
}

int track_add_key(Track* track, Key* key, int32_t frame) {
  if (!track || !key) return ENGINE_ERR_NULL;
  key->frame = (float)frame;
  key->next = nullptr;
  key->prev = track->cursor;
  if (track->cursor)
    track->cursor->next = key;
  else
    track->first_key = key;
  track->cursor = key;
  track->last_frame = key->frame;
  track->key_count++;
  return ENGINE_OK;
}
