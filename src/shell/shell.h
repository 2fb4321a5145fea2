// The application shell: window and GL context, message pump and loop,
// error boxes. Everything runs on the thread that entered main.
#pragma once
#include <cstdint>

struct SDL_Window;
union SDL_Event;

// The shell's whole state.
struct ShellState {
  SDL_Window* window;      // null when not held
  void* context;           // the GL context, null when not held
  uint32_t video_up;       // the video subsystem is initialised
  uint32_t keys[256];      // 1 while the key with that key code is down
  uint32_t active;         // 1 while the window is not minimised
  uint32_t demo_done;      // once nonzero the message loop ends
  uint32_t hidden;         // capture: the window is never shown
  uint32_t boxes_to_stderr;  // capture: message boxes become lines on stderr
  uint32_t depth_bits;     // depth buffer bits obtained
  uint32_t vsync;          // windowed and full screen: frames wait for the display's refresh
};
extern ShellState shell;

// Message box flags as the demo passes them.
enum {
  BOX_ICON_STOP = 0x10,
  BOX_ICON_EXCLAMATION = 0x30,
  BOX_ICON_INFORMATION = 0x40,
  BOX_YES_NO = 0x04,
  BOX_ANSWER_OK = 1,
  BOX_ANSWER_YES = 6,
  BOX_ANSWER_NO = 7
};

// error_text[index]: the shell's messages; index 7 is every box's caption.
extern const char* const error_text[14];

// Shows a modal box (owned by the demo window while it exists); with no
// display, or while capturing, "caption: text" goes to stderr instead.
// Returns the answer (BOX_ANSWER_*; Yes when a question cannot be asked).
int message_box(const char* text, const char* caption, uint32_t flags);
// message_box(error_text[text], error_text[caption], flags).
int error_box(int text, int caption, uint32_t flags);

// Opens the window and its GL context (double buffer, 32-bit depth or 24 when
// refused, colour from bits). Full screen when demo_settings.fullscreen is
// set, which this clears when the user accepts the windowed fallback.
// 1 on success; 0 after showing what failed, with everything released.
int gl_window_create(const char* title, int32_t width, int32_t height, int32_t bits, uint32_t fullscreen);
// Releases whatever gl_window_create acquired; safe with any subset held.
void gl_window_kill(void);
// Stores the size into the settings and sets viewport and projection:
// frustum -0.5..0.5 across, -0.5r..0.5r up (r = height / width as a float),
// near 1, far 10000; then the modelview matrix is the identity.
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
// The message loop: pumps events, draws a frame while active, until
// demo_done. Returns the exit code (0).
int shell_loop(void);
