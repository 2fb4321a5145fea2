// The overlays on a real OpenGL: placement in overlay space, additive glow,
// the flash, and the GL state each one leaves behind.
#include "demo/overlay.h"
#include "gl_fixture.h"

namespace {

class OverlayTest : public GlTest {};

// An 8 x 8 picture whose texel row i (first uploaded row = top of the
// square) has red 30 i and green 255 - 30 i.
Picture striped_picture() {
  std::vector<uint8_t> rgb;
  for (int row = 0; row < 8; row++)
    for (int col = 0; col < 8; col++)
      rgb.insert(rgb.end(), {(uint8_t)(30 * row), (uint8_t)(255 - 30 * row), 0});
  Picture p = {};
  p.texture = make_texture(8, 8, rgb);
  return p;
}

Picture solid_picture(uint8_t grey) {
  Picture p = {};
  p.texture = make_solid_texture(grey, grey, grey);
  return p;
}

int stripe_at(int x, int y) { return (read_pixel(x, y).r + 15) / 30; }

TEST_F(OverlayTest, LoadingPictureSpansTheWidthWithTopAndBottomEighthsCut) {
  Picture p = striped_picture();
  overlay_picture(&p, 0.0f, 0.0f, 0.5f);
  // Full width: both edge columns show the picture, top to bottom.
  for (int x : {0, 639}) {
    EXPECT_EQ(stripe_at(x, 479), 1) << x;  // texel row 0 (the top eighth) is cut
    EXPECT_EQ(stripe_at(x, 0), 6) << x;    // texel row 7 (the bottom eighth) is cut
  }
  // Rows 1..6 fill the 480 lines evenly, 80 lines each.
  for (int row = 1; row <= 6; row++) EXPECT_EQ(stripe_at(320, 479 - (row - 1) * 80 - 40), row);
  glDeleteTextures(1, &p.texture);
}

TEST_F(OverlayTest, SmallSquareIsPlacedInOverlaySpace) {
  Picture p = solid_picture(200);
  // Centre (0.25, -0.125), half-size 0.0625: x 0.1875..0.3125 -> pixels
  // 440..520; y -0.1875..-0.0625 -> pixels 120..200.
  overlay_picture(&p, 0.25f, -0.125f, 0.0625f);
  EXPECT_TRUE(near_rgb(read_pixel(480, 160), {200, 200, 200}));
  EXPECT_TRUE(near_rgb(read_pixel(442, 122), {200, 200, 200}));
  EXPECT_TRUE(near_rgb(read_pixel(437, 160), {64, 64, 64}));
  EXPECT_TRUE(near_rgb(read_pixel(523, 160), {64, 64, 64}));
  EXPECT_TRUE(near_rgb(read_pixel(480, 203), {64, 64, 64}));
  EXPECT_TRUE(near_rgb(read_pixel(480, 117), {64, 64, 64}));
  glDeleteTextures(1, &p.texture);
}

TEST_F(OverlayTest, GlowIsAddedAndPictureIsOpaque) {
  Picture p = solid_picture(128);
  overlay_glow(&p, -0.25f, 0.0f, 0.1f);
  overlay_picture(&p, 0.25f, 0.0f, 0.1f);
  EXPECT_TRUE(near_rgb(read_pixel(160, 240), {192, 192, 192}));
  EXPECT_TRUE(near_rgb(read_pixel(480, 240), {128, 128, 128}));
  // Two glows on one spot add up and saturate.
  overlay_glow(&p, -0.25f, 0.0f, 0.1f);
  EXPECT_TRUE(near_rgb(read_pixel(160, 240), {255, 255, 255}));
  glDeleteTextures(1, &p.texture);
}

TEST_F(OverlayTest, FlashAddsItsLevelToTheWholeWindow) {
  const struct {
    float level;
    int want;
  } cases[] = {{0.0f, 64}, {1.0f, 255}, {0.25f, 128}, {-0.5f, 64}, {3.0f, 255}};
  for (auto c : cases) {
    SCOPED_TRACE(c.level);
    clear(64);
    overlay_flash(GL_TEST_WIDTH, GL_TEST_HEIGHT, c.level);
    for (int x : {0, 320, 639})
      for (int y : {0, 240, 479}) EXPECT_TRUE(near_rgb(read_pixel(x, y), {c.want, c.want, c.want}));
  }
}

// GL state before an overlay: everything on, or everything off.
void set_everything(bool on) {
  for (GLenum cap : {GL_DEPTH_TEST, GL_CULL_FACE, GL_LIGHTING, GL_TEXTURE_2D, GL_BLEND}) {
    if (on) glEnable(cap);
    else glDisable(cap);
  }
  glBlendFunc(GL_SRC_ALPHA, GL_DST_ALPHA);
  glMatrixMode(GL_MODELVIEW);
  gl_state_invalidate();  // all of it set behind the engine's state cache
}

struct StateAfter {
  const char* overlay;
  bool blend;          // -1 style "unchanged" is expressed by `blend_kept`
  bool blend_kept;     // blending keeps whatever it was
  GLint blend_src, blend_dst;
  bool texture_kept;   // texturing keeps whatever it was (else off)
  bool lighting_kept;  // lighting keeps whatever it was (else on)
  GLint matrix_mode;
};

const StateAfter kStates[] = {
    {"picture", false, true, GL_SRC_ALPHA, GL_DST_ALPHA, false, false, GL_MODELVIEW},
    {"glow", false, false, GL_SRC_ALPHA, GL_ONE, false, false, GL_MODELVIEW},
    {"flash", false, false, GL_ONE, GL_ONE, true, true, GL_PROJECTION},
};

TEST_F(OverlayTest, StateLeftBehind) {
  Picture p = solid_picture(128);
  for (const StateAfter& s : kStates) {
    for (bool before : {true, false}) {
      SCOPED_TRACE(std::string(s.overlay) + (before ? " after all on" : " after all off"));
      set_everything(before);
      GLfloat projection_before[16], projection_after[16];
      glGetFloatv(GL_PROJECTION_MATRIX, projection_before);
      if (s.overlay[0] == 'p') overlay_picture(&p, 0, 0, 0.1f);
      else if (s.overlay[0] == 'g') overlay_glow(&p, 0, 0, 0.1f);
      else overlay_flash(GL_TEST_WIDTH, GL_TEST_HEIGHT, 0.1f);
      EXPECT_TRUE(gl_enabled(GL_DEPTH_TEST));
      EXPECT_TRUE(gl_enabled(GL_CULL_FACE));
      EXPECT_EQ(gl_enabled(GL_LIGHTING), s.lighting_kept ? before : true);
      EXPECT_EQ(gl_enabled(GL_TEXTURE_2D), s.texture_kept ? before : false);
      EXPECT_EQ(gl_enabled(GL_BLEND), s.blend_kept ? before : s.blend);
      EXPECT_EQ(gl_int(GL_BLEND_SRC), s.blend_src);
      EXPECT_EQ(gl_int(GL_BLEND_DST), s.blend_dst);
      EXPECT_EQ(gl_int(GL_MATRIX_MODE), s.matrix_mode);
      glGetFloatv(GL_PROJECTION_MATRIX, projection_after);
      for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(projection_after[i], projection_before[i]);
      EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
      glMatrixMode(GL_MODELVIEW);
    }
  }
  glDeleteTextures(1, &p.texture);
}

}  // namespace
