// The scenes on a real OpenGL, with scene files written by our 3DS writer
// into a scratch "data" directory: camera cuts by order and row, time
// factors and looping, screen fields, and scenes whose files are missing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "demo/scenes.h"
#include "engine/engine.h"
#include "gl_fixture.h"
#include "shell/shell.h"
#include "writers/tds_writer.h"
#include "writers/tga_writer.h"

namespace {

// One white quad, and for every name a camera with a target looking at it
// (panel_y -50 puts the quad behind the cameras, out of sight).
TdsScene scene_with_cameras(const std::vector<std::string>& cameras, int end_frame,
                            float panel_y = 50) {
  // The panel is a 20 x 20 square in the plane y = panel_y, split into two triangles that both use
  // the material "white".
  TdsScene s;
  s.start_frame = 0;
  s.end_frame = end_frame;
  TdsMaterial m;
  m.name = "white";
  s.materials.push_back(m);
  TdsMesh mesh;
  mesh.name = "panel";
  mesh.points = {{-10, panel_y, -10}, {10, panel_y, -10}, {10, panel_y, 10}, {-10, panel_y, 10}};
  // Each face gives three point indices and then the value 7, as it stands.
  mesh.faces = {{0, 1, 2, 7}, {0, 2, 3, 7}};
  mesh.groups.push_back({"white", {0, 1}});
  s.meshes.push_back(mesh);
  TdsNode object;
  object.kind = TDS_NODE_OBJECT;
  object.name = "panel";
  // Each push_back stores a copy of k, so later edits reach only the later tracks: position gets k
  // as constructed, rotation gets v[0] = 1, scale gets 1, 1, 1 with v[3] = 0.
  TdsKey k;
  object.pos.keys.push_back(k);
  k.v[0] = 1;
  object.rot.keys.push_back(k);
  k.v[0] = k.v[1] = k.v[2] = 1, k.v[3] = 0;
  object.scale.keys.push_back(k);
  s.nodes.push_back(object);
  // Cameras stand on the x axis from -20 in steps of 4 (ten cameras: -20 to 16), all aimed at (0,
  // 50, 0), the middle of the default panel.
  float x = -20;
  for (const std::string& name : cameras) {
    TdsCamera c;
    c.name = name;
    c.position = {x, 0, 0};
    c.target = {0, 50, 0};
    s.cameras.push_back(c);
    TdsNode n;
    n.kind = TDS_NODE_CAMERA;
    n.name = name;
    TdsKey p;
    p.v[0] = x;
    n.pos.keys.push_back(p);
    TdsKey f;
    // A single field-of-view key of 45 and a roll key left as constructed.
    f.v[0] = 45;
    n.fov.keys.push_back(f);
    n.roll.keys.push_back(TdsKey());
    s.nodes.push_back(n);
    // The target node carries the camera's name and sits at (0, 50, 0), matching the camera's
    // target.
    TdsNode t;
    t.kind = TDS_NODE_CAMERA_TARGET;
    t.name = name;
    TdsKey tp;
    tp.v[1] = 50;
    t.pos.keys.push_back(tp);
    s.nodes.push_back(t);
    x += 4;
  }
  return s;
}

// An omni light at (x, y, 0) with its keyframer node, positioned there.
void add_omni(TdsScene* scene, const std::string& name, float x, float y) {
  // The light's place is written twice, in the light itself and in the position key of its
  // keyframer node, both at (x, y, 0).
  TdsLight light;
  light.name = name;
  light.position = {x, y, 0};
  scene->lights.push_back(light);
  TdsNode node;
  node.kind = TDS_NODE_OMNI;
  node.name = name;
  TdsKey p;
  p.v[0] = x, p.v[1] = y;
  node.pos.keys.push_back(p);
  scene->nodes.push_back(node);
}

class SceneTest : public GlTest {
 protected:
  // One scratch directory serves the whole suite; each test changes into it and starts from a
  // fresh data/.
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/velmora_scenes_XXXXXX";
    root = mkdtemp(pattern);
    char cwd[4096];
    old_cwd = getcwd(cwd, sizeof cwd) ? cwd : ".";
    shell.boxes_to_stderr = 1;  // load problems go to stderr, no dialog
  }
  // Returns to the starting directory before removing the scratch root, so the process is not left
  // inside a deleted directory.
  static void TearDownTestSuite() {
    if (chdir(old_cwd.c_str()) != 0) perror("chdir");
    std::string cmd = "rm -rf " + root;
    if (system(cmd.c_str()) != 0) perror("rm");
  }
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(chdir(root.c_str()), 0);
    // Removes the previous test's data/ so no scene or picture written earlier can be picked up.
    if (system("rm -rf data") != 0) perror("rm");
  }
  // Writes data/<dir>/<dir>.3ds under the scratch root.
  static void write_scene(const char* dir, const TdsScene& scene) {
    std::string path = std::string("data/") + dir;
    // The mkdir results are ignored, so calling this again for a directory that exists still
    // works.
    mkdir("data", 0755);
    mkdir(path.c_str(), 0755);
    path += std::string("/") + dir + ".3ds";
    std::string error;
    ASSERT_EQ(tds_write(path.c_str(), &scene, &error), 1) << error;
  }
  // "(none)" stands for no current camera, so a missing camera shows up as a string mismatch
  // instead of a null dereference.
  static std::string current_camera() {
    return engine_state.current_camera ? engine_state.current_camera->name : "(none)";
  }
  static std::string root, old_cwd;
};
// Definitions of the suite-wide statics.
std::string SceneTest::root, SceneTest::old_cwd;

struct Cut {
  int order, row;
  const char* camera;
};

// Index 8 is "camara9", which the test without camara9 erases.
const std::vector<std::string> kDiosaCameras = {
    "camara1", "camara2", "camara3", "camara4", "camara5lej",
    "camara6med", "camara7cer", "camara8", "camara9", "camara13"};

TEST_F(SceneTest, GoddessCutsByOrderAndRowBand) {
  write_scene("diosa", scene_with_cameras(kDiosaCameras, 660));
  diosa_load(640, 480);
  ASSERT_EQ(current_camera(), "(none)");
  const Cut cuts[] = {
      {14, 0, "camara1"},     {14, 16, "camara1"},    {14, 17, "camara2"},   {14, 48, "camara3"},
      {14, 49, "camara9"},    {15, 20, "camara5lej"}, {15, 40, "camara2"},   {15, 63, "camara4"},
      {16, 0, "camara7cer"},  {16, 32, "camara7cer"}, {16, 33, "camara3"},   {16, 60, "camara9"},
      {17, 5, "camara8"},     {17, 17, "camara6med"}, {17, 33, "camara4"},   {17, 64, "camara4"},
      {18, 16, "camara4"},    {18, 17, "camara13"},   {18, 63, "camara13"},  {19, 0, "camara8"},
      {19, 15, "camara8"},    {19, 16, "camara9"},    {19, 63, "camara9"},
  };
  // Every render here has 0 ticks, so only the order and row choose the camera.
  for (const Cut& c : cuts) {
    diosa_render(0, c.order, c.row);
    EXPECT_EQ(current_camera(), c.camera) << "order " << c.order << " row " << c.row;
  }
  // Outside the table the current camera is left as it was.
  diosa_render(0, 14, 20);
  // Row 20 of order 14 lies in the camara2 band (rows 17 to 47 per the table above); order 20 then
  // keeps it.
  diosa_render(0, 20, 0);
  EXPECT_EQ(current_camera(), "camara2");
  diosa_render(0, 14, 65);
  EXPECT_EQ(current_camera(), "camara2");
  // The first camera gets the screen fields, with a square aspect whatever
  // the window; 170 ticks are frame 17.
  diosa_render(0, 14, 0);
  EXPECT_FLOAT_EQ(engine_state.current_camera->aspect, 1.0f);
  EXPECT_FLOAT_EQ(engine_state.current_camera->screen_width, 640.0f);
  // The frame is read after a following 0-tick render; the test expects that render to leave the
  // frame reached at 170 ticks.
  diosa_render(170, 14, 0);
  diosa_render(0, 14, 0);
  EXPECT_FLOAT_EQ(engine_state.current_world->frame, 17.0f);
  diosa_free();
}

TEST_F(SceneTest, GoddessRow16OfOrder19KeepsCamara8WithoutCamara9) {
  std::vector<std::string> cameras = kDiosaCameras;
  cameras.erase(cameras.begin() + 8);  // no camara9
  write_scene("diosa", scene_with_cameras(cameras, 660));
  diosa_load(640, 480);
  // Per the first test's table, order 18 row 20 falls in the camara13 band, so camara8 at order 19
  // is not a camera carried over from this render.
  diosa_render(0, 18, 20);
  diosa_render(0, 19, 16);
  EXPECT_EQ(current_camera(), "camara8");
  diosa_render(0, 19, 40);
  EXPECT_EQ(current_camera(), "camara8");
  diosa_free();
}

TEST_F(SceneTest, TunnelCutsOnExactRowsAndLoopsWholeFrames) {
  write_scene("tunel", scene_with_cameras({"Toma1Torus", "Toma2extei", "Camarapasa", "Cameragiro"}, 100));
  tunel_load(640, 480);
  // Order 10 rows 31 and 32 both give Toma2extei, and order 11 switches back only at row 15.
  const Cut cuts[] = {{10, 0, "Toma1Torus"},  {10, 31, "Toma2extei"}, {10, 32, "Toma2extei"},
                      {10, 47, "Camarapasa"}, {10, 63, "Cameragiro"}, {11, 14, "Cameragiro"},
                      {11, 15, "Toma1Torus"}, {11, 16, "Toma1Torus"}};
  for (const Cut& c : cuts) {
    tunel_render(0, c.order, c.row);
    EXPECT_EQ(current_camera(), c.camera) << "order " << c.order << " row " << c.row;
  }
  // 480 / 640 = 0.75: the tunnel takes the window's aspect, unlike the goddess scene's square one.
  EXPECT_FLOAT_EQ(engine_state.current_camera->aspect, 0.75f);
  const struct {
    int ticks;
    float frame;
  } loops[] = {{1000, 80.0f}, {556, 0.0f}, {561, 0.0f}, {100, 18.0f}, {6, 1.0f}};
  for (auto l : loops) {
    tunel_render(l.ticks, 10, 0);
    tunel_render(0, 10, 0);
    EXPECT_FLOAT_EQ(engine_state.current_world->frame, l.frame) << l.ticks << " ticks";
  }
  tunel_free();
}

TEST_F(SceneTest, TunnelWithoutAnimationLengthHoldsFrameZero) {
  write_scene("tunel", scene_with_cameras({"Toma1Torus"}, 0));
  tunel_load(640, 480);
  tunel_render(1000, 10, 0);  // end_frame 0: no division by zero
  tunel_render(5000, 10, 1);
  EXPECT_FLOAT_EQ(engine_state.current_world->frame, 0.0f);
  tunel_free();
}

TEST_F(SceneTest, CreditsCameraByOrder) {
  write_scene("credits", scene_with_cameras({"Camera01", "Camera02"}, 590));
  credits_load(640, 480);
  // Orders 23 to 25 and 28 to 30 use Camera01, 26 and 27 Camera02; order 31 lies outside and keeps
  // the Camera02 chosen by the render before it.
  const Cut cuts[] = {{23, 0, "Camera01"}, {25, 63, "Camera01"}, {26, 0, "Camera02"},
                      {27, 10, "Camera02"}, {28, 0, "Camera01"}, {30, 63, "Camera01"},
                      {26, 5, "Camera02"},  {31, 0, "Camera02"}};
  for (const Cut& c : cuts) {
    credits_render(0, c.order, c.row);
    EXPECT_EQ(current_camera(), c.camera) << "order " << c.order;
  }
  credits_free();

  // With Camera02 missing, order 26 stays on Camera01.
  write_scene("credits", scene_with_cameras({"Camera01"}, 590));
  credits_load(640, 480);
  credits_render(0, 26, 0);
  EXPECT_EQ(current_camera(), "Camera01");
  credits_free();
}

// Each scene's 1000 ticks map to a different frame; with end frame 2000, none of the expected
// frames reaches the end of the animation.
TEST_F(SceneTest, SingleCameraScenesUseTheirTimeFactors) {
  const struct {
    const char* dir;
    void (*load)(int32_t, int32_t);
    void (*render)(int32_t, int32_t, int32_t);
    void (*free)(void);
    int order;
    float frame_after_1000_ticks;
  } scenes[] = {
      {"logo", logo_load, logo_render, logo_free, 0, 157.0f},
      {"present", present_load, present_render, present_free, 2, 150.0f},
      {"leech", leech_load, leech_render, leech_free, 20, 150.0f},
      {"credits", credits_load, credits_render, credits_free, 23, 45.0f},
      {"final", final_load, final_render, final_free, 31, 100.0f},
  };
  for (auto& s : scenes) {
    SCOPED_TRACE(s.dir);
    write_scene(s.dir, scene_with_cameras({"Camera01"}, 2000));
    // An 800 x 600 window: 600 / 800 gives the expected aspect 0.75 and the screen height 600.
    s.load(800, 600);
    s.render(1000, s.order, 0);
    EXPECT_EQ(current_camera(), "Camera01");
    EXPECT_FLOAT_EQ(engine_state.current_camera->aspect, 0.75f);
    EXPECT_FLOAT_EQ(engine_state.current_camera->screen_height, 600.0f);
    s.render(0, s.order, 0);
    EXPECT_FLOAT_EQ(engine_state.current_world->frame, s.frame_after_1000_ticks);
    s.free();
  }
  // The final scene made the glows small for the rest of the run.
  EXPECT_FLOAT_EQ(render_settings.glow_size, 10.0f);
}

TEST_F(SceneTest, FallbackCameraRolliAndScenesWithoutCameraOrFile) {
  // A leech scene whose only camera is "rolli" still gets a camera.
  write_scene("leech", scene_with_cameras({"rolli"}, 740));
  leech_load(640, 480);
  leech_render(0, 20, 0);
  EXPECT_EQ(current_camera(), "rolli");
  leech_free();

  // No usable camera: the world is not drawn, nothing crashes.
  write_scene("leech", scene_with_cameras({"Other"}, 740));
  leech_load(640, 480);
  clear(64);
  leech_render(100, 20, 0);
  EXPECT_EQ(current_camera(), "(none)");
  // With no camera the grey clear at the centre of the window stays untouched.
  EXPECT_TRUE(near_rgb(read_pixel(320, 240), {64, 64, 64}));
  leech_free();

  // No file at all: the load reports and goes on; rendering draws only the
  // overlays (a picture that failed to load has texture 0).
  if (system("rm -rf data") != 0) perror("rm");
  for (auto* load : {logo_load, present_load, diosa_load, tunel_load, leech_load, credits_load,
                     final_load})
    load(640, 480);
  // Each render is given an order inside its own scene's part, so its overlays are reached.
  logo_render(10, 0, 0);
  present_render(10, 9, 40);
  diosa_render(10, 14, 0);
  tunel_render(10, 10, 15);
  leech_render(10, 20, 0);
  credits_render(10, 23, 0);
  final_render(10, 32, 0);
  for (auto* free_scene : {logo_free, present_free, diosa_free, tunel_free, leech_free, credits_free,
                           final_free})
    free_scene();
}

// A 4 x 4 picture of one colour at data/<dir>/<name>.tga.
void write_picture(const char* dir, const std::string& name, Rgb c) {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 16; i++) rgb.insert(rgb.end(), {(uint8_t)c.r, (uint8_t)c.g, (uint8_t)c.b});
  // A 4 x 4, 24-bit image; the null member and the two option values are passed as they stand.
  TgaImage image = {rgb.data(), nullptr, 4, 4, 24};
  TgaWriteOptions options = {0, 1};
  // The directory must exist already: write_scene makes data/<dir>, and the glow test makes
  // data/light itself.
  std::string path = std::string("data/") + dir + "/" + name + ".tga";
  ASSERT_EQ(tga_write(path.c_str(), &image, &options), 1);
}

// A point of overlay space (x across -0.5..0.5, y up) in the 640 x 480 window.
Rgb overlay_pixel(float x, float y) { return read_pixel((int)((x + 0.5f) * 640), (int)(y * 640 + 240)); }

struct Probe {
  float x, y;
  Rgb want;
};

struct OverlayFrame {
  int order, row;
  std::vector<Probe> probes;
};

// Card n is (155 - 10n, 60, 0): card 0 is (155, 60, 0), card 15 is (5, 60, 0).
Rgb number_colour(int n) { return {155 - 10 * n, 60, 0}; }

TEST_F(SceneTest, PresentsCardsCountdownAndPartyPicture) {
  // panel_y -50 keeps the quad out of view, so on the black clear only the overlays show.
  write_scene("present", scene_with_cameras({"Camera01"}, 1960, -50));
  write_picture("present", "code", {200, 0, 0});
  write_picture("present", "pim", {0, 200, 0});
  write_picture("present", "music", {0, 0, 200});
  write_picture("present", "torvil", {200, 200, 0});
  write_picture("present", "graphics", {0, 200, 200});
  write_picture("present", "sorbetto", {200, 0, 200});
  write_picture("present", "m5k", {100, 100, 100});
  write_picture("present", "vp2", {0, 0, 90});
  // Number cards 0 to 15, each its own colour, so a probe shows which card is drawn.
  for (int n = 0; n <= 15; n++) write_picture("present", std::to_string(n), number_colour(n));
  present_load(640, 480);
  const Rgb black = {0, 0, 0};
  const OverlayFrame frames[] = {
      {2, 20, {{0, 0.1f, black}, {-0.32f, -0.15f, black}}},
      // v = 0: code at (0, 0.1) half 0.3; pim at (0.3, 0) half 0.4.
      {3, 20, {{-0.25f, 0.3f, {200, 0, 0}}, {0.45f, -0.3f, {0, 200, 0}}, {-0.4f, -0.3f, black}}},
      {3, 0, {{-0.25f, 0.3f, black}, {0.45f, -0.3f, black}}},
      {3, 40, {{-0.25f, 0.3f, black}, {0.45f, -0.3f, black}}},
      // v = -0.6333: music at the bottom, torvil on the right.
      {4, 1, {{0.0f, -0.36f, {0, 0, 200}}, {0.45f, 0.15f, {200, 200, 0}}, {0.0f, 0.0f, black}}},
      // v = 0.3: graphics at (-0.2, -0.3), sorbetto at (0.5, -0.3), m5k at (0.3, 0.3).
      {5, 29, {{-0.4f, -0.3f, {0, 200, 200}}, {0.49f, -0.3f, {200, 0, 200}}, {0.3f, 0.36f, {100, 100, 100}}}},
      {6, 8, {{-0.32f, -0.15f, number_colour(15)}}},
      {6, 9, {{-0.32f, -0.15f, number_colour(15)}}},
      {6, 10, {{-0.32f, -0.15f, black}}},
      {6, 24, {{-0.32f, -0.15f, number_colour(14)}}},
      {8, 57, {{-0.32f, -0.15f, number_colour(4)}}},
      {9, 31, {{0.0f, 0.0f, black}}},
      // Half-size 1/32: 20 pixels each way.
      {9, 32, {{0.0f, 0.0f, {0, 0, 90}}, {0.05f, 0.0f, black}}},
      // Half-size 0.78125, with card 0 added over it.
      {9, 56, {{0.3f, 0.3f, {0, 0, 90}}, {-0.32f, -0.15f, {155, 60, 90}}}},
  };
  for (const OverlayFrame& f : frames) {
    clear(0);
    // Each frame starts black with an opaque white current colour, so a probe sees only what this
    // render draws.
    glColor4f(1, 1, 1, 1);
    present_render(0, f.order, f.row);
    for (const Probe& p : f.probes)
      EXPECT_TRUE(near_rgb(overlay_pixel(p.x, p.y), p.want))
          << "order " << f.order << " row " << f.row << " at (" << p.x << ", " << p.y << ")";
  }
  present_free();
}

TEST_F(SceneTest, FinalPictureAndWhiteFadeOnlyInOrder32) {
  write_scene("final", scene_with_cameras({"Camera01"}, 500, -50));
  write_picture("final", "fin", {0, 0, 40});
  final_load(640, 480);
  const struct {
    int order, ticks;
    Rgb want;  // everywhere: the picture covers the whole window height
  } frames[] = {
      {31, 2050, {0, 0, 0}},      {33, 2050, {0, 0, 0}},       {32, 1000, {255, 255, 255}},
      {32, 1800, {255, 255, 255}}, {32, 2050, {128, 128, 168}}, {32, 2300, {0, 0, 40}},
      {32, 3000, {0, 0, 40}},
  };
  for (auto f : frames) {
    clear(0);
    glColor4f(1, 1, 1, 1);
    final_render(f.ticks, f.order, 0);
    EXPECT_TRUE(near_rgb(overlay_pixel(0.0f, 0.0f), f.want)) << "order " << f.order << " tick " << f.ticks;
    EXPECT_TRUE(near_rgb(overlay_pixel(0.45f, -0.35f), f.want)) << "order " << f.order << " tick " << f.ticks;
  }
  EXPECT_FLOAT_EQ(render_settings.glow_size, 10.0f);
  // The final scene leaves a clear colour whose red and alpha are 0.
  GLfloat clear_colour[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_colour);
  EXPECT_FLOAT_EQ(clear_colour[0], 0.0f);
  EXPECT_FLOAT_EQ(clear_colour[3], 0.0f);
  final_free();
}

TEST_F(SceneTest, LoadedWorldGivesEachLightAGlowAndFreeingDeletesThem) {
  TdsScene scene = scene_with_cameras({"Camera01"}, 100);
  for (int i = 0; i < 2; i++) add_omni(&scene, "lamp" + std::to_string(i), i * 10.0f, 40);
  write_scene("glow", scene);
  // The glow picture lives at data/light/light.tga, outside any scene's own directory, so its
  // directory is made here.
  mkdir("data/light", 0755);
  write_picture("light", "light", {90, 90, 90});
  World* world = nullptr;
  ASSERT_EQ(world_alloc(&world), 0);
  // The loader gets the backslash form although the file was written with slashes.
  ASSERT_EQ(scene_load("data\\glow\\glow.3ds", world), 0);
  std::vector<GLuint> glows;
  for (WorldNode* n = world->first_node; n; n = n->next)
    if (n->type == WORLD_LIGHT) glows.push_back(((Light*)n->data)->glow_texture);
  ASSERT_EQ(glows.size(), 2u);
  // Each light gets its own texture name, yet both hold the same 90-grey picture.
  EXPECT_NE(glows[0], glows[1]);
  for (GLuint g : glows) {
    EXPECT_TRUE(glIsTexture(g));
    glBindTexture(GL_TEXTURE_2D, g);
    // 4 x 4 texels of RGBA: 64 bytes.
    uint8_t texel[4 * 16];
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    EXPECT_EQ(texel[0], 90);
  }
  EXPECT_EQ(scene_free(world), 0);
  // After scene_free the names no longer denote textures, so the glows were deleted with the
  // world.
  for (GLuint g : glows) EXPECT_FALSE(glIsTexture(g));
}

// Files that are missing are named on standard error and leave nothing in
// their place: an overlay picture draws no white square, the lights of a
// world whose glow picture is missing draw no glow, and a scene file that is
// not there is named beside its "Error Loading Scene". Within one load
// phase each missing file is named once, however many scenes ask for it.
TEST_F(SceneTest, MissingFilesAreNamedOnceAndDrawNothing) {
  TdsScene scene = scene_with_cameras({"Camera01"}, 520, -50);
  add_omni(&scene, "lamp", -4, 40);  // on Camera01's line of sight
  write_scene("logo", scene);
  write_scene("final", scene);
  // No data/light/light.tga, no data/logo/alfa.tga, no data/final/fin.tga,
  // no data/present at all.
  testing::internal::CaptureStderr();
  // The three loads form one load phase between begin and end; the counts below are taken inside
  // it.
  scene_load_begin();
  logo_load(640, 480);
  final_load(640, 480);
  present_load(640, 480);
  scene_load_end();
  std::string err = testing::internal::GetCapturedStderr();
  auto count = [&](const std::string& what) {
    size_t n = 0;
    // Searching again from at + 1 counts every occurrence of the name in the captured text.
    for (size_t at = err.find(what); at != std::string::npos; at = err.find(what, at + 1)) n++;
    return n;
  };
  EXPECT_EQ(count("data\\light\\light.tga"), 1u) << err;
  EXPECT_EQ(count("data\\logo\\alfa.tga"), 1u) << err;
  EXPECT_EQ(count("data\\final\\fin.tga"), 1u) << err;
  EXPECT_NE(err.find("Error Loading Scene (data\\present\\present.3ds)"), std::string::npos) << err;

  const Rgb grey = {64, 64, 64};
  clear(64);
  logo_render(0, 0, 0);
  // The lamp lies on Camera01's line of sight, so a glow would land at the window's centre.
  EXPECT_TRUE(near_rgb(read_pixel(320, 240), grey)) << "the glow of a light without its picture";
  EXPECT_TRUE(near_rgb(overlay_pixel(0.28f, -0.28f), grey)) << "the missing logo picture";
  clear(64);
  final_render(3000, 32, 0);  // fin.tga as a glow; the white fade is over by tick 2300
  EXPECT_TRUE(near_rgb(overlay_pixel(0.0f, 0.1f), grey)) << "the missing closing picture";
  logo_free();
  final_free();
  present_free();
}

TEST_F(SceneTest, TunnelSignsByRowBandAndLogoPicture) {
  // The panel is out of sight, so only the signs show on the black clear.
  write_scene("tunel", scene_with_cameras({"Toma1Torus"}, 300, -50));
  const Rgb abril = {200, 0, 0}, plazas = {0, 200, 0}, agua = {0, 0, 200}, red = {200, 200, 0},
            internet = {0, 200, 200}, mesas = {200, 0, 200};
  write_picture("tunel", "1922abril", abril);
  write_picture("tunel", "200plazas", plazas);
  write_picture("tunel", "aguacaliente", agua);
  write_picture("tunel", "redlocal", red);
  write_picture("tunel", "internet", internet);
  write_picture("tunel", "mesasredonda", mesas);
  tunel_load(640, 480);
  const Rgb black = {0, 0, 0};
  // Rows 0 to 8 show one sign, rows 9 to 16 another; row 33 shows a sign at order 10, and row 65
  // shows nothing.
  const OverlayFrame frames[] = {
      {10, 0, {{-0.2f, 0.3f, abril}}},
      {10, 8, {{-0.2f, 0.3f, abril}, {0.2f, -0.3f, black}}},
      {10, 9, {{0.2f, -0.3f, plazas}, {-0.2f, 0.3f, black}}},
      {11, 16, {{0.2f, -0.3f, plazas}}},
      {12, 17, {{-0.2f, -0.2f, agua}}},
      {13, 32, {{0.3f, 0.2f, red}}},
      {10, 33, {{0.0f, -0.3f, internet}}},
      // Half-size 0.3 in rows 41-48, 0.26 in rows 57-64.
      {10, 41, {{0.28f, 0.0f, mesas}}},
      {10, 49, {{-0.2f, 0.3f, abril}, {0.0f, 0.0f, black}}},
      {10, 57, {{0.0f, 0.0f, mesas}, {0.28f, 0.0f, black}}},
      {10, 64, {{0.0f, 0.0f, mesas}}},
      {10, 65, {{0.0f, 0.0f, black}, {-0.2f, 0.3f, black}}},
  };
  for (const OverlayFrame& f : frames) {
    clear(0);
    glColor4f(1, 1, 1, 1);
    tunel_render(0, f.order, f.row);
    for (const Probe& p : f.probes)
      EXPECT_TRUE(near_rgb(overlay_pixel(p.x, p.y), p.want))
          << "order " << f.order << " row " << f.row << " at (" << p.x << ", " << p.y << ")";
  }
  tunel_free();

  write_scene("logo", scene_with_cameras({"Camera01"}, 520, -50));
  write_picture("logo", "alfa", {90, 0, 90});
  logo_load(640, 480);
  clear(0);
  logo_render(0, 0, 0);
  // The logo picture shows at (0.28, -0.28) and leaves (0.32, 0) black.
  EXPECT_TRUE(near_rgb(overlay_pixel(0.28f, -0.28f), {90, 0, 90}));
  EXPECT_TRUE(near_rgb(overlay_pixel(0.32f, 0.0f), black));
  logo_free();
}

}  // namespace
