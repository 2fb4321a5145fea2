// The renderer on a real OpenGL: material flags, texture variants, hidden
// objects, light glows and GL lights, and what it must survive.
#include "gl_fixture.h"
#include "test_world.h"

namespace {

// Quad 4 x 3 units at depth 10 (window x 192..448, y 168..312); the probe
// point lies inside it, off its diagonal (wire lines do not reach it).
const float kZ = 10.0f;
const int kProbeX = window_x(1.0f, kZ);
const int kProbeY = window_y(-1.0f, kZ);

class RenderTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped()) return;
    render_settings.dense_fog = 0;  // fog factor ~0.9985 at depth 10
    grey = make_solid_texture(128, 128, 128);
    red = make_solid_texture(255, 0, 0);
    green = make_solid_texture(0, 255, 0);
  }
  void TearDown() override {
    GLuint names[3] = {grey, red, green};
    if (!IsSkipped()) glDeleteTextures(3, names);
  }
  GLuint grey = 0, red = 0, green = 0;
};

struct MaterialCase {
  uint32_t flags;
  int front;          // grey level at the probe, front-facing quad
  bool back_visible;  // a back-facing quad shows
  GLint polygon_mode;
};

// Background 64, texture 128: opaque gives 128, additive (source alpha 1,
// destination alpha 1) gives 64 + 128, wire leaves the inside alone.
const MaterialCase kMaterialCases[] = {
    {0, 128, false, GL_FILL},   {1, 128, false, GL_FILL},   {2, 128, false, GL_FILL},
    {4, 64, false, GL_LINE},    {8, 192, true, GL_FILL},    {12, 128, false, GL_FILL},
    {5, 128, false, GL_FILL},   {9, 128, false, GL_FILL},
};

TEST_F(RenderTest, MaterialFlagsAreComparedAsWholeValues) {
  for (const MaterialCase& c : kMaterialCases) {
    SCOPED_TRACE("material flags " + std::to_string(c.flags));
    for (bool back : {false, true}) {
      clear(64);
      TestWorld w;
      w.quad(w.material(c.flags, grey), -2, -1.5f, 2, 1.5f, kZ, back);
      w.make_current();
      render_world();
      int want = back ? (c.back_visible ? c.front : 64) : c.front;
      EXPECT_TRUE(near_rgb(read_pixel(kProbeX, kProbeY), {want, want, want})) << "back " << back;
      EXPECT_FALSE(gl_enabled(GL_BLEND));
      EXPECT_TRUE(gl_enabled(GL_CULL_FACE));
      GLint modes[2] = {0, 0};
      glGetIntegerv(GL_POLYGON_MODE, modes);
      EXPECT_EQ(modes[0], c.polygon_mode);
    }
  }
}

TEST_F(RenderTest, WireMaterialDrawsTheEdges) {
  TestWorld w;
  w.quad(w.material(MATERIAL_WIRE, grey), -2, -1.5f, 2, 1.5f, kZ);
  w.make_current();
  render_world();
  // The diagonal of the two triangles passes through the centre.
  int lit = 0;
  for (int dx = -1; dx <= 1; dx++)
    for (int dy = -1; dy <= 1; dy++) lit += read_pixel(320 + dx, 240 + dy).r > 100;
  EXPECT_GT(lit, 0);
}

TEST_F(RenderTest, ReflectionMapWinsOverColourTextureAndLeavesDecalMode) {
  TestWorld w;
  w.quad(w.material(0, red, green), -2, -1.5f, 2, 1.5f, kZ);
  w.make_current();
  render_world();
  EXPECT_TRUE(near_rgb(read_pixel(kProbeX, kProbeY), {0, 255, 0}));
  EXPECT_EQ(gl_int(GL_TEXTURE_BINDING_2D), (GLint)green);
  EXPECT_FALSE(gl_enabled(GL_TEXTURE_GEN_S));
  EXPECT_FALSE(gl_enabled(GL_TEXTURE_GEN_T));
  GLint env = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
  EXPECT_EQ(env, GL_DECAL);

  // A later colour-textured object in the next frame is drawn in decal
  // mode: a half-grey current colour does not darken it.
  clear(64);
  glColor3f(0.5f, 0.5f, 0.5f);
  TestWorld next;
  next.quad(next.material(0, red), -2, -1.5f, 2, 1.5f, kZ);
  next.make_current();
  render_world();
  EXPECT_TRUE(near_rgb(read_pixel(kProbeX, kProbeY), {255, 0, 0}));
}

TEST_F(RenderTest, ColourTextureIsModulatedByTheCurrentColourBeforeAnyReflection) {
  glColor3f(0.5f, 0.5f, 0.5f);
  TestWorld w;
  w.quad(w.material(0, red), -2, -1.5f, 2, 1.5f, kZ);
  w.make_current();
  render_world();
  EXPECT_TRUE(near_rgb(read_pixel(kProbeX, kProbeY), {128, 0, 0}));
}

TEST_F(RenderTest, UntexturedObjectShowsTheCurrentColourAndTexturingStaysOn) {
  TestWorld w;
  w.quad(w.material(0), -2, -1.5f, 2, 1.5f, kZ);
  w.make_current();
  render_world();
  EXPECT_TRUE(near_rgb(read_pixel(kProbeX, kProbeY), {255, 255, 255}));
  EXPECT_TRUE(gl_enabled(GL_TEXTURE_2D));
  EXPECT_FALSE(gl_enabled(GL_LIGHTING));
  EXPECT_TRUE(gl_enabled(GL_FOG));
}

struct HiddenCase {
  uint32_t object_flags;
  bool drawn;
  bool material_set_up;  // the texture binding changed to the object's
};

const HiddenCase kHiddenCases[] = {
    {0, true, true},                                  // visible
    {OBJECT_HIDDEN, false, false},                    // skipped by draw world
    {OBJECT_HIDDEN_NODE, false, true},                // set up, no triangles
    {OBJECT_HIDDEN | OBJECT_HIDDEN_NODE, false, true},
    {OBJECT_HIDDEN | OBJECT_MORPHING, false, true},
    {OBJECT_MORPHING, true, true},
};

TEST_F(RenderTest, HiddenObjectsDrawNothing) {
  for (const HiddenCase& c : kHiddenCases) {
    SCOPED_TRACE("object flags " + std::to_string(c.object_flags));
    clear(64);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl_state_forget_texture();
    glShadeModel(GL_SMOOTH);
    TestWorld w;
    Material* m = w.material(0, grey);
    m->shading = 1;
    w.quad(m, -2, -1.5f, 2, 1.5f, kZ)->flags = c.object_flags;
    w.make_current();
    render_world();
    int want = c.drawn ? 128 : 64;
    EXPECT_TRUE(near_rgb(read_pixel(kProbeX, kProbeY), {want, want, want}));
    EXPECT_EQ(gl_int(GL_TEXTURE_BINDING_2D), c.material_set_up ? (GLint)grey : 0);
    EXPECT_EQ(gl_int(GL_SHADE_MODEL), c.material_set_up ? GL_FLAT : GL_SMOOTH);
  }
}

struct LightCase {
  uint32_t flags;
  bool glow;
  bool gl_light;
};

const LightCase kLightCases[] = {
    {LIGHT_SPOT, true, false},                       // 2: a 3DS spot
    {LIGHT_OMNI | LIGHT_GL, true, true},             // 9: a 3DS omni
    {LIGHT_OMNI, true, false},
    {LIGHT_NO_GLOW | LIGHT_GL, false, true},
    {LIGHT_OMNI | LIGHT_NO_GLOW, false, false},
};

TEST_F(RenderTest, LightFlagsChooseGlowAndGlLight) {
  for (const LightCase& c : kLightCases) {
    SCOPED_TRACE("light flags " + std::to_string(c.flags));
    clear(64);
    render_settings.glow_size = 1.0f;
    TestWorld w;
    // An opaque black quad in front of the light: the glow goes over it.
    w.quad(w.material(0, make_solid_texture(0, 0, 0)), -2, -1.5f, 2, 1.5f, 5.0f);
    w.light(c.flags, 0.0f, 0.0f, 20.0f, grey);
    w.make_current();
    render_world();
    int want = c.glow ? 128 : 0;
    EXPECT_TRUE(near_rgb(read_pixel(320, 240), {want, want, want}));
    EXPECT_EQ(gl_enabled(GL_LIGHT0), c.gl_light);
    if (c.gl_light) {
      GLfloat p[4];
      glGetLightfv(GL_LIGHT0, GL_POSITION, p);
      EXPECT_FLOAT_EQ(p[0], 0.0f);
      EXPECT_FLOAT_EQ(p[2], -20.0f);
      EXPECT_FLOAT_EQ(p[3], 1.0f);
      GLfloat d[4];
      glGetLightfv(GL_LIGHT0, GL_DIFFUSE, d);
      EXPECT_FLOAT_EQ(d[0], 1.0f);
    }
    EXPECT_TRUE(gl_enabled(GL_DEPTH_TEST));
    EXPECT_FALSE(gl_enabled(GL_BLEND));
    EXPECT_FALSE(gl_enabled(GL_LIGHTING));
  }
}

TEST_F(RenderTest, GlowIsAddedOntoTheFrameAtItsSize) {
  render_settings.glow_size = 1.0f;  // half-size 1 at depth 10: 64 pixels
  TestWorld w;
  w.light(LIGHT_OMNI, 0.0f, 0.0f, kZ, grey);
  w.make_current();
  render_world();
  EXPECT_TRUE(near_rgb(read_pixel(320, 240), {192, 192, 192}));
  EXPECT_TRUE(near_rgb(read_pixel(320 + 60, 240 - 40), {192, 192, 192}));
  EXPECT_TRUE(near_rgb(read_pixel(320 + 70, 240), {64, 64, 64}));
}

TEST_F(RenderTest, SpotLightGetsDirectionAndCutOff) {
  TestWorld w;
  Light* l = w.light(LIGHT_SPOT | LIGHT_GL, 1.0f, 2.0f, 3.0f, grey);
  l->view_target = {4.0f, 6.0f, 11.0f};
  l->falloff = 40.0f;
  w.make_current();
  render_world();
  GLfloat d[4] = {0, 0, 0, 0};
  glGetLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, d);
  EXPECT_FLOAT_EQ(d[0], 3.0f);
  EXPECT_FLOAT_EQ(d[1], 4.0f);
  EXPECT_FLOAT_EQ(d[2], -8.0f);
  GLfloat cutoff = 0;
  glGetLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &cutoff);
  EXPECT_FLOAT_EQ(cutoff, 40.0f);
}

TEST_F(RenderTest, NineLightsDoNotStopDrawing) {
  render_settings.glow_size = 0.2f;
  TestWorld w;
  for (int i = 0; i < 9; i++) w.light(LIGHT_OMNI | LIGHT_GL, -4.0f + i, 0.0f, kZ, grey);
  w.ambient(0.25f, 0.5f, 0.75f);
  w.make_current();
  render_world();
  while (glGetError() != GL_NO_ERROR) {
  }
  for (int i = 0; i < 9; i++) {
    SCOPED_TRACE("light " + std::to_string(i));
    EXPECT_TRUE(near_rgb(read_pixel(window_x(-4.0f + i, kZ), 240), {192, 192, 192}));
  }
  for (int i = 0; i < 8; i++) EXPECT_TRUE(gl_enabled(GL_LIGHT0 + i)) << i;
  // The ambient node after the lights is still set.
  GLfloat a[4];
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, a);
  EXPECT_FLOAT_EQ(a[1], 0.5f);
  EXPECT_FLOAT_EQ(a[3], 1.0f);
}

TEST_F(RenderTest, DrawWorldSwitchesLightsOffAndSetsFog) {
  glEnable(GL_LIGHT3);
  glEnable(GL_BLEND);
  TestWorld w;
  w.quad(w.material(0, grey), -2, -1.5f, 2, 1.5f, kZ);
  w.make_current();
  for (int dense : {1, 0}) {
    render_settings.dense_fog = dense;
    render_world();
    GLfloat density = 0;
    glGetFloatv(GL_FOG_DENSITY, &density);
    EXPECT_FLOAT_EQ(density, dense ? 0.0025f : 0.00015f);
    EXPECT_EQ(gl_int(GL_FOG_MODE), GL_EXP);
    EXPECT_FALSE(gl_enabled(GL_LIGHT3));
    EXPECT_FALSE(gl_enabled(GL_BLEND));
  }
}

TEST_F(RenderTest, NothingToDrawDoesNotCrash) {
  // No current world.
  render_world();
  EXPECT_TRUE(near_rgb(read_pixel(320, 240), {64, 64, 64}));
  EXPECT_FALSE(gl_enabled(GL_FOG));

  // An empty world, a dummy without faces, a face without a material, and a
  // null light or ambient.
  TestWorld empty;
  empty.make_current();
  render_world();
  TestWorld w;
  Object* dummy = w.quad(nullptr, -2, -1.5f, 2, 1.5f, kZ);
  dummy->face_count = 0;
  dummy->vertex_count = 0;
  dummy->faces = nullptr;
  dummy->vertices = nullptr;
  dummy->flags = OBJECT_DUMMY;
  w.quad(nullptr, -2, -1.5f, 2, 1.5f, kZ);
  w.link(WORLD_LIGHT, nullptr);
  w.link(WORLD_OBJECT, nullptr);
  w.make_current();
  render_world();
  render_object(nullptr);
  render_light(nullptr, 0);
  render_set_ambient(nullptr);
  // The face without a material is drawn untextured in the current colour.
  EXPECT_TRUE(near_rgb(read_pixel(kProbeX, kProbeY), {255, 255, 255}));
}

}  // namespace
