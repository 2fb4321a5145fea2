// A small in-memory 3DS chunk builder for tests and fuzz seeds: chunks are
// opened and closed like brackets and their lengths patched on close.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

struct Build3ds {
  std::vector<uint8_t> bytes;
  std::vector<size_t> open_chunks;

  Build3ds& u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  Build3ds& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  Build3ds& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Build3ds& f32(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    return u32(v);
  }
  Build3ds& floats(std::initializer_list<float> fs) {
    for (float f : fs) f32(f);
    return *this;
  }
  Build3ds& str(const std::string& s) {
    for (char c : s) u8((uint8_t)c);
    return u8(0);
  }
  Build3ds& begin(uint16_t id) {
    open_chunks.push_back(bytes.size());
    return u16(id).u32(0);
  }
  Build3ds& end() {
    size_t start = open_chunks.back();
    open_chunks.pop_back();
    uint32_t len = (uint32_t)(bytes.size() - start);
    for (int i = 0; i < 4; i++) bytes[start + 2 + i] = (uint8_t)(len >> (8 * i));
    return *this;
  }
  // A chunk without subchunks from its id and a body writer.
  template <class F>
  Build3ds& chunk(uint16_t id, F body) {
    begin(id);
    body(*this);
    return end();
  }
  Build3ds& empty_chunk(uint16_t id) { return begin(id).end(); }

  // Main chunk, file version, editor chunk and mesh version; the mesh
  // version's low byte lands at offset 28, the byte the reader tests.
  Build3ds& start(uint8_t mesh_version = 3) {
    begin(0x4D4D);
    begin(0x0002).u32(3).end();
    begin(0x3D3D);
    return begin(0x3D3E).u32(mesh_version).end();
  }
  // Closes the editor chunk and opens the keyframer with its frame segment.
  Build3ds& keyframer(int32_t first, int32_t last) {
    end();
    begin(0xB000);
    return begin(0xB008).u32((uint32_t)first).u32((uint32_t)last).end();
  }
  std::vector<uint8_t> finish() {
    while (!open_chunks.empty()) end();
    return bytes;
  }

  // ---- editor records ----
  Build3ds& material(const std::string& name) {
    begin(0xAFFF);
    begin(0xA000).str(name).end();
    return end();
  }
  // A mesh with its vertices (x, y, z as in the file) and faces (a, b, c,
  // flags); every face in the material group `mat` when it is not empty.
  Build3ds& mesh(const std::string& name, const std::vector<float>& xyz,
                 const std::vector<uint16_t>& abcf, const std::string& mat = "") {
    begin(0x4000).str(name);
    begin(0x4100);
    begin(0x4110).u16((uint16_t)(xyz.size() / 3));
    for (float f : xyz) f32(f);
    end();
    begin(0x4120).u16((uint16_t)(abcf.size() / 4));
    for (uint16_t w : abcf) u16(w);
    if (!mat.empty()) {
      begin(0x4130).str(mat).u16((uint16_t)(abcf.size() / 4));
      for (size_t i = 0; i < abcf.size() / 4; i++) u16((uint16_t)i);
      end();
    }
    end();
    end();
    return end();
  }
  Build3ds& camera(const std::string& name, std::initializer_list<float> pos_target_bank_lens) {
    begin(0x4000).str(name);
    begin(0x4700).floats(pos_target_bank_lens).end();
    return end();
  }
  Build3ds& omni(const std::string& name, float x, float y, float z) {
    begin(0x4000).str(name);
    begin(0x4600).floats({x, y, z});
    begin(0x0010).floats({1, 1, 1}).end();
    end();
    return end();
  }

  // ---- keyframer ----
  // Opens a node chunk (0xB002 object, 0xB003 camera, ...) with an optional
  // node number (-1: none) and its header.
  Build3ds& node(uint16_t chunk, int32_t number, const std::string& name, int16_t parent,
                 uint32_t flags = 0) {
    begin(chunk);
    if (number >= 0) begin(0xB030).u16((uint16_t)number).end();
    return begin(0xB010).str(name).u32(flags).u16((uint16_t)parent).end();
  }
  Build3ds& track_header(uint16_t id, uint16_t flags, uint32_t count) {
    begin(id).u16(flags);
    for (int i = 0; i < 8; i++) u8(0);
    return u32(count);
  }
  // A key header without spline parameters.
  Build3ds& key(uint32_t frame) { return u32(frame).u16(0); }
  // A vector track (position 0xB020, scale 0xB022, colour 0xB025) of
  // (frame, x, y, z) keys.
  Build3ds& vector_track(uint16_t id, uint16_t flags,
                         std::initializer_list<std::initializer_list<float>> keys) {
    track_header(id, flags, (uint32_t)keys.size());
    for (auto k : keys) {
      auto it = k.begin();
      key((uint32_t)it[0]).floats({it[1], it[2], it[3]});
    }
    return end();
  }
};

// Small scenes that together use every chunk the reader knows: the seed
// corpus of the fuzz targets and a smoke input for tests.
inline std::vector<std::vector<uint8_t>> sample_3ds_files() {
  std::vector<std::vector<uint8_t>> out;
  Build3ds b;
  b.start();
  b.begin(0xAFFF).begin(0xA000).str("Skin").end();
  b.begin(0xA010).begin(0x0011).u8(10).u8(20).u8(30).end().end();
  b.begin(0xA020).begin(0x0010).floats({0.5f, 0.4f, 0.3f}).end().end();
  b.begin(0xA030).begin(0x0010).floats({1, 1, 1}).end().end();
  b.begin(0xA040).begin(0x0030).u16(40).end().end();
  b.begin(0xA050).begin(0x0030).u16(10).end().end();
  b.begin(0xA100).u16(2).end().empty_chunk(0xA081).empty_chunk(0xA08C);
  b.begin(0xA200).begin(0xA300).str("skin.tga").end().begin(0xA351).u16(0).end();
  b.begin(0xA354).f32(1).end().begin(0xA356).f32(1).end().end();
  b.begin(0xA220).begin(0xA300).str("env.pcx").end().end();
  b.end();
  b.material("Glow");
  b.begin(0x4000).str("Body").begin(0x4100);
  b.begin(0x4110).u16(4).floats({0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10}).end();
  b.begin(0x4140).u16(4).floats({0, 0, 1, 0, 0, 1, 1, 1}).end();
  b.begin(0x4120).u16(4).u16(0).u16(1).u16(2).u16(0x08).u16(0).u16(1).u16(3).u16(0x10);
  b.u16(1).u16(2).u16(3).u16(0).u16(0).u16(2).u16(3).u16(0);
  b.begin(0x4130).str("Skin").u16(3).u16(0).u16(1).u16(2).end();
  b.begin(0x4130).str("Glow").u16(1).u16(3).end();
  b.end();
  b.begin(0x4160).floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3}).end();
  b.end().end();
  b.mesh("Shape2", {0, 0, 0, 12, 0, 0, 0, 12, 0, 0, 0, 12}, {0, 1, 2, 0, 0, 1, 3, 0}, "Skin");
  b.camera("Cam", {0, -100, 20, 0, 0, 0, 0, 35});
  b.omni("Lamp", 30, 30, 30);
  b.begin(0x4000).str("Spot").begin(0x4600).floats({0, 50, 50});
  b.begin(0x0011).u8(255).u8(200).u8(100).end();
  b.begin(0x4610).floats({0, 0, 0, 30, 45}).end().end().end();
  b.keyframer(0, 120);
  b.node(0xB001, 0, "$AMBIENT$", -1);
  b.vector_track(0xB025, 0, {{0, 0.1f, 0.1f, 0.1f}, {60, 0.3f, 0.2f, 0.1f}}).end();
  b.node(0xB002, 1, "$$$DUMMY", -1).begin(0xB011).str("Root").end();
  b.vector_track(0xB020, 3, {{0, 0, 0, 0}, {60, 10, 0, 0}, {120, 0, 0, 0}});
  b.vector_track(0xB022, 0, {{0, 1, 1, 1}});
  b.track_header(0xB021, 2, 3).key(0).floats({0, 0, 0, 1});
  b.u32(40).u16(0x1F).floats({0.2f, -0.3f, 0.1f, 0.5f, 0.5f}).floats({7, 0, 0, 1});
  b.key(120).floats({-1, 1, 0, 0}).end();
  b.end();
  b.node(0xB002, 2, "Body", 1).begin(0xB013).floats({1, 1, 1}).end();
  b.vector_track(0xB020, 0, {{0, 0, 0, 5}, {30, 0, 0, 5}, {90, 5, 5, 5}});
  b.vector_track(0xB022, 0, {{0, 1, 1, 1}, {100, 2, 2, 2}});
  b.track_header(0xB021, 0, 2).key(0).floats({0, 0, 0, 1}).key(90).floats({3, 0, 1, 0}).end();
  b.track_header(0xB026, 0, 3).key(0).str("Body").key(50).str("Shape2").key(100).str("Body");
  b.end();
  b.track_header(0xB029, 0, 3).u32(20).u16(0).u32(30).u16(0).u32(80).u16(0).end();
  b.end();
  b.node(0xB002, 3, "Shape2", -1, 0x0800);
  b.vector_track(0xB022, 0, {{0, 1, 1, 1}}).end();
  b.node(0xB003, 4, "Cam", 1);
  b.vector_track(0xB020, 0, {{0, 0, -100, 20}, {120, 50, -100, 20}});
  b.track_header(0xB023, 0, 2).key(0).f32(60).key(120).f32(40).end();
  b.track_header(0xB024, 0, 2).key(0).f32(0).key(120).f32(90).end();
  b.end();
  b.node(0xB004, 5, "Cam", -1).vector_track(0xB020, 0, {{0, 0, 0, 0}}).end();
  b.node(0xB005, 6, "Lamp", 4).vector_track(0xB020, 0, {{0, 1, 1, 1}}).end();
  b.node(0xB007, 7, "Spot", 2).vector_track(0xB020, 0, {{0, 0, 50, 50}});
  b.vector_track(0xB025, 0, {{0, 1, 1, 1}});
  b.track_header(0xB024, 0, 1).key(0).f32(10).end().end();
  b.node(0xB006, 8, "Spot", -1).vector_track(0xB020, 0, {{0, 0, 0, 0}}).end();
  out.push_back(b.finish());

  // A looping scene with keys on one frame and a one-key morph.
  Build3ds t;
  t.start().mesh("Ring", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0}).mesh("Dot", {1, 1, 1}, {});
  t.keyframer(0, 1).node(0xB002, -1, "Ring", -1);
  t.vector_track(0xB020, 3, {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 2, 0, 0}});
  t.track_header(0xB021, 3, 2).key(0).floats({0, 0, 0, 1}).key(0).floats({1, 0, 0, 1}).end();
  t.track_header(0xB026, 0, 1).key(0).str("Dot").end();
  out.push_back(t.finish());

  Build3ds m;
  m.start().material("Only");
  out.push_back(m.finish());
  return out;
}

// Scenes that strain the animation update: rotation keys of many turns
// either way, huge and zero-axis turns, keys in the other hemisphere, TCB
// extremes, a morph eased in before its first key, key node numbers shared
// by two nodes and a node that is its own parent, points without tracks
// under a moving parent, and a pivot. Seeds of the fuzz targets that pose
// scenes; every one loads through both passes.
inline std::vector<std::vector<uint8_t>> hostile_animation_3ds_files() {
  std::vector<std::vector<uint8_t>> out;
  const std::vector<float> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const std::vector<uint16_t> face = {0, 1, 2, 0};

  Build3ds r;
  r.start().mesh("Spin", tri, face).mesh("Other", {0, 0, 0, 2, 0, 0, 0, 2, 0}, face);
  r.keyframer(0, 200).node(0xB002, 0, "Spin", -1).begin(0xB013).floats({0.5f, 1, 2}).end();
  r.vector_track(0xB022, 0, {{0, 1, 1, 1}});
  r.track_header(0xB021, 0, 9).key(0).floats({0.5f, 1, 0, 0});
  r.key(10).floats({7, 0, 0, 1}).key(20).floats({-11, 0, 0, 1}).key(30).floats({6.2f, 0, 1, 0});
  r.u32(40).u16(0x07).floats({1, -1, 1}).floats({3.5f, 0, 1, 0});
  r.u32(50).u16(0x07).floats({-1, 1, -1}).floats({1e6f, 0.6f, 0.8f, 0});
  r.key(60).floats({9, 0, 0, 0}).key(60).floats({-7, 1, 1, 1});
  r.u32(200).u16(0x1F).floats({0.5f, 0.5f, 0.5f, 1, 0}).floats({-20, 0, 0, 1}).end();
  r.track_header(0xB026, 0, 2).key(20).str("Spin");
  r.u32(40).u16(0x08).f32(0.7f).str("Other").end();
  r.end();
  out.push_back(r.finish());

  Build3ds h;
  h.start().mesh("A", tri, face).mesh("B", tri, face).mesh("C", tri, face).mesh("E", tri, face);
  h.camera("Cam", {1, 2, 3, 4, 5, 6, 0, 50}).omni("Lamp", 7, 8, 9);
  h.begin(0x4000).str("Spot").begin(0x4600).floats({10, 11, 12});
  h.begin(0x4610).floats({13, 14, 15, 30, 45}).end().end().end();
  h.keyframer(0, 100).node(0xB002, 0, "A", -1);
  h.vector_track(0xB020, 0, {{0, 0, 0, 0}, {100, 100, 0, 50}});
  h.vector_track(0xB022, 0, {{0, 2, 2, 2}}).end();
  h.node(0xB002, 1, "E", 0).vector_track(0xB022, 0, {{0, 1, 1, 1}}).end();
  h.node(0xB002, 0, "B", 0).end();  // shares A's number and names it as parent
  h.node(0xB002, 2, "C", 2).vector_track(0xB022, 0, {{0, 1, 1, 1}}).end();  // its own parent
  h.node(0xB003, 3, "Cam", 0).end();
  h.node(0xB004, 4, "Cam", 0).end();
  h.node(0xB005, 5, "Lamp", 3).end();
  h.node(0xB007, 6, "Spot", 0).end();
  h.node(0xB006, 7, "Spot", 1).end();
  out.push_back(h.finish());
  return out;
}
