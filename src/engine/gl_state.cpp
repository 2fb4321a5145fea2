// The cache: one slot per tracked enable bit, the 2D texture binding, the
// blend function and the texture environment mode, each with a flag saying
// whether its value is known.
#include "engine/gl_state.h"

#include <GL/gl.h>

#include <cstring>

namespace {

// The enable bits the renderer and the overlays switch per object or per
// picture.
const GLenum kTracked[] = {GL_BLEND,          GL_CULL_FACE,       GL_DEPTH_TEST,
                           GL_LIGHTING,       GL_TEXTURE_2D,      GL_FOG,
                           GL_TEXTURE_GEN_S,  GL_TEXTURE_GEN_T,   GL_COLOR_MATERIAL};
enum { kTrackedCount = sizeof kTracked / sizeof kTracked[0] };

struct GlStateCache {
  uint8_t known[kTrackedCount];
  uint8_t enabled[kTrackedCount];
  int texture_known;
  GLuint texture;
  int blend_known;
  GLenum blend_src, blend_dst;
  int env_known;
  GLint env_mode;
};

GlStateCache cache;  // all unknown at start

int slot_of(GLenum cap) {
  for (int i = 0; i < kTrackedCount; i++)
    if (kTracked[i] == cap) return i;
  return -1;
}

void set_enabled(GLenum cap, uint8_t on) {
  int slot = slot_of(cap);
  if (slot >= 0 && cache.known[slot] && cache.enabled[slot] == on) {
    gl_state_counts.skipped++;
    return;
  }
  if (on)
    glEnable(cap);
  else
    glDisable(cap);
  gl_state_counts.issued++;
  if (slot >= 0) {
    cache.known[slot] = 1;
    cache.enabled[slot] = on;
  }
}

}  // namespace

GlStateCounts gl_state_counts;

void gl_state_invalidate(void) {
  memset(&cache, 0, sizeof cache);
  gl_state_counts = GlStateCounts{};
}

void gl_state_forget(uint32_t cap) {
  int slot = slot_of(cap);
  if (slot >= 0) cache.known[slot] = 0;
}

void gl_state_forget_texture(void) { cache.texture_known = 0; }

void gl_state_enable(uint32_t cap) { set_enabled(cap, 1); }

void gl_state_disable(uint32_t cap) { set_enabled(cap, 0); }

void gl_state_bind_texture(uint32_t name) {
  if (cache.texture_known && cache.texture == name) {
    gl_state_counts.skipped++;
    return;
  }
  glBindTexture(GL_TEXTURE_2D, name);
  gl_state_counts.issued++;
  cache.texture_known = 1;
  cache.texture = name;
}

void gl_state_blend_func(uint32_t src, uint32_t dst) {
  if (cache.blend_known && cache.blend_src == src && cache.blend_dst == dst) {
    gl_state_counts.skipped++;
    return;
  }
  glBlendFunc(src, dst);
  gl_state_counts.issued++;
  cache.blend_known = 1;
  cache.blend_src = src;
  cache.blend_dst = dst;
}

void gl_state_tex_env_mode(int32_t mode) {
  if (cache.env_known && cache.env_mode == mode) {
    gl_state_counts.skipped++;
    return;
  }
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, (GLfloat)mode);
  gl_state_counts.issued++;
  cache.env_known = 1;
  cache.env_mode = mode;
}
