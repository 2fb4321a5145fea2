// OpenGL 1.1 immediate mode, as the demo uses it, on WebGL 2. The fixed
// pipeline's state is kept here and handed to one shader per draw: vertices
// collected between glBegin and glEnd become one vertex array; texturing
// (modulate, decal, replace), sphere-map texture coordinates, exponential fog
// and the current colour are done in the shader; blending, depth, culling
// and the scissor are WebGL's own. Lighting is tracked but never computed:
// the renderer switches it off before anything lit could be drawn (objects
// take their colour from the current colour and their texture). Polygons in
// line mode are drawn as their edges, culled here as GL culls the polygon.
#define GL11_IMPLEMENTATION
#include "web/gl11.h"

#include <GLES3/gl3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

enum { MATRIX_DEPTH = 32, ATTRIB_DEPTH = 16, LIGHTS = 8 };
enum TexMode { TEX_OFF = 0, TEX_MODULATE = 1, TEX_DECAL = 2, TEX_REPLACE = 3 };

// Column-major, as GL keeps them.
struct Mat4 {
  float m[16];
};

struct Vertex {
  float position[3];
  float color[4];
  float texcoord[2];
  float normal[3];
};

// What glPushAttrib(GL_LIGHTING_BIT) saves.
struct LightingBits {
  bool lighting;
  bool color_material;
  bool lights[LIGHTS];
  GLenum shade_model;
};

struct TextureInfo {
  bool has_image;
  GLint min_filter;
};

struct Gl11 {
  GLuint program, vao, vbo;
  GLint u_mvp, u_mv, u_texgen, u_texmode, u_fog, u_fog_density, u_fog_color, u_sampler;
  Mat4 stacks[2][MATRIX_DEPTH];  // modelview, projection
  int depth[2];
  int mode;                      // 0 modelview, 1 projection
  bool texture_2d, fog, texgen_s, texgen_t;
  LightingBits lighting;
  LightingBits attrib_stack[ATTRIB_DEPTH];
  int attrib_depth;
  bool cull, line_mode;
  float color[4], texcoord[2], normal[3];
  GLenum env_mode;
  float fog_density, fog_color[4];
  GLuint bound_texture;
  std::vector<TextureInfo> textures;  // by texture name
  GLenum primitive;
  bool inside;
  std::vector<Vertex> vertices;  // since glBegin
  std::vector<Vertex> batch;     // triangles or lines to draw
};

Gl11 gl;

const char* const vertex_source =
    "#version 300 es\n"
    "uniform mat4 u_mvp;\n"
    "uniform mat4 u_mv;\n"
    "uniform bool u_texgen;\n"
    "in vec3 a_position;\n"
    "in vec4 a_color;\n"
    "in vec2 a_texcoord;\n"
    "in vec3 a_normal;\n"
    "out vec4 v_color;\n"
    "out vec2 v_texcoord;\n"
    "out float v_fog_z;\n"
    "void main() {\n"
    "  vec4 eye = u_mv * vec4(a_position, 1.0);\n"
    "  gl_Position = u_mvp * vec4(a_position, 1.0);\n"
    "  v_color = a_color;\n"
    "  v_texcoord = a_texcoord;\n"
    "  if (u_texgen) {\n"
    // Sphere map as GL defines it, from the eye-space position and the
    // normalised eye-space normal (the modelview has no scale here).
    "    vec3 u = normalize(eye.xyz);\n"
    "    vec3 n = normalize(mat3(u_mv) * a_normal);\n"
    "    vec3 r = u - 2.0 * dot(n, u) * n;\n"
    "    float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));\n"
    "    v_texcoord = m > 0.0 ? r.xy / m + 0.5 : vec2(0.5);\n"
    "  }\n"
    "  v_fog_z = abs(eye.z);\n"
    "}\n";

const char* const fragment_source =
    "#version 300 es\n"
    "precision highp float;\n"
    "uniform sampler2D u_sampler;\n"
    "uniform int u_texmode;\n"
    "uniform bool u_fog;\n"
    "uniform float u_fog_density;\n"
    "uniform vec4 u_fog_color;\n"
    "in vec4 v_color;\n"
    "in vec2 v_texcoord;\n"
    "in float v_fog_z;\n"
    "out vec4 out_color;\n"
    "void main() {\n"
    "  vec4 c = v_color;\n"
    "  if (u_texmode != 0) {\n"
    "    vec4 t = texture(u_sampler, v_texcoord);\n"
    "    if (u_texmode == 1) c = c * t;\n"
    "    else if (u_texmode == 2) c = vec4(mix(c.rgb, t.rgb, t.a), c.a);\n"
    "    else c = vec4(t.rgb, c.a);\n"
    "  }\n"
    "  if (u_fog) {\n"
    "    float f = clamp(exp(-u_fog_density * v_fog_z), 0.0, 1.0);\n"
    "    c.rgb = mix(u_fog_color.rgb, c.rgb, f);\n"
    "  }\n"
    "  out_color = c;\n"
    "}\n";

Mat4 identity() {
  Mat4 r = {};
  r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
  return r;
}

Mat4 multiply(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a.m[k * 4 + row] * b.m[c * 4 + k];
      r.m[c * 4 + row] = s;
    }
  return r;
}

Mat4& current() { return gl.stacks[gl.mode][gl.depth[gl.mode]]; }

GLuint compile(GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    fprintf(stderr, "velmora: the page's shader does not compile: %s\n", log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

bool texture_usable(GLuint name) {
  if (name == 0 || name >= gl.textures.size()) return false;
  const TextureInfo& t = gl.textures[name];
  // Without mipmaps, only the two plain filters make a complete texture; an
  // incomplete one counts as texturing switched off.
  return t.has_image && (t.min_filter == GL_NEAREST || t.min_filter == GL_LINEAR);
}

// 1 when the triangle a, b, c faces away (counter-clockwise is the front):
// the sign of the determinant of their clip-space x, y, w, which is the
// window-space winding for every visible part of the triangle.
bool back_facing(const Mat4& mvp, const Vertex& a, const Vertex& b, const Vertex& c) {
  float clip[3][3];
  const Vertex* v[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    const float* p = v[i]->position;
    const int rows[3] = {0, 1, 3};
    for (int j = 0; j < 3; ++j) {
      int r = rows[j];
      clip[i][j] = mvp.m[r] * p[0] + mvp.m[4 + r] * p[1] + mvp.m[8 + r] * p[2] + mvp.m[12 + r];
    }
  }
  float det = clip[0][0] * (clip[1][1] * clip[2][2] - clip[1][2] * clip[2][1]) -
              clip[0][1] * (clip[1][0] * clip[2][2] - clip[1][2] * clip[2][0]) +
              clip[0][2] * (clip[1][0] * clip[2][1] - clip[1][1] * clip[2][0]);
  return det < 0.0f;
}

// The polygon's edges as lines, unless culling takes the polygon away.
void add_outline(const Mat4& mvp, const Vertex* p, int count) {
  if (gl.cull && back_facing(mvp, p[0], p[1], p[2])) return;
  for (int i = 0; i < count; ++i) {
    gl.batch.push_back(p[i]);
    gl.batch.push_back(p[(i + 1) % count]);
  }
}

void draw_batch(GLenum mode, const Mat4& mvp) {
  if (gl.batch.empty()) return;
  const Mat4& mv = gl.stacks[0][gl.depth[0]];
  glUseProgram(gl.program);
  glUniformMatrix4fv(gl.u_mvp, 1, GL_FALSE, mvp.m);
  glUniformMatrix4fv(gl.u_mv, 1, GL_FALSE, mv.m);
  int texmode = TEX_OFF;
  if (gl.texture_2d && texture_usable(gl.bound_texture)) {
    texmode = gl.env_mode == GL_DECAL ? TEX_DECAL : gl.env_mode == GL_REPLACE ? TEX_REPLACE : TEX_MODULATE;
  }
  glUniform1i(gl.u_texmode, texmode);
  glUniform1i(gl.u_texgen, texmode != TEX_OFF && gl.texgen_s && gl.texgen_t);
  glUniform1i(gl.u_fog, gl.fog);
  glUniform1f(gl.u_fog_density, gl.fog_density);
  glUniform4fv(gl.u_fog_color, 1, gl.fog_color);
  glUniform1i(gl.u_sampler, 0);
  // Lines are never culled by WebGL; filled polygons are, as set.
  if (gl.cull && mode == GL_TRIANGLES)
    glEnable(GL_CULL_FACE);
  else
    glDisable(GL_CULL_FACE);
  glBindVertexArray(gl.vao);
  glBindBuffer(GL_ARRAY_BUFFER, gl.vbo);
  glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(gl.batch.size() * sizeof(Vertex)), gl.batch.data(), GL_STREAM_DRAW);
  glDrawArrays(mode, 0, (GLsizei)gl.batch.size());
  glBindVertexArray(0);
  gl.batch.clear();
}

bool* enable_flag(GLenum cap) {
  switch (cap) {
    case GL_TEXTURE_2D: return &gl.texture_2d;
    case GL_FOG: return &gl.fog;
    case GL_TEXTURE_GEN_S: return &gl.texgen_s;
    case GL_TEXTURE_GEN_T: return &gl.texgen_t;
    case GL_LIGHTING: return &gl.lighting.lighting;
    case GL_COLOR_MATERIAL: return &gl.lighting.color_material;
    case GL_CULL_FACE: return &gl.cull;
  }
  if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + LIGHTS) return &gl.lighting.lights[cap - GL_LIGHT0];
  return nullptr;
}

void set_enabled(GLenum cap, bool on) {
  if (bool* flag = enable_flag(cap)) {
    *flag = on;
    return;
  }
  // Capabilities WebGL has itself.
  switch (cap) {
    case GL_BLEND:
    case GL_DEPTH_TEST:
    case GL_SCISSOR_TEST:
      if (on)
        glEnable(cap);
      else
        glDisable(cap);
      break;
    default:
      break;  // GL_NORMALIZE and the like: the shader always normalises
  }
}

}  // namespace

extern "C" {

int gl11_init(void) {
  memset(gl.depth, 0, sizeof gl.depth);
  gl.stacks[0][0] = identity();
  gl.stacks[1][0] = identity();
  gl.mode = 0;
  gl.texture_2d = gl.fog = gl.texgen_s = gl.texgen_t = false;
  gl.lighting = LightingBits{};
  gl.lighting.shade_model = GL_SMOOTH;
  gl.attrib_depth = 0;
  gl.cull = false;
  gl.line_mode = false;
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  memcpy(gl.color, white, sizeof white);
  gl.texcoord[0] = gl.texcoord[1] = 0.0f;
  gl.normal[0] = gl.normal[1] = 0.0f;
  gl.normal[2] = 1.0f;
  gl.env_mode = GL_MODULATE;
  gl.fog_density = 1.0f;
  memset(gl.fog_color, 0, sizeof gl.fog_color);
  gl.bound_texture = 0;
  gl.textures.assign(1, TextureInfo{});
  gl.inside = false;

  GLuint vs = compile(GL_VERTEX_SHADER, vertex_source);
  GLuint fs = compile(GL_FRAGMENT_SHADER, fragment_source);
  if (!vs || !fs) return 0;
  gl.program = glCreateProgram();
  glAttachShader(gl.program, vs);
  glAttachShader(gl.program, fs);
  glBindAttribLocation(gl.program, 0, "a_position");
  glBindAttribLocation(gl.program, 1, "a_color");
  glBindAttribLocation(gl.program, 2, "a_texcoord");
  glBindAttribLocation(gl.program, 3, "a_normal");
  glLinkProgram(gl.program);
  GLint ok = 0;
  glGetProgramiv(gl.program, GL_LINK_STATUS, &ok);
  if (!ok) {
    fprintf(stderr, "velmora: the page's shader does not link\n");
    return 0;
  }
  gl.u_mvp = glGetUniformLocation(gl.program, "u_mvp");
  gl.u_mv = glGetUniformLocation(gl.program, "u_mv");
  gl.u_texgen = glGetUniformLocation(gl.program, "u_texgen");
  gl.u_texmode = glGetUniformLocation(gl.program, "u_texmode");
  gl.u_fog = glGetUniformLocation(gl.program, "u_fog");
  gl.u_fog_density = glGetUniformLocation(gl.program, "u_fog_density");
  gl.u_fog_color = glGetUniformLocation(gl.program, "u_fog_color");
  gl.u_sampler = glGetUniformLocation(gl.program, "u_sampler");
  glGenVertexArrays(1, &gl.vao);
  glGenBuffers(1, &gl.vbo);
  glBindVertexArray(gl.vao);
  glBindBuffer(GL_ARRAY_BUFFER, gl.vbo);
  const GLsizei stride = sizeof(Vertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (const void*)offsetof(Vertex, position));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, (const void*)offsetof(Vertex, color));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, (const void*)offsetof(Vertex, texcoord));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, stride, (const void*)offsetof(Vertex, normal));
  glBindVertexArray(0);
  // GL's defaults where WebGL's differ: none for the state used here, but
  // the front face and culled face are stated for whoever reads this.
  glFrontFace(GL_CCW);
  glCullFace(GL_BACK);
  return 1;
}

void gl11Begin(GLenum mode) {
  gl.primitive = mode;
  gl.inside = true;
  gl.vertices.clear();
}

void gl11Vertex3f(GLfloat x, GLfloat y, GLfloat z) {
  if (!gl.inside) return;
  Vertex v;
  v.position[0] = x, v.position[1] = y, v.position[2] = z;
  memcpy(v.color, gl.color, sizeof v.color);
  memcpy(v.texcoord, gl.texcoord, sizeof v.texcoord);
  memcpy(v.normal, gl.normal, sizeof v.normal);
  gl.vertices.push_back(v);
}

void gl11End(void) {
  if (!gl.inside) return;
  gl.inside = false;
  const Mat4 mvp = multiply(gl.stacks[1][gl.depth[1]], gl.stacks[0][gl.depth[0]]);
  const std::vector<Vertex>& v = gl.vertices;
  int per = gl.primitive == GL_QUADS ? 4 : gl.primitive == GL_TRIANGLES ? 3 : 0;
  if (per == 0) return;  // the demo draws triangles and quads only
  size_t whole = v.size() - v.size() % (size_t)per;
  if (gl.line_mode) {
    for (size_t i = 0; i < whole; i += (size_t)per) add_outline(mvp, &v[i], per);
    draw_batch(GL_LINES, mvp);
    return;
  }
  for (size_t i = 0; i < whole; i += (size_t)per) {
    gl.batch.push_back(v[i]);
    gl.batch.push_back(v[i + 1]);
    gl.batch.push_back(v[i + 2]);
    if (per == 4) {
      gl.batch.push_back(v[i]);
      gl.batch.push_back(v[i + 2]);
      gl.batch.push_back(v[i + 3]);
    }
  }
  draw_batch(GL_TRIANGLES, mvp);
}

void gl11TexCoord2f(GLfloat s, GLfloat t) { gl.texcoord[0] = s, gl.texcoord[1] = t; }

void gl11Normal3f(GLfloat x, GLfloat y, GLfloat z) { gl.normal[0] = x, gl.normal[1] = y, gl.normal[2] = z; }

void gl11Color3f(GLfloat r, GLfloat g, GLfloat b) {
  gl.color[0] = r, gl.color[1] = g, gl.color[2] = b, gl.color[3] = 1.0f;
}

void gl11Enable(GLenum cap) { set_enabled(cap, true); }

void gl11Disable(GLenum cap) { set_enabled(cap, false); }

void gl11GetBooleanv(GLenum pname, GLboolean* value) {
  if (bool* flag = enable_flag(pname)) {
    *value = *flag ? GL_TRUE : GL_FALSE;
    return;
  }
  glGetBooleanv(pname, value);
}

void gl11GetIntegerv(GLenum pname, GLint* value) { glGetIntegerv(pname, value); }

void gl11MatrixMode(GLenum mode) { gl.mode = mode == GL_PROJECTION ? 1 : 0; }

void gl11LoadIdentity(void) { current() = identity(); }

void gl11PushMatrix(void) {
  int& d = gl.depth[gl.mode];
  if (d + 1 >= MATRIX_DEPTH) return;  // GL's stack overflow: ignored
  gl.stacks[gl.mode][d + 1] = gl.stacks[gl.mode][d];
  d++;
}

void gl11PopMatrix(void) {
  int& d = gl.depth[gl.mode];
  if (d > 0) d--;
}

void gl11Ortho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  Mat4 o = identity();
  o.m[0] = (float)(2.0 / (r - l));
  o.m[5] = (float)(2.0 / (t - b));
  o.m[10] = (float)(-2.0 / (f - n));
  o.m[12] = (float)(-(r + l) / (r - l));
  o.m[13] = (float)(-(t + b) / (t - b));
  o.m[14] = (float)(-(f + n) / (f - n));
  current() = multiply(current(), o);
}

void gl11Frustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  Mat4 p = {};
  p.m[0] = (float)(2.0 * n / (r - l));
  p.m[5] = (float)(2.0 * n / (t - b));
  p.m[8] = (float)((r + l) / (r - l));
  p.m[9] = (float)((t + b) / (t - b));
  p.m[10] = (float)(-(f + n) / (f - n));
  p.m[11] = -1.0f;
  p.m[14] = (float)(-2.0 * f * n / (f - n));
  current() = multiply(current(), p);
}

void gl11Viewport(GLint x, GLint y, GLsizei width, GLsizei height) { glViewport(x, y, width, height); }

void gl11Scissor(GLint x, GLint y, GLsizei width, GLsizei height) { glScissor(x, y, width, height); }

void gl11PushAttrib(GLbitfield mask) {
  // Only the lighting group is ever saved by the demo.
  (void)mask;
  if (gl.attrib_depth < ATTRIB_DEPTH) gl.attrib_stack[gl.attrib_depth] = gl.lighting;
  gl.attrib_depth++;
}

void gl11PopAttrib(void) {
  if (gl.attrib_depth == 0) return;
  gl.attrib_depth--;
  if (gl.attrib_depth < ATTRIB_DEPTH) gl.lighting = gl.attrib_stack[gl.attrib_depth];
}

void gl11ShadeModel(GLenum mode) { gl.lighting.shade_model = mode; }

void gl11PolygonMode(GLenum face, GLenum mode) {
  (void)face;  // always both faces here
  gl.line_mode = mode == GL_LINE;
}

void gl11Hint(GLenum target, GLenum mode) {
  // Fog is always per fragment and perspective always correct here.
  (void)target, (void)mode;
}

void gl11BlendFunc(GLenum sfactor, GLenum dfactor) { glBlendFunc(sfactor, dfactor); }

void gl11DepthFunc(GLenum func) { glDepthFunc(func); }

void gl11ClearDepth(GLclampd depth) { glClearDepthf((GLfloat)depth); }

void gl11ClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) { glClearColor(r, g, b, a); }

void gl11Clear(GLbitfield mask) { glClear(mask); }

void gl11Fogf(GLenum pname, GLfloat value) {
  if (pname == GL_FOG_DENSITY) gl.fog_density = value;
}

void gl11Fogi(GLenum pname, GLint value) {
  // GL_EXP is the only fog mode the renderer sets (and GL's default).
  (void)pname, (void)value;
}

void gl11Fogfv(GLenum pname, const GLfloat* value) {
  if (pname == GL_FOG_COLOR) memcpy(gl.fog_color, value, sizeof gl.fog_color);
  if (pname == GL_FOG_DENSITY) gl.fog_density = value[0];
}

void gl11TexEnvf(GLenum target, GLenum pname, GLfloat value) {
  if (target == GL_TEXTURE_ENV && pname == GL_TEXTURE_ENV_MODE) gl.env_mode = (GLenum)value;
}

void gl11TexGeni(GLenum coord, GLenum pname, GLint value) {
  // Sphere mapping is the only generation mode the renderer asks for.
  (void)coord, (void)pname, (void)value;
}

// Lights, the light model and materials only matter with lighting on, which
// never draws (see the top of this file).
void gl11Lightfv(GLenum light, GLenum pname, const GLfloat* value) { (void)light, (void)pname, (void)value; }

void gl11LightModelfv(GLenum pname, const GLfloat* value) { (void)pname, (void)value; }

void gl11Materialfv(GLenum face, GLenum pname, const GLfloat* value) { (void)face, (void)pname, (void)value; }

void gl11Materiali(GLenum face, GLenum pname, GLint value) { (void)face, (void)pname, (void)value; }

void gl11ColorMaterial(GLenum face, GLenum mode) { (void)face, (void)mode; }

void gl11GenTextures(GLsizei n, GLuint* textures) {
  glGenTextures(n, textures);
  for (GLsizei i = 0; i < n; ++i) {
    if (textures[i] >= gl.textures.size()) gl.textures.resize(textures[i] + 1, TextureInfo{});
    // GL's default minifying filter needs mipmaps.
    gl.textures[textures[i]] = TextureInfo{false, GL_NEAREST_MIPMAP_LINEAR};
  }
}

void gl11DeleteTextures(GLsizei n, const GLuint* textures) {
  for (GLsizei i = 0; i < n; ++i) {
    if (textures[i] < gl.textures.size()) gl.textures[textures[i]] = TextureInfo{};
    if (textures[i] == gl.bound_texture) gl.bound_texture = 0;
  }
  glDeleteTextures(n, textures);
}

void gl11BindTexture(GLenum target, GLuint texture) {
  gl.bound_texture = texture;
  glBindTexture(target, texture);
}

void gl11TexParameteri(GLenum target, GLenum pname, GLint value) {
  if (pname == GL_TEXTURE_MIN_FILTER && gl.bound_texture < gl.textures.size())
    gl.textures[gl.bound_texture].min_filter = value;
  glTexParameteri(target, pname, value);
}

void gl11TexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height, GLint border,
                    GLenum format, GLenum type, const GLvoid* pixels) {
  // GL 1.1 names the internal format by its component count.
  GLint internal = internal_format == 3 ? GL_RGB : internal_format == 4 ? GL_RGBA : internal_format;
  glTexImage2D(target, level, internal, width, height, border, format, type, pixels);
  if (level == 0 && gl.bound_texture < gl.textures.size()) gl.textures[gl.bound_texture].has_image = true;
}

void gl11PixelStorei(GLenum pname, GLint value) { glPixelStorei(pname, value); }

void gl11ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels) {
  glReadPixels(x, y, width, height, format, type, pixels);
}

}  // extern "C"
