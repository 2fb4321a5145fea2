// The production's spine: loads every scene behind a loading picture, starts
// the song, and on each frame turns the song's position (order, row) into the
// scene to draw and the time inside it. Driven by a host (demo/host.h).
#pragma once
#include <cstdint>

#include "demo/host.h"
#include "demo/timer.h"

struct RenderSettings;

// Take the song from the data archive (1; from the disk when no archive is
// configured) or from the file by name (0).
#define VELMORA_MUSIC_FROM_PAK 1

enum { TIMELINE_SCENES = 7, TIMELINE_NO_SCENE = -1, TIMELINE_NO_ORDER = -1 };

// One row of the scene table: a scene's three operations.
struct SceneOps {
  const char* name;
  void (*load)(int32_t width, int32_t height);
  void (*render)(int32_t ticks, int32_t order, int32_t row);
  void (*free)(void);
};

// One row of the order table: song orders first..last draw scene `scene`.
struct OrderSpan {
  int32_t first;
  int32_t last;
  int32_t scene;  // index into the scene table
};

// The timeline's whole state. Hosts may read the last_* fields after a frame.
struct TimelineState {
  SceneOps scenes[TIMELINE_SCENES];   // in load order: logo, present, diosa, tunel, leech, credits, final
  DemoHost host;                      // the platform calls, copied at demo_load
  RenderSettings* render;             // the settings the renderer draws with
  FrameTimer timer;                   // scene time
  uint32_t music_from_pak;
  uint8_t* music_block;               // the song's bytes, kept for the run
  // What the latest demo_frame did.
  uint32_t last_position;
  int32_t last_order;                 // TIMELINE_NO_ORDER before the first frame
  int32_t last_row;
  int32_t last_scene;                 // TIMELINE_NO_SCENE when the frame stayed cleared
  int32_t last_ticks;
  uint32_t last_reset;                // 1 when the timer was reset in that frame
};
extern TimelineState timeline;

// Scene-start orders: the timer restarts at row 0 of each.
extern const int32_t timeline_start_orders[];
extern const uint32_t timeline_start_order_count;
// Orders to scenes; orders past the table draw nothing.
extern const OrderSpan timeline_order_table[];
extern const uint32_t timeline_order_span_count;

// Scene index for a song order, or TIMELINE_NO_SCENE.
int32_t timeline_scene_for_order(int32_t order);
// 1 when the order begins a scene (or restarts its time).
int timeline_is_start_order(int32_t order);

// A box through the host (standard error without one); scenes report their
// load problems with it. Returns BOX_ANSWER_*.
int demo_message_box(const char* text, const char* caption, uint32_t flags);
// A problem with one file: the box keeps its text, and standard error also
// learns which file it was ("velmora: text (file)"; one line with the
// caption when the box itself goes there).
void demo_file_error(const char* text, const char* caption, uint32_t flags, const char* file_name);

// Opens the audio output through the host. Nothing is reported.
void music_init(void);
// Fetches the song (from the archive when music_from_pak is on and an
// archive is configured, else from the file by name, as content files are
// found) and starts it through the host: DEMO_OK, or DEMO_ERR_SONG (1) after
// "Error Loading module file" or "Error Playing module file".
int music_load(const char* file_name);
// Stops and releases the song (nothing when none is loaded).
void music_free(void);
// Closes the audio output.
void music_shutdown(void);
