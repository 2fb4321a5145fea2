// E3D: the engine's own scene format, a flat little-endian dump of a World.
// Header (magic 0xBACA, version 1, contents 1 or 3), then chunks of
// (u16 id, u32 data length, data): one per world node (0x300 + type bit),
// then the frame range 0x200 and one per key node (0x400 + type bit).
//
// Two choices the format leaves open, made so that a round trip is exact:
// - faces are five 32-bit integers on both sides; a face without a material
//   is written with the material id 0xFFFFFFFF and reads back without one;
// - rotation keys store the running angle and the axis; the reader rebuilds
//   each key's absolute orientation from them (each key's own turn is the
//   difference of running angles, applied after the previous orientation)
//   and prepares the track with the rotation set-up, as the 3DS reader does.
// Morph keys carry ease values that the morph blend uses, but integer tracks
// store none; a morph track with ease is followed by a chunk 0x480 holding
// them (node id, key count, then ease_to and ease_from per key). Readers that
// do not know the chunk skip it as any unknown chunk.
#include "engine/e3dfile.h"

#include <cmath>
#include <cstring>

#include "engine/world.h"
#include "gfxlib/mem.h"
#include "math/spline.h"

namespace {

const uint32_t E3D_MAGIC = 0xBACA;
const uint32_t E3D_VERSION = 1;
const uint32_t E3D_NO_MATERIAL = 0xFFFFFFFFu;
const uint16_t E3D_FRAME_RANGE = 0x200;
const uint16_t E3D_MORPH_EASE = 0x480;
const uint32_t MORPH_SLOT = 3;

enum { NAME_SIZE = 64 };

// The reader's only state: the name buffer, and the file size of the pass
// (so that counts from the file are checked before anything is allocated).
struct E3dReaderState {
  World* world;  // the world the pass builds into
  char name_buffer[NAME_SIZE];
  uint32_t file_size;
};
E3dReaderState e3d_reader;

// ---- reading ---------------------------------------------------------------

int get_u32(VFile* f, uint32_t* out) { return vfile_read(out, 4, 1, f) == 1; }
int get_i32(VFile* f, int32_t* out) { return vfile_read(out, 4, 1, f) == 1; }
int get_f32(VFile* f, float* out) { return vfile_read(out, 4, 1, f) == 1; }
int get_floats(VFile* f, float* out, uint32_t n) { return vfile_read(out, 4, n, f) == n; }
int get_vec(VFile* f, vec3* out) { return get_floats(f, &out->x, 3); }

void* alloc_zeroed(uint32_t size) {
  void* p = mem_alloc(size, "e3dfile", __LINE__);
  if (p) memset(p, 0, size);
  return p;
}

uint32_t bytes_left(VFile* f) {
  uint32_t pos = vfile_tell(f);
  return pos < e3d_reader.file_size ? e3d_reader.file_size - pos : 0;
}

// Reads a zero-ended string; names longer than the buffer are cut to 63
// bytes (the rest is read and dropped). The copy comes from mem_alloc.
int read_string(VFile* f, char** out) {
  uint32_t len = 0;
  for (;;) {
    uint8_t c;
    if (vfile_read(&c, 1, 1, f) != 1) return ENGINE_ERR_READ;
    if (c == 0) break;
    if (len < NAME_SIZE - 1) e3d_reader.name_buffer[len++] = (char)c;
  }
  e3d_reader.name_buffer[len] = 0;
  char* copy = (char*)mem_alloc(len + 1, "e3dfile", __LINE__);
  if (!copy) return ENGINE_ERR_MEMORY;
  memcpy(copy, e3d_reader.name_buffer, len + 1);
  *out = copy;
  return ENGINE_OK;
}

// The first world node whose record has the id and the wanted type. A
// record of another type under the same id would be posed or drawn as the
// wrong structure, so it does not count.
void* find_record(uint32_t id, uint32_t type) {
  World* w = e3d_reader.world;
  for (WorldNode* n = w ? w->first_node : nullptr; n; n = n->next)
    if (n->type == type && ((RecordHead*)n->data)->id == id) return n->data;
  return nullptr;
}

void free_record(uint32_t type, void* record) {
  if (!record) return;
  mem_free(((RecordHead*)record)->name, "e3dfile", __LINE__);
  if (type == WORLD_OBJECT) {
    mem_free(((Object*)record)->vertices, "e3dfile", __LINE__);
    mem_free(((Object*)record)->faces, "e3dfile", __LINE__);
  }
  if (type == WORLD_MATERIAL) {
    Material* m = (Material*)record;
    mem_free(m->texture_map.file_name, "e3dfile", __LINE__);
    mem_free(m->bump_map.file_name, "e3dfile", __LINE__);
    mem_free(m->reflection_map.file_name, "e3dfile", __LINE__);
  }
  mem_free(record, "e3dfile", __LINE__);
}

// Appends a record read whole; on failure the record is released here.
int finish_record(int result, uint32_t type, void* record) {
  if (result == ENGINE_OK) result = world_add_node_in(e3d_reader.world, type, record);
  if (result != ENGINE_OK) free_record(type, record);
  return result;
}

int read_camera(VFile* f) {
  Camera* c = (Camera*)alloc_zeroed(sizeof(Camera));
  if (!c) return ENGINE_ERR_MEMORY;
  int r = read_string(f, &c->name);
  if (r == ENGINE_OK &&
      !(get_u32(f, &c->id) && get_i32(f, &c->parent_id) && get_i32(f, &c->target_parent_id) &&
        get_vec(f, &c->position) && get_vec(f, &c->target) && get_f32(f, &c->fov) &&
        get_f32(f, &c->roll)))
    r = ENGINE_ERR_READ;
  return finish_record(r, WORLD_CAMERA, c);
}

int read_light(VFile* f) {
  Light* l = (Light*)alloc_zeroed(sizeof(Light));
  if (!l) return ENGINE_ERR_MEMORY;
  int r = read_string(f, &l->name);
  if (r == ENGINE_OK &&
      !(get_u32(f, &l->id) && get_i32(f, &l->parent_id) && get_i32(f, &l->target_parent_id) &&
        get_u32(f, &l->flags) && get_vec(f, &l->position)))
    r = ENGINE_ERR_READ;
  if (r == ENGINE_OK && l->flags == LIGHT_SPOT &&
      !(get_vec(f, &l->target) && get_f32(f, &l->roll) && get_f32(f, &l->hotspot) &&
        get_f32(f, &l->falloff)))
    r = ENGINE_ERR_READ;
  if (r == ENGINE_OK && !get_floats(f, l->color, 3)) r = ENGINE_ERR_READ;
  return finish_record(r, WORLD_LIGHT, l);
}

int read_object_geometry(VFile* f, Object* o) {
  if (o->vertex_count < 0 || o->face_count < 0) return ENGINE_ERR_READ;
  // Each vertex takes 20 bytes and each face 20 in the file: counts the
  // rest of the file cannot hold are refused before allocating.
  uint64_t need = (uint64_t)o->vertex_count * 20u + (uint64_t)o->face_count * 20u;
  if (need > bytes_left(f)) return ENGINE_ERR_COUNT;
  if (o->vertex_count) {
    o->vertices = (Vertex*)alloc_zeroed((uint32_t)o->vertex_count * (uint32_t)sizeof(Vertex));
    if (!o->vertices) return ENGINE_ERR_MEMORY;
  }
  for (int32_t i = 0; i < o->vertex_count; i++) {
    Vertex* v = &o->vertices[i];
    if (!(get_vec(f, &v->position) && get_f32(f, &v->u) && get_f32(f, &v->v))) return ENGINE_ERR_READ;
  }
  if (o->face_count) {
    o->faces = (Face*)alloc_zeroed((uint32_t)o->face_count * (uint32_t)sizeof(Face));
    if (!o->faces) return ENGINE_ERR_MEMORY;
  }
  for (int32_t i = 0; i < o->face_count; i++) {
    Face* face = &o->faces[i];
    uint32_t w[5];
    if (vfile_read(w, 4, 5, f) != 5) return ENGINE_ERR_READ;
    // A face naming a vertex the object does not have is malformed.
    if (w[0] >= (uint32_t)o->vertex_count || w[1] >= (uint32_t)o->vertex_count ||
        w[2] >= (uint32_t)o->vertex_count)
      return ENGINE_ERR_READ;
    face->a = w[0];
    face->b = w[1];
    face->c = w[2];
    face->flags = w[3];
    face->va = &o->vertices[w[0]];
    face->vb = &o->vertices[w[1]];
    face->vc = &o->vertices[w[2]];
    if (w[4] == E3D_NO_MATERIAL) continue;
    face->material_id = w[4];
    face->material = (Material*)find_record(w[4], WORLD_MATERIAL);
    if (!face->material) return ENGINE_ERR_NOT_FOUND;
  }
  return ENGINE_OK;
}

int read_object(VFile* f) {
  Object* o = (Object*)alloc_zeroed(sizeof(Object));
  if (!o) return ENGINE_ERR_MEMORY;
  int r = read_string(f, &o->name);
  if (r == ENGINE_OK &&
      !(get_u32(f, &o->id) && get_i32(f, &o->parent_id) && get_i32(f, &o->vertex_count) &&
        get_i32(f, &o->face_count) && get_u32(f, &o->flags) && get_vec(f, &o->pivot)))
    r = ENGINE_ERR_READ;
  if (r == ENGINE_OK) {
    if (o->flags & OBJECT_DUMMY) {
      o->vertex_count = 0;
      o->face_count = 0;
    } else {
      r = read_object_geometry(f, o);
    }
  }
  return finish_record(r, WORLD_OBJECT, o);
}

int read_map(VFile* f, TextureMap* map) {
  char* name = nullptr;
  int r = read_string(f, &name);
  if (r != ENGINE_OK) return r;
  if (name[0]) {
    map->file_name = name;
  } else {
    mem_free(name, "e3dfile", __LINE__);
  }
  if (!(get_u32(f, &map->tiling) && get_f32(f, &map->u_scale) && get_f32(f, &map->v_scale) &&
        get_f32(f, &map->u_offset) && get_f32(f, &map->v_offset) && get_f32(f, &map->rotation)))
    return ENGINE_ERR_READ;
  return ENGINE_OK;
}

int read_material(VFile* f) {
  Material* m = (Material*)alloc_zeroed(sizeof(Material));
  if (!m) return ENGINE_ERR_MEMORY;
  int r = read_string(f, &m->name);
  if (r == ENGINE_OK &&
      !(get_u32(f, &m->id) && get_u32(f, &m->shading) && get_u32(f, &m->flags) &&
        get_floats(f, m->ambient, 3) && get_floats(f, m->diffuse, 3) && get_floats(f, m->specular, 3) &&
        get_f32(f, &m->shininess) && get_f32(f, &m->shininess_strength) && get_f32(f, &m->transparency) &&
        get_f32(f, &m->transparency_falloff) && get_f32(f, &m->reflect_blur) && get_f32(f, &m->self_illum)))
    r = ENGINE_ERR_READ;
  if (r == ENGINE_OK) r = read_map(f, &m->texture_map);
  if (r == ENGINE_OK) r = read_map(f, &m->bump_map);
  if (r == ENGINE_OK) r = read_map(f, &m->reflection_map);
  return finish_record(r, WORLD_MATERIAL, m);
}

int read_ambient(VFile* f) {
  Ambient* a = (Ambient*)alloc_zeroed(sizeof(Ambient));
  if (!a) return ENGINE_ERR_MEMORY;
  int r = read_string(f, &a->name);
  if (r == ENGINE_OK && !(get_u32(f, &a->id) && get_floats(f, a->color, 3))) r = ENGINE_ERR_READ;
  return finish_record(r, WORLD_AMBIENT, a);
}

int read_frame_range(VFile* f) {
  World* w = e3d_reader.world;
  float range[2];
  if (!get_floats(f, range, 2)) return ENGINE_ERR_READ;
  w->start_frame = range[0];
  w->end_frame = range[1];
  return ENGINE_OK;
}

// Per key node type: the record type its data must be, and the track kinds
// stored in slot order (the spot light's two unused slots are not stored).
struct KeyNodeLayout {
  uint32_t type;
  uint32_t record_type;
  uint32_t stored;
  uint32_t kinds[5];
};

const KeyNodeLayout key_node_layouts[] = {
    {KEY_CAMERA, WORLD_CAMERA, 3, {TRACK_POSITION, TRACK_FOV, TRACK_ROLL}},
    {KEY_CAMERA_TARGET, WORLD_CAMERA, 1, {TRACK_POSITION}},
    {KEY_OMNI, WORLD_LIGHT, 2, {TRACK_POSITION, TRACK_COLOR}},
    {KEY_SPOT, WORLD_LIGHT, 3, {TRACK_POSITION, TRACK_COLOR, TRACK_ROLL}},
    {KEY_SPOT_TARGET, WORLD_LIGHT, 1, {TRACK_POSITION}},
    {KEY_OBJECT, WORLD_OBJECT, 5, {TRACK_POSITION, TRACK_SCALE, TRACK_ROTATION, TRACK_MORPH, TRACK_HIDE}},
    {KEY_AMBIENT, WORLD_AMBIENT, 1, {TRACK_COLOR}},
};

const KeyNodeLayout* layout_of(uint32_t type) {
  for (const KeyNodeLayout& l : key_node_layouts)
    if (l.type == type) return &l;
  return nullptr;
}

// Floats of a key's value by track kind; 0 for the integer kinds.
uint32_t value_floats(uint32_t kind) {
  switch (kind) {
    case TRACK_FOV:
    case TRACK_ROLL: return 1;
    case TRACK_ROTATION: return 4;
    case TRACK_MORPH:
    case TRACK_HIDE: return 0;
    default: return 3;
  }
}

// Absolute orientation of every rotation key from the running angles.
void rebuild_rotations(Track* track) {
  quat running;
  quat_identity(&running);
  float previous_angle = 0;
  for (Key* k = track->first_key; k; k = k->next) {
    quat turn;
    quat_from_angle_axis(k->value[0] - previous_angle, k->value[1], k->value[2], k->value[3], &turn);
    previous_angle = k->value[0];
    quat_mul(&turn, &running, &running);
    k->rotation = running;
  }
}

int read_track(VFile* f, uint32_t kind, Track** slot) {
  uint32_t count;
  if (!get_u32(f, &count)) return ENGINE_ERR_READ;
  if (count == 0) return ENGINE_OK;
  uint32_t floats = value_floats(kind);
  // The mode, then per key its frame and value (and five spline floats for
  // the float kinds): a count the rest of the file cannot hold is refused
  // before any key is allocated.
  uint64_t key_bytes = floats ? 4u + 4u * floats + 20u : 8u;
  if (4u + (uint64_t)count * key_bytes > bytes_left(f)) return ENGINE_ERR_COUNT;
  Track* track = (Track*)alloc_zeroed(sizeof(Track));
  if (!track) return ENGINE_ERR_MEMORY;
  *slot = track;
  if (!get_u32(f, &track->mode)) return ENGINE_ERR_READ;
  for (uint32_t i = 0; i < count; i++) {
    Key* key = (Key*)alloc_zeroed(sizeof(Key));
    if (!key) return ENGINE_ERR_MEMORY;
    float frame;
    int ok = get_f32(f, &frame);
    if (ok && floats) {
      ok = get_floats(f, key->value, floats) && get_f32(f, &key->tension) && get_f32(f, &key->bias) &&
           get_f32(f, &key->continuity) && get_f32(f, &key->ease_to) && get_f32(f, &key->ease_from);
    } else if (ok) {
      ok = vfile_read(&key->value[0], 4, 1, f) == 1;
    }
    // Frames become whole key frames; one that no 32-bit frame can hold is
    // not a frame at all.
    if (ok && !(frame > -2147483648.0f && frame < 2147483648.0f)) ok = 0;
    if (!ok) {
      mem_free(key, "e3dfile", __LINE__);
      return ENGINE_ERR_READ;
    }
    track_add_key(track, key, (int32_t)frame);
  }
  if (kind == TRACK_ROTATION) {
    rebuild_rotations(track);
    track_setup_rotation(track);
  } else if (floats) {
    track_setup(track);
  }
  return ENGINE_OK;
}

int read_key_node(VFile* f, uint32_t chunk_id) {
  uint32_t type = 1u << (chunk_id - 0x400);
  const KeyNodeLayout* layout = layout_of(type);
  uint32_t slots = key_node_slot_count(type);
  Track** tracks = (Track**)alloc_zeroed(slots * (uint32_t)sizeof(Track*));
  if (!tracks) return ENGINE_ERR_MEMORY;
  uint32_t id, record_id;
  int32_t parent_id;
  if (!(get_u32(f, &id) && get_i32(f, &parent_id) && get_u32(f, &record_id))) {
    mem_free(tracks, "e3dfile", __LINE__);
    return ENGINE_ERR_READ;
  }
  void* record = find_record(record_id, layout->record_type);
  if (!record) {
    mem_free(tracks, "e3dfile", __LINE__);
    return ENGINE_ERR_NOT_FOUND;
  }
  int r = world_add_key_node_in(e3d_reader.world, type, id, parent_id, tracks, record);
  if (r != ENGINE_OK) {
    mem_free(tracks, "e3dfile", __LINE__);
    return r;
  }
  // From here the key node owns its slots; on failure the scene API frees it.
  for (uint32_t s = 0; s < layout->stored; s++) {
    r = read_track(f, layout->kinds[s], &tracks[s]);
    if (r != ENGINE_OK) return r;
  }
  return ENGINE_OK;
}

// Ease values of a morph track written just before (see the top of the file).
// A chunk that matches no morph track of that many keys changes nothing.
int read_morph_ease(VFile* f) {
  uint32_t node_id, count;
  if (!(get_u32(f, &node_id) && get_u32(f, &count))) return ENGINE_ERR_READ;
  KeyNode* node = e3d_reader.world->last_key_node;
  if (!node || node->id != node_id || node->type != KEY_OBJECT || !node->tracks) return ENGINE_OK;
  Track* track = node->tracks[MORPH_SLOT];
  if (!track || track->key_count != count) return ENGINE_OK;
  for (Key* k = track->first_key; k; k = k->next)
    if (!(get_f32(f, &k->ease_to) && get_f32(f, &k->ease_from))) return ENGINE_ERR_READ;
  return ENGINE_OK;
}

int on_camera(VFile* f, uint32_t) { return read_camera(f); }
int on_light(VFile* f, uint32_t) { return read_light(f); }
int on_object(VFile* f, uint32_t) { return read_object(f); }
int on_material(VFile* f, uint32_t) { return read_material(f); }
int on_ambient(VFile* f, uint32_t) { return read_ambient(f); }
int on_frame_range(VFile* f, uint32_t) { return read_frame_range(f); }
int on_key_node(VFile* f, uint32_t id) { return read_key_node(f, id); }
int on_morph_ease(VFile* f, uint32_t) { return read_morph_ease(f); }

// ---- writing ---------------------------------------------------------------

void put_u16(FILE* s, uint16_t v) { fwrite(&v, 2, 1, s); }
void put_u32(FILE* s, uint32_t v) { fwrite(&v, 4, 1, s); }
void put_i32(FILE* s, int32_t v) { fwrite(&v, 4, 1, s); }
void put_f32(FILE* s, float v) { fwrite(&v, 4, 1, s); }
void put_floats(FILE* s, const float* v, uint32_t n) { fwrite(v, 4, n, s); }
void put_vec(FILE* s, const vec3* v) { put_floats(s, &v->x, 3); }
void put_string(FILE* s, const char* text) {
  if (text) fwrite(text, 1, strlen(text), s);
  fputc(0, s);
}

void write_camera(FILE* s, const void* record) {
  const Camera* c = (const Camera*)record;
  put_string(s, c->name);
  put_u32(s, c->id);
  put_i32(s, c->parent_id);
  put_i32(s, c->target_parent_id);
  put_vec(s, &c->position);
  put_vec(s, &c->target);
  put_f32(s, c->fov);
  put_f32(s, c->roll);
}

void write_light(FILE* s, const void* record) {
  const Light* l = (const Light*)record;
  put_string(s, l->name);
  put_u32(s, l->id);
  put_i32(s, l->parent_id);
  put_i32(s, l->target_parent_id);
  put_u32(s, l->flags);
  put_vec(s, &l->position);
  if (l->flags == LIGHT_SPOT) {
    put_vec(s, &l->target);
    put_f32(s, l->roll);
    put_f32(s, l->hotspot);
    put_f32(s, l->falloff);
  }
  put_floats(s, l->color, 3);
}

void write_object(FILE* s, const void* record) {
  const Object* o = (const Object*)record;
  uint32_t flags = o->flags & ~(uint32_t)(OBJECT_HIDDEN | OBJECT_MORPHING);
  put_string(s, o->name);
  put_u32(s, o->id);
  put_i32(s, o->parent_id);
  put_i32(s, o->vertex_count);
  put_i32(s, o->face_count);
  put_u32(s, flags);
  put_vec(s, &o->pivot);
  if (flags & OBJECT_DUMMY) return;
  for (int32_t i = 0; i < o->vertex_count && o->vertices; i++) {
    const Vertex* v = &o->vertices[i];
    put_vec(s, &v->position);
    put_f32(s, v->u);
    put_f32(s, v->v);
  }
  for (int32_t i = 0; i < o->face_count && o->faces; i++) {
    const Face* face = &o->faces[i];
    const uint32_t w[5] = {face->a, face->b, face->c, face->flags,
                           face->material ? face->material_id : E3D_NO_MATERIAL};
    fwrite(w, 4, 5, s);
  }
}

void write_map(FILE* s, const TextureMap* map) {
  put_string(s, map->file_name);
  put_u32(s, map->tiling);
  put_f32(s, map->u_scale);
  put_f32(s, map->v_scale);
  put_f32(s, map->u_offset);
  put_f32(s, map->v_offset);
  put_f32(s, map->rotation);
}

void write_material(FILE* s, const void* record) {
  const Material* m = (const Material*)record;
  put_string(s, m->name);
  put_u32(s, m->id);
  put_u32(s, m->shading);
  put_u32(s, m->flags);
  put_floats(s, m->ambient, 3);
  put_floats(s, m->diffuse, 3);
  put_floats(s, m->specular, 3);
  put_f32(s, m->shininess);
  put_f32(s, m->shininess_strength);
  put_f32(s, m->transparency);
  put_f32(s, m->transparency_falloff);
  put_f32(s, m->reflect_blur);
  put_f32(s, m->self_illum);
  write_map(s, &m->texture_map);
  write_map(s, &m->bump_map);
  write_map(s, &m->reflection_map);
}

void write_ambient(FILE* s, const void* record) {
  const Ambient* a = (const Ambient*)record;
  put_string(s, a->name);
  put_u32(s, a->id);
  put_floats(s, a->color, 3);
}

void write_track(FILE* s, uint32_t kind, const Track* track) {
  if (!track || !track->first_key) {
    put_u32(s, 0);
    return;
  }
  uint32_t count = 0;
  for (const Key* k = track->first_key; k; k = k->next) count++;
  put_u32(s, count);
  put_u32(s, track->mode);
  uint32_t floats = value_floats(kind);
  for (const Key* k = track->first_key; k; k = k->next) {
    put_f32(s, k->frame);
    if (!floats) {
      fwrite(&k->value[0], 4, 1, s);
      continue;
    }
    put_floats(s, k->value, floats);
    put_f32(s, k->tension);
    put_f32(s, k->bias);
    put_f32(s, k->continuity);
    put_f32(s, k->ease_to);
    put_f32(s, k->ease_from);
  }
}

int has_ease(const Track* track) {
  for (const Key* k = track->first_key; k; k = k->next)
    if (k->ease_to != 0 || k->ease_from != 0) return 1;
  return 0;
}

void write_key_node(FILE* s, const KeyNode* node) {
  const KeyNodeLayout* layout = layout_of(node->type);
  put_u32(s, node->id);
  put_i32(s, node->parent ? (int32_t)node->parent->id : -1);
  put_u32(s, node->data ? ((const RecordHead*)node->data)->id : 0);
  for (uint32_t slot = 0; slot < layout->stored; slot++)
    write_track(s, layout->kinds[slot], node->tracks ? node->tracks[slot] : nullptr);
}

// Writes a chunk header with a zero length, lets `body` write the data,
// then goes back to fill in the true length.
template <typename Body>
void write_chunk(FILE* s, uint16_t id, Body body) {
  put_u16(s, id);
  long length_at = ftell(s);
  put_u32(s, 0);
  long start = ftell(s);
  body();
  long end = ftell(s);
  fseek(s, length_at, SEEK_SET);
  put_u32(s, (uint32_t)(end - start));
  fseek(s, end, SEEK_SET);
}

struct E3dChunkRow {
  uint16_t id;
  int (*read)(VFile* f, uint32_t id);
  void (*write)(FILE* s, const void* record);
};

// World chunks: 0x300 + the bit number of the world node type.
const E3dChunkRow e3d_world_chunk_table[] = {
    {0x300, on_camera, write_camera},     {0x301, on_light, write_light},
    {0x302, on_object, write_object},     {0x303, on_material, write_material},
    {0x304, on_ambient, write_ambient},
};

// Motion chunks: the frame range (written by save_e3d itself) and one row
// per key node type, 0x400 + its bit number (written by write_key_node).
const E3dChunkRow e3d_motion_chunk_table[] = {
    {0x200, on_frame_range, nullptr}, {0x400, on_key_node, nullptr}, {0x401, on_key_node, nullptr},
    {0x402, on_key_node, nullptr},    {0x403, on_key_node, nullptr}, {0x404, on_key_node, nullptr},
    {0x405, on_key_node, nullptr},    {0x406, on_key_node, nullptr}, {E3D_MORPH_EASE, on_morph_ease, nullptr},
};

uint16_t bit_number(uint32_t type) {
  uint16_t n = 0;
  while (type > 1) {
    type >>= 1;
    n++;
  }
  return n;
}

int run_pass(World* world, VFile* f, const E3dChunkRow* table, uint32_t rows) {
  if (!world) return ENGINE_ERR_NO_WORLD;
  e3d_reader.world = world;
  vfile_seek(f, 0, 2);
  e3d_reader.file_size = vfile_tell(f);
  vfile_seek(f, 0, 0);
  uint32_t header[3];
  if (vfile_read(header, 4, 3, f) != 3) return ENGINE_ERR_READ;
  while (vfile_tell(f) < e3d_reader.file_size) {
    uint16_t id;
    uint32_t length;
    if (vfile_read(&id, 2, 1, f) != 1 || vfile_read(&length, 4, 1, f) != 1) return ENGINE_ERR_READ;
    uint32_t data_start = vfile_tell(f);
    // A length running past the end of the file ends the walk there.
    uint64_t end = (uint64_t)data_start + length;
    if (end > e3d_reader.file_size) end = e3d_reader.file_size;
    for (uint32_t i = 0; i < rows; i++) {
      if (table[i].id != id) continue;
      int r = table[i].read(f, id);
      if (r != ENGINE_OK) return r;
      break;
    }
    vfile_seek(f, (int32_t)end, 0);
  }
  return ENGINE_OK;
}

}  // namespace

int read_e3d_world_in(World* world, VFile* file) {
  return run_pass(world, file, e3d_world_chunk_table,
                  sizeof e3d_world_chunk_table / sizeof e3d_world_chunk_table[0]);
}

int read_e3d_motion_in(World* world, VFile* file) {
  if (!world || !world->first_node) return ENGINE_ERR_NO_WORLD;
  return run_pass(world, file, e3d_motion_chunk_table,
                  sizeof e3d_motion_chunk_table / sizeof e3d_motion_chunk_table[0]);
}

int read_e3d_world(VFile* file) { return read_e3d_world_in(engine_state.current_world, file); }

int read_e3d_motion(VFile* file) { return read_e3d_motion_in(engine_state.current_world, file); }

int save_e3d(FILE* stream) { return save_e3d_in(engine_state.current_world, stream); }

int save_e3d_in(const World* w, FILE* stream) {
  if (!w) return ENGINE_ERR_NOT_FOUND;
  if (!w->first_node) return ENGINE_ERR_NO_WORLD;
  put_u32(stream, E3D_MAGIC);
  put_u32(stream, E3D_VERSION);
  put_u32(stream, w->first_key_node ? 3 : 1);
  for (WorldNode* n = w->first_node; n; n = n->next) {
    uint16_t id = (uint16_t)(0x300 + bit_number(n->type));
    for (const E3dChunkRow& row : e3d_world_chunk_table) {
      if (row.id != id) continue;
      write_chunk(stream, id, [&] { row.write(stream, n->data); });
      break;
    }
  }
  if (!w->first_key_node) return ENGINE_OK;
  write_chunk(stream, E3D_FRAME_RANGE, [&] {
    put_f32(stream, w->start_frame);
    put_f32(stream, w->end_frame);
  });
  for (KeyNode* k = w->first_key_node; k; k = k->next) {
    if (!layout_of(k->type)) continue;
    write_chunk(stream, (uint16_t)(0x400 + bit_number(k->type)), [&] { write_key_node(stream, k); });
    const Track* morph = k->type == KEY_OBJECT && k->tracks ? k->tracks[MORPH_SLOT] : nullptr;
    if (morph && has_ease(morph)) {
      write_chunk(stream, E3D_MORPH_EASE, [&] {
        put_u32(stream, k->id);
        put_u32(stream, morph->key_count);
        for (const Key* key = morph->first_key; key; key = key->next) {
          put_f32(stream, key->ease_to);
          put_f32(stream, key->ease_from);
        }
      });
    }
  }
  return ENGINE_OK;
}
