/*
 * Builds meshes, scenes, keyframes and procedural textures for the scene generators. Mesh builders
 * append vertices (a point plus two uv floats each) and faces to a GMesh; the gm_ transforms then
 * move or turn it in place. gs_object copies a finished mesh into the scene and adds a node for
 * it. Each gs_ call returns a node index that callers pass to gs_node to replace animation tracks;
 * cameras and spots take two nodes, with the target at the returned index plus one. Textures are
 * top-down row-major RGB GImages, and the PCX writers hand rows over bottom-first.
 */
#include "gen/genlib.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "writers/pcx_writer.h"
#include "writers/text_raster.h"
#include "writers/tga_writer.h"

// ---------------------------------------------------------------- vectors

TdsVec3 v3(float x, float y, float z) { return TdsVec3{x, y, z}; }
TdsVec3 vadd(TdsVec3 a, TdsVec3 b) { return v3(a.x + b.x, a.y + b.y, a.z + b.z); }
TdsVec3 vsub(TdsVec3 a, TdsVec3 b) { return v3(a.x - b.x, a.y - b.y, a.z - b.z); }
TdsVec3 vscale(TdsVec3 a, float s) { return v3(a.x * s, a.y * s, a.z * s); }
float vdot(TdsVec3 a, TdsVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float vlen(TdsVec3 a) { return std::sqrt(vdot(a, a)); }
// A zero vector comes back unchanged instead of being divided by zero.
TdsVec3 vnorm(TdsVec3 a) {
  float l = vlen(a);
  return l > 0 ? vscale(a, 1.0f / l) : a;
}
TdsVec3 vcross(TdsVec3 a, TdsVec3 b) {
  return v3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// A NaN fails both comparisons and comes back unchanged.
float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
float mixf(float a, float b, float t) { return a + (b - a) * t; }
// e0 may exceed e1 to get a falling ramp, as final.cpp's town shelf does. Example: e0 0, e1 0.6, x
// 0.3 gives t 0.5 and a result of 0.5.
float smoothstep(float e0, float e1, float x) {
  float t = clampf((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// ---------------------------------------------------------------- meshes

int gm_vertex(GMesh* m, TdsVec3 p, float u, float v) {
  // Faces hold their indices as uint16_t, so a mesh must stay within 65536 vertices for them to
  // address it.
  m->p.push_back(p);
  m->uv.push_back(u);
  m->uv.push_back(v);
  return (int)m->p.size() - 1;
}

void gm_tri(GMesh* m, int a, int b, int c) {
  // Zero-area triangles (poles of a lathe, closed bevels) are left out.
  TdsVec3 n = vcross(vsub(m->p[b], m->p[a]), vsub(m->p[c], m->p[a]));
  if (vlen(n) < 1e-7f) return;
  // If the triangle is dropped, its vertices stay in the mesh unreferenced.
  m->f.push_back(TdsFace{(uint16_t)a, (uint16_t)b, (uint16_t)c, 7});
}

void gm_quad(GMesh* m, int a, int b, int c, int d) {
  // The split is along the a-c diagonal. If one half is degenerate, as at a lathe pole, only the
  // other half is kept.
  gm_tri(m, a, b, c);
  gm_tri(m, a, c, d);
}

void gm_append(GMesh* dst, const GMesh& src) {
  // Indices are offset past dst's existing vertices. Example: dst holds 10 points, so src face
  // (0,1,2) becomes (10,11,12).
  uint16_t base = (uint16_t)dst->p.size();
  dst->p.insert(dst->p.end(), src.p.begin(), src.p.end());
  dst->uv.insert(dst->uv.end(), src.uv.begin(), src.uv.end());
  for (TdsFace f : src.f) {
    f.a += base;
    f.b += base;
    f.c += base;
    dst->f.push_back(f);
  }
}

void gm_flip(GMesh* m) {
  // Swapping two corners reverses the winding and so the facing, while corner a stays put.
  for (TdsFace& f : m->f) std::swap(f.b, f.c);
}

void gm_translate(GMesh* m, TdsVec3 t) {
  for (TdsVec3& p : m->p) p = vadd(p, t);
}

void gm_scale(GMesh* m, TdsVec3 s) {
  for (TdsVec3& p : m->p) p = v3(p.x * s.x, p.y * s.y, p.z * s.z);
  // A mirror turns faces inside out; keep them facing outwards.
  if (s.x * s.y * s.z < 0) gm_flip(m);
}

void gm_orient(GMesh* m, TdsVec3 xa, TdsVec3 ya, TdsVec3 za) {
  // Each point becomes x*xa + y*ya + z*za, so xa, ya and za are the images of the unit axes.
  for (TdsVec3& p : m->p) p = vadd(vadd(vscale(xa, p.x), vscale(ya, p.y)), vscale(za, p.z));
  // A negative triple product means the new axes form a left-handed set, which would turn faces
  // inside out.
  if (vdot(vcross(xa, ya), za) < 0) gm_flip(m);
}

void gm_rotate_x(GMesh* m, float a) {
  float c = std::cos(a), s = std::sin(a);
  // Example: for a = pi/2, +y goes to +z and +z goes to -y.
  gm_orient(m, v3(1, 0, 0), v3(0, c, s), v3(0, -s, c));
}
void gm_rotate_y(GMesh* m, float a) {
  float c = std::cos(a), s = std::sin(a);
  gm_orient(m, v3(c, 0, -s), v3(0, 1, 0), v3(s, 0, c));
}
void gm_rotate_z(GMesh* m, float a) {
  float c = std::cos(a), s = std::sin(a);
  // +x goes to (cos a, sin a, 0): a counter-clockwise turn seen from +z.
  gm_orient(m, v3(c, s, 0), v3(-s, c, 0), v3(0, 0, 1));
}

void gm_uv_scale(GMesh* m, float su, float sv) {
  // Even uv entries are u and odd entries are v.
  for (size_t i = 0; i < m->uv.size(); i += 2) {
    m->uv[i] *= su;
    m->uv[i + 1] *= sv;
  }
}

namespace {

// Adds a convex polygon (points in any winding) facing away from the
// origin, with planar texture coordinates from its own two main axes.
void convex_face(GMesh* m, const std::vector<TdsVec3>& pts) {
  if (pts.size() < 3) return;
  TdsVec3 c = v3(0, 0, 0);
  for (const TdsVec3& p : pts) c = vadd(c, p);
  c = vscale(c, 1.0f / (float)pts.size());
  TdsVec3 n = v3(0, 0, 0);
  // The sum of consecutive cross products is the polygon's vector area, twice its area along the
  // normal, whatever the origin.
  for (size_t i = 0; i < pts.size(); ++i) n = vadd(n, vcross(pts[i], pts[(i + 1) % pts.size()]));
  // Collinear or repeated points give no normal, and nothing is added.
  if (vlen(n) < 1e-7f) return;
  // The centroid's side of the plane decides which way is out. The points must therefore surround
  // a shape that contains the origin, as the centred boxes below do.
  bool reverse = vdot(n, c) < 0;
  n = vnorm(reverse ? vscale(n, -1.0f) : n);  // outward, so that u runs left to right seen from outside
  // An up vector near the normal would make the cross product below vanish, so a nearly horizontal
  // face uses +y instead.
  TdsVec3 up = std::fabs(n.z) > 0.9f ? v3(0, 1, 0) : v3(0, 0, 1);
  TdsVec3 ua = vnorm(vcross(up, n)), va = vcross(n, ua);
  float umin = 1e30f, umax = -1e30f, vmin = 1e30f, vmax = -1e30f;
  for (const TdsVec3& p : pts) {
    umin = std::min(umin, vdot(p, ua));
    umax = std::max(umax, vdot(p, ua));
    vmin = std::min(vmin, vdot(p, va));
    vmax = std::max(vmax, vdot(p, va));
  }
  // A zero extent would divide by zero, so it is replaced by 1.
  float du = umax - umin > 1e-6f ? umax - umin : 1.0f, dv = vmax - vmin > 1e-6f ? vmax - vmin : 1.0f;
  std::vector<int> idx;
  for (const TdsVec3& p : pts) idx.push_back(gm_vertex(m, p, (vdot(p, ua) - umin) / du, (vdot(p, va) - vmin) / dv));
  // Reversing the indices flips the winding so that the fan faces the chosen outward normal.
  if (reverse) std::reverse(idx.begin(), idx.end());
  // A fan from the first point, which is only correct for convex polygons.
  for (size_t i = 1; i + 1 < idx.size(); ++i) gm_tri(m, idx[0], idx[i], idx[i + 1]);
}

}  // namespace

GMesh gm_bevel_box(float sx, float sy, float sz, float b) {
  GMesh m;
  float h[3] = {sx * 0.5f, sy * 0.5f, sz * 0.5f};
  // Places a point with value a on axis k and bi, bj on the other two axes, so one loop covers all
  // three axis orientations.
  auto P = [](int k, float a, int i, float bi, int j, float bj) {
    float c[3];
    c[k] = a;
    c[i] = bi;
    c[j] = bj;
    return v3(c[0], c[1], c[2]);
  };
  // Six faces.
  for (int k = 0; k < 3; ++k) {
    int i = (k + 1) % 3, j = (k + 2) % 3;
    for (int s = -1; s <= 1; s += 2) {
      // Each face is inset by b on both of its in-plane axes. Example: gm_box(64,64,7) gives half
      // sizes 32, 32 and 3.5, and twelve triangles.
      float a = s * h[k], bi = h[i] - b, bj = h[j] - b;
      convex_face(&m, {P(k, a, i, -bi, j, -bj), P(k, a, i, bi, j, -bj), P(k, a, i, bi, j, bj),
                       P(k, a, i, -bi, j, bj)});
    }
  }
  // With no bevel, the faces already meet at the edges, and the strips and corners below would be
  // flat or inverted.
  if (b <= 0) return m;
  // Twelve edge strips.
  for (int k = 0; k < 3; ++k) {
    int i = (k + 1) % 3, j = (k + 2) % 3;
    for (int si = -1; si <= 1; si += 2)
      for (int sj = -1; sj <= 1; sj += 2) {
        // A strip runs along axis k between the insets, joining the inset edge of face i to that
        // of face j.
        float e = h[k] - b;
        convex_face(&m, {P(k, -e, i, si * h[i], j, sj * (h[j] - b)), P(k, e, i, si * h[i], j, sj * (h[j] - b)),
                         P(k, e, i, si * (h[i] - b), j, sj * h[j]), P(k, -e, i, si * (h[i] - b), j, sj * h[j])});
      }
  }
  // Eight corners.
  for (int c = 0; c < 8; ++c) {
    float s0 = (c & 1) ? 1.0f : -1.0f, s1 = (c & 2) ? 1.0f : -1.0f, s2 = (c & 4) ? 1.0f : -1.0f;
    // Each corner triangle joins the three inset face corners that meet near one box corner; its
    // bits pick the octant.
    convex_face(&m, {v3(s0 * h[0], s1 * (h[1] - b), s2 * (h[2] - b)), v3(s0 * (h[0] - b), s1 * h[1], s2 * (h[2] - b)),
                     v3(s0 * (h[0] - b), s1 * (h[1] - b), s2 * h[2])});
  }
  return m;
}

GMesh gm_box(float sx, float sy, float sz) { return gm_bevel_box(sx, sy, sz, 0.0f); }

GMesh gm_lathe(const std::vector<float>& r, const std::vector<float>& z, int segments, float u_repeat,
               float (*radius_fn)(float angle, float height)) {
  GMesh m;
  // r and z must have the same length, with at least one entry.
  int n = (int)r.size();
  // v follows the profile's length so that textures are not stretched.
  std::vector<float> len(n, 0.0f);
  // Example: the profile (r,z) (0,0), (3,4), (3,10) gives lengths 0, 5 and 11, so v is 0, 5/11 and
  // 1.
  for (int i = 1; i < n; ++i) len[i] = len[i - 1] + std::hypot(r[i] - r[i - 1], z[i] - z[i - 1]);
  float total = len[n - 1] > 0 ? len[n - 1] : 1.0f;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= segments; ++j) {
      float a = 2.0f * GEN_PI * (float)j / (float)segments;
      // radius_fn scales the radius by angle and height, as the diosa columns' flutes do.
      float rr = r[i] * (radius_fn ? radius_fn(a, z[i]) : 1.0f);
      gm_vertex(&m, v3(rr * std::cos(a), rr * std::sin(a), z[i]), u_repeat * (float)j / (float)segments,
                len[i] / total);
    }
  int row = segments + 1;
  for (int i = 0; i + 1 < n; ++i)
    for (int j = 0; j < segments; ++j)
      gm_quad(&m, i * row + j, i * row + j + 1, (i + 1) * row + j + 1, (i + 1) * row + j);
  return m;
}

// One centre vertex sits at index c, followed by the duplicated-seam ring. uv maps the disc onto
// the unit square's inscribed circle.
GMesh gm_disc(float radius, float z, int segments, bool up) {
  GMesh m;
  int c = gm_vertex(&m, v3(0, 0, z), 0.5f, 0.5f);
  for (int j = 0; j <= segments; ++j) {
    float a = 2.0f * GEN_PI * (float)j / (float)segments;
    gm_vertex(&m, v3(radius * std::cos(a), radius * std::sin(a), z), 0.5f + 0.5f * std::cos(a),
              0.5f + 0.5f * std::sin(a));
  }
  for (int j = 0; j < segments; ++j) {
    // The up winding gives a +z normal and the other winding a -z normal.
    if (up)
      gm_tri(&m, c, c + 1 + j, c + 2 + j);
    else
      gm_tri(&m, c, c + 2 + j, c + 1 + j);
  }
  return m;
}

GMesh gm_cylinder(float radius, float height, int segments, bool caps) {
  // The bottom cap faces down and the top cap faces up, matching the outward side wall.
  GMesh m = gm_lathe({radius, radius}, {0.0f, height}, segments, 1.0f);
  if (caps) {
    gm_append(&m, gm_disc(radius, 0.0f, segments, false));
    gm_append(&m, gm_disc(radius, height, segments, true));
  }
  return m;
}

GMesh gm_sphere(float radius, int segments, int rings) {
  std::vector<float> r, z;
  for (int i = 0; i <= rings; ++i) {
    float a = -0.5f * GEN_PI + GEN_PI * (float)i / (float)rings;
    r.push_back(radius * std::cos(a));
    z.push_back(radius * std::sin(a));
  }
  // cos(+-pi/2) is not exactly zero in float, so the poles are forced to a single point, which
  // leaves their triangles zero-area and dropped.
  r.front() = 0.0f;
  r.back() = 0.0f;
  return gm_lathe(r, z, segments, 1.0f);
}

GMesh gm_torus(float R, float r, int ring_segments, int tube_segments, float u_repeat, float v_repeat) {
  GMesh m;
  // u runs around the ring of radius R and v around the tube of radius r. Both seams are
  // duplicated, so each row holds tube_segments+1 vertices.
  for (int i = 0; i <= ring_segments; ++i) {
    float u = 2.0f * GEN_PI * (float)i / (float)ring_segments;
    for (int j = 0; j <= tube_segments; ++j) {
      float v = 2.0f * GEN_PI * (float)j / (float)tube_segments;
      float d = R + r * std::cos(v);
      gm_vertex(&m, v3(d * std::cos(u), d * std::sin(u), r * std::sin(v)), u_repeat * (float)i / (float)ring_segments,
                v_repeat * (float)j / (float)tube_segments);
    }
  }
  int row = tube_segments + 1;
  for (int i = 0; i < ring_segments; ++i)
    for (int j = 0; j < tube_segments; ++j)
      gm_quad(&m, i * row + j, (i + 1) * row + j, (i + 1) * row + j + 1, i * row + j + 1);
  return m;
}

GMesh gm_grid(float w, float d, int nx, int ny, float uv_repeat, float (*height_fn)(float x, float y)) {
  GMesh m;
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) {
      // The grid is centred on the origin, x spans w and y spans d, and vertices are stored row by
      // row in y.
      float x = -0.5f * w + w * (float)i / (float)nx, y = -0.5f * d + d * (float)j / (float)ny;
      gm_vertex(&m, v3(x, y, height_fn ? height_fn(x, y) : 0.0f), uv_repeat * (float)i / (float)nx,
                uv_repeat * (float)j / (float)ny);
    }
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      // a + nx + 1 is the vertex one row up, so each quad winds counter-clockwise seen from +z.
      // Example: 64 by 64 cells give 4225 vertices and up to 8192 triangles.
      int a = j * (nx + 1) + i;
      gm_quad(&m, a, a + 1, a + nx + 2, a + nx + 1);
    }
  return m;
}

GMesh gm_extrude(const std::vector<float>& xy, float depth) {
  GMesh m;
  // xy holds x,y pairs. Each cap is fanned from the average of the points, which suits outlines
  // that are star-shaped about that point.
  int n = (int)xy.size() / 2;
  float cx = 0, cy = 0;
  for (int i = 0; i < n; ++i) {
    cx += xy[2 * i];
    cy += xy[2 * i + 1];
  }
  cx /= (float)n;
  cy /= (float)n;
  float minx = 1e30f, maxx = -1e30f, miny = 1e30f, maxy = -1e30f;
  for (int i = 0; i < n; ++i) {
    minx = std::min(minx, xy[2 * i]);
    maxx = std::max(maxx, xy[2 * i]);
    miny = std::min(miny, xy[2 * i + 1]);
    maxy = std::max(maxy, xy[2 * i + 1]);
  }
  float sx = maxx - minx > 0 ? maxx - minx : 1, sy = maxy - miny > 0 ? maxy - miny : 1;
  for (int cap = 0; cap < 2; ++cap) {
    // Cap 0 at z = 0 is wound to face -z, and cap 1 at depth to face +z, when the outline runs
    // counter-clockwise.
    float z = cap ? depth : 0.0f;
    int c = gm_vertex(&m, v3(cx, cy, z), (cx - minx) / sx, (cy - miny) / sy);
    for (int i = 0; i < n; ++i) gm_vertex(&m, v3(xy[2 * i], xy[2 * i + 1], z), (xy[2 * i] - minx) / sx, (xy[2 * i + 1] - miny) / sy);
    for (int i = 0; i < n; ++i) {
      int a = c + 1 + i, b = c + 1 + (i + 1) % n;
      if (cap)
        gm_tri(&m, c, a, b);
      else
        gm_tri(&m, c, b, a);
    }
  }
  float perim = 0;
  for (int i = 0; i < n; ++i) perim += std::hypot(xy[2 * ((i + 1) % n)] - xy[2 * i], xy[2 * ((i + 1) % n) + 1] - xy[2 * i + 1]);
  float run = 0;
  // Each side quad has its own four vertices, so u can follow the perimeter's running length from
  // 0 to 1 without sharing seams.
  for (int i = 0; i < n; ++i) {
    int k = (i + 1) % n;
    float seg = std::hypot(xy[2 * k] - xy[2 * i], xy[2 * k + 1] - xy[2 * i + 1]);
    float u0 = run / perim, u1 = (run + seg) / perim;
    run += seg;
    int a = gm_vertex(&m, v3(xy[2 * i], xy[2 * i + 1], 0), u0, 0);
    int b = gm_vertex(&m, v3(xy[2 * k], xy[2 * k + 1], 0), u1, 0);
    int c = gm_vertex(&m, v3(xy[2 * k], xy[2 * k + 1], depth), u1, 1);
    int d = gm_vertex(&m, v3(xy[2 * i], xy[2 * i + 1], depth), u0, 1);
    gm_quad(&m, a, b, c, d);
  }
  return m;
}

GMesh gm_tube(const std::vector<TdsVec3>& path, float radius, int segments) {
  GMesh m;
  int n = (int)path.size();
  TdsVec3 prev_n1 = v3(0, 0, 0);
  for (int i = 0; i < n; ++i) {
    // The tangent is a central difference; the ends use the single neighbour they have.
    TdsVec3 t = vnorm(vsub(path[std::min(i + 1, n - 1)], path[std::max(i - 1, 0)]));
    // Carry the frame along the path so that the rings do not twist.
    TdsVec3 ref = i == 0 ? (std::fabs(t.z) < 0.9f ? v3(0, 0, 1) : v3(1, 0, 0)) : prev_n1;
    // The first ring picks +z as reference unless the tangent is nearly vertical. Later rings
    // reuse the previous n1, so n1 and n2 stay perpendicular to the tangent.
    TdsVec3 n2 = vnorm(vcross(t, ref));
    TdsVec3 n1 = vcross(n2, t);
    prev_n1 = n1;
    for (int j = 0; j <= segments; ++j) {
      float a = 2.0f * GEN_PI * (float)j / (float)segments;
      TdsVec3 p = vadd(path[i], vadd(vscale(n1, radius * std::cos(a)), vscale(n2, radius * std::sin(a))));
      // u runs around the ring and v by point index along the path, not by distance.
      gm_vertex(&m, p, (float)j / (float)segments, (float)i / (float)(n - 1));
    }
  }
  int row = segments + 1;
  for (int i = 0; i + 1 < n; ++i)
    for (int j = 0; j < segments; ++j)
      gm_quad(&m, i * row + j, i * row + j + 1, (i + 1) * row + j + 1, (i + 1) * row + j);
  return m;
}

// ---------------------------------------------------------------- scene

TdsMaterial* gs_material(GScene* g, const std::string& name, const std::string& texture,
                         const std::string& reflection) {
  // Adds a material and returns the address of the stored copy, so that changes made through it
  // reach the written file.
  TdsMaterial m;
  m.name = name;
  m.texture.file = texture;
  m.reflection.file = reflection;
  g->s.materials.push_back(m);
  return &g->s.materials.back();
}

// There is no range check: index must come from one of the gs_ calls on this scene.
TdsNode& gs_node(GScene* g, int index) { return g->s.nodes[(size_t)index]; }

int gs_object(GScene* g, const std::string& name, const GMesh& mesh, const std::string& material, TdsVec3 at,
              int parent, bool smooth) {
  TdsMesh t;
  t.name = name;
  // Points are stored already moved to at, and matrix entries 9 to 11 record at as the local
  // origin.
  for (const TdsVec3& p : mesh.p) t.points.push_back(vadd(p, at));
  t.uv = mesh.uv;
  t.faces = mesh.f;
  // Local axes: the file's own; origin where the model's origin went.
  t.matrix[9] = at.x;
  t.matrix[10] = at.y;
  t.matrix[11] = at.z;
  TdsFaceGroup grp;
  grp.material = material;
  // One face group holds every face under the named material; each face gets smoothing group 1, or
  // 0 when smooth is false.
  for (size_t i = 0; i < mesh.f.size(); ++i) grp.faces.push_back((uint16_t)i);
  t.groups.push_back(grp);
  t.smoothing.assign(mesh.f.size(), smooth ? 1u : 0u);
  g->s.meshes.push_back(t);
  TdsNode n;
  n.kind = TDS_NODE_OBJECT;
  n.name = name;
  n.parent = parent;
  // Frame-0 keys place the node at at with no turn and unit scale; callers replace these tracks to
  // animate the node.
  n.pos.keys.push_back(key3v(0, at));
  n.rot.keys.push_back(keyrot(0, 0.0f, v3(0, 0, 1)));
  n.scale.keys.push_back(key3(0, 1, 1, 1));
  g->s.nodes.push_back(n);
  return (int)g->s.nodes.size() - 1;
}

int gs_dummy(GScene* g, const std::string& name, TdsVec3 at, int parent) {
  TdsNode n;
  n.kind = TDS_NODE_OBJECT;
  // The node name is fixed and the given name goes in instance. No mesh is added, so the dummy
  // only carries transforms for its children.
  n.name = "$$$DUMMY";
  n.instance = name;
  n.parent = parent;
  n.pos.keys.push_back(key3v(0, at));
  n.rot.keys.push_back(keyrot(0, 0.0f, v3(0, 0, 1)));
  n.scale.keys.push_back(key3(0, 1, 1, 1));
  g->s.nodes.push_back(n);
  return (int)g->s.nodes.size() - 1;
}

int gs_camera(GScene* g, const std::string& name, TdsVec3 pos, TdsVec3 target, float lens) {
  TdsCamera c;
  c.name = name;
  c.position = pos;
  c.target = target;
  c.lens = lens;
  g->s.cameras.push_back(c);
  TdsNode n;
  n.kind = TDS_NODE_CAMERA;
  n.name = name;
  n.pos.keys.push_back(key3v(0, pos));
  // The field of view is 2400 / lens. Example: lens 35 gives about 68.6, and lens 50 gives 48.
  n.fov.keys.push_back(key1(0, 15.0f / lens * 160.0f));
  n.roll.keys.push_back(key1(0, 0.0f));
  g->s.nodes.push_back(n);
  TdsNode t;
  t.kind = TDS_NODE_CAMERA_TARGET;
  t.name = name;
  t.pos.keys.push_back(key3v(0, target));
  g->s.nodes.push_back(t);
  // The camera node comes first and its target node second; the returned index names the camera,
  // and index plus one the target.
  return (int)g->s.nodes.size() - 2;
}

int gs_omni(GScene* g, const std::string& name, TdsVec3 pos, TdsRgb color, int parent) {
  TdsLight l;
  l.name = name;
  l.position = pos;
  l.color = color;
  g->s.lights.push_back(l);
  TdsNode n;
  n.kind = TDS_NODE_OMNI;
  n.name = name;
  n.parent = parent;
  n.pos.keys.push_back(key3v(0, pos));
  // A frame-0 colour key; diosa and final replace this track to make lights flicker.
  n.color.keys.push_back(key3(0, color.r, color.g, color.b));
  g->s.nodes.push_back(n);
  return (int)g->s.nodes.size() - 1;
}

int gs_spot(GScene* g, const std::string& name, TdsVec3 pos, TdsVec3 target, TdsRgb color, float hotspot,
            float falloff) {
  TdsLight l;
  l.name = name;
  l.position = pos;
  l.color = color;
  l.spot = true;
  l.target = target;
  l.hotspot = hotspot;
  l.falloff = falloff;
  g->s.lights.push_back(l);
  TdsNode n;
  n.kind = TDS_NODE_SPOT;
  n.name = name;
  n.pos.keys.push_back(key3v(0, pos));
  n.color.keys.push_back(key3(0, color.r, color.g, color.b));
  n.roll.keys.push_back(key1(0, 0.0f));
  g->s.nodes.push_back(n);
  TdsNode t;
  t.kind = TDS_NODE_SPOT_TARGET;
  t.name = name;
  t.pos.keys.push_back(key3v(0, target));
  g->s.nodes.push_back(t);
  // As with cameras, the spot node is returned and its target sits at the next index.
  return (int)g->s.nodes.size() - 2;
}

int gs_ambient(GScene* g, TdsRgb color) {
  // The colour is kept both as the scene's ambient value and as the ambient node's frame-0 key.
  g->s.ambient = color;
  TdsNode n;
  n.kind = TDS_NODE_AMBIENT;
  n.name = "$AMBIENT$";
  n.color.keys.push_back(key3(0, color.r, color.g, color.b));
  g->s.nodes.push_back(n);
  return (int)g->s.nodes.size() - 1;
}

int gs_write(GScene* g, const std::string& path) {
  std::string error;
  // Returns 0 after printing tds_write's error, so the caller can report failure.
  if (!tds_write(path.c_str(), &g->s, &error)) {
    fprintf(stderr, "velmora-gen-scenes: %s: %s\n", path.c_str(), error.c_str());
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------- keys

TdsKey key3(int frame, float x, float y, float z) {
  // Fields other than frame and v keep TdsKey's defaults, so tcb is needed to set spline
  // parameters.
  TdsKey k;
  k.frame = frame;
  k.v[0] = x;
  k.v[1] = y;
  k.v[2] = z;
  return k;
}
TdsKey key3v(int frame, TdsVec3 v) { return key3(frame, v.x, v.y, v.z); }
TdsKey key1(int frame, float v) {
  TdsKey k;
  k.frame = frame;
  k.v[0] = v;
  return k;
}
TdsKey keyrot(int frame, float angle, TdsVec3 axis) {
  // 3D Studio turns the other way round: the file's angle is the negative
  // of the right-handed angle (the reader's y/z exchange mirrors it back).
  TdsKey k;
  k.frame = frame;
  axis = vnorm(axis);
  // A zero angle is stored as +0 rather than -0, keeping the file's bytes the same. Example: pi/3
  // about z stores about -1.047, 0, 0, 1.
  k.v[0] = angle == 0.0f ? 0.0f : -angle;
  k.v[1] = axis.x;
  k.v[2] = axis.y;
  k.v[3] = axis.z;
  return k;
}
TdsKey tcb(TdsKey k, float tension, float continuity, float bias, float ease_to, float ease_from) {
  k.tension = tension;
  k.continuity = continuity;
  k.bias = bias;
  k.ease_to = ease_to;
  k.ease_from = ease_from;
  return k;
}

void track_spin(TdsTrack* t, int from, int to, int step, float radians_per_frame, TdsVec3 axis) {
  t->keys.clear();
  // The rotation track's angles are relative, so every key after the first adds one step's turn.
  // Example: frames 0 to 660 with step 30 at 0.05 give 22 keys of 1.5 radians each.
  t->keys.push_back(keyrot(from, 0.0f, axis));
  for (int f = from; f < to;) {
    // The last step is shortened so that the track ends exactly at to; if from is not below to,
    // only the first key exists.
    int next = std::min(f + step, to);
    t->keys.push_back(keyrot(next, radians_per_frame * (float)(next - f), axis));
    f = next;
  }
}

void track_circle(TdsTrack* t, int f0, int f1, int n, TdsVec3 c, float radius, float a0, float a1, float z) {
  t->keys.clear();
  for (int i = 0; i <= n; ++i) {
    float s = (float)i / (float)n;
    float a = a0 + (a1 - a0) * s;
    // Frames are rounded to the nearest integer, so uneven spacing can place two keys one frame
    // apart.
    int frame = f0 + (int)std::lround((float)(f1 - f0) * s);
    t->keys.push_back(key3(frame, c.x + radius * std::cos(a), c.y + radius * std::sin(a), z));
  }
}

// ---------------------------------------------------------------- textures

GImage img_new(int w, int h) {
  GImage im;
  im.w = w;
  im.h = h;
  // Pixels start black.
  im.rgb.assign((size_t)w * h * 3, 0);
  return im;
}

void img_set(GImage* im, int x, int y, float r, float g, float b) {
  // No bounds check. Each channel is clamped and rounded: 0.5 becomes 128, 1.2 becomes 255.
  uint8_t* p = &im->rgb[((size_t)y * im->w + x) * 3];
  p[0] = (uint8_t)(clampf(r, 0, 1) * 255.0f + 0.5f);
  p[1] = (uint8_t)(clampf(g, 0, 1) * 255.0f + 0.5f);
  p[2] = (uint8_t)(clampf(b, 0, 1) * 255.0f + 0.5f);
}

void img_get(const GImage& im, int x, int y, float* r, float* g, float* b) {
  const uint8_t* p = &im.rgb[((size_t)y * im.w + x) * 3];
  *r = p[0] / 255.0f;
  *g = p[1] / 255.0f;
  *b = p[2] / 255.0f;
}

uint32_t hash32(uint32_t x) {
  // A fixed sequence of xor-shifts and multiplies, so the same input gives the same output on
  // every run.
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Keeps the low 24 bits, which a float holds exactly, and divides by 2^24-1, so 0 and 1 are both
// possible.
float hash01(uint32_t x) { return (float)(hash32(x) & 0xFFFFFF) / 16777215.0f; }

float noise2(float x, float y, int period, uint32_t seed) {
  int xi = (int)std::floor(x), yi = (int)std::floor(y);
  float fx = x - (float)xi, fy = y - (float)yi;
  auto at = [&](int i, int j) {
    // Lattice coordinates wrap modulo period, even when negative, so the noise tiles. Example: i =
    // -1 with period 8 becomes 7.
    i = ((i % period) + period) % period;
    j = ((j % period) + period) % period;
    return hash01((uint32_t)i * 73856093u ^ (uint32_t)j * 19349663u ^ seed * 83492791u);
  };
  // Cubic fade weights make the value noise's slope zero at lattice points.
  float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  float a = mixf(at(xi, yi), at(xi + 1, yi), sx);
  float b = mixf(at(xi, yi + 1), at(xi + 1, yi + 1), sx);
  return mixf(a, b, sy);
}

float fbm2(float x, float y, int period, int octaves, uint32_t seed) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    // Octaves use different seeds and double the frequency and period, so each still tiles.
    // Example: x/32 with period 8 repeats every 256 pixels.
    sum += amp * noise2(x, y, period, seed + (uint32_t)o * 101u);
    norm += amp;
    x *= 2;
    y *= 2;
    period *= 2;
    amp *= 0.5f;
  }
  // Dividing by the summed amplitudes keeps the result in 0..1. Example: three octaves sum 0.5 +
  // 0.25 + 0.125 = 0.875.
  return sum / norm;
}

int img_write_tga(const GImage& im, const std::string& path) {
  TgaImage t = {im.rgb.data(), nullptr, im.w, im.h, 24};
  TgaWriteOptions o = {1, 0};
  if (!tga_write(path.c_str(), &t, &o)) {
    fprintf(stderr, "velmora-gen-scenes: cannot write %s\n", path.c_str());
    return 0;
  }
  return 1;
}

namespace {
std::vector<uint8_t> flipped(const std::vector<uint8_t>& px, int w, int h, int bytes) {
  std::vector<uint8_t> out(px.size());
  size_t row = (size_t)w * bytes;
  // Copies rows in reverse order; bytes is 3 for RGB or 1 for indices.
  for (int y = 0; y < h; ++y) memcpy(&out[(size_t)y * row], &px[(size_t)(h - 1 - y) * row], row);
  return out;
}
}  // namespace

int img_write_pcx24(const GImage& im, const std::string& path) {
  // The PCX writers receive the image bottom row first.
  std::vector<uint8_t> rows = flipped(im.rgb, im.w, im.h, 3);
  if (!pcx_write_rgb(path.c_str(), rows.data(), im.w, im.h)) {
    fprintf(stderr, "velmora-gen-scenes: cannot write %s\n", path.c_str());
    return 0;
  }
  return 1;
}

int img_write_pcx8(const GImage& im, const std::vector<uint8_t>& palette, const std::string& path) {
  std::vector<uint8_t> idx((size_t)im.w * im.h);
  for (size_t i = 0; i < idx.size(); ++i) {
    // Picks the palette entry nearest by squared RGB distance, the first on ties; palette must
    // hold 768 bytes.
    int best = 0, best_d = 1 << 30;
    for (int k = 0; k < 256; ++k) {
      int dr = im.rgb[i * 3] - palette[k * 3], dg = im.rgb[i * 3 + 1] - palette[k * 3 + 1],
          db = im.rgb[i * 3 + 2] - palette[k * 3 + 2];
      int d = dr * dr + dg * dg + db * db;
      if (d < best_d) {
        best_d = d;
        best = k;
      }
    }
    idx[i] = (uint8_t)best;
  }
  std::vector<uint8_t> rows = flipped(idx, im.w, im.h, 1);
  if (!pcx_write_indexed(path.c_str(), rows.data(), palette.data(), im.w, im.h)) {
    fprintf(stderr, "velmora-gen-scenes: cannot write %s\n", path.c_str());
    return 0;
  }
  return 1;
}

std::vector<uint8_t> palette_ramp(const std::vector<TdsRgb>& stops) {
  std::vector<uint8_t> pal(768);
  int n = (int)stops.size();
  for (int i = 0; i < 256; ++i) {
    float t = (float)i / 255.0f * (float)(n - 1);
    // The stops spread evenly over 0..255, so at least two are needed. Example: with three stops,
    // entry 255 gives t = 2, k is clamped to 1 and f = 1, yielding the last stop.
    int k = std::min((int)t, n - 2);
    float f = t - (float)k;
    const TdsRgb &a = stops[k], &b = stops[k + 1];
    pal[i * 3] = (uint8_t)(clampf(mixf(a.r, b.r, f), 0, 1) * 255.0f + 0.5f);
    pal[i * 3 + 1] = (uint8_t)(clampf(mixf(a.g, b.g, f), 0, 1) * 255.0f + 0.5f);
    pal[i * 3 + 2] = (uint8_t)(clampf(mixf(a.b, b.b, f), 0, 1) * 255.0f + 0.5f);
  }
  return pal;
}

GImage tex_envmap(int size, TdsRgb sky, TdsRgb horizon, TdsRgb ground, uint32_t seed) {
  GImage im = img_new(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Pixels map to the square -1..1 with fy pointing up, so the unit circle is the mirror ball.
      float fx = ((float)x + 0.5f) / (float)size * 2.0f - 1.0f;
      float fy = 1.0f - ((float)y + 0.5f) / (float)size * 2.0f;
      float rr = std::min(std::sqrt(fx * fx + fy * fy), 1.0f);
      float ang = std::atan2(fy, fx);
      // Height of the reflected direction: sky above, ground below, a
      // bright horizon band between.
      float h = fy + 0.15f * std::sin(ang * 3.0f + (float)(seed % 7));
      TdsRgb c;
      if (h > 0) {
        float t = smoothstep(0.0f, 0.8f, h);
        c = {mixf(horizon.r, sky.r, t), mixf(horizon.g, sky.g, t), mixf(horizon.b, sky.b, t)};
      } else {
        float t = smoothstep(0.0f, 0.5f, -h);
        c = {mixf(horizon.r, ground.r, t), mixf(horizon.g, ground.g, t), mixf(horizon.b, ground.b, t)};
      }
      // Streaks of light around the rim, where a sphere map looks behind.
      float streak = std::pow(0.5f + 0.5f * std::sin(ang * 9.0f + 2.0f * noise2(ang * 3.0f, 0.0f, 64, seed)), 6.0f);
      float rim = smoothstep(0.6f, 1.0f, rr);
      // The glint peaks at fx -0.35, fy 0.4 and vanishes a third of a unit away.
      float glint = std::pow(clampf(1.0f - std::hypot(fx + 0.35f, fy - 0.4f) * 3.0f, 0, 1), 2.0f);
      float s = 0.85f + 0.15f * noise2(fx * 8 + 8, fy * 8 + 8, 16, seed);
      float add = streak * rim * 0.7f + glint * 0.8f;
      // The unclamped distance is tested here, because rr stops at 1.
      if (std::sqrt(fx * fx + fy * fy) > 1.0f) {
        // Outside the mirror ball: the body colour. A mesh drawn without
        // normals gets no usable sphere coordinates and shows the corner
        // texel, so the corners hold the metal's own mid tone.
        c = {mixf(horizon.r, sky.r, 0.35f) * 0.9f, mixf(horizon.g, sky.g, 0.35f) * 0.9f,
             mixf(horizon.b, sky.b, 0.35f) * 0.9f};
        add = 0.0f;
        s = 1.0f;
      }
      img_set(&im, x, y, c.r * s + add, c.g * s + add, c.b * s + add * 0.9f);
    }
  return im;
}

int text_cover(const char* text, int w, int h, int max_px, float cx, float cy, float max_w, float max_h,
               std::vector<float>* cover) {
  // cover is zero-filled first, so it is all zeros after any failure.
  cover->assign((size_t)w * h, 0.0f);
  TextFont* font = text_font_open(TEXT_FONT_DEFAULT);
  if (!font) {
    fprintf(stderr, "velmora-gen-scenes: cannot open %s\n", TEXT_FONT_DEFAULT);
    return 0;
  }
  // The font size is the largest up to max_px that fits max_w by max_h; 0 means none fits, and
  // nothing is drawn.
  int px = text_fit_size(font, text, 0, (int)max_w, (int)max_h, max_px);
  std::vector<uint8_t> buf((size_t)w * h, 0);
  int ok = px > 0 && text_draw_centred(font, text, px, 0, buf.data(), w, h, cx, cy);
  text_font_close(font);
  if (!ok) return 0;
  // Byte coverage 0..255 becomes 0..1.
  for (size_t i = 0; i < buf.size(); ++i) (*cover)[i] = buf[i] / 255.0f;
  return 1;
}
