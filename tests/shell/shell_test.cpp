// The shell: the desktop host's clock, the window procedure's mapping of
// events, the message loop's rules, error boxes without a display, and on a
// real OpenGL context (Mesa, headless) the projection and the GL defaults.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/click_song.h"
#include "audio/song.h"
#include "demo/timeline.h"
#include "engine/engine.h"
#include "shell/capture.h"
#include "shell/gl_defaults.h"
#include "shell/settings.h"
#include "shell/host.h"
#include "shell/shell.h"

namespace {

SDL_Event window_event(uint8_t what) {
  SDL_Event e;
  memset(&e, 0, sizeof e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

SDL_Event key_event(uint32_t type, SDL_Keycode sym) {
  SDL_Event e;
  memset(&e, 0, sizeof e);
  e.type = type;
  e.key.keysym.sym = sym;
  return e;
}

// Active follows minimise and restore only; keys land at their key codes.
TEST(WindowProcedure, ActiveKeysAndQuit) {
  memset(&shell, 0, sizeof shell);
  shell.active = 1;
  struct {
    uint8_t event;
    uint32_t active;
  } steps[] = {{SDL_WINDOWEVENT_FOCUS_LOST, 1}, {SDL_WINDOWEVENT_MINIMIZED, 0}, {SDL_WINDOWEVENT_MOVED, 0},
               {SDL_WINDOWEVENT_RESTORED, 1},   {SDL_WINDOWEVENT_MINIMIZED, 0}, {SDL_WINDOWEVENT_FOCUS_GAINED, 1}};
  for (const auto& s : steps) {
    SDL_Event e = window_event(s.event);
    shell_handle_event(&e);
    EXPECT_EQ(shell.active, s.active) << "window event " << (int)s.event;
  }
  struct {
    SDL_Keycode sym;
    int code;
  } keys[] = {{SDLK_ESCAPE, 0x1B}, {SDLK_a, 'A'}, {SDLK_z, 'Z'}, {SDLK_5, '5'},
              {SDLK_SPACE, 0x20}, {SDLK_RETURN, 0x0D}, {SDLK_F1, 0x70}, {SDLK_LEFT, 0x25}};
  for (const auto& k : keys) {
    EXPECT_EQ(shell_key_code(k.sym), k.code);
    SDL_Event down = key_event(SDL_KEYDOWN, k.sym);
    shell_handle_event(&down);
    EXPECT_EQ(shell.keys[k.code], 1u) << k.code;
    SDL_Event up = key_event(SDL_KEYUP, k.sym);
    shell_handle_event(&up);
    EXPECT_EQ(shell.keys[k.code], 0u) << k.code;
  }
  EXPECT_EQ(shell_key_code(SDLK_MUTE), -1);
  EXPECT_EQ(shell.demo_done, 0u);
  SDL_Event quit;
  memset(&quit, 0, sizeof quit);
  quit.type = SDL_QUIT;
  shell_handle_event(&quit);
  EXPECT_EQ(shell.demo_done, 1u);
}

int g_frames;
// No song plays, so every frame draws the logo; the third presses Escape.
void counting_render(int32_t, int32_t, int32_t) {
  if (++g_frames == 3) shell.keys[0x1B] = 1;
}

Uint32 push_quit(Uint32, void*) {
  SDL_Event quit;
  memset(&quit, 0, sizeof quit);
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  return 0;
}

class MessageLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER), 0) << SDL_GetError();
    saved_ = timeline;
    for (SceneOps& s : timeline.scenes) s.render = counting_render;
    memset(&shell, 0, sizeof shell);
    g_frames = 0;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    timeline = saved_;
    memset(&shell, 0, sizeof shell);
    SDL_Quit();
  }
  TimelineState saved_;
  ShellHost host_ = {SONG_OUTPUT_SILENT, 48000};
};

// While active, frames are drawn until Escape ends the loop (exit code 0).
TEST_F(MessageLoop, FramesWhileActiveUntilEscape) {
  shell.active = 1;
  EXPECT_EQ(shell_loop(&host_), 0);
  EXPECT_EQ(g_frames, 3);
  EXPECT_EQ(shell.demo_done, 1u);
}

// Minimised: no frame and Escape is not looked at; the quit event ends it.
TEST_F(MessageLoop, MinimisedDrawsNothingAndIgnoresEscape) {
  shell.active = 0;
  shell.keys[0x1B] = 1;
  uint64_t t0 = SDL_GetTicks64();
  SDL_TimerID timer = SDL_AddTimer(150, push_quit, nullptr);
  EXPECT_EQ(shell_loop(&host_), 0);
  SDL_RemoveTimer(timer);
  EXPECT_GE(SDL_GetTicks64() - t0, 140u) << "Escape ended the loop while minimised";
  EXPECT_EQ(g_frames, 0);
  EXPECT_EQ(shell.demo_done, 1u);
}

// A window close request ends the loop before any further frame.
TEST_F(MessageLoop, QuitEndsTheLoop) {
  shell.active = 1;
  push_quit(0, nullptr);
  EXPECT_EQ(shell_loop(&host_), 0);
  EXPECT_EQ(g_frames, 0);
}

// The demo's end ends the loop: the frame that reaches order 32 row 31 is the
// last one drawn, and the loop stops without Escape or a quit event. The
// clock's row length comes from the song now playing (0.15 s a row).
TEST_F(MessageLoop, EndsAfterTheFrameThatEndsTheDemo) {
  std::vector<uint8_t> bytes = click_song(33, 32, {});
  ShellHost capture = {SONG_OUTPUT_CAPTURE, 48000};
  shell_song_open(&capture);
  ASSERT_EQ(shell_song_start(&capture, bytes.data(), (uint32_t)bytes.size()), DEMO_OK);
  DemoClock clock;
  shell_clock(&capture, &clock);
  EXPECT_EQ(clock.position, 0u) << "order 0 row 0";
  EXPECT_EQ(clock.row_length, clock.frequency * 15 / 100) << "one row is 0.15 s of counts";
  ASSERT_GE(song_seek(32, 31), 0.0);
  int finals = 0;
  timeline.scenes[6].render = [](int32_t, int32_t, int32_t) { ++g_frames; };
  shell.active = 1;
  EXPECT_EQ(shell_loop(&capture), 0);
  finals = g_frames;
  EXPECT_EQ(finals, 1) << "one frame of the final scene, then the end";
  EXPECT_EQ(shell.demo_done, 1u);
  EXPECT_EQ(shell.keys[0x1B], 0u);
  shell_song_stop(&capture);
  shell_song_close(&capture);
}

// Without a display the box's text becomes one line on stderr; a question
// nobody can answer takes the windowed way out.
TEST(ErrorBoxes, TextGoesToStderrWithoutADisplay) {
  memset(&shell, 0, sizeof shell);
  shell.boxes_to_stderr = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(error_box(10, 7, BOX_YES_NO | BOX_ICON_EXCLAMATION), BOX_ANSWER_YES);
  EXPECT_EQ(error_box(8, 7, 0), BOX_ANSWER_OK);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "velmora: Marlo Demosystem Error: Fullscreen Mode failed OK for Windowed Mode\n"
            "velmora: Marlo Demosystem Error: CreateWindow failed\n");
  shell.boxes_to_stderr = 0;
}

// A hidden window (capture's) writes its size into the settings it is given
// and never changes the display mode; the program's own record stays as the
// setup step left it.
TEST(HiddenWindow, WritesOnlyTheSettingsItIsGiven) {
  if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
  memset(&shell, 0, sizeof shell);
  settings_defaults(&demo_settings);
  demo_settings.fullscreen = 1;
  DemoSettings own = demo_settings;
  if (gl_window_open(&shell, &own, own.title, 200, 150, 32, SHELL_WINDOW_HIDDEN) != SHELL_OK) {
    SDL_Quit();
    GTEST_SKIP() << "no OpenGL context could be made here: " << SDL_GetError();
  }
  EXPECT_EQ(own.width, 200u);
  EXPECT_EQ(own.height, 150u);
  EXPECT_EQ(own.fullscreen, 0u);
  EXPECT_EQ(demo_settings.width, 640u);
  EXPECT_EQ(demo_settings.height, 480u);
  EXPECT_EQ(demo_settings.fullscreen, 1u);
  EXPECT_EQ(shell.boxes_to_stderr, 1u);
  EXPECT_FALSE(SDL_GetWindowFlags(shell.window) & (SDL_WINDOW_SHOWN | SDL_WINDOW_FULLSCREEN));
  gl_window_kill();
  memset(&shell, 0, sizeof shell);
  settings_defaults(&demo_settings);
  SDL_Quit();
}

// A hidden window with a real GL context; offscreen (EGL) when no display.
class GlContext : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
    memset(&shell, 0, sizeof shell);
    shell.hidden = 1;
    shell.boxes_to_stderr = 1;
    settings_defaults(&demo_settings);
    if (!gl_window_create(demo_settings.title, 640, 480, 32, 0)) {
      SDL_Quit();
      GTEST_SKIP() << "no OpenGL context could be made here: " << SDL_GetError();
    }
  }
  void TearDown() override {
    gl_window_kill();
    memset(&shell, 0, sizeof shell);
    SDL_Quit();
  }
};

TEST_F(GlContext, ResizeSetsViewportAndFrustum) {
  struct {
    int w, h;
  } sizes[] = {{640, 480}, {160, 120}, {1000, 333}, {480, 640}};
  for (const auto& s : sizes) {
    gl_resize(s.w, s.h);
    EXPECT_EQ(demo_settings.width, (uint32_t)s.w);
    EXPECT_EQ(demo_settings.height, (uint32_t)s.h);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 0);
    EXPECT_EQ(vp[1], 0);
    EXPECT_EQ(vp[2], s.w);
    EXPECT_EQ(vp[3], s.h);
    GLfloat p[16], m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    double r = (float)((double)s.h / s.w);
    // glFrustum(-0.5, 0.5, -0.5r, 0.5r, 1, 10000), column-major.
    EXPECT_FLOAT_EQ(p[0], 2.0f);
    EXPECT_FLOAT_EQ(p[5], (float)(2.0 / r));
    EXPECT_FLOAT_EQ(p[8], 0.0f);
    EXPECT_FLOAT_EQ(p[9], 0.0f);
    EXPECT_FLOAT_EQ(p[10], (float)(-10001.0 / 9999.0));
    EXPECT_FLOAT_EQ(p[11], -1.0f);
    EXPECT_FLOAT_EQ(p[14], (float)(-20000.0 / 9999.0));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << "modelview " << i;
    GLint mode;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
  }
  // 640 x 480: the near plane spans -0.5..0.5 across and -0.375..0.375 up.
  gl_resize(640, 480);
  GLfloat p[16];
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  EXPECT_FLOAT_EQ(1.0f / p[5], 0.375f);
  EXPECT_FLOAT_EQ(1.0f / p[0], 0.5f);
}

TEST_F(GlContext, DefaultsAndEngineReset) {
  engine_state.engine_flags = 99;
  engine_state.current_world = (World*)&engine_state;
  glMatrixMode(GL_PROJECTION);
  gl_defaults();
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  GLint v;
  glGetIntegerv(GL_DEPTH_FUNC, &v);
  EXPECT_EQ(v, GL_LESS);
  glGetIntegerv(GL_BLEND_SRC, &v);
  EXPECT_EQ(v, GL_SRC_ALPHA);
  glGetIntegerv(GL_BLEND_DST, &v);
  EXPECT_EQ(v, GL_ONE);
  glGetIntegerv(GL_MATRIX_MODE, &v);
  EXPECT_EQ(v, GL_MODELVIEW);
  glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &v);
  EXPECT_EQ(v, GL_NICEST);
  glGetIntegerv(GL_FOG_HINT, &v);
  EXPECT_EQ(v, GL_NICEST);
  glGetIntegerv(GL_POLYGON_SMOOTH_HINT, &v);
  EXPECT_EQ(v, GL_NICEST);
  GLfloat depth;
  glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
  EXPECT_EQ(depth, 1.0f);
  EXPECT_EQ(engine_state.current_world, nullptr);
  EXPECT_EQ(engine_state.current_camera, nullptr);
  EXPECT_EQ(engine_state.engine_flags, 13u);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Full screen at a size the display has no mode for. X11 (as under Xvfb)
// refuses it: the question goes to stderr, its windowed answer clears the
// flag (so teardown restores no mode) and a window opens. SDL's offscreen
// driver takes any size, and then the window is full screen.
TEST_F(GlContext, FullScreenOrTheWindowedFallback) {
  gl_window_kill();
  testing::internal::CaptureStderr();
  demo_settings.fullscreen = 1;
  int ok = gl_window_create(demo_settings.title, 333, 277, 32, 1);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(ok, 1) << err;
  bool asked = err.find("Marlo Demosystem Error: Fullscreen Mode failed OK for Windowed Mode") != std::string::npos;
  if (demo_settings.fullscreen) {
    EXPECT_FALSE(asked) << err;
    EXPECT_TRUE(SDL_GetWindowFlags(shell.window) & SDL_WINDOW_FULLSCREEN);
  } else {
    EXPECT_TRUE(asked) << err;
    EXPECT_FALSE(SDL_GetWindowFlags(shell.window) & SDL_WINDOW_FULLSCREEN);
    int w = 0, h = 0;
    SDL_GetWindowSize(shell.window, &w, &h);
    EXPECT_EQ(w, 333);
    EXPECT_EQ(h, 277);
  }
  EXPECT_EQ(demo_settings.width, 333u);
  EXPECT_EQ(demo_settings.height, 277u);
}

void quad(float z, float r, float g, float b) {
  glColor3f(r, g, b);
  glBegin(GL_QUADS);  // counter-clockwise: front facing
  glVertex3f(-1, -1, z);
  glVertex3f(1, -1, z);
  glVertex3f(1, 1, z);
  glVertex3f(-1, 1, z);
  glEnd();
}

// Strict less-than: a second surface at the same depth does not overwrite.
TEST_F(GlContext, EqualDepthKeepsTheFirstSurface) {
  gl_defaults();
  glDisable(GL_LIGHTING);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  quad(-5, 1, 0, 0);
  quad(-5, 0, 1, 0);
  uint8_t px[3];
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(320, 240, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
  quad(-4, 0, 0, 1);
  glReadPixels(320, 240, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[2], 255) << "a nearer surface draws";
}

// The PNG writer turns GL's bottom-up rows upright: a frame red on top and
// blue below reads back (through libpng) the same way round.
TEST_F(GlContext, PngFramesAreUpright) {
  gl_resize(64, 32);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 16, 64, 16);  // GL's y runs up: the upper half
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 0);
  char path[] = "/tmp/velmora_png_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_EQ(capture_write_png(path, 64, 32), 1);
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path));
  EXPECT_EQ(image.width, 64u);
  EXPECT_EQ(image.height, 32u);
  image.format = PNG_FORMAT_RGB;
  std::string pixels(PNG_IMAGE_SIZE(image), '\0');
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, &pixels[0], 0, nullptr));
  remove(path);
  const uint8_t* top = (const uint8_t*)pixels.data() + (2 * 64 + 5) * 3;
  const uint8_t* bottom = (const uint8_t*)pixels.data() + (29 * 64 + 5) * 3;
  EXPECT_EQ(top[0], 255);
  EXPECT_EQ(top[2], 0);
  EXPECT_EQ(bottom[0], 0);
  EXPECT_EQ(bottom[2], 255);
  EXPECT_EQ(capture_write_png("/no/such/dir/x.png", 64, 32), 0);
}

}  // namespace
