/*
 * Serializes a TdsScene into 3D Studio chunk bytes after one validation pass. check_scene runs
 * first and rejects anything a reader would stumble on, so the writing helpers that follow never
 * fail. tds_encode then emits a small chunk holding 3 and a chunk with the ambient colour and
 * every material, mesh, light and camera record. When nodes exist, it adds the keyframer chunk.
 * Every helper appends to one TdsOut: open_chunk pushes the chunk's start offset and close_chunk
 * pops it and patches the length, so opens and closes must pair in strict nesting order.
 */
#include "writers/tds_writer.h"

#include <cstdio>
#include <cstring>

namespace {

// Output buffer with a stack of open chunks whose lengths are patched when
// they close (a chunk's length counts its 6-byte header, data and children).
struct TdsOut {
  // Not owned; points at the caller's vector, which grows as bytes are appended.
  std::vector<uint8_t>* bytes;
  // Start offsets of chunks not yet closed, innermost last; it is empty again once encoding ends.
  std::vector<size_t> open;
};

// All multi-byte values are written little-endian, low byte first.
void put8(TdsOut* o, unsigned v) { o->bytes->push_back((uint8_t)(v & 0xFF)); }
void put16(TdsOut* o, unsigned v) {
  put8(o, v);
  put8(o, v >> 8);
}
void put32(TdsOut* o, uint32_t v) {
  put16(o, v & 0xFFFF);
  put16(o, v >> 16);
}
// Writes the float's raw 32-bit pattern, not a converted integer.
void putf(TdsOut* o, float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  put32(o, u);
}
void putv(TdsOut* o, const TdsVec3& v) {
  putf(o, v.x);
  putf(o, v.y);
  putf(o, v.z);
}
// Names are stored zero-terminated; an empty string becomes a single zero byte.
void puts0(TdsOut* o, const std::string& s) {
  for (char c : s) put8(o, (uint8_t)c);
  put8(o, 0);
}

// Writes the 2-byte id and a zero placeholder length, remembering where the chunk starts so
// close_chunk can patch it.
void open_chunk(TdsOut* o, unsigned id) {
  o->open.push_back(o->bytes->size());
  put16(o, id);
  put32(o, 0);
}
// Length runs from the chunk's own id to the current end, so it counts the 6-byte header and
// everything appended since, nested chunks too; e.g. a chunk holding three colour bytes gets
// length 9, stored at start + 2, low byte first.
void close_chunk(TdsOut* o) {
  size_t at = o->open.back();
  o->open.pop_back();
  uint32_t len = (uint32_t)(o->bytes->size() - at);
  for (int i = 0; i < 4; ++i) (*o->bytes)[at + 2 + i] = (uint8_t)(len >> (8 * i));
}

// Maps 0..1 to 0..255 with rounding and clamps values outside that range; e.g. 0.5 gives 127.5 +
// 0.5 = 128.
uint8_t colour_byte(float c) {
  if (c <= 0.0f) return 0;
  if (c >= 1.0f) return 255;
  return (uint8_t)(c * 255.0f + 0.5f);
}

// A colour container: the 24-bit colour and its gamma-corrected twin, as
// 3D Studio writes them (our reader keeps the later one; both are equal).
void colour_chunk(TdsOut* o, unsigned id, const TdsRgb& c) {
  open_chunk(o, id);
  for (unsigned kind : {0x0011u, 0x0012u}) {
    open_chunk(o, kind);
    put8(o, colour_byte(c.r));
    put8(o, colour_byte(c.g));
    put8(o, colour_byte(c.b));
    close_chunk(o);
  }
  close_chunk(o);
}

// Percentages are clamped to 0..100 and stored as a 16-bit integer in an inner chunk; e.g. 150 is
// written as 100 and -5 as 0.
void percent_chunk(TdsOut* o, unsigned id, int percent) {
  open_chunk(o, id);
  open_chunk(o, 0x0030);
  put16(o, (unsigned)(percent < 0 ? 0 : percent > 100 ? 100 : percent));
  close_chunk(o);
  close_chunk(o);
}

// Writes nothing when the map has no file; otherwise it writes strength, file name, tiling and the
// five float parameters, each in its own subchunk and in that fixed order.
void map_chunk(TdsOut* o, unsigned id, const TdsMap& m) {
  if (m.file.empty()) return;
  open_chunk(o, id);
  open_chunk(o, 0x0030);
  put16(o, (unsigned)m.strength);
  close_chunk(o);
  open_chunk(o, 0xA300);
  puts0(o, m.file);
  close_chunk(o);
  open_chunk(o, 0xA351);
  put16(o, m.tiling);
  close_chunk(o);
  const unsigned ids[5] = {0xA354, 0xA356, 0xA358, 0xA35A, 0xA35C};
  const float vals[5] = {m.u_scale, m.v_scale, m.u_offset, m.v_offset, m.rotation};
  for (int i = 0; i < 5; ++i) {
    open_chunk(o, ids[i]);
    putf(o, vals[i]);
    close_chunk(o);
  }
  close_chunk(o);
}

// An empty 6-byte chunk whose presence alone is the flag.
void flag_chunk(TdsOut* o, unsigned id) {
  open_chunk(o, id);
  close_chunk(o);
}

// Flag chunks and maps appear only when set, so a default material yields its name, three colours,
// the percent chunks and the shading value.
void write_material(TdsOut* o, const TdsMaterial& m) {
  open_chunk(o, 0xAFFF);
  open_chunk(o, 0xA000);
  puts0(o, m.name);
  close_chunk(o);
  colour_chunk(o, 0xA010, m.ambient);
  colour_chunk(o, 0xA020, m.diffuse);
  colour_chunk(o, 0xA030, m.specular);
  percent_chunk(o, 0xA040, m.shininess);
  percent_chunk(o, 0xA041, m.shininess_strength);
  percent_chunk(o, 0xA050, m.transparency);
  percent_chunk(o, 0xA052, m.transparency_falloff);
  percent_chunk(o, 0xA053, m.reflect_blur);
  open_chunk(o, 0xA100);
  put16(o, m.shading);
  close_chunk(o);
  percent_chunk(o, 0xA084, m.self_illum);
  if (m.two_sided) flag_chunk(o, 0xA081);
  if (m.additive) flag_chunk(o, 0xA083);
  if (m.wire) flag_chunk(o, 0xA085);
  if (m.soften) flag_chunk(o, 0xA08C);
  map_chunk(o, 0xA200, m.texture);
  map_chunk(o, 0xA220, m.reflection);
  map_chunk(o, 0xA230, m.bump);
  close_chunk(o);
}

// The face chunk stays open while material groups and smoothing masks are written, so they become
// its children; the three closes at the end finish the face list, the mesh data chunk and the
// named object chunk, in that order.
void write_mesh(TdsOut* o, const TdsMesh& m) {
  open_chunk(o, 0x4000);
  puts0(o, m.name);
  open_chunk(o, 0x4100);
  open_chunk(o, 0x4110);
  // check_scene caps points at 65535, so this 16-bit count cannot wrap.
  put16(o, (unsigned)m.points.size());
  for (const TdsVec3& p : m.points) putv(o, p);
  close_chunk(o);
  if (!m.uv.empty()) {
    open_chunk(o, 0x4140);
    // uv holds two floats per point, so this count equals the point count, which check_scene
    // enforces.
    put16(o, (unsigned)(m.uv.size() / 2));
    for (float f : m.uv) putf(o, f);
    close_chunk(o);
  }
  open_chunk(o, 0x4160);
  // All 12 floats: three axes, then the origin.
  for (float f : m.matrix) putf(o, f);
  close_chunk(o);
  open_chunk(o, 0x4120);
  put16(o, (unsigned)m.faces.size());
  for (const TdsFace& f : m.faces) {
    put16(o, f.a);
    put16(o, f.b);
    put16(o, f.c);
    put16(o, f.flags);
  }
  for (const TdsFaceGroup& g : m.groups) {
    open_chunk(o, 0x4130);
    puts0(o, g.material);
    put16(o, (unsigned)g.faces.size());
    for (uint16_t i : g.faces) put16(o, i);
    close_chunk(o);
  }
  if (!m.smoothing.empty()) {
    open_chunk(o, 0x4150);
    // One mask per face, in face order, with no count written in front.
    for (uint32_t s : m.smoothing) put32(o, s);
    close_chunk(o);
  }
  close_chunk(o);
  close_chunk(o);
  close_chunk(o);
}

// Light colour goes out as three floats rather than the byte colours materials use; the spot
// subchunk is written only for spot lights.
void write_light(TdsOut* o, const TdsLight& l) {
  open_chunk(o, 0x4000);
  puts0(o, l.name);
  open_chunk(o, 0x4600);
  putv(o, l.position);
  open_chunk(o, 0x0010);
  putf(o, l.color.r);
  putf(o, l.color.g);
  putf(o, l.color.b);
  close_chunk(o);
  if (l.spot) {
    open_chunk(o, 0x4610);
    putv(o, l.target);
    putf(o, l.hotspot);
    putf(o, l.falloff);
    close_chunk(o);
  }
  close_chunk(o);
  close_chunk(o);
}

// Position, target, bank and lens as plain floats, followed by a clipping chunk that is the same
// for every camera.
void write_camera(TdsOut* o, const TdsCamera& c) {
  open_chunk(o, 0x4000);
  puts0(o, c.name);
  open_chunk(o, 0x4700);
  putv(o, c.position);
  putv(o, c.target);
  putf(o, c.bank);
  putf(o, c.lens);
  // Clipping ranges, as 3D Studio writes them (lib3ds expects them).
  open_chunk(o, 0x4720);
  putf(o, 1.0f);
  putf(o, 10000.0f);
  close_chunk(o);
  close_chunk(o);
  close_chunk(o);
}

// How many floats each key carries after its spline data: none, 1, 3 or 4, or a morph name instead
// of floats.
enum TrackValue { VALUE_NONE, VALUE_1, VALUE_3, VALUE_4, VALUE_MORPH };

// The header is the mode, two zero 32-bit words and the key count. Each key gets its frame and a
// 16-bit mask whose bit i says spline value i follows; e.g. tension 0.5 and bias 0.2 give mask 1 |
// 4 = 5 and two floats. An empty track writes nothing at all.
void write_track(TdsOut* o, unsigned id, const TdsTrack& t, TrackValue value) {
  if (t.keys.empty()) return;
  open_chunk(o, id);
  put16(o, t.mode);
  put32(o, 0);
  put32(o, 0);
  put32(o, (uint32_t)t.keys.size());
  for (const TdsKey& k : t.keys) {
    put32(o, (uint32_t)k.frame);
    if (value == VALUE_NONE) {
      put16(o, 0);  // hide keys: flags only
      continue;
    }
    const float spline[5] = {k.tension, k.continuity, k.bias, k.ease_to, k.ease_from};
    unsigned flags = 0;
    for (int i = 0; i < 5; ++i)
      if (spline[i] != 0.0f) flags |= 1u << i;
    put16(o, flags);
    for (int i = 0; i < 5; ++i)
      if (flags & (1u << i)) putf(o, spline[i]);
    // VALUE_MORPH writes no floats here, only the name below.
    int n = value == VALUE_1 ? 1 : value == VALUE_3 ? 3 : value == VALUE_4 ? 4 : 0;
    for (int i = 0; i < n; ++i) putf(o, k.v[i]);
    if (value == VALUE_MORPH) puts0(o, k.morph);
  }
  close_chunk(o);
}

// Linear search over every record kind, since a node name may refer to any of them.
bool has_name(const TdsScene* s, const std::string& name) {
  for (const TdsMaterial& m : s->materials)
    if (m.name == name) return true;
  for (const TdsMesh& m : s->meshes)
    if (m.name == name) return true;
  for (const TdsLight& l : s->lights)
    if (l.name == name) return true;
  for (const TdsCamera& c : s->cameras)
    if (c.name == name) return true;
  return false;
}

// Morph keys may name only meshes, hence this narrower search.
bool has_mesh(const TdsScene* s, const std::string& name) {
  for (const TdsMesh& m : s->meshes)
    if (m.name == name) return true;
  return false;
}

// Stores the reason only when the caller gave somewhere to put it, and always returns 0 so callers
// can return its result directly.
int fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return 0;
}

// Everything a reader would trip over, found before any byte is written.
int check_scene(const TdsScene* s, std::string* error) {
  // Every name accepted so far, across all record kinds and dummy instance names, compared one by
  // one.
  std::vector<std::string> names;
  auto check_name = [&](const std::string& n) {
    // Rejects empty names, names over 63 bytes and names already seen; an accepted name is
    // recorded, so the order of the checks decides which duplicate is reported.
    if (n.empty() || n.size() > 63) return false;
    for (const std::string& m : names)
      if (m == n) return false;
    names.push_back(n);
    return true;
  };
  // Our reader finds records by name across all kinds, so names are unique.
  for (const TdsMaterial& m : s->materials)
    if (!check_name(m.name)) return fail(error, "bad or repeated name: " + m.name);
  for (const TdsMesh& m : s->meshes) {
    if (!check_name(m.name)) return fail(error, "bad or repeated name: " + m.name);
    // These counts are written as 16-bit values, so larger meshes are refused here instead of
    // wrapping.
    if (m.points.size() > 65535 || m.faces.size() > 65535)
      return fail(error, "mesh too large: " + m.name);
    if (!m.uv.empty() && m.uv.size() != m.points.size() * 2)
      return fail(error, "texture coordinates do not match points: " + m.name);
    if (!m.smoothing.empty() && m.smoothing.size() != m.faces.size())
      return fail(error, "smoothing groups do not match faces: " + m.name);
    for (const TdsFace& f : m.faces)
      if (f.a >= m.points.size() || f.b >= m.points.size() || f.c >= m.points.size())
        return fail(error, "face index out of range: " + m.name);
    // A group's material must match a material record, not just any name.
    for (const TdsFaceGroup& g : m.groups) {
      bool found = false;
      for (const TdsMaterial& mat : s->materials)
        if (mat.name == g.material) found = true;
      if (!found) return fail(error, "unknown material " + g.material + " in " + m.name);
      for (uint16_t i : g.faces)
        if (i >= m.faces.size()) return fail(error, "group face out of range: " + m.name);
    }
  }
  for (const TdsLight& l : s->lights)
    if (!check_name(l.name)) return fail(error, "bad or repeated name: " + l.name);
  for (const TdsCamera& c : s->cameras)
    if (!check_name(c.name)) return fail(error, "bad or repeated name: " + c.name);
  // Node numbers and parents are written as 16-bit values.
  if (s->nodes.size() > 65535) return fail(error, "too many nodes");
  for (size_t i = 0; i < s->nodes.size(); ++i) {
    const TdsNode& n = s->nodes[i];
    // A parent must have a smaller index, or be -1 for a root, so node 0 is always a root and no
    // cycle can form.
    if (n.parent >= (int)i || n.parent < -1) return fail(error, "parent after child: " + n.name);
    // Dummies match no record, so they are checked through their instance name instead, which
    // joins the shared name list.
    bool dummy = n.name == "$$$DUMMY";
    if (n.kind == TDS_NODE_AMBIENT) {
      if (n.name != "$AMBIENT$") return fail(error, "ambient node must be named $AMBIENT$");
    } else if (dummy) {
      if (n.kind != TDS_NODE_OBJECT || !check_name(n.instance))
        return fail(error, "dummy needs an object node and a unique instance name");
    } else if (!has_name(s, n.name)) {
      return fail(error, "node names nothing: " + n.name);
    }
    bool obj = n.kind == TDS_NODE_OBJECT, cam = n.kind == TDS_NODE_CAMERA;
    bool omni = n.kind == TDS_NODE_OMNI, spot = n.kind == TDS_NODE_SPOT;
    bool target = n.kind == TDS_NODE_CAMERA_TARGET || n.kind == TDS_NODE_SPOT_TARGET;
    bool amb = n.kind == TDS_NODE_AMBIENT;
    // Each clause is a track the node kind cannot carry: position is refused only on the ambient
    // node, and colour is allowed on omni, spot and ambient nodes.
    if ((!n.pos.keys.empty() && amb) || (!n.rot.keys.empty() && !obj) ||
        (!n.scale.keys.empty() && !obj) || (!n.morph.keys.empty() && !obj) ||
        (!n.hide.keys.empty() && !obj) || (!n.fov.keys.empty() && !cam) ||
        (!n.roll.keys.empty() && !(cam || spot)) ||
        (!n.color.keys.empty() && !(omni || spot || amb)))
      return fail(error, "track not carried by this node kind: " + n.name);
    (void)target;
    // Frames must rise strictly, so two keys on the same frame are rejected as well.
    for (const TdsTrack* t : {&n.pos, &n.rot, &n.scale, &n.fov, &n.roll, &n.color, &n.morph, &n.hide})
      for (size_t k = 1; k < t->keys.size(); ++k)
        if (t->keys[k].frame <= t->keys[k - 1].frame)
          return fail(error, "keys out of frame order: " + (n.instance.empty() ? n.name : n.instance));
    // Only object nodes can still have morph keys here, because the track test above refused them
    // on every other kind.
    for (const TdsKey& k : n.morph.keys)
      if (!has_mesh(s, k.morph)) return fail(error, "morph key names no mesh: " + k.morph);
    if (n.has_pivot && !obj) return fail(error, "pivot on a non-object node: " + n.name);
  }
  return 1;
}

}  // namespace

// The scene is validated before out is cleared, so on failure out keeps its old contents.
int tds_encode(const TdsScene* scene, std::vector<uint8_t>* out, std::string* error) {
  if (!scene || !out) return fail(error, "null argument");
  if (!check_scene(scene, error)) return 0;
  out->clear();
  TdsOut o = {out, {}};
  open_chunk(&o, 0x4D4D);
  open_chunk(&o, 0x0002);
  put32(&o, 3);
  close_chunk(&o);
  // Offset trace: the outer header (6) and the preceding 10-byte chunk put this header at 16, its
  // child's header at 22 and that child's data at 28.
  open_chunk(&o, 0x3D3D);
  // Its first data byte lands at file offset 28: the reader's version test.
  open_chunk(&o, 0x3D3E);
  put32(&o, 3);
  close_chunk(&o);
  open_chunk(&o, 0x0100);
  putf(&o, 1.0f);
  close_chunk(&o);
  open_chunk(&o, 0x2100);
  open_chunk(&o, 0x0010);
  putf(&o, scene->ambient.r);
  putf(&o, scene->ambient.g);
  putf(&o, scene->ambient.b);
  close_chunk(&o);
  close_chunk(&o);
  // Records are grouped by kind in this order; nodes refer to them by name, not by position.
  for (const TdsMaterial& m : scene->materials) write_material(&o, m);
  for (const TdsMesh& m : scene->meshes) write_mesh(&o, m);
  for (const TdsLight& l : scene->lights) write_light(&o, l);
  for (const TdsCamera& c : scene->cameras) write_camera(&o, c);
  close_chunk(&o);

  // Without nodes no keyframer chunk is written at all.
  if (!scene->nodes.empty()) {
    open_chunk(&o, 0xB000);
    open_chunk(&o, 0xB00A);
    put16(&o, 5);
    puts0(&o, "");
    put32(&o, (uint32_t)scene->end_frame);
    close_chunk(&o);
    // Start and end frame as unsigned 32-bit values, then the start frame again in its own chunk.
    open_chunk(&o, 0xB008);
    put32(&o, (uint32_t)scene->start_frame);
    put32(&o, (uint32_t)scene->end_frame);
    close_chunk(&o);
    open_chunk(&o, 0xB009);
    put32(&o, (uint32_t)scene->start_frame);
    close_chunk(&o);
    for (size_t i = 0; i < scene->nodes.size(); ++i) {
      const TdsNode& n = scene->nodes[i];
      // The node kind's enum value is used directly as the chunk id.
      open_chunk(&o, n.kind);
      open_chunk(&o, 0xB030);
      // The node's number is its index, the same value parent indices use.
      put16(&o, (unsigned)i);
      close_chunk(&o);
      open_chunk(&o, 0xB010);
      puts0(&o, n.name);
      put16(&o, n.flags1);
      put16(&o, n.flags2);
      // A root's -1 becomes 0xFFFF in the 16-bit field; any other parent is written as its index.
      put16(&o, (unsigned)(n.parent & 0xFFFF));
      close_chunk(&o);
      // Written whenever instance is non-empty, whatever the node kind.
      if (!n.instance.empty()) {
        open_chunk(&o, 0xB011);
        puts0(&o, n.instance);
        close_chunk(&o);
      }
      if (n.has_pivot) {
        open_chunk(&o, 0xB013);
        putv(&o, n.pivot);
        close_chunk(&o);
      }
      // write_track skips empty tracks; the value kind passed here sets how many floats each key
      // carries.
      write_track(&o, 0xB020, n.pos, VALUE_3);
      write_track(&o, 0xB021, n.rot, VALUE_4);
      write_track(&o, 0xB022, n.scale, VALUE_3);
      write_track(&o, 0xB023, n.fov, VALUE_1);
      write_track(&o, 0xB024, n.roll, VALUE_1);
      write_track(&o, 0xB025, n.color, VALUE_3);
      write_track(&o, 0xB026, n.morph, VALUE_MORPH);
      write_track(&o, 0xB029, n.hide, VALUE_NONE);
      close_chunk(&o);
    }
    close_chunk(&o);
  }
  // Closes the outer chunk; with every open balanced, its length equals out->size().
  close_chunk(&o);
  return 1;
}

// Encoding comes first, so a scene that fails validation never creates or truncates the file.
int tds_write(const char* path, const TdsScene* scene, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!tds_encode(scene, &bytes, error)) return 0;
  FILE* f = fopen(path, "wb");
  if (!f) return fail(error, std::string("cannot open ") + path);
  size_t n = fwrite(bytes.data(), 1, bytes.size(), f);
  // fclose is checked because buffered data may only fail to reach the file when it is flushed at
  // close.
  int closed = fclose(f);
  if (n != bytes.size() || closed != 0) return fail(error, std::string("cannot write ") + path);
  return 1;
}
