// Helpers of the content tests: load 3DS bytes through our reader (both
// passes, no textures), run the independent oracles (lib3ds's 3dsdump,
// assimp) and collect what they report.
#pragma once
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/3dsfile.h"
#include "engine/engine.h"
#include "support/command_output.h"
#include "support/testdata.h"

inline std::vector<uint8_t> content_read_file(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  fclose(f);
  return bytes;
}

// A world read from bytes by the two reader passes, posed at frame 0.
struct ContentWorld {
  World world = {};
  int world_result = -1;
  int motion_result = -1;

  explicit ContentWorld(const std::vector<uint8_t>& bytes) {
    scene_api_state.load_textures = 0;
    engine_reset(ENGINE_DEFAULT_FLAGS);
    engine_state.current_world = &world;
    VFile f;
    vfile_open_memory(&f, bytes.data(), (uint32_t)bytes.size());
    world_result = read_3ds_world(&f);
    if (world_result == ENGINE_OK) {
      world_compute_bboxes(&world);
      motion_result = read_3ds_motion(&f);
    }
    vfile_close(&f);
  }
  ~ContentWorld() {
    world_free_nodes(&world);
    world_free_key_nodes(&world);
    engine_reset(ENGINE_DEFAULT_FLAGS);
  }
  void* record(const char* name, uint32_t type) {
    engine_state.current_world = &world;
    WorldNode* n = nullptr;
    world_find_by_name(name, &n);
    return n && n->type == type ? n->data : nullptr;
  }
  Object* object(const char* name) { return (Object*)record(name, WORLD_OBJECT); }
  Camera* camera(const char* name) { return (Camera*)record(name, WORLD_CAMERA); }
  Light* light(const char* name) { return (Light*)record(name, WORLD_LIGHT); }
  Material* material(const char* name) { return (Material*)record(name, WORLD_MATERIAL); }
  int count(uint32_t type) {
    int n = 0;
    for (WorldNode* w = world.first_node; w; w = w->next) n += w->type == type;
    return n;
  }
  // Objects with geometry (the meshes an independent reader reports).
  int mesh_count() {
    int n = 0;
    for (WorldNode* w = world.first_node; w; w = w->next)
      if (w->type == WORLD_OBJECT && !(((Object*)w->data)->flags & OBJECT_DUMMY)) n++;
    return n;
  }
  std::set<std::string> names(uint32_t type) {
    std::set<std::string> out;
    for (WorldNode* w = world.first_node; w; w = w->next)
      if (w->type == type) out.insert(((RecordHead*)w->data)->name);
    return out;
  }
  KeyNode* key_node_of(const void* record, uint32_t type) {
    for (KeyNode* k = world.first_key_node; k; k = k->next)
      if (k->data == record && k->type == type) return k;
    return nullptr;
  }
};

inline uint32_t content_key_word(const Key* k) {
  uint32_t w;
  memcpy(&w, &k->value[0], 4);
  return w;
}

// Runs a shell command; its standard output in `out`, its exit status
// returned (-1 when it could not be started).
inline int content_run(const std::string& cmd, std::string* out) {
  return command_status(cmd, out);
}

// Names that `3dsdump FLAG file` lists after a line prefix, e.g. cameras
// ("-c", "  name:") or meshes ("-t", "  " then "NAME vertices=").
inline std::set<std::string> dump_names(const std::string& path, const char* flag, int* status) {
  std::string out;
  *status = content_run("3dsdump " + std::string(flag) + " '" + path + "' 2>&1", &out);
  std::set<std::string> names;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t end = out.find('\n', pos);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(pos, end - pos);
    pos = end + 1;
    if (strcmp(flag, "-t") == 0) {
      size_t v = line.find(" vertices=");
      if (line.rfind("  ", 0) == 0 && v != std::string::npos && line[2] != ' ') names.insert(line.substr(2, v - 2));
    } else if (line.rfind("  name:", 0) == 0) {
      size_t s = line.find_first_not_of(' ', 7);
      if (s != std::string::npos) names.insert(line.substr(s));
    }
  }
  return names;
}

// The "Meshes", "Cameras" and "Lights" counts of `assimp info --raw`; -1
// for a count it did not print. Returns assimp's exit status.
inline int assimp_counts(const std::string& path, int* meshes, int* cameras, int* lights, std::string* log) {
  int st = content_run("assimp info '" + path + "' --raw 2>&1", log);
  auto field = [&](const char* key) {
    size_t at = log->find(std::string("\n") + key);
    if (at == std::string::npos) return -1;
    return atoi(log->c_str() + at + 1 + strlen(key));
  };
  *meshes = field("Meshes:");
  *cameras = field("Cameras:");
  *lights = field("Lights:");
  return st;
}

// Compares the tracks of two worlds read from the same scene (for example
// ours and lib3ds's rewrite of it): key nodes matched by type and record
// name, every track present in both with the same keys. Rotation keys are
// compared by their absolute orientation (up to sign), since a rewriter may
// store the same turn with the opposite angle and axis. Returns the number
// of tracks compared; mismatches are reported through gtest.
inline int compare_tracks(ContentWorld& a, ContentWorld& b, const char* what) {
  int compared = 0;
  for (KeyNode* ka = a.world.first_key_node; ka; ka = ka->next) {
    const char* name = ((RecordHead*)ka->data)->name;
    KeyNode* kb = nullptr;
    for (KeyNode* k = b.world.first_key_node; k && !kb; k = k->next)
      if (k->type == ka->type && strcmp(((RecordHead*)k->data)->name, name) == 0) kb = k;
    EXPECT_TRUE(kb) << what << ": no node for " << name;
    if (!kb) continue;
    int rot_slot = key_node_track_slot(ka->type, TRACK_ROTATION);
    int hide_slot = key_node_track_slot(ka->type, TRACK_HIDE);
    int morph_slot = key_node_track_slot(ka->type, TRACK_MORPH);
    for (uint32_t s = 0; s < key_node_slot_count(ka->type); ++s) {
      Track* ta = ka->tracks[s];
      Track* tb = kb->tracks[s];
      if (!ta || !tb || (int)s == morph_slot) continue;
      ++compared;
      EXPECT_EQ(ta->key_count, tb->key_count) << what << ": " << name << " slot " << s;
      EXPECT_EQ(ta->mode, tb->mode) << what << ": " << name << " slot " << s;
      for (Key *x = ta->first_key, *y = tb->first_key; x && y; x = x->next, y = y->next) {
        EXPECT_EQ(x->frame, y->frame) << what << ": " << name;
        EXPECT_NEAR(x->tension, y->tension, 1e-5f) << what << ": " << name;
        EXPECT_NEAR(x->continuity, y->continuity, 1e-5f) << what << ": " << name;
        EXPECT_NEAR(x->bias, y->bias, 1e-5f) << what << ": " << name;
        EXPECT_NEAR(x->ease_to, y->ease_to, 1e-5f) << what << ": " << name;
        EXPECT_NEAR(x->ease_from, y->ease_from, 1e-5f) << what << ": " << name;
        if ((int)s == rot_slot) {
          float dot = x->rotation.w * y->rotation.w + x->rotation.x * y->rotation.x +
                      x->rotation.y * y->rotation.y + x->rotation.z * y->rotation.z;
          EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-3f) << what << ": " << name << " rotation at " << x->frame;
        } else if ((int)s == hide_slot) {
          EXPECT_EQ(content_key_word(x), content_key_word(y)) << what << ": " << name;
        } else {
          for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(x->value[i], y->value[i], 1e-3f * (1.0f + std::fabs(x->value[i]))) << what << ": " << name;
        }
      }
    }
  }
  return compared;
}
