// A real OpenGL context for the GL tests: one hidden 640 x 480 SDL window
// per test program (Mesa offscreen, or an X server when there is one), the
// shell's projection and default state restored before every test, and
// small helpers to make textures and read pixels back.
#pragma once
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/gl_state.h"
#include "engine/render.h"
#include "engine/texture.h"
#include "engine/world.h"
#include "gfxlib/bitmap.h"

enum { GL_TEST_WIDTH = 640, GL_TEST_HEIGHT = 480 };

struct GlContext {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  std::string failure;
};

inline GlContext& gl_context() {
  static GlContext ctx;
  static bool tried = false;
  if (tried) return ctx;
  tried = true;
  // Headless first; an X display (real or xvfb-run) when offscreen is refused.
  const char* drivers[] = {"offscreen", nullptr};
  for (const char* driver : drivers) {
    if (driver) setenv("SDL_VIDEODRIVER", driver, 1);
    else unsetenv("SDL_VIDEODRIVER");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      ctx.failure += std::string(driver ? driver : "default") + ": " + SDL_GetError() + "; ";
      continue;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    ctx.window = SDL_CreateWindow("gl test", 0, 0, GL_TEST_WIDTH, GL_TEST_HEIGHT,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (ctx.window) ctx.context = SDL_GL_CreateContext(ctx.window);
    if (ctx.context) return ctx;
    ctx.failure += std::string(driver ? driver : "default") + ": " + SDL_GetError() + "; ";
    if (ctx.window) SDL_DestroyWindow(ctx.window);
    ctx.window = nullptr;
    SDL_Quit();
  }
  return ctx;
}

struct Rgb {
  int r, g, b;
};

inline Rgb read_pixel(int x, int y) {
  uint8_t p[4] = {0, 0, 0, 0};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2]};
}

inline ::testing::AssertionResult near_rgb(Rgb got, Rgb want, int tolerance = 3) {
  if (abs(got.r - want.r) <= tolerance && abs(got.g - want.g) <= tolerance &&
      abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b
                                       << "), want (" << want.r << ", " << want.g << ", "
                                       << want.b << ")";
}

// A texture of w x h texels, R,G,B per texel, rows bottom first as GL takes
// them, uploaded through the texture manager's upload.
inline GLuint make_texture(int w, int h, const std::vector<uint8_t>& rgb, GLint filter = GL_NEAREST) {
  Bitmap bitmap = {};
  bitmap.pixels = const_cast<uint8_t*>(rgb.data());
  bitmap.bpp = 24;
  bitmap.width = (uint16_t)w;
  bitmap.height = (uint16_t)h;
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  texture_upload(&bitmap);
  gl_state_forget_texture();  // bound behind the engine's state cache
  return name;
}

inline GLuint make_solid_texture(uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 16; i++) rgb.insert(rgb.end(), {r, g, b});
  return make_texture(4, 4, rgb);
}

inline bool gl_enabled(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }

inline GLint gl_int(GLenum name) {
  GLint v = 0;
  glGetIntegerv(name, &v);
  return v;
}

// The shell's window set-up for 640 x 480 (viewport, frustum with the near
// plane at 1) and its default state, then a cleared frame.
class GlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GlContext& ctx = gl_context();
    if (!ctx.context) GTEST_SKIP() << "no OpenGL context could be made: " << ctx.failure;
    SDL_GL_MakeCurrent(ctx.window, ctx.context);
    glViewport(0, 0, GL_TEST_WIDTH, GL_TEST_HEIGHT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const float r = (float)GL_TEST_HEIGHT / (float)GL_TEST_WIDTH;
    glFrustum(-0.5, 0.5, -0.5 * r, 0.5 * r, 1.0, 10000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glClearDepth(1.0);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (int i = 0; i < 8; i++) glDisable(GL_LIGHT0 + i);
    render_settings = {1, 30.0f, {0.0f, 0.0f, 0.0f, 0.0f}};
    engine_state.current_world = nullptr;
    engine_state.current_camera = nullptr;
    // The state above was set behind the engine's state cache.
    gl_state_invalidate();
    clear(64);
    while (glGetError() != GL_NO_ERROR) {
    }
  }

  // Clears colour (grey level 0..255, alpha 1) and depth.
  static void clear(int grey) {
    glClearColor(grey / 255.0f, grey / 255.0f, grey / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
};
