// Overlays over the 3D frame. The textured squares live on the plane z = -1
// in eye space (the near plane of the shell's frustum), so with an identity
// modelview the visible plane spans x in [-0.5, 0.5] and y in
// [-0.5 r, 0.5 r], r = height / width. The flash works in window pixels.
#include "demo/overlay.h"

#include <GL/gl.h>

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
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, picture ? picture->texture : 0);
  glPushAttrib(GL_LIGHTING_BIT);
  glDisable(GL_LIGHTING);
  if (glow) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  }
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  overlay_square(x, y, s);
  if (glow) glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_2D);
  glPopAttrib();
  glEnable(GL_LIGHTING);
}

void overlay_picture(const Picture* picture, float x, float y, float s) {
  overlay_textured(picture, x, y, s, 0);
}

void overlay_glow(const Picture* picture, float x, float y, float s) {
  overlay_textured(picture, x, y, s, 1);
}

void overlay_flash(int32_t width, int32_t height, float level) {
  float w = (float)width;
  float h = (float)height;
  glBlendFunc(GL_ONE, GL_ONE);
  glEnable(GL_BLEND);
  glPushAttrib(GL_LIGHTING_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, w, 0.0, h, 1.0, -1e16);
  glBegin(GL_QUADS);
  glNormal3f(0.0f, 0.0f, -1.0f);
  glColor3f(level, level, level);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glColor3f(level, level, level);
  glVertex3f(w, 0.0f, 0.0f);
  glColor3f(level, level, level);
  glVertex3f(w, h, 0.0f);
  glColor3f(level, level, level);
  glVertex3f(0.0f, h, 0.0f);
  glEnd();
  glDisable(GL_BLEND);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
}
