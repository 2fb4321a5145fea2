// The texture manager and picture_load on a real OpenGL, with pictures
// written by our TGA and PCX writers into a scratch directory and read back
// through the readers.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "demo/picture.h"
#include "gl_fixture.h"
#include "test_world.h"
#include "writers/pcx_writer.h"
#include "writers/tga_writer.h"

namespace {

struct Rgba {
  int r, g, b, a;
};

// Texels of the bound texture, level 0, as R,G,B,A rows bottom first.
std::vector<uint8_t> texels(GLuint name, int* w, int* h) {
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, h);
  std::vector<uint8_t> out((size_t)(*w) * (*h) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (!out.empty()) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

Rgba texel0(GLuint name) {
  int w = 0, h = 0;
  std::vector<uint8_t> t = texels(name, &w, &h);
  if (t.empty()) return {-1, -1, -1, -1};
  return {t[0], t[1], t[2], t[3]};
}

GLint tex_param(GLuint name, GLenum p) {
  glBindTexture(GL_TEXTURE_2D, name);
  GLint v = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, p, &v);
  return v;
}

class TextureTest : public GlTest {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/velmora_texture_XXXXXX";
    dir = mkdtemp(pattern);
    dir += "/";
    TgaWriteOptions plain = {0, 0};
    std::vector<uint8_t> rgb, rgba, index, palette(768, 0);
    for (int i = 0; i < 16; i++) {
      rgb.insert(rgb.end(), {10, 20, 30});
      rgba.insert(rgba.end(), {200, 100, 50, 0});
      index.push_back(5);
    }
    palette[15] = 250, palette[16] = 7, palette[17] = 90;  // entry 5
    TgaImage same = {rgb.data(), nullptr, 4, 4, 24};
    TgaImage alpha = {rgba.data(), nullptr, 4, 4, 32};
    TgaImage grey = {index.data(), nullptr, 4, 4, 8};
    TgaImage mapped = {index.data(), palette.data(), 4, 4, 8};
    tga_write((dir + "same.tga").c_str(), &same, &plain);
    tga_write((dir + "alpha.tga").c_str(), &alpha, &plain);
    tga_write((dir + "grey.tga").c_str(), &grey, &plain);
    tga_write((dir + "mapped.tga").c_str(), &mapped, &plain);
    // PCX keeps 6 bits per palette component: 252 reads back as 63.
    std::vector<uint8_t> pcx_palette(768, 0);
    pcx_palette[15] = 252, pcx_palette[16] = 128, pcx_palette[17] = 0;
    pcx_write_indexed((dir + "palette.pcx").c_str(), index.data(), pcx_palette.data(), 4, 4);
    pcx_write_rgb((dir + "rgb.pcx").c_str(), rgb.data(), 4, 4);
    // 5 x 3 texels, each different: rows of 15 bytes, not 4-byte aligned.
    for (int i = 0; i < 15; i++) odd.insert(odd.end(), {(uint8_t)(i * 16), (uint8_t)(255 - i), 7});
    TgaImage odd_image = {odd.data(), nullptr, 5, 3, 24};
    TgaWriteOptions top = {0, 1};  // top row first: rows stay in our order
    tga_write((dir + "odd.tga").c_str(), &odd_image, &top);
  }
  static void TearDownTestSuite() {
    for (const char* f : {"same.tga", "alpha.tga", "grey.tga", "mapped.tga", "palette.pcx",
                          "rgb.pcx", "odd.tga"})
      remove((dir + f).c_str());
    rmdir(dir.c_str());
  }
  static std::string dir;
  static std::vector<uint8_t> odd;
};
std::string TextureTest::dir;
std::vector<uint8_t> TextureTest::odd;

TEST_F(TextureTest, OneFileNamedByTwoMapsMakesTwoTextures) {
  TestWorld w;
  snprintf(w.world.path, sizeof w.world.path, "%s", dir.c_str());
  Material* m = w.material();
  m->texture_map.file_name = const_cast<char*>("same.tga");
  m->reflection_map.file_name = const_cast<char*>("same.tga");
  m->bump_map.file_name = const_cast<char*>("same.tga");
  ASSERT_EQ(texture_load_materials(&w.world), 0);
  GLuint t = m->texture_map.gl_texture, r = m->reflection_map.gl_texture, b = m->bump_map.gl_texture;
  EXPECT_NE(t, 0u);
  EXPECT_NE(r, 0u);
  EXPECT_NE(t, r);
  EXPECT_NE(b, t);
  EXPECT_NE(b, r);
  EXPECT_EQ(tex_param(t, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  EXPECT_EQ(tex_param(t, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  EXPECT_EQ(tex_param(r, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  EXPECT_EQ(tex_param(r, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  EXPECT_EQ(tex_param(b, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  for (GLuint name : {t, r, b}) {
    EXPECT_EQ(tex_param(name, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(tex_param(name, GL_TEXTURE_WRAP_T), GL_REPEAT);
    Rgba c = texel0(name);
    EXPECT_EQ(c.r, 10);
    EXPECT_EQ(c.g, 20);
    EXPECT_EQ(c.b, 30);
  }
  EXPECT_EQ(texture_delete_materials(&w.world), 0);
  for (GLuint name : {t, r, b}) EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(m->texture_map.gl_texture, 0u);
}

struct PictureCase {
  const char* file;
  Rgba want;
};

// Every depth arrives as three bytes per pixel: a 32-bit picture loses its
// alpha (it reads back opaque), palette pictures go through their palette
// (PCX components scaled from 0..63), grey ones stay grey.
const PictureCase kPictures[] = {
    {"same.tga", {10, 20, 30, 255}},   {"alpha.tga", {200, 100, 50, 255}},
    {"grey.tga", {5, 5, 5, 255}},      {"mapped.tga", {250, 7, 90, 255}},
    {"palette.pcx", {255, 130, 0, 255}}, {"rgb.pcx", {10, 20, 30, 255}},
};

TEST_F(TextureTest, EveryPictureDepthUploadsAsRgb) {
  for (const PictureCase& c : kPictures) {
    SCOPED_TRACE(c.file);
    TestWorld w;
    snprintf(w.world.path, sizeof w.world.path, "%s", dir.c_str());
    Material* m = w.material();
    m->texture_map.file_name = const_cast<char*>(c.file);
    ASSERT_EQ(texture_load_materials(&w.world), 0);
    Picture p;
    picture_load(&p, (dir + c.file).c_str(), GL_NEAREST);
    ASSERT_NE(p.texture, 0u);
    for (GLuint name : {m->texture_map.gl_texture, p.texture}) {
      Rgba got = texel0(name);
      EXPECT_EQ(got.r, c.want.r);
      EXPECT_EQ(got.g, c.want.g);
      EXPECT_EQ(got.b, c.want.b);
      EXPECT_EQ(got.a, 255);
      glBindTexture(GL_TEXTURE_2D, name);
      GLint alpha_bits = -1;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alpha_bits);
      EXPECT_EQ(alpha_bits, 0);
    }
    // The picture keeps its bitmap, now three bytes per pixel.
    EXPECT_NE(p.bitmap.pixels, nullptr);
    EXPECT_EQ(p.bitmap.bpp, 24);
    bitmap_free(&p.bitmap);
    glDeleteTextures(1, &p.texture);
    texture_delete_materials(&w.world);
  }
}

TEST_F(TextureTest, OddWidthRowsArriveUnshifted) {
  Picture p;
  picture_load(&p, (dir + "odd.tga").c_str(), GL_LINEAR);
  ASSERT_NE(p.texture, 0u);
  EXPECT_EQ(tex_param(p.texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  int w = 0, h = 0;
  std::vector<uint8_t> t = texels(p.texture, &w, &h);
  ASSERT_EQ(w, 5);
  ASSERT_EQ(h, 3);
  for (int i = 0; i < 15; i++) {
    EXPECT_EQ(t[4 * i], odd[3 * i]) << i;
    EXPECT_EQ(t[4 * i + 1], odd[3 * i + 1]) << i;
  }
  EXPECT_EQ(gl_int(GL_UNPACK_ALIGNMENT), 4);  // restored
  bitmap_free(&p.bitmap);
  glDeleteTextures(1, &p.texture);
}

TEST_F(TextureTest, MissingAndRefusedPicturesLeaveTheirMapsUntextured) {
  // "..\same.tga" exists beside sub\ but names outside the scene's root.
  TestWorld w;
  snprintf(w.world.path, sizeof w.world.path, "%ssub\\", dir.c_str());
  Material* missing = w.material();
  missing->texture_map.file_name = const_cast<char*>("nothere.tga");
  Material* escape = w.material();
  escape->texture_map.file_name = const_cast<char*>("..\\same.tga");
  Material* absolute = w.material();
  std::string abs_name = dir + "same.tga";
  absolute->reflection_map.file_name = const_cast<char*>(abs_name.c_str());
  EXPECT_NE(texture_load_materials(&w.world), 0);
  EXPECT_EQ(missing->texture_map.gl_texture, 0u);
  EXPECT_EQ(escape->texture_map.gl_texture, 0u);
  EXPECT_EQ(absolute->reflection_map.gl_texture, 0u);
  // Deleting name 0 is harmless.
  EXPECT_EQ(texture_delete_materials(&w.world), 0);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

  Picture p;
  picture_load(&p, (dir + "nothere.tga").c_str(), GL_NEAREST);
  EXPECT_EQ(p.texture, 0u);
  EXPECT_EQ(p.bitmap.pixels, nullptr);
}

TEST_F(TextureTest, EveryLightOwnsItsGlowTexture) {
  TestWorld w;
  Light* lights[3];
  for (Light*& l : lights) l = w.light(LIGHT_OMNI | LIGHT_GL, 0, 0, 10, 0);
  w.material();
  ASSERT_EQ(texture_load_glows((dir + "mapped.tga").c_str(), &w.world), 0);
  for (int i = 0; i < 3; i++) {
    ASSERT_NE(lights[i]->glow_texture, 0u);
    for (int j = 0; j < i; j++) EXPECT_NE(lights[i]->glow_texture, lights[j]->glow_texture);
    EXPECT_EQ(tex_param(lights[i]->glow_texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    Rgba c = texel0(lights[i]->glow_texture);
    EXPECT_EQ(c.r, 250);
    EXPECT_EQ(c.b, 90);
  }
  GLuint names[3] = {lights[0]->glow_texture, lights[1]->glow_texture, lights[2]->glow_texture};
  texture_delete_glows(&w.world);
  for (GLuint name : names) EXPECT_FALSE(glIsTexture(name));

  // No lights: the picture is read, nothing uploaded; a missing picture
  // gives the reader's code and no textures.
  TestWorld dark;
  dark.material();
  EXPECT_EQ(texture_load_glows((dir + "same.tga").c_str(), &dark.world), 0);
  TestWorld unlit;
  Light* l = unlit.light(LIGHT_OMNI, 0, 0, 10, 0);
  EXPECT_NE(texture_load_glows((dir + "nothere.tga").c_str(), &unlit.world), 0);
  EXPECT_EQ(l->glow_texture, 0u);
}

}  // namespace

namespace {

// The state cache skips only calls that change nothing, and forgets what
// other code changes behind it: GL holds each value asked for either way.
TEST_F(TextureTest, StateCacheSkipsRepeatsAndFollowsDeletedTextures) {
  gl_state_invalidate();
  gl_state_enable(GL_BLEND);
  gl_state_enable(GL_BLEND);
  gl_state_blend_func(GL_SRC_ALPHA, GL_ONE);
  gl_state_blend_func(GL_SRC_ALPHA, GL_ONE);
  gl_state_tex_env_mode(GL_DECAL);
  gl_state_tex_env_mode(GL_DECAL);
  EXPECT_EQ(gl_state_counts.issued, 3u);
  EXPECT_EQ(gl_state_counts.skipped, 3u);
  EXPECT_TRUE(gl_enabled(GL_BLEND));
  EXPECT_EQ(gl_int(GL_BLEND_DST), GL_ONE);
  GLint env = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
  EXPECT_EQ(env, GL_DECAL);
  // Changed behind the cache and forgotten: the next call reaches GL.
  glDisable(GL_BLEND);
  gl_state_forget(GL_BLEND);
  gl_state_enable(GL_BLEND);
  EXPECT_TRUE(gl_enabled(GL_BLEND));
  gl_state_disable(GL_BLEND);
  gl_state_tex_env_mode(GL_MODULATE);

  // A world's textures deleted and made again may get the same names back;
  // the binding the cache remembers died with the old texture, so the new
  // one must be bound (and filled) for real.
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    TestWorld w;
    snprintf(w.world.path, sizeof w.world.path, "%s", dir.c_str());
    Material* m = w.material();
    m->texture_map.file_name = const_cast<char*>("mapped.tga");
    ASSERT_EQ(texture_load_materials(&w.world), 0);
    GLuint name = m->texture_map.gl_texture;
    gl_state_bind_texture(name);
    EXPECT_EQ(gl_int(GL_TEXTURE_BINDING_2D), (GLint)name);
    Rgba c = texel0(name);
    EXPECT_EQ(c.r, 250);
    texture_delete_materials(&w.world);
  }
}

}  // namespace
