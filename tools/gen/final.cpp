// The final scene: a wide landscape at dusk under a sunset sky dome, a
// distant town of lit houses with small light glows, and a slow flight
// toward the horizon. Drawn with thin fog, so distances may be large.
#include "gen/genlib.h"

namespace {

const int kEnd = 500;
const float kHalf = 1400.0f;  // terrain half extent

float terrain_height(float x, float y) {
  float n = fbm2(x / 500.0f + 50.0f, y / 500.0f + 50.0f, 64, 5, 301);
  // A broad valley along the flight path (x near 0), hills to both sides,
  // and a flat shelf where the town stands.
  float valley = smoothstep(60.0f, 520.0f, std::fabs(x + 80.0f * std::sin(y / 400.0f)));
  float h = -20.0f + 230.0f * valley * n + 25.0f * (n - 0.5f);
  float town = smoothstep(420.0f, 200.0f, std::hypot(x, y - 720.0f));
  return mixf(h, 5.0f, town);
}

void textures(const std::string& dir, int* ok) {
  // Ground: grass and rock in the dusk light, a three-plane PCX.
  GImage ground = img_new(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      float n = fbm2(x / 32.0f, y / 32.0f, 8, 5, 311);
      float m = fbm2(x / 16.0f + 7, y / 16.0f + 3, 16, 3, 313);
      float rock = smoothstep(0.55f, 0.7f, m);
      float r = mixf(0.2f + 0.2f * n, 0.45f + 0.2f * n, rock), g = mixf(0.25f + 0.25f * n, 0.38f + 0.15f * n, rock),
            b = mixf(0.12f + 0.1f * n, 0.35f + 0.1f * n, rock);
      img_set(&ground, x, y, r * 0.55f, g * 0.5f, b * 0.6f);  // dusk
    }
  *ok &= img_write_pcx24(ground, dir + "/terrain.pcx");

  // Sky: v = 0 is the horizon (bottom row), v = 1 the zenith; the sun sets
  // where u is 0.25 (the +y side, ahead of the flight).
  GImage sky = img_new(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      float v = 1.0f - (y + 0.5f) / 256.0f, u = (x + 0.5f) / 256.0f;
      float du = std::fabs(u - 0.25f);
      du = std::min(du, 1.0f - du);
      float sun = std::exp(-du * du * 60.0f - v * v * 12.0f);
      float t = smoothstep(0.0f, 0.6f, v);
      float cloud = fbm2(u * 16.0f, v * 8.0f, 16, 4, 321);
      float band = smoothstep(0.45f, 0.7f, cloud) * (1.0f - t) * 0.35f;
      float r = mixf(1.0f, 0.08f, t) + sun * 0.6f + band, g = mixf(0.45f, 0.06f, t) + sun * 0.4f + band * 0.6f,
            b = mixf(0.2f, 0.25f, t) + sun * 0.1f + band * 0.5f;
      img_set(&sky, x, y, r, g, b);
    }
  *ok &= img_write_tga(sky, dir + "/sky.tga");

  // Houses: dark walls with rows of warm windows.
  GImage town = img_new(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      bool window = (x % 16) > 4 && (x % 16) < 11 && (y % 16) > 5 && (y % 16) < 12;
      bool lit = hash01((uint32_t)((x / 16) * 31 + (y / 16) * 7)) > 0.35f;
      float n = fbm2(x / 8.0f, y / 8.0f, 8, 2, 331);
      if (window && lit)
        img_set(&town, x, y, 1.0f, 0.8f, 0.4f);
      else
        img_set(&town, x, y, 0.15f + 0.1f * n, 0.12f + 0.08f * n, 0.15f + 0.1f * n);
    }
  *ok &= img_write_tga(town, dir + "/town.tga");
}

// Keeps the faces with a corner the flight can see: ahead of its start
// (y -950, heading +y) inside a 45-degree half-angle wedge with 150 units
// to spare (the view is 27 degrees to each side, the start 40 units off
// the axis). The camera only moves ahead, so what lies behind its start or
// far to the side of the first stretch never shows; its triangles would
// only cost the renderer's per-vertex work.
GMesh trim_unseen(const GMesh& land) {
  GMesh m;
  std::vector<int> map(land.p.size(), -1);
  for (const TdsFace& f : land.f) {
    int idx[3] = {f.a, f.b, f.c};
    bool seen = false;
    for (int v : idx) {
      float ahead = land.p[v].y + 950.0f + 80.0f;
      if (ahead > 0.0f && std::fabs(land.p[v].x) - 40.0f <= ahead + 150.0f) seen = true;
    }
    if (!seen) continue;
    for (int& v : idx) {
      if (map[v] < 0) map[v] = gm_vertex(&m, land.p[v], land.uv[2 * v], land.uv[2 * v + 1]);
      v = map[v];
    }
    gm_tri(&m, idx[0], idx[1], idx[2]);
  }
  return m;
}

}  // namespace

int gen_final(const std::string& dir) {
  int ok = 1;
  textures(dir, &ok);
  GScene g;
  g.s.start_frame = 0;
  g.s.end_frame = kEnd;

  gs_material(&g, "Meadow", "terrain.pcx");
  TdsMaterial* sky = gs_material(&g, "SunsetSky", "sky.tga");
  sky->self_illum = 100;
  sky->two_sided = true;
  gs_material(&g, "Houses", "town.tga")->shading = TDS_SHADE_FLAT;

  // The terrain goes out before the sky dome, its rows from the flight's
  // start onward: the dome below the hills and far hills behind near ones
  // then fail the depth test rather than being textured and painted over.
  GMesh land = trim_unseen(gm_grid(2.0f * kHalf, 2.0f * kHalf, 64, 64, 10.0f, terrain_height));
  gs_object(&g, "terrain", land, "Meadow", v3(0, 0, 0), -1, true);

  std::vector<float> r, z;
  for (int i = 0; i <= 12; ++i) {
    float a = 0.5f * GEN_PI * (float)i / 12.0f;
    r.push_back(2200.0f * std::cos(a));
    z.push_back(-150.0f + 1100.0f * std::sin(a));
  }
  r.back() = 0.0f;
  GMesh dome = gm_lathe(r, z, 40, 1.0f);
  gm_flip(&dome);
  gs_object(&g, "skydome", dome, "SunsetSky", v3(0, 0, 0), -1, true);

  // The town: forty houses on the shelf, one mesh.
  GMesh houses;
  for (int i = 0; i < 40; ++i) {
    float a = 2.0f * GEN_PI * hash01((uint32_t)i + 400u), d = 190.0f * std::sqrt(hash01((uint32_t)i + 500u));
    float w = 14.0f + 14.0f * hash01((uint32_t)i + 600u), h = 12.0f + 30.0f * hash01((uint32_t)i + 700u);
    GMesh b = gm_box(w, w * 0.8f, h);
    gm_rotate_z(&b, a);
    gm_translate(&b, v3(d * std::cos(a), 720.0f + d * std::sin(a), 5.0f + 0.5f * h));
    gm_append(&houses, b);
  }
  gs_object(&g, "town", houses, "Houses", v3(0, 0, 0), -1, false);

  // Street lights of the town: small glows that twinkle.
  for (int i = 0; i < 8; ++i) {
    float a = 2.0f * GEN_PI * (float)i / 8.0f + 0.3f, d = 60.0f + 110.0f * hash01((uint32_t)i + 800u);
    char name[16];
    snprintf(name, sizeof name, "townlight%d", i + 1);
    TdsRgb c = i % 3 ? TdsRgb{1.0f, 0.75f, 0.4f} : TdsRgb{1.0f, 0.95f, 0.8f};
    int l = gs_omni(&g, name, v3(d * std::cos(a), 720.0f + d * std::sin(a), 40.0f), c);
    TdsTrack& col = gs_node(&g, l).color;
    col.keys.clear();
    for (int f = 0; f <= kEnd; f += 20) {
      float k = 0.6f + 0.4f * hash01((uint32_t)(f * 13 + i));
      col.keys.push_back(key3(f, c.r * k, c.g * k, c.b * k));
    }
  }

  // The flight: low over the valley toward the town and the setting sun.
  int cam = gs_camera(&g, "Camera01", v3(0, -1000, 170), v3(0, 720, 40), 35.0f);
  {
    TdsNode& n = gs_node(&g, cam);
    // The demo ends near frame 245 (order 32, row 31): the flight covers
    // most of the valley by then and glides on toward the town.
    n.pos.keys = {tcb(key3(0, 40, -950, 170), 0, 0, 0, 0, 0.3f), key3(120, -30, -520, 140), key3(245, 10, -80, 110),
                  key3(kEnd, 0, 380, 90)};
    n.roll.keys = {key1(0, 3.0f), tcb(key1(150, -3.0f), 0, 0, 0.4f), key1(kEnd, 0.0f)};
    gs_node(&g, cam + 1).pos.keys = {key3(0, 0, 720, 60), key3(kEnd, 0, 720, 25)};
  }

  if (!ok) return 0;
  return gs_write(&g, dir + "/final.3ds");
}
