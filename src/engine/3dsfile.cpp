// 3D Studio reader. Two passes walk the same chunk tree with different
// tables: the world pass builds materials, meshes, lights and cameras, the
// motion pass the keyframer. Every point, direction and matrix is turned
// from the file's z-up into the engine's y-up by exchanging y and z.
//
// Damaged files are handled so: a chunk shorter than its header or a
// truncated header ends the walk, nesting deeper than kMaxDepth is refused,
// names longer than the name buffer are cut, and counts and indexes from the
// file are checked against the arrays they address before any access.
#include "engine/3dsfile.h"

#include <cstring>

#include "engine/world.h"
#include "gfxlib/mem.h"
#include "math/spline.h"

namespace {

enum { kNameSize = 64, kMaxDepth = 32 };

// The file's bytes with a read position. Both passes parse from one block in
// memory: per-value reads through the file layer cost more than the values.
struct Input {
  const uint8_t* data;
  uint32_t size;
  uint32_t pos;
};

// Handler of one chunk: reads the chunk's own data behind its header.
typedef int (*ChunkHandler)(Input* in, uint32_t chunk_id);

struct ChunkRow {
  uint16_t id;
  uint16_t walk;  // 1: the chunk's subchunks are walked after its handler
  ChunkHandler handler;
};

// The reader's state, meaningful during one pass.
struct Reader3ds {
  World* world;  // the world the pass builds into
  void* current_record;
  uint32_t current_type;  // WORLD_* of current_record, 0 for none
  char name_buffer[kNameSize];
  uint32_t parent_chunk_id;
  uint32_t previous_chunk_id;
  int32_t node_id;
  uint32_t depth;
};

Reader3ds reader;

// Stock lenses (mm) and their fields of view (degrees).
const float kLens[9] = {15, 20, 24, 28, 35, 50, 85, 135, 200};
const float kLensFov[9] = {115, 94.285713f, 84, 76.36364f, 63, 46, 28, 18, 12};

const float kByteToUnit = 0.00392156862745098f;

uint32_t bytes_left(const Input* in) { return in->pos < in->size ? in->size - in->pos : 0; }

// Little-endian loads from a position already checked to hold the bytes.
uint16_t load_u16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t load_u32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
float load_f32(const uint8_t* p) {
  uint32_t u = load_u32(p);
  float f;
  memcpy(&f, &u, 4);
  return f;
}

// A read that does not fit takes what is there, as a short file read does:
// the position ends at the end of the file and the read fails.
int short_read(Input* in) {
  if (in->pos < in->size) in->pos = in->size;
  return 0;
}

int read_bytes(Input* in, void* dst, uint32_t n) {
  if (bytes_left(in) < n) return short_read(in);
  memcpy(dst, in->data + in->pos, n);
  in->pos += n;
  return 1;
}

// 1 when `count` items of `size` bytes fit in what is left of the file:
// counts from the file are checked so before anything is allocated for them.
int fits(const Input* in, uint32_t count, uint32_t size) {
  return (uint64_t)count * size <= bytes_left(in);
}

int read_u16(Input* in, uint16_t* out) {
  if (bytes_left(in) < 2) return short_read(in);
  *out = load_u16(in->data + in->pos);
  in->pos += 2;
  return 1;
}

int read_u32(Input* in, uint32_t* out) {
  if (bytes_left(in) < 4) return short_read(in);
  *out = load_u32(in->data + in->pos);
  in->pos += 4;
  return 1;
}

int read_f32(Input* in, float* out) {
  if (bytes_left(in) < 4) return short_read(in);
  *out = load_f32(in->data + in->pos);
  in->pos += 4;
  return 1;
}

int read_floats(Input* in, float* out, int n) {
  for (int i = 0; i < n; i++)
    if (!read_f32(in, &out[i])) return 0;
  return 1;
}

// Reads a zero-ended string into name_buffer, keeping at most 63 bytes of a
// longer one. A 0xFF byte or the end of the file is a read error.
int read_name(Input* in) {
  uint32_t len = 0;
  const uint8_t* p = in->data;
  for (;;) {
    if (in->pos >= in->size) return ENGINE_ERR_READ;
    uint8_t c = p[in->pos++];
    if (c == 0xFF) return ENGINE_ERR_READ;
    if (c == 0) break;
    if (len < kNameSize - 1) reader.name_buffer[len++] = (char)c;
  }
  reader.name_buffer[len] = 0;
  return ENGINE_OK;
}

char* copy_name(void) {
  size_t n = strlen(reader.name_buffer) + 1;
  char* s = (char*)mem_alloc((uint32_t)n, "3dsfile", __LINE__);
  if (s) memcpy(s, reader.name_buffer, n);
  return s;
}

void* alloc_zeroed(uint32_t size) {
  void* p = mem_alloc(size, "3dsfile", __LINE__);
  if (p) memset(p, 0, size);
  return p;
}

// Frees a record made by this reader that could not join the world.
void free_record(void* record) {
  if (!record) return;
  mem_free(((RecordHead*)record)->name, "3dsfile", __LINE__);
  mem_free(record, "3dsfile", __LINE__);
}

// Appends a record and makes it current; frees it when the list entry
// cannot be had.
int add_record(uint32_t type, void* record) {
  int r = world_add_node_in(reader.world, type, record);
  if (r != ENGINE_OK) {
    free_record(record);
    return r;
  }
  reader.current_record = record;
  reader.current_type = type;
  return ENGINE_OK;
}

Object* current_object(void) {
  return reader.current_type == WORLD_OBJECT ? (Object*)reader.current_record : nullptr;
}
Material* current_material(void) {
  return reader.current_type == WORLD_MATERIAL ? (Material*)reader.current_record : nullptr;
}
Light* current_light(void) {
  return reader.current_type == WORLD_LIGHT ? (Light*)reader.current_record : nullptr;
}

// The y/z exchange of a point read as x, y, z.
void set_swapped(vec3* out, const float* p) { vec_set(p[0], p[2], p[1], out); }

// Tables list their chunks by ascending id, so a lookup halves its range.
constexpr bool rows_ascend(const ChunkRow* table, uint32_t rows) {
  for (uint32_t i = 1; i < rows; i++)
    if (table[i - 1].id >= table[i].id) return false;
  return true;
}

const ChunkRow* find_row(const ChunkRow* table, uint32_t rows, uint16_t id) {
  uint32_t low = 0, high = rows;
  while (low < high) {
    uint32_t mid = (low + high) / 2;
    if (table[mid].id < id)
      low = mid + 1;
    else
      high = mid;
  }
  return low < rows && table[low].id == id ? &table[low] : nullptr;
}

int walk(Input* in, uint32_t end, uint32_t parent, const ChunkRow* table, uint32_t rows) {
  reader.parent_chunk_id = parent;
  uint32_t pos = in->pos;
  if (end > in->size) end = in->size;
  while (pos < end) {
    uint16_t id;
    uint32_t length;
    if (!read_u16(in, &id) || !read_u32(in, &length)) return ENGINE_OK;
    // A length that does not cover its own header cannot advance the walk.
    if (length < 6) return ENGINE_OK;
    uint64_t next64 = (uint64_t)pos + length;
    uint32_t next = next64 > in->size ? in->size : (uint32_t)next64;
    const ChunkRow* row = find_row(table, rows, id);
    if (row) {
      if (row->handler) {
        int r = row->handler(in, id);
        if (r != ENGINE_OK) return r;
      }
      if (row->walk) {
        if (reader.depth >= kMaxDepth) return ENGINE_ERR_READ;
        reader.depth++;
        int r = walk(in, next, id, table, rows);
        reader.depth--;
        if (r != ENGINE_OK) return r;
      }
      reader.previous_chunk_id = id;
    }
    in->pos = next;
    pos = next;
  }
  return ENGINE_OK;
}

// The pass over the file's bytes. A memory file is parsed where it lies; a
// disk file is read whole first. The file's position ends where the walk
// ended.
int run_pass(World* world, VFile* f, int32_t first_node_id, const ChunkRow* table, uint32_t rows) {
  if (!f || vfile_is_closed(f)) return ENGINE_ERR_READ;
  reader.world = world;
  reader.node_id = first_node_id;
  reader.current_record = nullptr;
  reader.current_type = 0;
  reader.name_buffer[0] = 0;
  reader.previous_chunk_id = 0;
  reader.depth = 0;
  Input in = {nullptr, 0, 0};
  uint8_t* block = nullptr;
  if (f->kind == VFILE_MEMORY) {
    in.data = f->data;
    in.size = f->size;
  } else {
    vfile_seek(f, 0, 2);
    in.size = vfile_tell(f);
  }
  // Disk offsets beyond 2 GiB cannot be reached through the seek interface.
  if (in.size > 0x7FFFFFFFu) return ENGINE_ERR_READ;
  if (f->kind != VFILE_MEMORY) {
    block = (uint8_t*)mem_alloc(in.size + 1, "3dsfile", __LINE__);
    if (!block) return ENGINE_ERR_MEMORY;
    vfile_seek(f, 0, 0);
    in.data = block;
    in.size = vfile_read(block, 1, in.size, f);
  }
  int r;
  in.pos = 28;
  uint8_t version;
  if (!read_bytes(&in, &version, 1))
    r = ENGINE_ERR_READ;
  else if (version < 2)
    r = ENGINE_ERR_VERSION;
  else {
    in.pos = 0;
    r = walk(&in, in.size, 0, table, rows);
  }
  vfile_seek(f, (int32_t)in.pos, 0);
  mem_free(block, "3dsfile", __LINE__);
  return r;
}

// ---- world pass ----

int on_named_object(Input* in, uint32_t) { return read_name(in); }

int on_mesh(Input*, uint32_t) {
  Object* o = (Object*)alloc_zeroed(sizeof(Object));
  if (!o) return ENGINE_ERR_MEMORY;
  o->name = copy_name();
  if (!o->name) {
    free_record(o);
    return ENGINE_ERR_MEMORY;
  }
  o->id = (uint32_t)reader.node_id++;
  o->parent_id = -1;
  return add_record(WORLD_OBJECT, o);
}

int on_vertices(Input* in, uint32_t) {
  uint16_t n;
  if (!read_u16(in, &n)) return ENGINE_ERR_READ;
  Object* o = current_object();
  if (!o) return ENGINE_OK;
  // A second vertex list would orphan the faces' vertex pointers.
  if (o->vertices) return ENGINE_ERR_READ;
  if (n == 0) return ENGINE_OK;
  if (!fits(in, n, 12)) return ENGINE_ERR_COUNT;
  // Every field is written below, so the block is not cleared first.
  Vertex* v = (Vertex*)mem_alloc((uint32_t)n * sizeof(Vertex), "3dsfile", __LINE__);
  if (!v) return ENGINE_ERR_MEMORY;
  o->vertices = v;
  o->vertex_count = n;
  const vec3 zero = {0, 0, 0};
  const uint8_t* p = in->data + in->pos;
  for (uint32_t i = 0; i < n; i++, p += 12) {
    Vertex* d = &v[i];
    d->position.x = load_f32(p);
    d->position.y = load_f32(p + 8);
    d->position.z = load_f32(p + 4);
    d->view_position = zero;
    d->normal = zero;
    d->view_normal = zero;
    d->u = 0;
    d->v = 0;
  }
  in->pos += (uint32_t)n * 12;
  return ENGINE_OK;
}

int on_faces(Input* in, uint32_t) {
  uint16_t n;
  if (!read_u16(in, &n)) return ENGINE_ERR_READ;
  Object* o = current_object();
  if (!o) return ENGINE_OK;
  if (o->faces) return ENGINE_ERR_READ;
  if (n == 0) return ENGINE_OK;
  if (!fits(in, n, 8)) return ENGINE_ERR_COUNT;
  // Faces are written whole, each once; the ones behind a malformed face are
  // never counted and stay unwritten.
  Face* faces = (Face*)mem_alloc((uint32_t)n * sizeof(Face), "3dsfile", __LINE__);
  if (!faces) return ENGINE_ERR_MEMORY;
  o->faces = faces;
  const vec3 zero = {0, 0, 0};
  const uint32_t count = (uint32_t)o->vertex_count;
  const uint8_t* p = in->data + in->pos;
  for (uint32_t i = 0; i < n; i++, p += 8) {
    uint32_t a = load_u16(p), b = load_u16(p + 2), c = load_u16(p + 4), w = load_u16(p + 6);
    // A face naming a vertex the object does not have cannot be drawn or
    // posed: the mesh is malformed.
    if (a >= count || b >= count || c >= count) {
      o->face_count = (int32_t)i;
      in->pos += (i + 1) * 8;
      return ENGINE_ERR_READ;
    }
    Face* face = &faces[i];
    face->a = a;
    face->b = b;
    face->c = c;
    face->flags = ((w & 0x0008) ? FACE_U_WRAP : 0) | ((w & 0x0010) ? FACE_V_WRAP : 0);
    face->material_id = 0;
    face->va = &o->vertices[a];
    face->vb = &o->vertices[b];
    face->vc = &o->vertices[c];
    face->material = nullptr;
    face->normal = zero;
    face->view_normal = zero;
  }
  o->face_count = n;
  in->pos += (uint32_t)n * 8;
  return ENGINE_OK;
}

int on_material_group(Input* in, uint32_t) {
  int r = read_name(in);
  if (r != ENGINE_OK) return r;
  uint16_t n;
  if (!read_u16(in, &n)) return ENGINE_ERR_READ;
  WorldNode* node = nullptr;
  world_find_by_name_in(reader.world, reader.name_buffer, &node);
  if (!node) return ENGINE_ERR_NOT_FOUND;
  Object* o = current_object();
  RecordHead* head = (RecordHead*)node->data;
  Material* m = node->type == WORLD_MATERIAL ? (Material*)node->data : nullptr;
  // The indexes the file holds are applied even when the list runs past
  // its end, which is then a read error.
  uint32_t whole = bytes_left(in) / 2;
  uint32_t take = n < whole ? n : whole;
  const uint8_t* p = in->data + in->pos;
  for (uint32_t i = 0; i < take; i++, p += 2) {
    uint32_t index = load_u16(p);
    // Indexes beyond the object's faces name nothing and are passed over.
    if (!o || index >= (uint32_t)o->face_count) continue;
    o->faces[index].material_id = head->id;
    o->faces[index].material = m;
  }
  in->pos += take * 2;
  if (take < n) {
    short_read(in);
    return ENGINE_ERR_READ;
  }
  return ENGINE_OK;
}

int on_texture_coords(Input* in, uint32_t) {
  uint16_t n;
  if (!read_u16(in, &n)) return ENGINE_ERR_READ;
  Object* o = current_object();
  // As with material groups, the pairs the file holds are applied first.
  uint32_t whole = bytes_left(in) / 8;
  uint32_t take = n < whole ? n : whole;
  uint32_t apply = o ? (take < (uint32_t)o->vertex_count ? take : (uint32_t)o->vertex_count) : 0;
  const uint8_t* p = in->data + in->pos;
  for (uint32_t i = 0; i < apply; i++, p += 8) {
    o->vertices[i].u = load_f32(p);
    o->vertices[i].v = load_f32(p + 4);
  }
  in->pos += take * 8;
  if (take < n) {
    short_read(in);
    return ENGINE_ERR_READ;
  }
  return ENGINE_OK;
}

int on_mesh_matrix(Input* in, uint32_t) {
  float v[12];
  if (!read_floats(in, v, 12)) return ENGINE_ERR_READ;
  Object* o = current_object();
  if (!o) return ENGINE_OK;
  // Rows are the axes as read, then rows 1/2 and columns 1/2 exchanged.
  mat34 m;
  mat_zero(&m);
  static const int swap[3] = {0, 2, 1};
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) m.m[r][c] = v[swap[r] * 3 + swap[c]];
  vec3 origin;
  set_swapped(&origin, &v[9]);
  mat_invert_axes(&m, &m);
  for (int32_t i = 0; i < o->vertex_count; i++) {
    vec3 d;
    vec_sub(&o->vertices[i].position, &origin, &d);
    vec_set(m.m[0][0] * d.x + m.m[0][1] * d.y + m.m[0][2] * d.z,
            m.m[1][0] * d.x + m.m[1][1] * d.y + m.m[1][2] * d.z,
            m.m[2][0] * d.x + m.m[2][1] * d.y + m.m[2][2] * d.z, &o->vertices[i].position);
  }
  return ENGINE_OK;
}

int on_light(Input* in, uint32_t) {
  float p[3];
  if (!read_floats(in, p, 3)) return ENGINE_ERR_READ;
  Light* l = (Light*)alloc_zeroed(sizeof(Light));
  if (!l) return ENGINE_ERR_MEMORY;
  l->name = copy_name();
  if (!l->name) {
    free_record(l);
    return ENGINE_ERR_MEMORY;
  }
  l->id = (uint32_t)reader.node_id++;
  l->flags = LIGHT_OMNI | LIGHT_GL;
  set_swapped(&l->position, p);
  l->parent_id = -1;
  l->target_parent_id = -1;
  return add_record(WORLD_LIGHT, l);
}

int on_spotlight(Input* in, uint32_t) {
  float v[5];
  if (!read_floats(in, v, 5)) return ENGINE_ERR_READ;
  Light* l = current_light();
  if (!l) return ENGINE_OK;
  set_swapped(&l->target, v);
  l->hotspot = v[3];
  l->falloff = v[4];
  l->flags = LIGHT_SPOT;
  l->roll = 0;
  return ENGINE_OK;
}

int on_camera(Input* in, uint32_t) {
  float v[8];
  if (!read_floats(in, v, 8)) return ENGINE_ERR_READ;
  Camera* c = (Camera*)alloc_zeroed(sizeof(Camera));
  if (!c) return ENGINE_ERR_MEMORY;
  c->name = copy_name();
  if (!c->name) {
    free_record(c);
    return ENGINE_ERR_MEMORY;
  }
  c->id = (uint32_t)reader.node_id++;
  c->roll = v[6];
  float lens = v[7];
  c->fov = 15.0f / lens * 160.0f;
  for (int i = 0; i < 9; i++)
    if (lens == kLens[i]) c->fov = kLensFov[i];
  set_swapped(&c->position, v);
  set_swapped(&c->target, v + 3);
  c->parent_id = -1;
  c->target_parent_id = -1;
  return add_record(WORLD_CAMERA, c);
}

int on_material(Input*, uint32_t) {
  Material* m = (Material*)alloc_zeroed(sizeof(Material));
  if (!m) return ENGINE_ERR_MEMORY;
  m->id = (uint32_t)reader.node_id++;
  return add_record(WORLD_MATERIAL, m);
}

int on_material_name(Input* in, uint32_t) {
  int r = read_name(in);
  if (r != ENGINE_OK) return r;
  Material* m = current_material();
  if (!m) return ENGINE_OK;
  char* name = copy_name();
  if (!name) return ENGINE_ERR_MEMORY;
  mem_free(m->name, "3dsfile", __LINE__);
  m->name = name;
  return ENGINE_OK;
}

int on_shading(Input* in, uint32_t) {
  uint16_t s;
  if (!read_u16(in, &s)) return ENGINE_ERR_READ;
  if (Material* m = current_material()) m->shading = s;
  return ENGINE_OK;
}

int on_material_flag(Input*, uint32_t id) {
  Material* m = current_material();
  if (!m) return ENGINE_OK;
  switch (id) {
    case 0xA081: m->flags |= MATERIAL_TWO_SIDED; break;
    case 0xA08C: m->flags |= MATERIAL_SOFTEN; break;
    case 0xA085: m->flags |= MATERIAL_WIRE; break;
    case 0xA083: m->flags |= MATERIAL_ADDITIVE; break;
  }
  return ENGINE_OK;
}

int on_color(Input* in, uint32_t id) {
  float c[3];
  if (id == 0x0010) {
    if (!read_floats(in, c, 3)) return ENGINE_ERR_READ;
  } else {
    uint8_t b[3];
    if (!read_bytes(in, b, 3)) return ENGINE_ERR_READ;
    for (int i = 0; i < 3; i++) c[i] = b[i] * kByteToUnit;
  }
  float* dst = nullptr;
  Material* m = current_material();
  switch (reader.parent_chunk_id) {
    case 0x4600:
      if (Light* l = current_light()) dst = l->color;
      break;
    case 0xA010: if (m) dst = m->ambient; break;
    case 0xA020: if (m) dst = m->diffuse; break;
    case 0xA030: if (m) dst = m->specular; break;
  }
  if (dst) memcpy(dst, c, sizeof c);
  return ENGINE_OK;
}

int on_percentage(Input* in, uint32_t) {
  uint16_t p;
  if (!read_u16(in, &p)) return ENGINE_ERR_READ;
  Material* m = current_material();
  if (!m) return ENGINE_OK;
  float v = p * 0.01f;
  switch (reader.parent_chunk_id) {
    case 0xA040: m->shininess = v; break;
    case 0xA041: m->shininess_strength = v; break;
    case 0xA050: m->transparency = v; break;
    case 0xA052: m->transparency_falloff = v; break;
    case 0xA053: m->reflect_blur = v; break;
    case 0xA084: m->self_illum = v; break;
  }
  return ENGINE_OK;
}

TextureMap* current_map(void) {
  Material* m = current_material();
  if (!m) return nullptr;
  switch (reader.parent_chunk_id) {
    case 0xA200: return &m->texture_map;
    case 0xA230: return &m->bump_map;
    case 0xA220: return &m->reflection_map;
  }
  return nullptr;
}

int on_map_name(Input* in, uint32_t) {
  int r = read_name(in);
  if (r != ENGINE_OK) return r;
  TextureMap* map = current_map();
  if (!map) return ENGINE_OK;
  char* name = copy_name();
  if (!name) return ENGINE_ERR_MEMORY;
  mem_free(map->file_name, "3dsfile", __LINE__);
  map->file_name = name;
  return ENGINE_OK;
}

int on_map_tiling(Input* in, uint32_t) {
  uint16_t t;
  if (!read_u16(in, &t)) return ENGINE_ERR_READ;
  if (TextureMap* map = current_map()) map->tiling = t;
  return ENGINE_OK;
}

int on_map_float(Input* in, uint32_t id) {
  float v;
  if (!read_f32(in, &v)) return ENGINE_ERR_READ;
  TextureMap* map = current_map();
  if (!map) return ENGINE_OK;
  switch (id) {
    case 0xA354: map->u_scale = v; break;
    case 0xA356: map->v_scale = v; break;
    case 0xA358: map->u_offset = v; break;
    case 0xA35A: map->v_offset = v; break;
    case 0xA35C: map->rotation = v; break;
  }
  return ENGINE_OK;
}

constexpr ChunkRow world_table[] = {
    {0x0010, 0, on_color},            {0x0011, 0, on_color},
    {0x0030, 0, on_percentage},       {0x1200, 1, nullptr},
    {0x2100, 1, nullptr},             {0x3D3D, 1, nullptr},
    {0x3DAA, 1, nullptr},             {0x4000, 1, on_named_object},
    {0x4100, 1, on_mesh},             {0x4110, 0, on_vertices},
    {0x4111, 0, nullptr},             {0x4120, 1, on_faces},
    {0x4130, 0, on_material_group},   {0x4140, 0, on_texture_coords},
    {0x4150, 0, nullptr},             {0x4160, 0, on_mesh_matrix},
    {0x4165, 0, nullptr},             {0x4170, 0, nullptr},
    {0x4600, 1, on_light},            {0x4610, 0, on_spotlight},
    {0x4700, 0, on_camera},           {0x4D4D, 1, nullptr},
    {0x4F00, 1, nullptr},             {0x7001, 0, nullptr},
    {0xA000, 0, on_material_name},    {0xA010, 1, nullptr},
    {0xA020, 1, nullptr},             {0xA030, 1, nullptr},
    {0xA040, 1, nullptr},             {0xA041, 1, nullptr},
    {0xA050, 1, nullptr},             {0xA052, 1, nullptr},
    {0xA053, 1, nullptr},             {0xA081, 0, on_material_flag},
    {0xA083, 0, on_material_flag},    {0xA084, 1, nullptr},
    {0xA085, 0, on_material_flag},    {0xA08C, 0, on_material_flag},
    {0xA100, 0, on_shading},          {0xA200, 1, nullptr},
    {0xA220, 1, nullptr},             {0xA230, 1, nullptr},
    {0xA300, 0, on_map_name},         {0xA351, 0, on_map_tiling},
    {0xA354, 0, on_map_float},        {0xA356, 0, on_map_float},
    {0xA358, 0, on_map_float},        {0xA35A, 0, on_map_float},
    {0xA35C, 0, on_map_float},        {0xAFFF, 1, on_material},
    {0xC23D, 1, nullptr},
};
static_assert(rows_ascend(world_table, sizeof world_table / sizeof world_table[0]), "chunk ids ascend");

// ---- motion pass ----

int on_frame_segment(Input* in, uint32_t) {
  uint32_t a, b;
  if (!read_u32(in, &a) || !read_u32(in, &b)) return ENGINE_ERR_READ;
  World* w = reader.world;
  w->start_frame = (float)(int32_t)a;
  w->end_frame = (float)(int32_t)b;
  return ENGINE_OK;
}

int on_node_number(Input* in, uint32_t) {
  uint16_t n;
  if (!read_u16(in, &n)) return ENGINE_ERR_READ;
  reader.node_id = n;
  return ENGINE_OK;
}

// Node chunk -> the record type it needs, its key node type and its slots.
struct NodeKind {
  uint32_t chunk;
  uint32_t world_type;
  uint32_t key_type;
  int target;  // 1: the record's target_parent_id receives the parent id
};
const NodeKind node_kinds[] = {
    {0xB002, WORLD_OBJECT, KEY_OBJECT, 0},        {0xB003, WORLD_CAMERA, KEY_CAMERA, 0},
    {0xB004, WORLD_CAMERA, KEY_CAMERA_TARGET, 1}, {0xB005, WORLD_LIGHT, KEY_OMNI, 0},
    {0xB007, WORLD_LIGHT, KEY_SPOT, 0},           {0xB006, WORLD_LIGHT, KEY_SPOT_TARGET, 1},
    {0xB001, WORLD_AMBIENT, KEY_AMBIENT, 0},
};

int on_node_header(Input* in, uint32_t) {
  if (reader.previous_chunk_id != 0xB030) reader.node_id++;
  int r = read_name(in);
  if (r != ENGINE_OK) return r;
  void* record = nullptr;
  uint32_t type = 0;
  if (strcmp(reader.name_buffer, "$AMBIENT$") == 0) {
    Ambient* a = (Ambient*)alloc_zeroed(sizeof(Ambient));
    if (!a) return ENGINE_ERR_MEMORY;
    a->name = copy_name();
    if (!a->name) {
      free_record(a);
      return ENGINE_ERR_MEMORY;
    }
    a->id = (uint32_t)reader.node_id + 1024;
    r = world_add_node_in(reader.world, WORLD_AMBIENT, a);
    if (r != ENGINE_OK) {
      free_record(a);
      return r;
    }
    record = a;
    type = WORLD_AMBIENT;
  } else if (strcmp(reader.name_buffer, "$$$DUMMY") == 0) {
    Object* o = (Object*)alloc_zeroed(sizeof(Object));
    if (!o) return ENGINE_ERR_MEMORY;
    o->id = (uint32_t)reader.node_id + 1024;
    o->flags = OBJECT_DUMMY;
    o->parent_id = -1;
    r = world_add_node_in(reader.world, WORLD_OBJECT, o);
    if (r != ENGINE_OK) {
      free_record(o);
      return r;
    }
    record = o;
    type = WORLD_OBJECT;
  } else {
    WorldNode* node = nullptr;
    world_find_by_name_in(reader.world, reader.name_buffer, &node);
    if (!node) return ENGINE_ERR_NOT_FOUND;
    record = node->data;
    type = node->type;
  }
  uint32_t flags;
  uint16_t parent16;
  if (!read_u32(in, &flags) || !read_u16(in, &parent16)) return ENGINE_ERR_READ;
  int32_t parent_index = (int16_t)parent16;
  int32_t parent_record_id = -1;
  if (parent_index != -1)
    for (KeyNode* k = reader.world->first_key_node; k; k = k->next)
      if (k->id == (uint32_t)parent_index && k->data)
        parent_record_id = (int32_t)((RecordHead*)k->data)->id;
  const NodeKind* kind = nullptr;
  for (const NodeKind& nk : node_kinds)
    if (nk.chunk == reader.parent_chunk_id) kind = &nk;
  // A header outside a node chunk has nothing to build.
  if (!kind) return ENGINE_OK;
  // The name must lead to a record of the node's kind: a camera node that
  // names a material (or a dummy) has no record it could pose.
  if (type != kind->world_type) return ENGINE_ERR_NOT_FOUND;
  switch (type) {
    case WORLD_OBJECT: {
      Object* o = (Object*)record;
      o->parent_id = parent_record_id;
      if (flags & 0x0800) o->flags |= OBJECT_HIDDEN_NODE;
      reader.current_record = o;
      reader.current_type = WORLD_OBJECT;
      break;
    }
    case WORLD_CAMERA: {
      Camera* c = (Camera*)record;
      if (kind->target)
        c->target_parent_id = parent_record_id;
      else
        c->parent_id = parent_record_id;
      break;
    }
    case WORLD_LIGHT: {
      Light* l = (Light*)record;
      if (kind->target)
        l->target_parent_id = parent_record_id;
      else
        l->parent_id = parent_record_id;
      break;
    }
  }
  uint32_t slots = key_node_slot_count(kind->key_type);
  Track** tracks = (Track**)alloc_zeroed(slots * sizeof(Track*));
  if (!tracks) return ENGINE_ERR_MEMORY;
  r = world_add_key_node_in(reader.world, kind->key_type, (uint32_t)reader.node_id, parent_index,
                            tracks, record);
  if (r != ENGINE_OK) mem_free(tracks, "3dsfile", __LINE__);
  return r;
}

int on_instance_name(Input* in, uint32_t) {
  int r = read_name(in);
  if (r != ENGINE_OK) return r;
  Object* o = current_object();
  if (!o) return ENGINE_OK;
  char* name = copy_name();
  if (!name) return ENGINE_ERR_MEMORY;
  mem_free(o->name, "3dsfile", __LINE__);
  o->name = name;
  return ENGINE_OK;
}

int on_pivot(Input* in, uint32_t) {
  float p[3];
  if (!read_floats(in, p, 3)) return ENGINE_ERR_READ;
  Object* o = current_object();
  if (!o) return ENGINE_OK;
  set_swapped(&o->pivot, p);
  const vec3 pivot = o->pivot;
  for (int32_t i = 0; i < o->vertex_count; i++) {
    vec3* q = &o->vertices[i].position;
    q->x -= pivot.x;
    q->y -= pivot.y;
    q->z -= pivot.z;
  }
  return ENGINE_OK;
}

int read_key_header(Input* in, Key* key, uint32_t* frame) {
  uint32_t fr;
  uint16_t flags;
  if (!read_u32(in, &fr) || !read_u16(in, &flags)) return 0;
  *frame = fr & 0xFFFF;
  float* fields[5] = {&key->tension, &key->continuity, &key->bias, &key->ease_to,
                      &key->ease_from};
  // Mostly no flag is set: the loop ends after the highest one.
  uint32_t rest = flags;
  for (int bit = 0; rest; bit++, rest >>= 1) {
    if (!(rest & 1)) continue;
    float v;
    if (!read_f32(in, &v)) return 0;
    if (bit < 5) *fields[bit] = v;
  }
  return 1;
}

// Reads a whole track chunk: header, keys, set-up, attach. A track that
// cannot be attached (no key node with the number, or no slot for the kind)
// is freed here.
int read_track(Input* in, uint32_t chunk_id) {
  uint16_t track_flags;
  uint8_t unused[8];
  uint32_t count;
  if (!read_u16(in, &track_flags) || !read_bytes(in, unused, 8) || !read_u32(in, &count))
    return ENGINE_ERR_READ;
  count &= 0xFFFF;
  // Every key has at least its frame and flags (6 bytes), and all but hide
  // and morph keys at least one float of value besides.
  uint32_t least = chunk_id == 0xB029 || chunk_id == 0xB026 ? 6 : 10;
  if (!fits(in, count, least)) return ENGINE_ERR_COUNT;
  // The track and its keys in one block (see track_free): one allocation
  // per track rather than one per key.
  Track* track = (Track*)alloc_zeroed((uint32_t)(sizeof(Track) + count * sizeof(Key)));
  if (!track) return ENGINE_ERR_MEMORY;
  Key* keys = (Key*)(track + 1);
  track->block_keys = count;
  uint32_t low = track_flags & 3;
  track->mode = low == 2 ? TRACK_REPEAT : low == 3 ? TRACK_LOOP : TRACK_ONCE;
  float running_angle = 0;
  quat running;
  quat_identity(&running);
  int result = ENGINE_OK;
  for (uint32_t i = 0; i < count && result == ENGINE_OK; i++) {
    Key* key = &keys[i];
    uint32_t frame = 0;
    int ok = 1;
    if (chunk_id == 0xB029) {
      uint32_t fr;
      uint16_t ignored;
      ok = read_u32(in, &fr) && read_u16(in, &ignored);
      frame = fr & 0xFFFF;
      uint32_t hidden = (i % 2 == 0) ? 1 : 0;
      memcpy(&key->value[0], &hidden, 4);
    } else {
      ok = read_key_header(in, key, &frame);
      float v[4];
      switch (chunk_id) {
        case 0xB020:
        case 0xB022:
          ok = ok && read_floats(in, v, 3);
          if (ok) {
            key->value[0] = v[0];
            key->value[1] = v[2];
            key->value[2] = v[1];
          }
          break;
        case 0xB025:
          ok = ok && read_floats(in, key->value, 3);
          break;
        case 0xB023:
        case 0xB024:
          ok = ok && read_floats(in, key->value, 1);
          break;
        case 0xB021:
          ok = ok && read_floats(in, v, 4);
          if (ok) {
            quat r;
            quat_from_angle_axis(v[0], v[1], v[2], v[3], &r);
            float t = r.y;
            r.y = r.z;
            r.z = t;
            running_angle += v[0];
            key->value[0] = running_angle;
            key->value[1] = v[1];
            key->value[2] = v[3];
            key->value[3] = v[2];
            quat_mul(&r, &running, &running);
            key->rotation = running;
          }
          break;
        case 0xB026:
          if (ok) {
            int r = read_name(in);
            if (r != ENGINE_OK) {
              result = r;
              continue;
            }
            WorldNode* node = nullptr;
            world_find_by_name_in(reader.world, reader.name_buffer, &node);
            if (!node) {
              result = ENGINE_ERR_NOT_FOUND;
              continue;
            }
            uint32_t id = ((RecordHead*)node->data)->id;
            memcpy(&key->value[0], &id, 4);
          }
          break;
      }
    }
    if (!ok) {
      result = ENGINE_ERR_READ;
      break;
    }
    track_add_key(track, key, (int32_t)frame);
  }
  if (result != ENGINE_OK) {
    track_free(track);
    return result;
  }
  uint32_t kind = 0;
  switch (chunk_id) {
    case 0xB020: kind = TRACK_POSITION; break;
    case 0xB022: kind = TRACK_SCALE; break;
    case 0xB025: kind = TRACK_COLOR; break;
    case 0xB023: kind = TRACK_FOV; break;
    case 0xB024: kind = TRACK_ROLL; break;
    case 0xB021: kind = TRACK_ROTATION; break;
    case 0xB026: kind = TRACK_MORPH; break;
    case 0xB029: kind = TRACK_HIDE; break;
  }
  if (kind == TRACK_ROTATION)
    track_setup_rotation(track);
  else if (kind != TRACK_MORPH && kind != TRACK_HIDE)
    track_setup(track);
  // Keep the track only when a key node took it.
  int taken = 0;
  if (reader.node_id >= 0 &&
      world_attach_track_in(reader.world, kind, (uint32_t)reader.node_id, track) == 0) {
    for (KeyNode* k = reader.world->first_key_node; k; k = k->next) {
      if (k->id != (uint32_t)reader.node_id) continue;
      int slot = key_node_track_slot(k->type, kind);
      taken = slot >= 0 && k->tracks && k->tracks[slot] == track;
      break;
    }
  }
  if (!taken) track_free(track);
  return ENGINE_OK;
}

constexpr ChunkRow motion_table[] = {
    {0x4D4D, 1, nullptr},             {0xB000, 1, nullptr},
    {0xB001, 1, nullptr},             {0xB002, 1, nullptr},
    {0xB003, 1, nullptr},             {0xB004, 1, nullptr},
    {0xB005, 1, nullptr},             {0xB006, 1, nullptr},
    {0xB007, 1, nullptr},             {0xB008, 0, on_frame_segment},
    {0xB010, 0, on_node_header},      {0xB011, 0, on_instance_name},
    {0xB013, 0, on_pivot},            {0xB020, 0, read_track},
    {0xB021, 0, read_track},          {0xB022, 0, read_track},
    {0xB023, 0, read_track},          {0xB024, 0, read_track},
    {0xB025, 0, read_track},          {0xB026, 0, read_track},
    {0xB029, 0, read_track},          {0xB030, 0, on_node_number},
};
static_assert(rows_ascend(motion_table, sizeof motion_table / sizeof motion_table[0]), "chunk ids ascend");

}  // namespace

int read_3ds_world_in(World* world, VFile* file) {
  if (!world) return ENGINE_ERR_NO_WORLD;
  return run_pass(world, file, 0, world_table, sizeof world_table / sizeof world_table[0]);
}

int read_3ds_motion_in(World* world, VFile* file) {
  if (!world) return ENGINE_ERR_NO_WORLD;
  return run_pass(world, file, -1, motion_table, sizeof motion_table / sizeof motion_table[0]);
}

int read_3ds_world(VFile* file) { return read_3ds_world_in(engine_state.current_world, file); }

int read_3ds_motion(VFile* file) { return read_3ds_motion_in(engine_state.current_world, file); }
