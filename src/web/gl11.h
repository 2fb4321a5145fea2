// OpenGL 1.1 immediate mode on WebGL 2: the calls the renderer, the demo and
// the GL defaults make, under names of our own. The page build compiles
// those sources with this header included first, so their glBegin, glEnable
// and the rest land here, where they are batched into vertex arrays and
// drawn with one small shader (gl11.cpp); everything else they name in
// <GL/gl.h> (types, constants) stays as it is.
#pragma once
#include <GL/gl.h>

#ifdef __cplusplus
extern "C" {
#endif

void gl11Begin(GLenum mode);
void gl11End(void);
void gl11Vertex3f(GLfloat x, GLfloat y, GLfloat z);
void gl11TexCoord2f(GLfloat s, GLfloat t);
void gl11Normal3f(GLfloat x, GLfloat y, GLfloat z);
void gl11Color3f(GLfloat r, GLfloat g, GLfloat b);
void gl11Enable(GLenum cap);
void gl11Disable(GLenum cap);
void gl11GetBooleanv(GLenum pname, GLboolean* value);
void gl11GetIntegerv(GLenum pname, GLint* value);
void gl11MatrixMode(GLenum mode);
void gl11LoadIdentity(void);
void gl11PushMatrix(void);
void gl11PopMatrix(void);
void gl11Ortho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_val, GLdouble far_val);
void gl11Frustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_val, GLdouble far_val);
void gl11Viewport(GLint x, GLint y, GLsizei width, GLsizei height);
void gl11Scissor(GLint x, GLint y, GLsizei width, GLsizei height);
void gl11PushAttrib(GLbitfield mask);
void gl11PopAttrib(void);
void gl11ShadeModel(GLenum mode);
void gl11PolygonMode(GLenum face, GLenum mode);
void gl11Hint(GLenum target, GLenum mode);
void gl11BlendFunc(GLenum sfactor, GLenum dfactor);
void gl11DepthFunc(GLenum func);
void gl11ClearDepth(GLclampd depth);
void gl11ClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a);
void gl11Clear(GLbitfield mask);
void gl11Fogf(GLenum pname, GLfloat value);
void gl11Fogi(GLenum pname, GLint value);
void gl11Fogfv(GLenum pname, const GLfloat* value);
void gl11TexEnvf(GLenum target, GLenum pname, GLfloat value);
void gl11TexGeni(GLenum coord, GLenum pname, GLint value);
void gl11Lightfv(GLenum light, GLenum pname, const GLfloat* value);
void gl11LightModelfv(GLenum pname, const GLfloat* value);
void gl11Materialfv(GLenum face, GLenum pname, const GLfloat* value);
void gl11Materiali(GLenum face, GLenum pname, GLint value);
void gl11ColorMaterial(GLenum face, GLenum mode);
void gl11GenTextures(GLsizei n, GLuint* textures);
void gl11DeleteTextures(GLsizei n, const GLuint* textures);
void gl11BindTexture(GLenum target, GLuint texture);
void gl11TexParameteri(GLenum target, GLenum pname, GLint value);
void gl11TexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height, GLint border,
                    GLenum format, GLenum type, const GLvoid* pixels);
void gl11PixelStorei(GLenum pname, GLint value);
void gl11ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels);

// Makes the program and buffers in the current WebGL 2 context; 0 when the
// shader does not compile there.
int gl11_init(void);

#ifdef __cplusplus
}
#endif

#ifndef GL11_IMPLEMENTATION
#define glBegin gl11Begin
#define glEnd gl11End
#define glVertex3f gl11Vertex3f
#define glTexCoord2f gl11TexCoord2f
#define glNormal3f gl11Normal3f
#define glColor3f gl11Color3f
#define glEnable gl11Enable
#define glDisable gl11Disable
#define glGetBooleanv gl11GetBooleanv
#define glGetIntegerv gl11GetIntegerv
#define glMatrixMode gl11MatrixMode
#define glLoadIdentity gl11LoadIdentity
#define glPushMatrix gl11PushMatrix
#define glPopMatrix gl11PopMatrix
#define glOrtho gl11Ortho
#define glFrustum gl11Frustum
#define glViewport gl11Viewport
#define glScissor gl11Scissor
#define glPushAttrib gl11PushAttrib
#define glPopAttrib gl11PopAttrib
#define glShadeModel gl11ShadeModel
#define glPolygonMode gl11PolygonMode
#define glHint gl11Hint
#define glBlendFunc gl11BlendFunc
#define glDepthFunc gl11DepthFunc
#define glClearDepth gl11ClearDepth
#define glClearColor gl11ClearColor
#define glClear gl11Clear
#define glFogf gl11Fogf
#define glFogi gl11Fogi
#define glFogfv gl11Fogfv
#define glTexEnvf gl11TexEnvf
#define glTexGeni gl11TexGeni
#define glLightfv gl11Lightfv
#define glLightModelfv gl11LightModelfv
#define glMaterialfv gl11Materialfv
#define glMateriali gl11Materiali
#define glColorMaterial gl11ColorMaterial
#define glGenTextures gl11GenTextures
#define glDeleteTextures gl11DeleteTextures
#define glBindTexture gl11BindTexture
#define glTexParameteri gl11TexParameteri
#define glTexImage2D gl11TexImage2D
#define glPixelStorei gl11PixelStorei
#define glReadPixels gl11ReadPixels
#endif
