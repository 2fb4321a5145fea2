// The production's own scenes (generated into the build's data/ directory
// when content is built): every scene loads, every picture its materials
// name becomes a texture, every light gets its glow, the cameras the scenes
// cut to exist, and each scene draws a frame that is not empty.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "demo/scenes.h"
#include "engine/engine.h"
#include "gl_fixture.h"
#include "shell/shell.h"

namespace {

// One production scene as the tests drive it: its scene file in the backslash form the loader
// takes, the camera names it must contain, its own load, render and free steps, and the pattern
// order passed to render so the scene draws the part it belongs to.
struct ProductionScene {
  const char* file;
  std::vector<const char*> cameras;
  void (*load)(int32_t, int32_t);
  void (*render)(int32_t, int32_t, int32_t);
  void (*free)(void);
  int order;
};

// Seven scenes, each given an order that falls inside its own part; the camera lists are the names
// the scenes cut to.
const ProductionScene kScenes[] = {
    {"data\\logo\\logo.3ds", {"Camera01"}, logo_load, logo_render, logo_free, 0},
    {"data\\present\\present.3ds", {"Camera01"}, present_load, present_render, present_free, 2},
    {"data\\tunel\\tunel.3ds",
     {"Toma1Torus", "Toma2extei", "Camarapasa", "Cameragiro"},
     tunel_load, tunel_render, tunel_free, 10},
    {"data\\diosa\\diosa.3ds",
     {"camara1", "camara2", "camara3", "camara4", "camara5lej", "camara6med", "camara7cer",
      "camara8", "camara9", "camara13"},
     diosa_load, diosa_render, diosa_free, 14},
    {"data\\leech\\leech.3ds", {"Camera01"}, leech_load, leech_render, leech_free, 20},
    {"data\\credits\\credits.3ds", {"Camera01", "Camera02"}, credits_load, credits_render,
     credits_free, 23},
    {"data\\final\\final.3ds", {"Camera01"}, final_load, final_render, final_free, 31},
};

class ProductionTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped()) return;
    struct stat st;
    // Content is generated into the build's data/ directory only when it is built, so without it
    // the test is skipped rather than failed.
    std::string data = build_dir() + "/data";
    if (stat(data.c_str(), &st) != 0) GTEST_SKIP() << "no generated content at " << data;
    char cwd[4096];
    // The scene paths are relative ("data\\..."), so the test runs from the build directory; the
    // old directory is kept for TearDown to return to.
    old_cwd = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir(build_dir().c_str()), 0);
    shell.boxes_to_stderr = 1;
  }
  void TearDown() override {
    if (!old_cwd.empty() && chdir(old_cwd.c_str()) != 0) perror("chdir");
  }
  static std::string build_dir() { return VELMORA_BUILD_DIR; }
  // Turns the table's backslashes into slashes only for this stat check; the loader is still given
  // the original string.
  static bool present(const char* file) {
    std::string path = file;
    for (char& c : path)
      if (c == '\\') c = '/';
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
  std::string old_cwd;
};

TEST_F(ProductionTest, ScenesLoadWithAllTheirTexturesAndCameras) {
  for (const ProductionScene& s : kScenes) {
    SCOPED_TRACE(s.file);
    // A scene file absent from generated content is a failure here, while the frame test below
    // just passes it by.
    if (!present(s.file)) {
      ADD_FAILURE() << "scene file missing from the generated content";
      continue;
    }
    World* world = nullptr;
    ASSERT_EQ(world_alloc(&world), 0);
    ASSERT_EQ(scene_load(s.file, world), 0);
    world_set_current(world);
    int lights = 0;
    // Walks the world's node list: any of a material's three maps that names a file must have a GL
    // texture, and every light must have a glow texture.
    for (WorldNode* n = world->first_node; n; n = n->next) {
      if (n->type == WORLD_MATERIAL) {
        Material* m = (Material*)n->data;
        for (TextureMap* map : {&m->texture_map, &m->bump_map, &m->reflection_map}) {
          if (map->file_name) {
            EXPECT_NE(map->gl_texture, 0u) << m->name << ": " << map->file_name;
          }
        }
      } else if (n->type == WORLD_LIGHT) {
        lights++;
        EXPECT_NE(((Light*)n->data)->glow_texture, 0u) << ((Light*)n->data)->name;
      }
    }
    for (const char* name : s.cameras) {
      WorldNode* node = nullptr;
      // The return value is not used; the check rests on the node found and its type.
      world_find_by_name(name, &node);
      EXPECT_TRUE(node && node->type == WORLD_CAMERA) << "camera " << name;
    }
    float start = 0, end = 0;
    // A frame range must be available for each loaded scene; 0 is the success value here, as for
    // the other engine calls.
    EXPECT_EQ(world_get_frame_range(&start, &end), 0);
    scene_free(world);
  }
}

TEST_F(ProductionTest, EveryScenesFirstFrameShowsSomething) {
  for (const ProductionScene& s : kScenes) {
    SCOPED_TRACE(s.file);
    if (!present(s.file)) continue;
    s.load(GL_TEST_WIDTH, GL_TEST_HEIGHT);
    clear(0);
    // Two renders, the second at a later tick and the next row, before the frame is read back from
    // a black clear.
    s.render(200, s.order, 20);
    s.render(400, s.order, 21);
    std::vector<uint8_t> frame(GL_TEST_WIDTH * GL_TEST_HEIGHT * 4);
    glReadPixels(0, 0, GL_TEST_WIDTH, GL_TEST_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    int lit = 0;
    // A pixel counts as lit when R+G+B exceeds 30; the bound is 640 * 480 / 50 = 6144 pixels.
    for (size_t i = 0; i < frame.size(); i += 4) lit += frame[i] + frame[i + 1] + frame[i + 2] > 30;
    EXPECT_GT(lit, GL_TEST_WIDTH * GL_TEST_HEIGHT / 50) << "fewer than 2% of the pixels are lit";
    s.free();
  }
}

}  // namespace
