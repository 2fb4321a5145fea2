// The production's seven generated scenes (build/data/<scene>/<scene>.3ds):
// they load in our reader with the cameras and frame ranges the timeline
// asks for, lib3ds and assimp find the same meshes, cameras and lights,
// every visible mesh is mapped with a picture that exists, the tunnel loops
// seamlessly, together they use every engine feature, and the generator
// writes the same bytes on every run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <map>

#include "content/content_support.h"

namespace {

// Holds what one scene must satisfy: the cameras that must exist by name, and the range that the
// world's end_frame must fall in.
struct ExpectedScene {
  const char* name;
  std::vector<const char*> cameras;
  float min_end;  // the animation must reach this frame
  float max_end;  // 0: no upper limit
};

// Order matters: REQUIRE_SCENES probes kScenes[0], and the tunnel test reads kScenes[2]. Only the
// tunnel has an upper limit, so its end frame must lie between 200 and 400.
const ExpectedScene kScenes[] = {
    {"logo", {"Camera01"}, 520, 0},
    {"present", {"Camera01"}, 1960, 0},
    {"tunel", {"Toma1Torus", "Toma2extei", "Camarapasa", "Cameragiro"}, 200, 400},
    {"diosa",
     {"camara1", "camara2", "camara3", "camara4", "camara5lej", "camara6med", "camara7cer", "camara8", "camara9",
      "camara13"},
     660, 0},
    {"leech", {"Camera01"}, 740, 0},
    {"credits", {"Camera01", "Camera02"}, 590, 0},
    {"final", {"Camera01"}, 500, 0},
};

// Scenes sit under the build tree, one directory each, with a file of the same name; "logo" maps
// to data/logo/logo.3ds.
std::string scene_dir(const ExpectedScene& s) { return build_path(std::string("data/") + s.name); }
std::string scene_file(const ExpectedScene& s) { return scene_dir(s) + "/" + s.name + ".3ds"; }

// This is a macro because GTEST_SKIP returns from the calling test. Only the first scene is
// probed, so a partial set of scenes fails the tests instead of skipping them.
#define REQUIRE_SCENES()                                                                       \
  do {                                                                                         \
    struct stat st_;                                                                           \
    if (stat(scene_file(kScenes[0]).c_str(), &st_) != 0)                                      \
      GTEST_SKIP() << "generated scenes not found under " << build_path("data")                \
                   << " (configure with VELMORA_CONTENT=ON and build the content target)";     \
  } while (0)

// Picture facts from the file header: size, planes (PCX) and row order.
struct PictureInfo {
  // Set only when the extension and the header checks both pass; every other field is meaningless
  // while it is false.
  bool ok = false;
  bool pcx = false;
  int width = 0, height = 0, planes = 0;
  // Taken from bit 0x20 of the TGA descriptor byte; PCX files always leave it false.
  bool top_first = false;
};

// Reads the whole file and picks the format from the path's last four characters, case-sensitive,
// so ".TGA" or an unknown extension returns ok = false.
PictureInfo picture_info(const std::string& path) {
  PictureInfo p;
  std::vector<uint8_t> b = content_read_file(path);
  // Little-endian 16-bit field: bytes 0x00, 0x02 give 512.
  auto u16 = [&](size_t at) { return (int)(b[at] | (b[at + 1] << 8)); };
  std::string ext = path.substr(path.size() - 4);
  // The 18-byte TGA header holds the width at offset 12, the height at 14 and the descriptor at
  // 17.
  if (ext == ".tga" && b.size() >= 18) {
    p.ok = true;
    p.width = u16(12);
    p.height = u16(14);
    p.top_first = (b[17] & 0x20) != 0;
  } else if (ext == ".pcx" && b.size() >= 128 && b[0] == 10 && b[1] == 5) {
    p.ok = true;
    p.pcx = true;
    // The window bounds are inclusive: xmin 0 and xmax 255 give a width of 256.
    p.width = u16(8) - u16(4) + 1;
    p.height = u16(10) - u16(6) + 1;
    // Byte 65 holds the plane count, which tells 1-plane PCX maps from 3-plane ones in the feature
    // test.
    p.planes = b[65];
  }
  return p;
}

// n & (n - 1) clears the lowest set bit, so it is zero only for powers of two: 256 & 255 = 0,
// while 192 & 191 = 128. Only 64, 128, 256 and 512 pass.
bool power_of_two_texture_size(int n) { return n >= 64 && n <= 512 && (n & (n - 1)) == 0; }

// A negative slot means the node type has no track of that kind; returning null then keeps
// identity checks against a node's real tracks from matching.
Track* slot_track(KeyNode* k, uint32_t kind) {
  int slot = key_node_track_slot(k->type, kind);
  return slot < 0 ? nullptr : k->tracks[slot];
}

}  // namespace

// Both reader passes must succeed on every scene, each listed camera must exist, and the timeline
// must start at 0 and end within the scene's range.
TEST(Scenes, LoadInOurReaderWithTheirCamerasAndFrames) {
  REQUIRE_SCENES();
  for (const ExpectedScene& want : kScenes) {
    SCOPED_TRACE(want.name);
    ContentWorld w(content_read_file(scene_file(want)));
    ASSERT_EQ(w.world_result, ENGINE_OK);
    ASSERT_EQ(w.motion_result, ENGINE_OK);
    for (const char* cam : want.cameras) EXPECT_TRUE(w.camera(cam)) << "camera " << cam;
    EXPECT_EQ(w.world.start_frame, 0.0f);
    EXPECT_GE(w.world.end_frame, want.min_end);
    if (want.max_end > 0) {
      EXPECT_LE(w.world.end_frame, want.max_end);
    }
    // Every camera and every mesh is animated by a key node (an object
    // without one would keep an all-zero matrix).
    for (WorldNode* n = w.world.first_node; n; n = n->next) {
      if (n->type == WORLD_OBJECT) {
        EXPECT_TRUE(w.key_node_of(n->data, KEY_OBJECT)) << ((Object*)n->data)->name;
      }
      if (n->type == WORLD_CAMERA) {
        EXPECT_TRUE(w.key_node_of(n->data, KEY_CAMERA)) << ((Camera*)n->data)->name;
      }
    }
  }
}

// Our reader's names are compared with 3dsdump's lists for meshes, cameras, lights and materials,
// and its counts with assimp's.
TEST(Scenes, IndependentReadersFindTheSameObjects) {
  REQUIRE_SCENES();
  if (!have_program("3dsdump") || !have_program("assimp")) GTEST_SKIP() << "3dsdump or assimp not installed";
  for (const ExpectedScene& want : kScenes) {
    SCOPED_TRACE(want.name);
    std::string path = scene_file(want);
    ContentWorld w(content_read_file(path));
    ASSERT_EQ(w.world_result, ENGINE_OK);
    std::set<std::string> meshes;
    for (WorldNode* n = w.world.first_node; n; n = n->next)
      if (n->type == WORLD_OBJECT && !(((Object*)n->data)->flags & OBJECT_DUMMY)) meshes.insert(((Object*)n->data)->name);
    int st = -1;
    EXPECT_EQ(dump_names(path, "-t", &st), meshes);
    // Only the first 3dsdump run's status is checked; the later calls overwrite st.
    EXPECT_EQ(st, 0);
    EXPECT_EQ(dump_names(path, "-c", &st), w.names(WORLD_CAMERA));
    EXPECT_EQ(dump_names(path, "-l", &st), w.names(WORLD_LIGHT));
    EXPECT_EQ(dump_names(path, "-m", &st), w.names(WORLD_MATERIAL));
    int am, ac, al;
    std::string log;
    EXPECT_EQ(assimp_counts(path, &am, &ac, &al, &log), 0) << log;
    EXPECT_EQ(am, w.mesh_count()) << "each mesh has one material";
    EXPECT_EQ(ac, w.count(WORLD_CAMERA));
    EXPECT_EQ(al, w.count(WORLD_LIGHT));
  }
}

// Every visible mesh must take a map from one single material, and every map file must be a
// readable picture that the engine can use.
TEST(Scenes, EveryVisibleMeshIsMappedWithAPictureBesideIt) {
  REQUIRE_SCENES();
  for (const ExpectedScene& want : kScenes) {
    SCOPED_TRACE(want.name);
    ContentWorld w(content_read_file(scene_file(want)));
    ASSERT_EQ(w.world_result, ENGINE_OK);
    for (WorldNode* n = w.world.first_node; n; n = n->next) {
      if (n->type == WORLD_OBJECT) {
        Object* o = (Object*)n->data;
        // Objects without faces or hidden at node level are never drawn, so they need no map.
        if (o->face_count == 0 || (o->flags & OBJECT_HIDDEN_NODE)) continue;
        Material* m = o->faces[0].material;
        ASSERT_TRUE(m) << o->name;
        EXPECT_TRUE(m->texture_map.file_name || m->reflection_map.file_name) << o->name << " would draw flat white";
        for (int f = 1; f < o->face_count; ++f) EXPECT_EQ(o->faces[f].material, m) << o->name << ": one material a mesh";
      }
      if (n->type != WORLD_MATERIAL) continue;
      Material* m = (Material*)n->data;
      // A map name must be a bare file name resolved in the scene's own directory. The picture's
      // sides must be powers of two from 64 to 512 and stored bottom row first.
      for (const TextureMap* map : {&m->texture_map, &m->reflection_map, &m->bump_map}) {
        if (!map->file_name) continue;
        std::string file = map->file_name;
        EXPECT_EQ(file.find_first_of("/\\"), std::string::npos) << file;
        PictureInfo p = picture_info(scene_dir(want) + "/" + file);
        ASSERT_TRUE(p.ok) << file << " is missing or not a TGA/PCX picture";
        EXPECT_TRUE(power_of_two_texture_size(p.width) && power_of_two_texture_size(p.height))
            << file << " is " << p.width << "x" << p.height;
        EXPECT_FALSE(p.top_first) << file << ": mesh textures are stored bottom row first";
      }
    }
  }
}

// Every track in the tunnel loops and closes at the animation's end, with its first and last keys
// equal, so the wrap shows no jump.
TEST(Scenes, TunnelTracksLoopSeamlessly) {
  REQUIRE_SCENES();
  ContentWorld w(content_read_file(scene_file(kScenes[2])));
  ASSERT_EQ(w.motion_result, ENGINE_OK);
  int tracks = 0;
  for (KeyNode* k = w.world.first_key_node; k; k = k->next) {
    for (uint32_t s = 0; s < key_node_slot_count(k->type); ++s) {
      Track* t = k->tracks[s];
      if (!t) continue;
      ++tracks;
      EXPECT_EQ(t->mode, (uint32_t)TRACK_LOOP);
      ASSERT_GE(t->key_count, 2u);
      EXPECT_EQ(t->last_frame, w.world.end_frame) << "the loop closes at the animation's end";
      const Key* first = t->first_key;
      const Key* last = first;
      while (last->next) last = last->next;
      // A rotation q and its negation describe the same orientation, so |dot| near 1 counts as
      // equal. Other tracks compare their first three values.
      if (t == slot_track(k, TRACK_ROTATION)) {
        float dot = first->rotation.w * last->rotation.w + first->rotation.x * last->rotation.x +
                    first->rotation.y * last->rotation.y + first->rotation.z * last->rotation.z;
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f) << "node " << k->id;
      } else {
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(first->value[i], last->value[i], 1e-3f) << "node " << k->id;
      }
    }
  }
  // More than 20 tracks must be seen, so that a near-empty tunnel cannot pass by having few tracks
  // to check.
  EXPECT_GT(tracks, 20);
}

TEST(Scenes, TogetherTheyUseEveryEngineFeature) {
  REQUIRE_SCENES();
  std::map<std::string, bool> used;
  // Every label starts false. A label spelled differently below would add a new true entry and
  // leave the listed one false, so the final check also catches a mismatch in names.
  for (const char* f : {"tga map", "1-plane pcx map", "3-plane pcx map", "reflection map", "flat shading",
                        "smooth shading", "additive material", "wire material", "omni light", "spot light",
                        "ambient node", "dummy parent", "pivot", "position track", "rotation with ease",
                        "rotation with tension/continuity/bias", "scale track", "fov track", "roll track",
                        "colour track", "morph track", "hide track", "looping track", "repeating track"})
    used[f] = false;
  for (const ExpectedScene& want : kScenes) {
    ContentWorld w(content_read_file(scene_file(want)));
    ASSERT_EQ(w.motion_result, ENGINE_OK) << want.name;
    for (WorldNode* n = w.world.first_node; n; n = n->next) {
      if (n->type == WORLD_MATERIAL) {
        Material* m = (Material*)n->data;
        if (m->reflection_map.file_name) used["reflection map"] = true;
        if (m->texture_map.file_name) {
          PictureInfo p = picture_info(scene_dir(want) + "/" + m->texture_map.file_name);
          if (p.ok && !p.pcx) used["tga map"] = true;
          if (p.ok && p.pcx && p.planes == 1) used["1-plane pcx map"] = true;
          if (p.ok && p.pcx && p.planes == 3) used["3-plane pcx map"] = true;
        }
        // Shading value 1 counts as flat; any other value counts as smooth.
        used[m->shading == 1 ? "flat shading" : "smooth shading"] = true;
        // Flags are compared for equality, so a material with the additive flag plus another flag
        // counts as neither additive nor wire.
        if (m->flags == MATERIAL_ADDITIVE) used["additive material"] = true;
        if (m->flags == MATERIAL_WIRE) used["wire material"] = true;
      }
      if (n->type == WORLD_LIGHT) used[((Light*)n->data)->flags & LIGHT_SPOT ? "spot light" : "omni light"] = true;
      if (n->type == WORLD_OBJECT) {
        Object* o = (Object*)n->data;
        if (o->pivot.x != 0 || o->pivot.y != 0 || o->pivot.z != 0) used["pivot"] = true;
      }
    }
    for (KeyNode* k = w.world.first_key_node; k; k = k->next) {
      if (k->type == KEY_AMBIENT) used["ambient node"] = true;
      // The dummy-parent feature needs a key node whose parent is an object key node that is
      // flagged as a dummy.
      if (k->parent && k->parent->type == KEY_OBJECT && (((Object*)k->parent->data)->flags & OBJECT_DUMMY))
        used["dummy parent"] = true;
      for (uint32_t s = 0; s < key_node_slot_count(k->type); ++s) {
        Track* t = k->tracks[s];
        if (!t || !t->first_key) continue;
        if (t->mode == TRACK_LOOP) used["looping track"] = true;
        if (t->mode == TRACK_REPEAT) used["repeating track"] = true;
        // Most kinds count only when a track has more than one key. A hide track counts with any
        // key, and loop or repeat modes count whatever the key count.
        bool animated = t->key_count > 1;
        if (t == slot_track(k, TRACK_POSITION) && animated) used["position track"] = true;
        if (t == slot_track(k, TRACK_SCALE) && animated) used["scale track"] = true;
        if (t == slot_track(k, TRACK_FOV) && animated) used["fov track"] = true;
        if (t == slot_track(k, TRACK_ROLL) && animated) used["roll track"] = true;
        if (t == slot_track(k, TRACK_COLOR) && animated) used["colour track"] = true;
        if (t == slot_track(k, TRACK_MORPH) && animated) used["morph track"] = true;
        if (t == slot_track(k, TRACK_HIDE)) used["hide track"] = true;
        if (t == slot_track(k, TRACK_ROTATION))
          for (Key* key = t->first_key; key; key = key->next) {
            if (key->ease_to != 0 || key->ease_from != 0) used["rotation with ease"] = true;
            // Tension, continuity and bias must all be non-zero on the same key.
            if (key->tension != 0 && key->continuity != 0 && key->bias != 0)
              used["rotation with tension/continuity/bias"] = true;
          }
      }
    }
  }
  for (const auto& f : used) EXPECT_TRUE(f.second) << "no scene uses: " << f.first;
}

// The generator runs twice into separate directories, and diff -r must find the same files with
// the same bytes. No generated scenes are needed; the test skips only when the tool is not
// executable.
TEST(Scenes, GeneratorWritesTheSameBytesEveryRun) {
  std::string gen = build_path("tools/gen/velmora-gen-scenes");
  if (access(gen.c_str(), X_OK) != 0) GTEST_SKIP() << "velmora-gen-scenes not built (VELMORA_CONTENT is off)";
  char base[] = "/tmp/velmora_scenes_XXXXXX";
  ASSERT_TRUE(mkdtemp(base));
  for (const ExpectedScene& want : kScenes) {
    SCOPED_TRACE(want.name);
    std::string a = std::string(base) + "/a_" + want.name, b = std::string(base) + "/b_" + want.name, out;
    ASSERT_EQ(content_run("mkdir -p '" + a + "' '" + b + "'", &out), 0);
    ASSERT_EQ(content_run("'" + gen + "' " + want.name + " '" + a + "' 2>&1", &out), 0) << out;
    ASSERT_EQ(content_run("'" + gen + "' " + want.name + " '" + b + "' 2>&1", &out), 0) << out;
    // Same file names, same bytes.
    EXPECT_EQ(content_run("diff -r '" + a + "' '" + b + "' 2>&1", &out), 0) << out;
    std::vector<uint8_t> scene = content_read_file(a + "/" + want.name + ".3ds");
    // A file of 1000 bytes or less counts as too small to be a real scene.
    EXPECT_GT(scene.size(), 1000u);
  }
  std::string out;
  // Cleanup ignores its status.
  content_run("rm -rf '" + std::string(base) + "'", &out);
}

// Posed through the engine's update, every camera sees mapped geometry
// within reach of the fog at every quarter of the animation: a camera
// pointed at empty space or buried in a wall fails here.
TEST(Scenes, EveryCameraSeesSomethingThroughoutTheAnimation) {
  REQUIRE_SCENES();
  for (const ExpectedScene& want : kScenes) {
    ContentWorld w(content_read_file(scene_file(want)));
    ASSERT_EQ(w.motion_result, ENGINE_OK) << want.name;
    // The final scene is drawn with thin fog; the others fade out by ~700 units.
    float reach = std::string(want.name) == "final" ? 5000.0f : 700.0f;
    for (const char* cam_name : want.cameras) {
      Camera* cam = w.camera(cam_name);
      ASSERT_TRUE(cam) << cam_name;
      // The screen size and aspect are set before posing, since the view positions below depend on
      // them.
      cam->screen_width = 640;
      cam->screen_height = 480;
      cam->aspect = 0.75f;
      for (int q = 0; q < 4; ++q) {
        // Samples frames 0, 1/4, 1/2 and 3/4 of the end; the end frame itself is not posed. An end
        // of 400 gives frames 0, 100, 200 and 300.
        float frame = w.world.end_frame * 0.25f * (float)q;
        engine_state.current_world = &w.world;
        // The frame is set and the camera made current before world_update, which fills each
        // vertex's view_position.
        ASSERT_EQ(world_set_frame(frame), ENGINE_OK);
        camera_set_current(cam);
        ASSERT_EQ(world_update(), ENGINE_OK);
        int seen = 0;
        for (WorldNode* n = w.world.first_node; n; n = n->next) {
          if (n->type != WORLD_OBJECT) continue;
          Object* o = (Object*)n->data;
          if (o->flags & (OBJECT_HIDDEN | OBJECT_HIDDEN_NODE | OBJECT_DUMMY)) continue;
          for (int i = 0; i < o->vertex_count; ++i) {
            const vec3& p = o->vertices[i].view_position;
            // The shell's frustum: x within +-z/2, y within +-3z/8 at 4:3.
            if (p.z > 1.0f && p.z < reach && std::fabs(p.x) < 0.5f * p.z && std::fabs(p.y) < 0.375f * p.z) ++seen;
          }
        }
        // The threshold counts vertices summed over all visible objects, not per object.
        EXPECT_GT(seen, 20) << want.name << " " << cam_name << " at frame " << frame;
      }
    }
  }
}

// lib3ds reads every key as we meant it: its rewrite of each scene
// (3dsdump -w) carries the same tracks, keys, spline parameters and values
// back into our reader. (lib3ds leaves morph tracks out of its rewrite.)
TEST(Scenes, Lib3dsRewriteKeepsEveryKey) {
  REQUIRE_SCENES();
  if (!have_program("3dsdump")) GTEST_SKIP() << "3dsdump not installed";
  char dir[] = "/tmp/velmora_rewrite_XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  for (const ExpectedScene& want : kScenes) {
    std::string rewritten = std::string(dir) + "/" + want.name + ".3ds", out;
    // 3dsdump -w writes lib3ds's own encoding of the scene to the temporary file; its console
    // output is discarded.
    ASSERT_EQ(content_run("3dsdump -w '" + rewritten + "' '" + scene_file(want) + "' >/dev/null 2>&1", &out), 0);
    ContentWorld ours(content_read_file(scene_file(want)));
    ContentWorld theirs(content_read_file(rewritten));
    ASSERT_EQ(theirs.world_result, ENGINE_OK) << want.name;
    ASSERT_EQ(theirs.motion_result, ENGINE_OK) << want.name;
    // More than 10 tracks must match, so that a rewrite that drops most tracks cannot pass by
    // leaving little to compare.
    EXPECT_GT(compare_tracks(ours, theirs, want.name), 10) << want.name;
    unlink(rewritten.c_str());
  }
  // The directory is empty by now because each rewrite was unlinked inside the loop.
  rmdir(dir);
}
