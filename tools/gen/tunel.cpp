// The tunnel scene: a great torus with a panelled inner wall and a plated
// outer shell, additive light rings inside it, a train of cars racing
// round, and lights leading the ride. Every track loops: its last key, at
// the loop's end, repeats its first. The torus lies in the xy plane.
#include "gen/genlib.h"

namespace {

const int kLoop = 288;  // frames per loop (the scene's end_frame)
const float kR = 320.0f;  // ring radius
const float kTube = 42.0f;  // tube radius

void textures(const std::string& dir, int* ok) {
  GImage wall = img_new(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      float n = fbm2(x / 32.0f, y / 32.0f, 8, 4, 81);
      int px = x % 64, py = y % 128;
      float seam = (px < 3 || py < 3) ? 0.35f : 1.0f;
      float rivet = ((px - 8) * (px - 8) + (py - 8) * (py - 8) < 6) ? 1.6f : 1.0f;
      float strip = (y >= 120 && y < 136) ? 1.0f : 0.0f;  // a glowing strip along the tube
      float l = (0.3f + 0.35f * n) * seam * rivet;
      img_set(&wall, x, y, l * 0.75f + strip * 0.1f, l * 0.6f + strip * 0.9f, l * 1.1f + strip * 1.0f);
    }
  *ok &= img_write_tga(wall, dir + "/tunnel.tga");

  GImage ring = img_new(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      float v = std::fabs((y + 0.5f) / 64.0f - 0.5f) * 2.0f;
      float g = std::pow(1.0f - v, 1.5f);
      img_set(&ring, x, y, g * 0.5f, g * 0.9f, g);
    }
  *ok &= img_write_tga(ring, dir + "/ring.tga");

  // Train cars: a three-plane PCX of red paint, a yellow stripe and windows.
  GImage train = img_new(128, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      float n = fbm2(x / 16.0f, y / 16.0f, 8, 2, 91);
      bool stripe = y > 80 && y < 92;
      bool window = y > 30 && y < 60 && (x % 32) > 6 && (x % 32) < 26;
      float r = 0.75f + 0.2f * n, gg = 0.1f + 0.1f * n, b = 0.1f;
      if (stripe) r = 1.0f, gg = 0.85f, b = 0.2f;
      if (window) r = 0.6f, gg = 0.9f, b = 1.0f;
      img_set(&train, x, y, r, gg, b);
    }
  *ok &= img_write_pcx24(train, dir + "/train.pcx");

  GImage shell = img_new(128, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      float n = fbm2(x / 16.0f, y / 16.0f, 8, 4, 101);
      float plate = ((x % 32) < 2 || (y % 32) < 2) ? 0.5f : 1.0f;
      float l = (0.45f + 0.5f * n) * plate;
      float seam = plate < 1.0f ? 0.6f : 0.0f;  // lit seams show the hull's turn from afar
      img_set(&shell, x, y, l * 0.8f + seam * 0.2f, l * 0.8f + seam * 0.8f, l * 1.0f + seam);
    }
  *ok &= img_write_tga(shell, dir + "/shell.tga");
}

// Sector k of `sectors` of a torus from gm_torus (faces in ring-segment
// order, 2 * tube_segments per segment): its faces and the points they use.
GMesh ring_sector(const GMesh& torus, int ring_segments, int tube_segments, int k, int sectors) {
  size_t per = 2 * (size_t)tube_segments * (size_t)(ring_segments / sectors);
  GMesh m;
  std::vector<int> map(torus.p.size(), -1);
  for (size_t i = per * (size_t)k; i < per * (size_t)(k + 1); ++i) {
    const TdsFace& f = torus.f[i];
    int idx[3] = {f.a, f.b, f.c};
    for (int& v : idx) {
      if (map[v] < 0) map[v] = gm_vertex(&m, torus.p[v], torus.uv[2 * v], torus.uv[2 * v + 1]);
      v = map[v];
    }
    gm_tri(&m, idx[0], idx[1], idx[2]);
  }
  return m;
}

TdsVec3 on_ring(float angle, float radius, float z) {
  return v3(radius * std::cos(angle), radius * std::sin(angle), z);
}

// A looping circle: n keys over one loop from angle a0, `laps` times round;
// the last key repeats the first.
void loop_circle(TdsTrack* t, int n, float a0, float laps, float radius, float z) {
  t->mode = TDS_TRACK_LOOP;
  t->keys.clear();
  for (int i = 0; i <= n; ++i) {
    float a = a0 + 2.0f * GEN_PI * laps * (float)(i % n) / (float)n;
    t->keys.push_back(key3v(kLoop * i / n, on_ring(a, radius, z)));
  }
}

// A looping spin about z: `laps` turns per loop in n equal steps.
void loop_spin(TdsTrack* t, int n, float laps, TdsVec3 axis) {
  t->mode = TDS_TRACK_LOOP;
  t->keys = {keyrot(0, 0.0f, axis)};
  for (int i = 1; i <= n; ++i) t->keys.push_back(keyrot(kLoop * i / n, 2.0f * GEN_PI * laps / (float)n, axis));
}

// Static looping track: the same value at the loop's start and end.
void loop_hold(TdsTrack* t) {
  t->mode = TDS_TRACK_LOOP;
  TdsKey last = t->keys.front();
  last.frame = kLoop;
  t->keys.push_back(last);
}

// Every remaining one-key track becomes a loop holding its key; tracks
// with several keys were built to end on their first value at kLoop.
int loop_all(GScene* g) {
  for (TdsNode& n : g->s.nodes) {
    for (TdsTrack* t : {&n.pos, &n.rot, &n.scale, &n.fov, &n.roll, &n.color}) {
      if (t->keys.empty()) continue;
      t->mode = TDS_TRACK_LOOP;
      if (t->keys.size() == 1) {
        TdsKey last = t->keys.front();
        last.frame = kLoop;
        if (t == &n.rot) last.v[0] = 0.0f;  // no further turn
        t->keys.push_back(last);
      }
      if (t->keys.back().frame != kLoop) {
        fprintf(stderr, "velmora-gen-scenes: tunel: %s track does not close the loop\n", n.name.c_str());
        return 0;
      }
    }
  }
  return 1;
}

}  // namespace

int gen_tunel(const std::string& dir) {
  int ok = 1;
  textures(dir, &ok);
  GScene g;
  g.s.start_frame = 0;
  g.s.end_frame = kLoop;

  gs_material(&g, "TunnelWall", "tunnel.tga");
  TdsMaterial* glow = gs_material(&g, "LightRing", "ring.tga");
  glow->additive = true;
  glow->self_illum = 100;
  gs_material(&g, "TrainPaint", "train.pcx")->shading = TDS_SHADE_FLAT;
  gs_material(&g, "HullPlates", "shell.tga");

  // The torus turns once per loop under a dummy; its wall, shell and light
  // rings turn with it.
  int spin = gs_dummy(&g, "torusspin", v3(0, 0, 0));
  loop_spin(&gs_node(&g, spin).rot, 8, 1.0f, v3(0, 0, 1));
  loop_hold(&gs_node(&g, spin).pos);
  loop_hold(&gs_node(&g, spin).scale);

  // Wall and shell go out in sectors round the ring, each shell sector just
  // before its wall sector and the sectors in ring order from the riding
  // camera's place (the camera keeps pace with the spin): whichever of the
  // two surfaces lies behind the other for a camera then mostly fails the
  // depth test instead of being textured and painted over (the software
  // rasterizer's fill is the frame's cost).
  GMesh wall = gm_torus(kR, kTube, 96, 16, 24.0f, 2.0f);
  gm_flip(&wall);  // seen from inside
  GMesh hull = gm_torus(kR, kTube + 3.0f, 72, 14, 18.0f, 3.0f);
  const int kSectors = 12;
  for (int k = 0; k < kSectors; ++k) {
    char name[16];
    snprintf(name, sizeof name, "outershell%02d", k + 1);
    gs_object(&g, name, ring_sector(hull, 72, 14, k, kSectors), "HullPlates", v3(0, 0, 0), spin, true);
    snprintf(name, sizeof name, "innerwall%02d", k + 1);
    gs_object(&g, name, ring_sector(wall, 96, 16, k, kSectors), "TunnelWall", v3(0, 0, 0), spin, true);
  }
  for (int i = 0; i < 10; ++i) {
    float a = 2.0f * GEN_PI * (float)i / 10.0f;
    GMesh r = gm_torus(kTube - 5.0f, 1.6f, 24, 6, 2.0f, 1.0f);
    gm_rotate_x(&r, GEN_PI / 2.0f);  // ring plane across the tube at angle 0
    gm_rotate_z(&r, a);
    char name[16];
    snprintf(name, sizeof name, "lightring%02d", i + 1);
    int n = gs_object(&g, name, r, "LightRing", on_ring(a, kR, 0), spin, true);
    loop_hold(&gs_node(&g, n).pos);
  }

  // The train: eight cars on the outer side of the tube, twice round per loop.
  for (int k = 0; k < 8; ++k) {
    GMesh car = gm_bevel_box(12, 30, 12, 2.0f);  // long along y: the tangent at angle 0
    char name[16];
    snprintf(name, sizeof name, "car%d", k + 1);
    float a0 = -0.1f * (float)k;
    int n = gs_object(&g, name, car, "TrainPaint", on_ring(a0, kR + 18.0f, -16.0f), -1, false);
    TdsNode& node = gs_node(&g, n);
    loop_circle(&node.pos, 32, a0, 2.0f, kR + 18.0f, -16.0f);
    // Facing along the ring: turned by its start angle, then two turns.
    node.rot.mode = TDS_TRACK_LOOP;
    node.rot.keys = {keyrot(0, a0, v3(0, 0, 1))};
    for (int i = 1; i <= 32; ++i) node.rot.keys.push_back(keyrot(kLoop * i / 32, 4.0f * GEN_PI / 32.0f, v3(0, 0, 1)));
    loop_hold(&node.scale);
  }

  // Three lights run ahead of the riding camera, close to the wall.
  for (int i = 0; i < 3; ++i) {
    char name[16];
    snprintf(name, sizeof name, "runner%d", i + 1);
    TdsRgb c = i == 1 ? TdsRgb{1.0f, 0.4f, 0.8f} : TdsRgb{0.4f, 0.8f, 1.0f};
    float a0 = 0.55f + 0.45f * (float)i;
    float z = i == 1 ? 22.0f : -20.0f, radius = kR + (i == 2 ? -22.0f : 20.0f);
    int l = gs_omni(&g, name, on_ring(a0, radius, z), c);
    TdsNode& n = gs_node(&g, l);
    loop_circle(&n.pos, 16, a0, 1.0f, radius, z);
    n.color.mode = TDS_TRACK_LOOP;
    n.color.keys.clear();
    for (int f = 0; f <= kLoop; f += 24) {
      float k = (f == kLoop) ? 1.0f : 0.6f + 0.4f * hash01((uint32_t)(f + i * 500));
      if (f == 0) k = 1.0f;
      n.color.keys.push_back(key3(f, c.r * k, c.g * k, c.b * k));
    }
  }

  // Toma1Torus rides the centre circle, looking ahead and rolling gently.
  int ride = gs_camera(&g, "Toma1Torus", on_ring(0, kR, 0), on_ring(0.3f, kR, 0), 24.0f);
  loop_circle(&gs_node(&g, ride).pos, 16, 0.0f, 1.0f, kR, 0.0f);
  loop_circle(&gs_node(&g, ride + 1).pos, 16, 0.3f, 1.0f, kR, 0.0f);
  {
    TdsTrack& roll = gs_node(&g, ride).roll;
    roll.mode = TDS_TRACK_LOOP;
    roll.keys = {key1(0, 0.0f), key1(72, 18.0f), key1(144, 0.0f), key1(216, -18.0f), key1(kLoop, 0.0f)};
    loop_hold(&gs_node(&g, ride).fov);
  }

  // Toma2extei watches from outside as the torus turns.
  int ext = gs_camera(&g, "Toma2extei", v3(kR + 170.0f, -150.0f, 70.0f), on_ring(0.15f, kR, 0), 35.0f);
  {
    TdsNode& n = gs_node(&g, ext);
    n.pos.mode = TDS_TRACK_LOOP;
    n.pos.keys = {key3(0, kR + 170.0f, -150.0f, 70.0f), key3(144, kR + 120.0f, -60.0f, 110.0f),
                  key3(kLoop, kR + 170.0f, -150.0f, 70.0f)};
    loop_hold(&gs_node(&g, ext + 1).pos);
    loop_hold(&n.fov);
    loop_hold(&n.roll);
  }

  // Camarapasa waits by the inner wall, looking back at the oncoming train.
  int pass = gs_camera(&g, "Camarapasa", on_ring(3.9f, kR - 26.0f, 14.0f), on_ring(3.45f, kR + 10.0f, -10.0f), 28.0f);
  loop_hold(&gs_node(&g, pass).pos);
  loop_hold(&gs_node(&g, pass + 1).pos);
  loop_hold(&gs_node(&g, pass).fov);
  loop_hold(&gs_node(&g, pass).roll);

  // Cameragiro circles the whole torus from above.
  int giro = gs_camera(&g, "Cameragiro", on_ring(-1.5f, 560.0f, 160.0f), v3(0, 0, -60), 28.0f);
  loop_circle(&gs_node(&g, giro).pos, 8, -1.5f, 1.0f, 560.0f, 160.0f);
  loop_hold(&gs_node(&g, giro + 1).pos);
  {
    TdsTrack& fov = gs_node(&g, giro).fov;
    fov.mode = TDS_TRACK_LOOP;
    fov.keys = {key1(0, 85.0f), key1(144, 70.0f), key1(kLoop, 85.0f)};
    loop_hold(&gs_node(&g, giro).roll);
  }

  if (!ok || !loop_all(&g)) return 0;
  return gs_write(&g, dir + "/tunel.3ds");
}
