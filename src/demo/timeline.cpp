#include "demo/timeline.h"

#include <cstdio>
#include <cstdlib>

#include "archive/vfile.h"
#include "demo/overlay.h"
#include "demo/picture.h"
#include "demo/scenes.h"
#include "engine/engine.h"
#include "engine/gl_state.h"
#include "engine/render.h"

enum { SCENE_LOGO, SCENE_PRESENT, SCENE_DIOSA, SCENE_TUNEL, SCENE_LEECH, SCENE_CREDITS, SCENE_FINAL };

// The demo ends once the song reaches this order and row.
enum { END_ORDER = 32, END_ROW = 31 };

// Songs are small (a few MB); anything past 256 MB is not one.
enum : uint32_t { SONG_SIZE_LIMIT = 256u << 20 };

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
    {},
    &render_settings,
    {},
    VELMORA_MUSIC_FROM_PAK,
    nullptr, 0, 0, 0, 0, 0, 0,
};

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

// "velmora: caption: text" on one line (no caption: no "caption: ").
static void line_to_stderr(const char* text, const char* caption, const char* file_name) {
  fputs("velmora: ", stderr);
  if (caption && *caption) fprintf(stderr, "%s: ", caption);
  for (const char* p = text; *p; ++p) fputc(*p == '\n' ? ' ' : *p, stderr);
  if (file_name) fprintf(stderr, " (%s)", file_name);
  fputc('\n', stderr);
}

int demo_message_box(const char* text, const char* caption, uint32_t flags) {
  if (timeline.host.message_box) return timeline.host.message_box(timeline.host.user, text, caption, flags);
  line_to_stderr(text, caption, nullptr);
  return (flags & 0x0F) == BOX_YES_NO ? BOX_ANSWER_YES : BOX_ANSWER_OK;
}

void demo_file_error(const char* text, const char* caption, uint32_t flags, const char* file_name) {
  if (timeline.host.message_box) {
    timeline.host.message_box(timeline.host.user, text, caption, flags);
    line_to_stderr(text, nullptr, file_name);
  } else {
    line_to_stderr(text, caption, file_name);
  }
}

static void song_error(const char* text, const char* file_name) {
  demo_file_error(text, "Error", BOX_ICON_STOP, file_name);
}

int demo_load(const DemoHost* host, int32_t width, int32_t height) {
  timeline.host = host ? *host : DemoHost{};
  // The loading picture goes straight into the back buffer and is shown
  // while everything else loads.
  Picture loading;
  picture_load(&loading, "data\\loading.tga", PICTURE_LINEAR);
  if (loading.texture) {
    overlay_picture(&loading, 0.0f, 0.0f, 0.5f);
    if (timeline.host.swap) timeline.host.swap(timeline.host.user);
  }
  scene_load_begin();
  for (const SceneOps& scene : timeline.scenes) scene.load(width, height);
  scene_load_end();
  bitmap_free(&loading.bitmap);
  timeline.timer = FrameTimer{};
  timeline.last_order = TIMELINE_NO_ORDER;  // whatever order comes first starts its scene
  music_init();
  return music_load("data\\Solwind.it") == DEMO_OK ? DEMO_OK : DEMO_ERR_SONG;
}

// 1 when this frame must restart the scene's time: row 0 of a start order,
// or a start order seen for the first time past its row 0 (the frame before
// lasted longer than a row: a low capture rate, or a slow frame live).
static int starts_scene_time(int32_t order, int32_t row) {
  if (!timeline_is_start_order(order)) return 0;
  return row == 0 || timeline.last_order != order;
}

int demo_frame(const DemoClock* clock) {
  // The host may have drawn or read back with GL of its own since the last
  // frame: the state cache starts each frame from what GL really holds.
  gl_state_invalidate();
  render_clear();
  if (timeline.timer.frequency != clock->frequency) timer_init(&timeline.timer, clock->frequency);
  uint32_t position = clock->position;
  timeline.last_position = position;
  timeline.last_reset = 0;
  if (position == DEMO_POSITION_NONE) {
    // No position yet: the logo with its time held at 0.
    timer_reset(&timeline.timer, clock->counter);
    timeline.last_reset = 1;
    timeline.last_order = 0;
    timeline.last_row = 0;
    timeline.last_scene = SCENE_LOGO;
    timeline.last_ticks = timer_ticks(&timeline.timer, clock->counter);
    timeline.scenes[SCENE_LOGO].render(timeline.last_ticks, 0, 0);
    return DEMO_RUNNING;
  }
  int32_t order = (int32_t)(position & 0xFFFF);
  int32_t row = (int32_t)(position >> 16);
  if (starts_scene_time(order, row)) {
    // As of row 0: `row` whole rows ago. The part of the current row already
    // heard is not known, so the scene's time may come out short by less
    // than a row, which is less than the frame that skipped row 0.
    uint64_t back = (uint64_t)row * clock->row_length;
    timer_reset(&timeline.timer, back < clock->counter ? clock->counter - back : 0);
    timeline.last_reset = 1;
  }
  int32_t scene = timeline_scene_for_order(order);
  timeline.last_order = order;
  timeline.last_row = row;
  timeline.last_scene = scene;
  timeline.last_ticks = 0;
  if (scene != TIMELINE_NO_SCENE) {
    int32_t ticks = timer_ticks(&timeline.timer, clock->counter);
    timeline.last_ticks = ticks;
    // Thin fog from the final scene on; nothing turns it back on.
    if (scene == SCENE_FINAL) timeline.render->dense_fog = 0;
    timeline.scenes[scene].render(ticks, order, row);
  }
  return order == END_ORDER && row >= END_ROW ? DEMO_ENDED : DEMO_RUNNING;
}

void demo_free(void) {
  music_free();
  music_shutdown();
  for (const SceneOps& scene : timeline.scenes) scene.free();
  free(timeline.music_block);
  timeline.music_block = nullptr;
}

void music_init(void) {
  if (timeline.host.song_open) timeline.host.song_open(timeline.host.user);
}

// The whole file through the virtual file layer (archive entry first, then
// the disk, as every content file): a malloc'ed block, or null.
static uint8_t* read_whole(const char* file_name, uint32_t* size) {
  VFile f;
  *size = 0;
  if (!vfile_open(file_name, "rb", &f)) return nullptr;
  vfile_seek(&f, 0, 2);
  uint32_t n = vfile_tell(&f);
  vfile_seek(&f, 0, 0);
  uint8_t* block = n > 0 && n <= SONG_SIZE_LIMIT ? (uint8_t*)malloc(n) : nullptr;
  if (block && vfile_read(block, 1, n, &f) != n) {
    free(block);
    block = nullptr;
  }
  vfile_close(&f);
  if (block) *size = n;
  return block;
}

int music_load(const char* file_name) {
  free(timeline.music_block);
  timeline.music_block = nullptr;
  uint32_t size = 0;
  if (timeline.music_from_pak && pak_config.pak_name[0]) {
    // With an archive, only the archive is asked: a song on disk does not
    // count here. The block stays for the whole run.
    if (!pak_get(file_name, &timeline.music_block, &size)) timeline.music_block = nullptr;
  } else {
    // No archive configured (or the switch off): the file by name, as
    // content files are found.
    timeline.music_block = read_whole(file_name, &size);
  }
  int started = DEMO_ERR_SONG_LOAD;
  if (timeline.music_block && timeline.host.song_start)
    started = timeline.host.song_start(timeline.host.user, timeline.music_block, size);
  if (started == DEMO_ERR_SONG_PLAY) {
    song_error("Error Playing module file", file_name);
    return DEMO_ERR_SONG;
  }
  if (started != DEMO_OK) {
    song_error("Error Loading module file", file_name);
    return DEMO_ERR_SONG;
  }
  return DEMO_OK;
}

void music_free(void) {
  if (timeline.host.song_stop) timeline.host.song_stop(timeline.host.user);
}

void music_shutdown(void) {
  if (timeline.host.song_close) timeline.host.song_close(timeline.host.user);
}
