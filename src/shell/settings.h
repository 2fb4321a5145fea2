// The settings record and the setup step that fills it from the command line
// and the environment before anything opens.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Fixed layout (little-endian, 548 bytes): it is the record a setup dialog
// exchanges with the program.
struct DemoSettings {
  uint32_t fullscreen;    // nonzero: switch the display to full screen
  uint32_t no_sound;      // nonzero: play on the silent output
  uint32_t unused[3];     // never written or read
  uint32_t sample_rate;   // audio output frames per second
  uint32_t width;         // window or display width in pixels
  uint32_t height;        // height in pixels
  uint32_t bits;          // colour depth in bits per pixel
  char title[256];        // window title, zero-terminated
  char class_name[256];   // window class name, zero-terminated
};
static_assert(sizeof(DemoSettings) == 548, "DemoSettings layout");
static_assert(offsetof(DemoSettings, no_sound) == 4, "DemoSettings layout");
static_assert(offsetof(DemoSettings, sample_rate) == 20, "DemoSettings layout");
static_assert(offsetof(DemoSettings, width) == 24, "DemoSettings layout");
static_assert(offsetof(DemoSettings, height) == 28, "DemoSettings layout");
static_assert(offsetof(DemoSettings, bits) == 32, "DemoSettings layout");
static_assert(offsetof(DemoSettings, title) == 36, "DemoSettings layout");
static_assert(offsetof(DemoSettings, class_name) == 292, "DemoSettings layout");

// The program's one settings record.
extern DemoSettings demo_settings;

#define DEMO_TITLE "Velmora Party 2 Invitation - ZEMA 2001"
#define DEMO_CLASS_NAME "Marlo_OpenGL"
#define DEMO_VERSION "0.1.0"

// What the setup step adds beyond the record: the archive and capture mode.
struct SetupOptions {
  char pak_name[256];       // "data.pak" by default; empty: no archive
  char pak_password[256];   // never printed, logged or shown
  uint32_t capture;         // nonzero: capture mode
  char capture_dir[1024];
  uint32_t fps;             // capture frames per second
  int32_t from_order;       // first order captured (0: from the start)
  int32_t to_order;         // capture ends at (to_order, to_row); -1: at the demo's end
  int32_t to_row;
  char video[1024];         // empty: no video
};

// Zero-fills the record and gives its defaults: windowed 640 x 480 x 32,
// 48000 Hz, sound on, the title and class name.
void settings_defaults(DemoSettings* settings);
// Defaults of the options: "data.pak", the archive's default password (or
// VELMORA_PAK_PASSWORD from the environment), 30 fps, no capture.
void setup_defaults(SetupOptions* options);

// The setup step: fills both records from the arguments. 0 = run the demo;
// nonzero = do not run, end with *exit_code (0 after --help or --version,
// 2 after a bad option, with the usage on `err`). Never echoes an option's
// value.
int setup_dialog(int argc, char** argv, DemoSettings* settings, SetupOptions* options,
                 int* exit_code, FILE* out, FILE* err);
