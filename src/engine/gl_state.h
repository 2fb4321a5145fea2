// GL state through one place: a small cache of the state the renderer and
// the overlays change most (enable bits, the bound texture, the blend
// function, the texture environment mode) that skips calls which would
// change nothing, as Quake III's GL_State and GL_Bind do. It only ever skips
// a call when it knows GL already holds the value, so pictures are exactly
// those of the plain calls.
//
// The cache knows only what passed through it: code that changes these
// states directly (a host's own GL, a setup window, glPopAttrib, deleting
// the bound texture) must call gl_state_invalidate (or gl_state_forget)
// afterwards. render_init invalidates, and so does the demo's frame step.
#pragma once
#include <cstdint>

// Forgets everything: the next call of each kind goes to GL.
void gl_state_invalidate(void);
// Forgets one enable bit (after glPopAttrib restored it behind our back).
void gl_state_forget(uint32_t cap);
// Forgets the bound texture (after glDeleteTextures, which unbinds).
void gl_state_forget_texture(void);

// glEnable / glDisable. Capabilities the cache does not track (GL_LIGHTi,
// ...) are passed straight to GL.
void gl_state_enable(uint32_t cap);
void gl_state_disable(uint32_t cap);
// glBindTexture(GL_TEXTURE_2D, name).
void gl_state_bind_texture(uint32_t name);
// glBlendFunc(src, dst).
void gl_state_blend_func(uint32_t src, uint32_t dst);
// glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode).
void gl_state_tex_env_mode(int32_t mode);

// Calls that went to GL and calls skipped since the last invalidation: for
// tests and benchmarks.
struct GlStateCounts {
  uint32_t issued;
  uint32_t skipped;
};
extern GlStateCounts gl_state_counts;
