// The page's host: the third beside the desktop loop and capture. The page
// (page.js) owns the loop: it fetches data.pak into the in-memory file
// system, calls page_load once, then page_frame once per animation frame
// with the song position it hears (or, in still mode, the one capture would
// use), and page_free at the end. Boxes become lines in the page; the song
// is played by the page's own audio code, reached through the host table.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "archive/pak_password.h"
#include "archive/vfile.h"
#include "demo/host.h"
#include "engine/render.h"
#include "web/gl11.h"

// The page has no way to ask for another password: it takes the default.
static const char page_pak_password[] = PAK_PASSWORD_DEFAULT;
// Where page.js puts the fetched archive.
static const char page_pak_path[] = "/data.pak";

// clang-format off
EM_JS(void, page_show_box, (const char* text, const char* caption, uint32_t flags), {
  Module.showBox(UTF8ToString(text), UTF8ToString(caption), flags);
});
EM_JS(void, page_song_open, (void), { Module.song.open(); });
EM_JS(int, page_song_start, (const uint8_t* bytes, uint32_t size), {
  return Module.song.start(HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, page_song_stop, (void), { Module.song.stop(); });
EM_JS(void, page_song_close, (void), { Module.song.close(); });
// clang-format on

static int host_message_box(void* user, const char* text, const char* caption, uint32_t flags) {
  (void)user;
  // A box in the page does not wait: a question takes the offered way on.
  page_show_box(text, caption ? caption : "", flags);
  fprintf(stderr, "velmora: %s%s%s\n", caption && *caption ? caption : "", caption && *caption ? ": " : "", text);
  return (flags & 0x0F) == BOX_YES_NO ? BOX_ANSWER_YES : BOX_ANSWER_OK;
}

static void host_song_open(void* user) {
  (void)user;
  page_song_open();
}

static int host_song_start(void* user, const uint8_t* bytes, uint32_t size) {
  (void)user;
  return page_song_start(bytes, size);
}

static void host_song_stop(void* user) {
  (void)user;
  page_song_stop();
}

static void host_song_close(void* user) {
  (void)user;
  page_song_close();
}

static struct {
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context;
  int32_t width, height;
} page;

extern "C" {

// WebGL 2 on the page's canvas at width x height, then the demo's load (the
// loading picture, the scenes, the song handed to the page). Returns
// DEMO_OK, DEMO_ERR_SONG, or -1 when the page has no WebGL 2.
EMSCRIPTEN_KEEPALIVE int page_load(int32_t width, int32_t height, int keep_picture) {
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  // As the desktop's pixel format: no alpha (blending by destination alpha
  // then reads 1), depth, no stencil, no multisampling.
  attributes.alpha = 0;
  attributes.depth = 1;
  attributes.stencil = 0;
  attributes.antialias = 0;
  attributes.premultipliedAlpha = 0;
  attributes.preserveDrawingBuffer = keep_picture ? 1 : 0;
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  page.context = emscripten_webgl_create_context("#canvas", &attributes);
  if (page.context <= 0 || emscripten_webgl_make_context_current(page.context) != EMSCRIPTEN_RESULT_SUCCESS) return -1;
  if (!gl11_init()) return -1;
  page.width = width;
  page.height = height;
  pak_set(page_pak_path, page_pak_password);
  DemoHost host = {};
  host.message_box = host_message_box;
  host.song_open = host_song_open;
  host.song_start = host_song_start;
  host.song_stop = host_song_stop;
  host.song_close = host_song_close;
  render_init();
  render_viewport(width, height);
  return demo_load(&host, width, height);
}

// One frame. Counts are passed as doubles (whole numbers well below 2^53).
// `unseen` draws it clipped to one pixel, as capture does for the frames
// before the first it keeps.
EMSCRIPTEN_KEEPALIVE int page_frame(uint32_t position, double counter, double frequency, double row_length,
                                    int unseen) {
  if (unseen) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
  }
  DemoClock clock = {position, (uint64_t)counter, (uint64_t)frequency, (uint64_t)row_length};
  int result = demo_frame(&clock);
  if (unseen) glDisable(GL_SCISSOR_TEST);
  return result;
}

EMSCRIPTEN_KEEPALIVE void page_free(void) { demo_free(); }

}  // extern "C"
