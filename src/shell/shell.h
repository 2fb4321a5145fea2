// The application shell: window and GL context, message pump and loop,
// error boxes. Everything runs on the thread that entered main.
#pragma once
#include <cstdint>

#include "demo/host.h"  // the message box flags and answers (BOX_*)

struct SDL_Window;
union SDL_Event;
struct DemoSettings;

// The shell's results: its operations succeed with SHELL_OK (1) or report
// SHELL_FAILED (0) after showing what went wrong.
enum ShellResult { SHELL_FAILED = 0, SHELL_OK = 1 };

// gl_window_open flags.
enum {
  SHELL_WINDOW_HIDDEN = 1,  // never shown, no swap wait; boxes become lines on stderr
};

// The shell's whole state.
struct ShellState {
  SDL_Window* window;      // null when not held
  void* context;           // the GL context, null when not held
  uint32_t video_up;       // the video subsystem is initialised
  uint32_t keys[256];      // 1 while the key with that key code is down
  uint32_t active;         // 1 while the window is not minimised
  uint32_t demo_done;      // once nonzero the message loop ends
  uint32_t hidden;         // the window is never shown (SHELL_WINDOW_HIDDEN)
  uint32_t boxes_to_stderr;  // message boxes become lines on stderr
  uint32_t fullscreen;     // the display mode was changed for the window
  uint32_t depth_bits;     // depth buffer bits obtained
  uint32_t vsync;          // windowed and full screen: frames wait for the display's refresh
};
extern ShellState shell;

// error_text[index]: the shell's messages; index 7 is every box's caption.
extern const char* const error_text[14];

// Shows a modal box (owned by the demo window while it exists); with no
// display, or while capturing, "caption: text" goes to stderr instead.
// Returns the answer (BOX_ANSWER_*; Yes when a question cannot be asked).
int message_box(const char* text, const char* caption, uint32_t flags);
// message_box(error_text[text], error_text[caption], flags).
int error_box(int text, int caption, uint32_t flags);

// Opens the window and its GL context (double buffer, 32-bit depth or 24 when
// refused, colour from bits) into `state`. Full screen when
// settings->fullscreen is set, which this clears when the user accepts the
// windowed fallback; the size goes into `settings` (gl_resize_settings).
// SHELL_OK, or SHELL_FAILED after showing what failed, everything released.
int gl_window_open(ShellState* state, DemoSettings* settings, const char* title, int32_t width,
                   int32_t height, int32_t bits, uint32_t flags);
// gl_window_open on the shell and demo_settings, shown.
int gl_window_create(const char* title, int32_t width, int32_t height, int32_t bits, uint32_t fullscreen);
// Releases whatever gl_window_create acquired; safe with any subset held.
void gl_window_kill(void);
// Stores the size into `settings` and sets viewport and projection: frustum
// -0.5..0.5 across, -0.5r..0.5r up (r = height / width as a float), near 1,
// far 10000; then the modelview matrix is the identity.
void gl_resize_settings(DemoSettings* settings, int32_t width, int32_t height);
// gl_resize_settings on demo_settings.
void gl_resize(int32_t width, int32_t height);
// Presents the frame just drawn.
void gl_swap(void);

// Key code (the Windows virtual-key numbering: letters upper case, Escape
// 0x1B) of an SDL key, or -1 for keys the demo has no code for.
int shell_key_code(int32_t sdl_key);
// The window procedure: one event into active, keys, demo_done.
void shell_handle_event(const SDL_Event* event);
// True when SDL runs on a real display (not its offscreen or dummy driver).
int shell_have_display(void);
// Starts SDL's video into `state`: SHELL_OK when it runs on a real display,
// SHELL_FAILED (nothing shown) otherwise.
int shell_open_display(ShellState* state);
