// Overlays over the 3D frame. The textured squares live on the plane z = -1
// in eye space (the near plane of the shell's frustum), so with an identity
// modelview the visible plane spans x in [-0.5, 0.5] and y in
// [-0.5 r, 0.5 r], r = height / width. The flash works in window pixels.
#include "demo/overlay.h"

#include <GL/gl.h>

#include "engine/gl_state.h"

// What glPopAttrib(GL_LIGHTING_BIT) puts back without the state cache.
static void overlay_forget_popped(void) {
  gl_state_forget(GL_LIGHTING);
  gl_state_forget(GL_COLOR_MATERIAL);
}

// One square of half-size s centred at (x, y); texture row 0 at the top.
static void overlay_square(float x, float y, float s) {
  glBegin(GL_QUADS);
  glNormal3f(0.0f, 0.0f, 1.0f);
  glTexCoord2f(0.0f, 0.0f);
  glVertex3f(x - s, y + s, -1.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex3f(x + s, y + s, -1.0f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex3f(x + s, y - s, -1.0f);
  glTexCoord2f(0.0f, 1.0f);
  glVertex3f(x - s, y - s, -1.0f);
  glEnd();
}

// The textured overlay; additive when glow is nonzero. Leaves depth test,
// culling and lighting on and texturing off, whatever they were before.
static void overlay_textured(const Picture* picture, float x, float y, float s, int glow) {
  // A picture that did not load is left out rather than drawn as an
  // untextured white square (picture_load has said which file it was).
  if (!picture || !picture->texture) return;
  gl_state_enable(GL_TEXTURE_2D);
  gl_state_bind_texture(picture->texture);
  glPushAttrib(GL_LIGHTING_BIT);
  gl_state_disable(GL_LIGHTING);
  if (glow) {
    gl_state_enable(GL_BLEND);
    gl_state_blend_func(GL_SRC_ALPHA, GL_ONE);
  }
  gl_state_disable(GL_DEPTH_TEST);
  gl_state_disable(GL_CULL_FACE);
  overlay_square(x, y, s);
  if (glow) gl_state_disable(GL_BLEND);
  gl_state_enable(GL_DEPTH_TEST);
  gl_state_enable(GL_CULL_FACE);
  gl_state_disable(GL_TEXTURE_2D);
  glPopAttrib();
  overlay_forget_popped();
  gl_state_enable(GL_LIGHTING);
}

void overlay_picture(const Picture* picture, float x, float y, float s) {
  overlay_textured(picture, x, y, s, 0);
}

void overlay_glow(const Picture* picture, float x, float y, float s) {
  overlay_textured(picture, x, y, s, 1);
}

// The part of the viewport the current scissor lets through, as a scissor
// box: the viewport itself when the scissor test is off.
static void overlay_visible_box(GLint box[4]) {
  glGetIntegerv(GL_VIEWPORT, box);
  if (!glIsEnabled(GL_SCISSOR_TEST)) return;
  GLint s[4];
  glGetIntegerv(GL_SCISSOR_BOX, s);
  GLint x0 = box[0] > s[0] ? box[0] : s[0], y0 = box[1] > s[1] ? box[1] : s[1];
  GLint x1 = box[0] + box[2] < s[0] + s[2] ? box[0] + box[2] : s[0] + s[2];
  GLint y1 = box[1] + box[3] < s[1] + s[3] ? box[1] + box[3] : s[1] + s[3];
  box[0] = x0, box[1] = y0, box[2] = x1 > x0 ? x1 - x0 : 0, box[3] = y1 > y0 ? y1 - y0 : 0;
}

void overlay_flash(int32_t width, int32_t height, float level) {
  float w = (float)width;
  float h = (float)height;
  gl_state_blend_func(GL_ONE, GL_ONE);
  gl_state_enable(GL_BLEND);
  glPushAttrib(GL_LIGHTING_BIT);
  gl_state_disable(GL_LIGHTING);
  gl_state_disable(GL_DEPTH_TEST);
  gl_state_disable(GL_CULL_FACE);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, w, 0.0, h, 1.0, -1e16);
  // The quad's colour is clamped to 0..1 and added to every pixel of the
  // viewport. At 0 or below it adds nothing, and at 1 or above every pixel
  // saturates to white, which a clear of the same pixels gives for a
  // fraction of the fill; either way the same calls leave the same current
  // normal and colour behind.
  int fill = level > 0.0f && level < 1.0f;
  glBegin(GL_QUADS);
  glNormal3f(0.0f, 0.0f, -1.0f);
  glColor3f(level, level, level);
  if (fill) glVertex3f(0.0f, 0.0f, 0.0f);
  glColor3f(level, level, level);
  if (fill) glVertex3f(w, 0.0f, 0.0f);
  glColor3f(level, level, level);
  if (fill) glVertex3f(w, h, 0.0f);
  glColor3f(level, level, level);
  if (fill) glVertex3f(0.0f, h, 0.0f);
  glEnd();
  if (level >= 1.0f) {
    // Scissor and clear colour are put back by hand: the page's GL layer
    // saves only the lighting group with glPushAttrib.
    GLboolean scissor_on = glIsEnabled(GL_SCISSOR_TEST);
    GLint scissor[4], box[4];
    GLfloat clear[4];
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    overlay_visible_box(box);
    glEnable(GL_SCISSOR_TEST);
    glScissor(box[0], box[1], box[2], box[3]);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    if (!scissor_on) glDisable(GL_SCISSOR_TEST);
  }
  gl_state_disable(GL_BLEND);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
  overlay_forget_popped();
  gl_state_enable(GL_DEPTH_TEST);
  gl_state_enable(GL_CULL_FACE);
}
