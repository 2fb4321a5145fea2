// Shared helpers of the scene generators: mesh builders (z up, model
// space, faces counter-clockwise seen from outside), scene building on top
// of the 3DS writer's records, key helpers and procedural textures.
// Everything is deterministic: no clocks, no unseeded randomness.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "writers/tds_writer.h"

static const float GEN_PI = 3.14159265358979f;

// ---------------------------------------------------------------- meshes

struct GMesh {
  std::vector<TdsVec3> p;
  std::vector<float> uv;  // 2 per point
  std::vector<TdsFace> f;
};

TdsVec3 v3(float x, float y, float z);
TdsVec3 vadd(TdsVec3 a, TdsVec3 b);
TdsVec3 vsub(TdsVec3 a, TdsVec3 b);
TdsVec3 vscale(TdsVec3 a, float s);
float vlen(TdsVec3 a);
TdsVec3 vnorm(TdsVec3 a);
TdsVec3 vcross(TdsVec3 a, TdsVec3 b);
float vdot(TdsVec3 a, TdsVec3 b);

int gm_vertex(GMesh* m, TdsVec3 p, float u, float v);
void gm_tri(GMesh* m, int a, int b, int c);
// Quad a-b-c-d counter-clockwise: triangles a,b,c and a,c,d.
void gm_quad(GMesh* m, int a, int b, int c, int d);
void gm_append(GMesh* dst, const GMesh& src);
// Reverses every face (for surfaces seen from inside).
void gm_flip(GMesh* m);
void gm_translate(GMesh* m, TdsVec3 t);
void gm_scale(GMesh* m, TdsVec3 s);
// Rotation about the x, y or z axis by `angle` radians (right-handed).
void gm_rotate_x(GMesh* m, float angle);
void gm_rotate_y(GMesh* m, float angle);
void gm_rotate_z(GMesh* m, float angle);
// Maps model x onto `x_axis`, y onto `y_axis`, z onto `z_axis`.
void gm_orient(GMesh* m, TdsVec3 x_axis, TdsVec3 y_axis, TdsVec3 z_axis);
void gm_uv_scale(GMesh* m, float su, float sv);

// Box centred on the origin, every side its own 0..1 texture square.
GMesh gm_box(float sx, float sy, float sz);
// Box with its edges cut at 45 degrees by `bevel` (a bevelled block).
GMesh gm_bevel_box(float sx, float sy, float sz, float bevel);
// Surface of revolution about z: profile points (radius, z) from bottom
// to top; u runs around, v along the profile. `radius_fn` (may be null)
// scales the radius by angle (flutes). Ends are left open.
GMesh gm_lathe(const std::vector<float>& r, const std::vector<float>& z, int segments, float u_repeat,
               float (*radius_fn)(float angle, float height) = nullptr);
// Flat disc cap at height z facing up (+z) or down.
GMesh gm_disc(float radius, float z, int segments, bool up);
GMesh gm_cylinder(float radius, float height, int segments, bool caps);
GMesh gm_sphere(float radius, int segments, int rings);
// Torus about z: ring radius R, tube radius r; u around the ring, v around
// the tube (repeated `u_repeat` and `v_repeat` times).
GMesh gm_torus(float R, float r, int ring_segments, int tube_segments, float u_repeat, float v_repeat);
// Grid in the xy plane from (-w/2,-d/2) to (w/2,d/2), nx by ny cells,
// height from `height_fn` (may be null), uv repeated `uv_repeat` times.
GMesh gm_grid(float w, float d, int nx, int ny, float uv_repeat, float (*height_fn)(float x, float y));
// Prism from a simple polygon (x, y pairs, counter-clockwise, star-shaped
// about its centroid) extruded along z from 0 to `depth`.
GMesh gm_extrude(const std::vector<float>& xy, float depth);
// Tube of `radius` along a polyline.
GMesh gm_tube(const std::vector<TdsVec3>& path, float radius, int segments);

// ---------------------------------------------------------------- scene

// Builds a TdsScene: every helper adds the static record and its keyframer
// node(s) and returns the (first) node's index.
struct GScene {
  TdsScene s;
};

TdsMaterial* gs_material(GScene* g, const std::string& name, const std::string& texture,
                         const std::string& reflection = "");
// Adds a mesh whose model origin is placed at `at` (a position key at
// frame 0, identity rotation and unit scale keys); material for all faces.
int gs_object(GScene* g, const std::string& name, const GMesh& mesh, const std::string& material,
              TdsVec3 at, int parent = -1, bool smooth = true);
// A dummy (named instance of "$$$DUMMY") at `at`.
int gs_dummy(GScene* g, const std::string& name, TdsVec3 at, int parent = -1);
// A camera with its target node; returns the camera node (target = +1).
int gs_camera(GScene* g, const std::string& name, TdsVec3 pos, TdsVec3 target, float lens = 35.0f);
int gs_omni(GScene* g, const std::string& name, TdsVec3 pos, TdsRgb color, int parent = -1);
// A spot with its target node; returns the spot node (target = +1).
int gs_spot(GScene* g, const std::string& name, TdsVec3 pos, TdsVec3 target, TdsRgb color,
            float hotspot, float falloff);
int gs_ambient(GScene* g, TdsRgb color);
TdsNode& gs_node(GScene* g, int index);
int gs_write(GScene* g, const std::string& path);

// ---------------------------------------------------------------- keys

TdsKey key3(int frame, float x, float y, float z);
TdsKey key3v(int frame, TdsVec3 v);
TdsKey key1(int frame, float v);
// A rotation key: turn by `angle` radians (right-handed about `axis` in
// the file's space) relative to the previous key.
TdsKey keyrot(int frame, float angle, TdsVec3 axis);
// Sets the spline parameters of a key and returns it.
TdsKey tcb(TdsKey k, float tension, float continuity, float bias, float ease_to = 0, float ease_from = 0);
// Spin about `axis`: keys every `step` frames from `from` to `to`, turning
// `turns_per_frame` radians per frame (in steps below a half turn).
void track_spin(TdsTrack* t, int from, int to, int step, float radians_per_frame, TdsVec3 axis);
// Position keys on a circle (centre, radius, height z) from angle a0 to a1
// over frames f0..f1 in `n` steps.
void track_circle(TdsTrack* t, int f0, int f1, int n, TdsVec3 centre, float radius, float a0, float a1,
                  float z);

// ---------------------------------------------------------------- textures

// RGB picture, rows top first (row h-1 is v = 0 on a mesh).
struct GImage {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
};

GImage img_new(int w, int h);
void img_set(GImage* im, int x, int y, float r, float g, float b);  // 0..1, clamped
void img_get(const GImage& im, int x, int y, float* r, float* g, float* b);
// Deterministic value noise in 0..1 with period `period` (tiles seamlessly).
float noise2(float x, float y, int period, uint32_t seed);
// Sum of octaves of noise2, tiling with the given base period, 0..1.
float fbm2(float x, float y, int period, int octaves, uint32_t seed);
uint32_t hash32(uint32_t x);
float hash01(uint32_t x);

// Writers. Mesh textures go out bottom row first (TGA origin at the bottom);
// PCX rows are stored so that the first stored row is v = 0 as well.
int img_write_tga(const GImage& im, const std::string& path);
int img_write_pcx24(const GImage& im, const std::string& path);
// One-plane PCX: the picture is reduced to `palette` (256 RGB entries,
// 0..255) by nearest colour.
int img_write_pcx8(const GImage& im, const std::vector<uint8_t>& palette, const std::string& path);
// A 256-entry palette running through the given colour stops (evenly spaced).
std::vector<uint8_t> palette_ramp(const std::vector<TdsRgb>& stops);

// A sphere-map style reflection picture (chrome or gold): colour by
// direction from the centre with bright streaks near the rim; the corners
// outside the ball hold the metal's mid tone.
GImage tex_envmap(int size, TdsRgb sky, TdsRgb horizon, TdsRgb ground, uint32_t seed);
// Text centred in a picture (coverage 0..1 into `cover`, w*h, rows top first).
// Returns 0 when the font cannot be used.
int text_cover(const char* text, int w, int h, int max_px, float cx, float cy, float max_w, float max_h,
               std::vector<float>* cover);

float clampf(float v, float lo, float hi);
float mixf(float a, float b, float t);
float smoothstep(float e0, float e1, float x);

// Scene generators: each writes <dir>/<scene>.3ds and its textures.
int gen_logo(const std::string& dir);
int gen_present(const std::string& dir);
int gen_tunel(const std::string& dir);
int gen_diosa(const std::string& dir);
int gen_leech(const std::string& dir);
int gen_credits(const std::string& dir);
int gen_final(const std::string& dir);
