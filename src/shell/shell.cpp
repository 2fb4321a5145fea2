/*
 * Opens and closes the demo's SDL window with its OpenGL context, keeps the shell's shared state
 * in the global `shell`, turns SDL events into that state, and shows message boxes. gl_window_open
 * starts the video subsystem if needed, picks a full-screen mode, tries depth sizes from 32 down,
 * makes the context current and only then shows the window. gl_window_release undoes each step it
 * finds recorded in the state, so it can follow a failure at any point. Message boxes fall back to
 * a single stderr line when SDL cannot show them or the window is hidden.
 */
#include "shell/shell.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>
#include <cstring>

#include "engine/render.h"
#include "shell/settings.h"

ShellState shell;

const char* const error_text[14] = {
    "OK",
    "DC & RC Release failed",
    "RC Release failed",
    "DC Release failed",
    "HWND Release failed",
    "Class Unregister failed",
    "Memory Traces Allocation failed",
    "Marlo Demosystem Error",
    "CreateWindow failed",
    "Class Register failed",
    "Fullscreen Mode failed\nOK for Windowed Mode",
    "CreateWindow failed",
    "CreateDC failed",
    "PixelFormat failed",
};

// One line on stderr: line breaks in the text become spaces.
static void box_to_stderr(const char* text, const char* caption) {
  fputs("velmora: ", stderr);
  // An empty or null caption is left out, so the line reads "velmora: text".
  if (caption && *caption) fprintf(stderr, "%s: ", caption);
  for (const char* p = text; *p; ++p) fputc(*p == '\n' ? ' ' : *p, stderr);
  fputc('\n', stderr);
}

int message_box(const char* text, const char* caption, uint32_t flags) {
  // The low nibble of `flags` chooses the buttons and the high nibble chooses the icon.
  int question = (flags & 0x0F) == BOX_YES_NO;
  if (shell.boxes_to_stderr) {
    box_to_stderr(text, caption);
    // With no one to answer, a question counts as Yes, the same as when SDL cannot show the box.
    return question ? BOX_ANSWER_YES : BOX_ANSWER_OK;
  }
  Uint32 kind = 0;
  switch (flags & 0xF0) {
    case BOX_ICON_STOP: kind = SDL_MESSAGEBOX_ERROR; break;
    case BOX_ICON_EXCLAMATION: kind = SDL_MESSAGEBOX_WARNING; break;
    case BOX_ICON_INFORMATION: kind = SDL_MESSAGEBOX_INFORMATION; break;
  }
  // A hidden window is never the owner, so the box is not tied to a window nobody sees.
  SDL_Window* owner = shell.window && !shell.hidden ? shell.window : nullptr;
  if (!question) {
    if (SDL_ShowSimpleMessageBox(kind, caption, text, owner) != 0) box_to_stderr(text, caption);
    return BOX_ANSWER_OK;
  }
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, BOX_ANSWER_YES, "Yes"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, BOX_ANSWER_NO, "No"},
  };
  SDL_MessageBoxData box = {kind, owner, caption, text, 2, buttons, nullptr};
  // If SDL returns without a button id, the answer stays No.
  int answer = BOX_ANSWER_NO;
  if (SDL_ShowMessageBox(&box, &answer) != 0) {
    // Nobody to ask: take the offered way out.
    box_to_stderr(text, caption);
    return BOX_ANSWER_YES;
  }
  return answer == BOX_ANSWER_YES ? BOX_ANSWER_YES : BOX_ANSWER_NO;
}

int error_box(int text, int caption, uint32_t flags) {
  return message_box(error_text[text], error_text[caption], flags);
}

int shell_have_display(void) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) return 0;
  // These drivers cannot show a window, so a setup or demo window would go unseen.
  return strcmp(driver, "offscreen") != 0 && strcmp(driver, "dummy") != 0 &&
         strcmp(driver, "evdev") != 0;
}

int shell_open_display(ShellState* state) {
  if (!state->video_up) {
    // `video_up` makes sure the subsystem is started only once, so the single SDL_QuitSubSystem in
    // gl_window_release balances it.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return SHELL_FAILED;
    state->video_up = 1;
  }
  // Video may stay initialised even on failure. `video_up` remains set, so a later release still
  // shuts it down.
  return shell_have_display() ? SHELL_OK : SHELL_FAILED;
}

// The pixel format: double buffer, the depth asked for, colour from bits, no
// alpha, stencil or accumulation buffers; a compatibility context since all
// drawing is OpenGL 1.1 immediate mode.
static void set_pixel_format(int32_t bits, int depth) {
  int red = 8, green = 8, blue = 8;
  // Only the low byte counts. For example, bits 16 gives 5/6/5 colour, while bits 24 or 32 give
  // 8/8/8.
  if ((bits & 0xFF) <= 16) red = 5, green = 6, blue = 5;
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, red);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, green);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, blue);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

// Releases what gl_window_open acquired into `state`.
static void gl_window_release(ShellState* state);

int gl_window_open(ShellState* state, DemoSettings* settings, const char* title, int32_t width,
                   int32_t height, int32_t bits, uint32_t flags) {
  if (flags & SHELL_WINDOW_HIDDEN) {
    // Nobody is watching: boxes go to stderr, and settings may not ask for
    // the display to change.
    state->hidden = 1;
    state->boxes_to_stderr = 1;
    settings->fullscreen = 0;
  }
  // The class name becomes the window's class on X11.
  SDL_SetHint("SDL_VIDEO_X11_WMCLASS", settings->class_name);
  if (!state->video_up) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error_box(9, 7, BOX_ICON_EXCLAMATION);
      return SHELL_FAILED;
    }
    state->video_up = 1;
  }
  SDL_DisplayMode mode;
  memset(&mode, 0, sizeof mode);
  if (settings->fullscreen) {
    SDL_DisplayMode want;
    memset(&want, 0, sizeof want);
    want.format = (bits & 0xFF) <= 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
    want.w = width;
    want.h = height;
    // A closest mode of a different size counts as not found, so full screen never runs at a size
    // other than the one asked for.
    int found = SDL_GetClosestDisplayMode(0, &want, &mode) != nullptr && mode.w == width && mode.h == height;
    if (!found) {
      // Yes accepts windowed mode. The hidden path has already cleared `fullscreen`, so it never
      // asks here.
      if (error_box(10, 7, BOX_YES_NO | BOX_ICON_EXCLAMATION) != BOX_ANSWER_YES) return SHELL_FAILED;
      settings->fullscreen = 0;
    }
  }
  // The window is created hidden and shown only after the context and the display mode have been
  // settled.
  const Uint32 window_flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  int window_failed = 0, format_failed = 0;
  // 32 depth bits first; many drivers offer only 24.
  static const int depths[] = {32, 24, 16};
  for (int depth : depths) {
    set_pixel_format(bits, depth);
    state->window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                     window_flags);
    if (!state->window) {
      const char* why = SDL_GetError();
      // These SDL error texts suggest that the pixel format was refused, not the window.
      if (strstr(why, "visual") || strstr(why, "pixel format") || strstr(why, "EGL config"))
        format_failed = 1;
      else
        window_failed = 1;
      // A failed window leaves `window` null, so the next depth is tried.
      continue;
    }
    state->context = SDL_GL_CreateContext(state->window);
    if (state->context) {
      state->depth_bits = (uint32_t)depth;
      break;
    }
    SDL_DestroyWindow(state->window);
    state->window = nullptr;
  }
  if (!state->window) {
    gl_window_release(state);
    // The message is "PixelFormat failed" only when every attempt failed on the format. Any other
    // window failure reports "CreateWindow failed".
    error_box(format_failed && !window_failed ? 13 : 11, 7, BOX_ICON_EXCLAMATION);
    return SHELL_FAILED;
  }
  // Drawing and the viewport set below need this context to be current.
  if (!state->context || SDL_GL_MakeCurrent(state->window, state->context) != 0) {
    gl_window_release(state);
    return SHELL_FAILED;
  }
  if (settings->fullscreen) {
    if (SDL_SetWindowDisplayMode(state->window, &mode) != 0 ||
        SDL_SetWindowFullscreen(state->window, SDL_WINDOW_FULLSCREEN) != 0) {
      if (error_box(10, 7, BOX_YES_NO | BOX_ICON_EXCLAMATION) != BOX_ANSWER_YES) {
        gl_window_release(state);
        return SHELL_FAILED;
      }
      settings->fullscreen = 0;
    } else {
      SDL_ShowCursor(SDL_DISABLE);
      state->fullscreen = 1;
    }
  }
  if (state->hidden) {
    // Capture paces itself; never wait for a display refresh.
    SDL_GL_SetSwapInterval(0);
  } else {
    // The frame timer and the song keep their own time, so pacing by the
    // display only spares work; a driver that refuses it runs unpaced.
    SDL_GL_SetSwapInterval(state->vsync ? 1 : 0);
    SDL_DisableScreenSaver();
    SDL_ShowWindow(state->window);
    SDL_RaiseWindow(state->window);
    state->active = 1;
  }
  // This runs after MakeCurrent because it sets the GL viewport.
  gl_resize_settings(settings, width, height);
  return SHELL_OK;
}

int gl_window_create(const char* title, int32_t width, int32_t height, int32_t bits, uint32_t fullscreen) {
  (void)fullscreen;  // the record's own field decides, since this may clear it
  // Flags 0 means the window is shown and boxes stay on screen unless something else has already
  // set them to stderr.
  return gl_window_open(&shell, &demo_settings, title, width, height, bits, 0);
}

void gl_window_kill(void) { gl_window_release(&shell); }

static void gl_window_release(ShellState* state) {
  // Leaving full screen before the window is destroyed gives the display its mode back.
  if (state->fullscreen && state->window) {
    SDL_SetWindowFullscreen(state->window, 0);
    SDL_ShowCursor(SDL_ENABLE);
  }
  state->fullscreen = 0;
  if (state->context) {
    // The context is released from the thread before it is deleted, and it is deleted before its
    // window.
    if (SDL_GL_MakeCurrent(state->window, nullptr) != 0) error_box(1, 7, BOX_ICON_INFORMATION);
    SDL_GL_DeleteContext(state->context);
    state->context = nullptr;
  }
  if (state->window) {
    SDL_DestroyWindow(state->window);
    state->window = nullptr;
  }
  // Each field is reset, so calling this again, or after a partial open, does nothing more.
  state->active = 0;
  if (state->video_up) {
    SDL_EnableScreenSaver();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    state->video_up = 0;
  }
}

void gl_resize(int32_t width, int32_t height) { gl_resize_settings(&demo_settings, width, height); }

void gl_resize_settings(DemoSettings* settings, int32_t width, int32_t height) {
  // Zero or negative sizes become 1, so the aspect ratio height / width never divides by zero. For
  // example, 0 by 0 becomes 1 by 1.
  if (height <= 0) height = 1;
  if (width <= 0) width = 1;
  settings->width = (uint32_t)width;
  settings->height = (uint32_t)height;
  render_viewport(width, height);
}

void gl_swap(void) {
  if (shell.window) SDL_GL_SwapWindow(shell.window);
}

int shell_key_code(int32_t sdl_key) {
  // Letters map to upper case, so 'a' (97) becomes 'A' (65).
  if (sdl_key >= 'a' && sdl_key <= 'z') return sdl_key - 'a' + 'A';
  if ((sdl_key >= '0' && sdl_key <= '9') || sdl_key == SDLK_ESCAPE || sdl_key == SDLK_SPACE ||
      sdl_key == SDLK_RETURN || sdl_key == SDLK_BACKSPACE || sdl_key == SDLK_TAB)
    return sdl_key;
  switch (sdl_key) {
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return 0x10;
    case SDLK_LCTRL: case SDLK_RCTRL: return 0x11;
    case SDLK_LALT: case SDLK_RALT: return 0x12;
    case SDLK_PAUSE: return 0x13;
    case SDLK_F1: case SDLK_F2: case SDLK_F3: case SDLK_F4: case SDLK_F5: case SDLK_F6:
    case SDLK_F7: case SDLK_F8: case SDLK_F9: case SDLK_F10: case SDLK_F11: case SDLK_F12:
      // This relies on SDL's F1 to F12 keycodes being consecutive, so F5 gives 0x70 + 4 = 0x74.
      return 0x70 + (sdl_key - SDLK_F1);
  }
  return -1;
}

void shell_handle_event(const SDL_Event* event) {
  switch (event->type) {
    case SDL_QUIT:
      // The window's close box ends the message loop.
      shell.demo_done = 1;
      break;
    case SDL_WINDOWEVENT:
      // Active means "not minimised"; losing the focus keeps the demo running.
      switch (event->window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          shell.active = 0;
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          shell.active = 1;
          break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int code = shell_key_code(event->key.keysym.sym);
      // The bounds check keeps -1 (unmapped keys) and anything past 255 out of the 256-entry
      // `keys` array.
      if (code >= 0 && code < 256) shell.keys[code] = event->type == SDL_KEYDOWN ? 1 : 0;
      break;
    }
  }
}
