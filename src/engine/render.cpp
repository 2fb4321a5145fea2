// Renderer. The update has already carried every vertex and light into
// camera space (z grows away from the viewer), so the modelview matrix is
// the identity and every point goes to GL as (x, y, -z).
#include "engine/render.h"

#include <GL/gl.h>

#include "engine/engine.h"
#include "engine/gl_state.h"
#include "engine/world.h"

RenderSettings render_settings = {1, 30.0f, {0.0f, 0.0f, 0.0f, 0.0f}};

void render_init(void) {
  glEnable(GL_DEPTH_TEST);
  glClearDepth(1.0);
  glDepthFunc(GL_LESS);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glHint(GL_FOG_HINT, GL_NICEST);
  glEnable(GL_CULL_FACE);
  glEnable(GL_LIGHTING);
  glEnable(GL_NORMALIZE);
  // For whatever enables blending later: additive, weighted by source alpha.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  engine_reset(ENGINE_DEFAULT_FLAGS);
  gl_state_invalidate();
}

// Drawn for a face that names no material: untextured, smooth, opaque.
static const Material render_default_material = {};

void render_world(void) { render_world_in(engine_state.current_world, &render_settings); }

void render_world_in(const World* world, const RenderSettings* settings) {
  if (!world || !settings) return;

  gl_state_enable(GL_FOG);
  glFogf(GL_FOG_DENSITY, settings->dense_fog ? 0.0025f : 0.00015f);
  glFogi(GL_FOG_MODE, GL_EXP);
  glFogfv(GL_FOG_COLOR, settings->fog_color);

  for (int i = 0; i < 8; i++) gl_state_disable(GL_LIGHT0 + i);
  gl_state_disable(GL_LIGHTING);
  gl_state_disable(GL_BLEND);
  gl_state_enable(GL_CULL_FACE);
  gl_state_enable(GL_DEPTH_TEST);

  // An object whose only flag is OBJECT_HIDDEN is skipped here; other hidden
  // objects still set up their material and emit no triangles.
  for (WorldNode* node = world->first_node; node; node = node->next) {
    if (node->type != WORLD_OBJECT || !node->data) continue;
    const Object* object = (const Object*)node->data;
    if (object->flags != OBJECT_HIDDEN) render_object(object);
  }

  int32_t light_index = 0;
  for (WorldNode* node = world->first_node; node; node = node->next) {
    if (!node->data) continue;
    if (node->type == WORLD_LIGHT) {
      render_light_in((const Light*)node->data, light_index, settings);
      light_index++;
    } else if (node->type == WORLD_AMBIENT) {
      render_set_ambient((const Ambient*)node->data);
    }
  }
}

// The three ways of sending one object's triangles.
enum { EMIT_PLAIN, EMIT_TEXCOORDS };

static void render_emit(const Object* object, int variant) {
  const Vertex* vertices = object->vertices;
  const Face* face = object->faces;
  const Face* end = face + object->face_count;
  for (; face < end; face++) {
    const Vertex* w[3] = {vertices + face->a, vertices + face->b, vertices + face->c};
    for (int k = 0; k < 3; k++) {
      const Vertex* v = w[k];
      glNormal3f(v->view_normal.x, v->view_normal.y, -v->view_normal.z);
      if (variant == EMIT_TEXCOORDS) glTexCoord2f(v->u, v->v);
      glVertex3f(v->view_position.x, v->view_position.y, -v->view_position.z);
    }
  }
}

void render_object(const Object* object) {
  // A dummy (or any object without faces) has no first face and so no
  // material: there is nothing to draw.
  if (!object || object->face_count <= 0 || !object->faces || !object->vertices) return;
  const Material* m = object->faces[0].material;
  if (!m) m = &render_default_material;

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gl_state_enable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
  glShadeModel(m->shading == 1 ? GL_FLAT : GL_SMOOTH);

  GLfloat color[4] = {m->ambient[0], m->ambient[1], m->ambient[2], 1.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT, color);
  color[0] = m->diffuse[0], color[1] = m->diffuse[1], color[2] = m->diffuse[2];
  glMaterialfv(GL_FRONT, GL_DIFFUSE, color);
  color[0] = m->specular[0], color[1] = m->specular[1], color[2] = m->specular[2];
  glMaterialfv(GL_FRONT, GL_SPECULAR, color);
  // The fraction 0..1 truncates: 0, or 1 only at exactly 1.0.
  glMateriali(GL_FRONT, GL_SHININESS, (GLint)m->shininess);

  // Flags are compared as whole values: wire or additive alone.
  gl_state_enable(GL_TEXTURE_2D);
  int additive = 0;
  if (m->flags == MATERIAL_WIRE) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  } else {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (m->flags == MATERIAL_ADDITIVE) {
      additive = 1;
      gl_state_enable(GL_BLEND);
      gl_state_blend_func(GL_SRC_ALPHA, GL_DST_ALPHA);
      gl_state_disable(GL_CULL_FACE);
    }
  }

  int visible = (object->flags & (OBJECT_HIDDEN | OBJECT_HIDDEN_NODE)) == 0;
  int generated = 0;
  if (m->reflection_map.file_name) {
    // Sphere-mapped reflection replaces the colour texture. The decal mode
    // stays in force for everything textured after this object.
    gl_state_tex_env_mode(GL_DECAL);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    gl_state_bind_texture(m->reflection_map.gl_texture);
    gl_state_enable(GL_TEXTURE_GEN_S);
    gl_state_enable(GL_TEXTURE_GEN_T);
    generated = 1;
    glBegin(GL_TRIANGLES);
    if (visible) render_emit(object, EMIT_TEXCOORDS);
    glEnd();
  } else if (m->texture_map.file_name) {
    gl_state_bind_texture(m->texture_map.gl_texture);
    glBegin(GL_TRIANGLES);
    if (visible) render_emit(object, EMIT_TEXCOORDS);
    glEnd();
  } else {
    gl_state_disable(GL_TEXTURE_2D);
    glBegin(GL_TRIANGLES);
    if (visible) render_emit(object, EMIT_PLAIN);
    glEnd();
    gl_state_enable(GL_TEXTURE_2D);
  }

  if (additive) {
    gl_state_disable(GL_BLEND);
    gl_state_enable(GL_CULL_FACE);
  }
  if (generated) {
    gl_state_disable(GL_TEXTURE_GEN_S);
    gl_state_disable(GL_TEXTURE_GEN_T);
  }
}

void render_light(const Light* light, int32_t index) {
  render_light_in(light, index, &render_settings);
}

void render_light_in(const Light* light, int32_t index, const RenderSettings* settings) {
  if (!light || !settings) return;
  const vec3 p = light->view_position;
  const float s = settings->glow_size;

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glPushAttrib(GL_LIGHTING_BIT);
  GLboolean lighting = GL_FALSE;
  glGetBooleanv(GL_LIGHTING, &lighting);
  gl_state_disable(GL_LIGHTING);

  // A light whose glow picture could not be had draws no sprite (rather than
  // an untextured white square).
  if (!(light->flags & LIGHT_NO_GLOW) && light->glow_texture) {
    // A camera-facing square added over everything (no depth test).
    // Texturing is switched on here too: with no object drawn before the
    // lights (none in the world, or all hidden) it would still be off from
    // the last frame's overlays and the glow would be a white square.
    gl_state_enable(GL_TEXTURE_2D);
    gl_state_bind_texture(light->glow_texture);
    gl_state_enable(GL_BLEND);
    gl_state_blend_func(GL_SRC_ALPHA, GL_ONE);
    gl_state_disable(GL_DEPTH_TEST);
    gl_state_disable(GL_CULL_FACE);
    glBegin(GL_QUADS);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(p.x - s, p.y + s, -p.z);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(p.x + s, p.y + s, -p.z);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(p.x + s, p.y - s, -p.z);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(p.x - s, p.y - s, -p.z);
    glEnd();
    gl_state_disable(GL_BLEND);
    gl_state_enable(GL_DEPTH_TEST);
    gl_state_enable(GL_CULL_FACE);
  }

  glPopAttrib();
  // The pop put lighting (and the colour material switch) back behind the
  // cache's back.
  gl_state_forget(GL_LIGHTING);
  gl_state_forget(GL_COLOR_MATERIAL);
  if (lighting) gl_state_enable(GL_LIGHTING);

  if (light->flags & LIGHT_GL) {
    // Past the implementation's light count GL refuses these calls with an
    // error and drawing goes on.
    GLenum l = (GLenum)(GL_LIGHT0 + index);
    const GLfloat ambient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    const GLfloat diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat position[4] = {p.x, p.y, -p.z, 1.0f};
    glLightfv(l, GL_AMBIENT, ambient);
    glLightfv(l, GL_DIFFUSE, diffuse);
    glLightfv(l, GL_POSITION, position);
    if (light->flags & LIGHT_SPOT) {
      const vec3 t = light->view_target;
      const GLfloat direction[4] = {t.x - p.x, t.y - p.y, p.z - t.z, 1.0f};
      glLightfv(l, GL_SPOT_DIRECTION, direction);
      glLightfv(l, GL_SPOT_CUTOFF, &light->falloff);
    }
    gl_state_enable(l);
  }
}

void render_set_ambient(const Ambient* ambient) {
  if (!ambient) return;
  const GLfloat color[4] = {ambient->color[0], ambient->color[1], ambient->color[2], 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, color);
}

void render_clear(void) { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

void render_viewport(int32_t width, int32_t height) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  float r = (float)((double)height / (double)width);
  glFrustum(-0.5, 0.5, -0.5 * r, 0.5 * r, 1.0, 10000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void render_clear_color(float red, float green, float blue, float alpha) {
  glClearColor(red, green, blue, alpha);
}
