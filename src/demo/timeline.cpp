#include "demo/timeline.h"

#include <SDL_opengl.h>

#include <cstdlib>

#include "archive/vfile.h"
#include "audio/song.h"
#include "demo/overlay.h"
#include "demo/picture.h"
#include "demo/scenes.h"
#include "engine/render.h"
#include "shell/gl_defaults.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/timer.h"

enum { SCENE_LOGO, SCENE_PRESENT, SCENE_DIOSA, SCENE_TUNEL, SCENE_LEECH, SCENE_CREDITS, SCENE_FINAL };

// The demo ends once the song reaches this order and row.
enum { END_ORDER = 32, END_ROW = 31 };

TimelineState timeline = {
    {
        {"logo", logo_load, logo_render, logo_free},
        {"present", present_load, present_render, present_free},
        {"diosa", diosa_load, diosa_render, diosa_free},
        {"tunel", tunel_load, tunel_render, tunel_free},
        {"leech", leech_load, leech_render, leech_free},
        {"credits", credits_load, credits_render, credits_free},
        {"final", final_load, final_render, final_free},
    },
    song_position,
    VELMORA_MUSIC_FROM_PAK,
    nullptr, 0, 0, 0, 0, 0, 0,
};

uint32_t music_capture;

const int32_t timeline_start_orders[] = {0, 2, 10, 14, 16, 20, 23, 31};
const uint32_t timeline_start_order_count = sizeof timeline_start_orders / sizeof timeline_start_orders[0];

const OrderSpan timeline_order_table[] = {
    {0, 1, SCENE_LOGO},     {2, 9, SCENE_PRESENT},   {10, 13, SCENE_TUNEL}, {14, 19, SCENE_DIOSA},
    {20, 22, SCENE_LEECH},  {23, 30, SCENE_CREDITS}, {31, 33, SCENE_FINAL},
};
const uint32_t timeline_order_span_count = sizeof timeline_order_table / sizeof timeline_order_table[0];

int32_t timeline_scene_for_order(int32_t order) {
  for (uint32_t i = 0; i < timeline_order_span_count; ++i)
    if (order >= timeline_order_table[i].first && order <= timeline_order_table[i].last)
      return timeline_order_table[i].scene;
  return TIMELINE_NO_SCENE;
}

int timeline_is_start_order(int32_t order) {
  for (uint32_t i = 0; i < timeline_start_order_count; ++i)
    if (timeline_start_orders[i] == order) return 1;
  return 0;
}

int demo_load(void) {
  gl_defaults();
  // The loading picture goes straight into the back buffer and is shown
  // while everything else loads.
  Picture loading;
  picture_load(&loading, "data\\loading.tga", GL_LINEAR);
  if (loading.texture) {
    overlay_picture(&loading, 0.0f, 0.0f, 0.5f);
    gl_swap();
  }
  int32_t width = (int32_t)demo_settings.width, height = (int32_t)demo_settings.height;
  for (const SceneOps& scene : timeline.scenes) scene.load(width, height);
  bitmap_free(&loading.bitmap);
  timer_init();
  music_init();
  return music_load("data\\Solwind.it") == 0 ? 1 : 0;
}

void demo_frame(void) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  uint32_t position = timeline.position();
  timeline.last_position = position;
  timeline.last_reset = 0;
  if (position == SONG_POSITION_NONE) {
    // No position yet: the logo with its time held at 0.
    timer_reset();
    timeline.last_reset = 1;
    timeline.last_order = 0;
    timeline.last_row = 0;
    timeline.last_scene = SCENE_LOGO;
    timeline.last_ticks = timer_ticks();
    timeline.scenes[SCENE_LOGO].render(timeline.last_ticks, 0, 0);
    return;
  }
  int32_t order = (int32_t)(position & 0xFFFF);
  int32_t row = (int32_t)(position >> 16);
  if (row == 0 && timeline_is_start_order(order)) {
    timer_reset();
    timeline.last_reset = 1;
  }
  int32_t scene = timeline_scene_for_order(order);
  timeline.last_order = order;
  timeline.last_row = row;
  timeline.last_scene = scene;
  timeline.last_ticks = 0;
  if (scene != TIMELINE_NO_SCENE) {
    int32_t ticks = timer_ticks();
    timeline.last_ticks = ticks;
    // Thin fog from the final scene on; nothing turns it back on.
    if (scene == SCENE_FINAL) render_settings.dense_fog = 0;
    timeline.scenes[scene].render(ticks, order, row);
  }
  if (order == END_ORDER && row >= END_ROW) shell.demo_done = 1;
}

void demo_free(void) {
  music_free();
  music_shutdown();
  for (const SceneOps& scene : timeline.scenes) scene.free();
}

void music_init(void) {
  int output = SONG_OUTPUT_DEVICE;
  if (music_capture)
    output = SONG_OUTPUT_CAPTURE;
  else if (demo_settings.no_sound)
    output = SONG_OUTPUT_SILENT;
  // A device that does not open falls back to the silent output inside.
  song_open(output, demo_settings.sample_rate);
}

int music_load(const char* file_name) {
  int loaded = 0;
  if (timeline.music_from_pak) {
    // Only the archive is asked: a song on disk does not count here. The
    // block stays for the whole run.
    uint32_t size = 0;
    free(timeline.music_block);
    timeline.music_block = nullptr;
    if (pak_get(file_name, &timeline.music_block, &size))
      loaded = song_load_memory(timeline.music_block, size);
  } else {
    loaded = song_load_file(file_name);
  }
  if (!loaded) {
    message_box("Error Loading module file", "Error", BOX_ICON_STOP);
    return 1;
  }
  if (!song_play()) {
    message_box("Error Playing module file", "Error", BOX_ICON_STOP);
    return 1;
  }
  return 0;
}

void music_free(void) {
  song_stop();
  song_free();
}

void music_shutdown(void) { song_close(); }
