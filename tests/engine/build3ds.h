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
