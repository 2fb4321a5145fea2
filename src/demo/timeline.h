// The production's spine: loads every scene behind a loading picture, starts
// the song, and on each frame turns the song's position (order, row) into the
// scene to draw and the time inside it.
#pragma once
#include <cstdint>

// Take the song from the data archive (1) or open the file by name (0).
#define VELMORA_MUSIC_FROM_PAK 1

enum { TIMELINE_SCENES = 7, TIMELINE_NO_SCENE = -1 };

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

// The timeline's whole state.
struct TimelineState {
  SceneOps scenes[TIMELINE_SCENES];   // in load order: logo, present, diosa, tunel, leech, credits, final
  uint32_t (*position)(void);         // song position source (the song player)
  uint32_t music_from_pak;
  uint8_t* music_block;               // the song's bytes from the archive, kept for the run
  // What the latest demo_frame did.
  uint32_t last_position;
  int32_t last_order;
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

// GL defaults, loading picture, all scenes, timer, song. 1 on success; 0 when
// the song cannot be loaded or played (its box has been shown).
int demo_load(void);
// One frame: clear, read the position, reset the timer at a scene's start,
// draw that scene; marks the demo done at order 32, row 31.
void demo_frame(void);
// Song stopped and freed, output closed, scenes freed in load order.
void demo_free(void);

// Opens the audio output (the silent one when no_sound is set or no device
// opens; capture's when capturing). Nothing is reported.
void music_init(void);
// Loads the song and starts it: 0 on success, 1 after an error box.
int music_load(const char* file_name);
// Stops and releases the song (nothing when none is loaded).
void music_free(void);
// Closes the audio output.
void music_shutdown(void);
// Set by capture before music_init: open the capture output.
extern uint32_t music_capture;
