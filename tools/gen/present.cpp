// The presents scene: a calm, dark hall for the credit cards and the
// countdown. Sixteen stone pillars stand in a circle on a reflective floor
// disc, a golden gimbal of three rings turns in the middle, cubes orbit
// overhead and four pillar-top lights breathe. The camera walks round.
#include "gen/genlib.h"

namespace {

const int kEnd = 2000;
const float kPillarRadius = 170.0f;

void textures(const std::string& dir, int* ok) {
  // Pillars: a one-plane (palette) picture of banded slate.
  GImage pillar = img_new(128, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 128; ++x) {
      float n = fbm2(x / 16.0f, y / 16.0f, 8, 4, 61);
      float band = (y % 64 < 3) ? 0.4f : 1.0f;
      float l = (0.25f + 0.5f * n) * band;
      img_set(&pillar, x, y, l, l, l);
    }
  std::vector<uint8_t> pal = palette_ramp({{0.02f, 0.02f, 0.06f}, {0.15f, 0.17f, 0.3f}, {0.4f, 0.42f, 0.55f},
                                           {0.7f, 0.7f, 0.8f}});
  // Map grey levels straight onto the ramp.
  GImage mapped = img_new(128, 256);
  for (size_t i = 0; i < pillar.rgb.size(); i += 3) {
    uint8_t k = pillar.rgb[i];
    mapped.rgb[i] = pal[k * 3];
    mapped.rgb[i + 1] = pal[k * 3 + 1];
    mapped.rgb[i + 2] = pal[k * 3 + 2];
  }
  *ok &= img_write_pcx8(mapped, pal, dir + "/pillar.pcx");

  *ok &= img_write_tga(tex_envmap(256, {0.05f, 0.08f, 0.25f}, {0.35f, 0.45f, 0.7f}, {0.0f, 0.0f, 0.05f}, 9),
                       dir + "/floor.tga");
  GImage cube = img_new(128, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      int gx = x % 32, gy = y % 32;
      float line = (gx < 2 || gy < 2) ? 1.0f : 0.0f;
      float n = fbm2(x / 16.0f, y / 16.0f, 8, 3, 71);
      float edge = (x < 4 || y < 4 || x > 123 || y > 123) ? 1.0f : 0.0f;
      img_set(&cube, x, y, 0.1f + 0.2f * n + 0.8f * line + edge, 0.05f + 0.1f * n + 0.4f * line + 0.6f * edge,
              0.15f + 0.2f * n + 0.1f * line);
    }
  *ok &= img_write_tga(cube, dir + "/cube.tga");
  // Brass for the gimbal rings: u runs round the ring (4 repeats), v
  // round the tube; a bright crest along the tube's top, engraved ticks.
  GImage brass = img_new(128, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) {
      float v = (y + 0.5f) / 64.0f;
      float crest = 0.5f + 0.5f * std::cos(v * 2.0f * GEN_PI);
      float tick = (x % 16) < 2 ? 0.55f : 1.0f;
      float n = fbm2(x / 16.0f, y / 8.0f, 8, 3, 77);
      float l = 0.6f * (0.35f + 0.55f * crest) * tick * (0.85f + 0.3f * n);  // kept dim: the cards go on top
      img_set(&brass, x, y, 0.95f * l + 0.3f * std::pow(crest, 8.0f), 0.7f * l + 0.25f * std::pow(crest, 8.0f),
              0.3f * l + 0.1f * std::pow(crest, 8.0f));
    }
  *ok &= img_write_tga(brass, dir + "/brass.tga");
  *ok &= img_write_tga(tex_envmap(256, {1.0f, 0.9f, 0.6f}, {0.9f, 0.55f, 0.15f}, {0.2f, 0.08f, 0.02f}, 4),
                       dir + "/gold.tga");
}

}  // namespace

int gen_present(const std::string& dir) {
  int ok = 1;
  textures(dir, &ok);
  GScene g;
  g.s.start_frame = 0;
  g.s.end_frame = kEnd;

  gs_material(&g, "Slate", "pillar.pcx")->shading = TDS_SHADE_FLAT;
  gs_material(&g, "FloorGloss", "", "floor.tga");
  gs_material(&g, "CubePanel", "cube.tga")->shading = TDS_SHADE_FLAT;
  gs_material(&g, "GimbalGold", "", "gold.tga")->shading = TDS_SHADE_PHONG;
  gs_material(&g, "GimbalBrass", "brass.tga")->shading = TDS_SHADE_PHONG;

  gs_ambient(&g, {0.1f, 0.1f, 0.15f});

  GMesh floor = gm_disc(260, 0, 48, true);
  gs_object(&g, "floordisc", floor, "FloorGloss", v3(0, 0, 0), -1, true);

  for (int i = 0; i < 16; ++i) {
    float a = 2.0f * GEN_PI * (float)i / 16.0f;
    GMesh p = gm_lathe({0, 13, 13, 10, 10, 13, 13, 0}, {0, 0, 6, 9, 92, 95, 101, 101}, 8, 2.0f);
    gm_rotate_z(&p, a + GEN_PI / 8.0f);
    char name[16];
    snprintf(name, sizeof name, "pillar%02d", i + 1);
    gs_object(&g, name, p, "Slate", v3(kPillarRadius * std::cos(a), kPillarRadius * std::sin(a), 0), -1, false);
  }

  // Four lights on every fourth pillar, breathing out of step.
  for (int i = 0; i < 4; ++i) {
    float a = 2.0f * GEN_PI * (float)(i * 4 + 2) / 16.0f;
    char name[16];
    snprintf(name, sizeof name, "pillarlight%d", i + 1);
    TdsRgb c = i % 2 ? TdsRgb{0.5f, 0.6f, 1.0f} : TdsRgb{1.0f, 0.7f, 0.4f};
    int l = gs_omni(&g, name, v3(kPillarRadius * std::cos(a), kPillarRadius * std::sin(a), 112), c);
    TdsTrack& col = gs_node(&g, l).color;
    col.keys.clear();
    for (int f = 0; f <= kEnd; f += 100) {
      float k = 0.45f + 0.35f * std::sin((float)f * 0.01f + (float)i * 1.6f);
      col.keys.push_back(key3(f, c.r * k, c.g * k, c.b * k));
    }
  }

  // The gimbal: each ring turns inside the one before (hierarchy).
  int outer = gs_object(&g, "gimbal1", gm_torus(27, 2.2f, 40, 10, 4, 1), "GimbalBrass", v3(0, 0, 105), -1, true);
  track_spin(&gs_node(&g, outer).rot, 0, kEnd, 100, 0.006f, v3(0, 0, 1));
  GMesh m2 = gm_torus(22, 1.9f, 36, 10, 4, 1);
  gm_rotate_x(&m2, GEN_PI / 2.0f);
  int mid = gs_object(&g, "gimbal2", m2, "GimbalBrass", v3(0, 0, 0), outer, true);
  track_spin(&gs_node(&g, mid).rot, 0, kEnd, 100, 0.009f, v3(1, 0, 0));
  GMesh m3 = gm_torus(17, 1.6f, 32, 10, 4, 1);
  gm_rotate_y(&m3, GEN_PI / 2.0f);
  int inner = gs_object(&g, "gimbal3", m3, "GimbalBrass", v3(0, 0, 0), mid, true);
  track_spin(&gs_node(&g, inner).rot, 0, kEnd, 100, -0.012f, v3(0, 1, 0));
  GMesh core = gm_sphere(6, 16, 10);
  gs_object(&g, "gimbalcore", core, "GimbalGold", v3(0, 0, 0), inner, true);

  // Cubes orbiting overhead under a turning dummy; each tumbles about a
  // pivot off its centre, so that it wobbles as it goes.
  int orbit = gs_dummy(&g, "cubeorbit", v3(0, 0, 165));
  track_spin(&gs_node(&g, orbit).rot, 0, kEnd, 100, -0.004f, v3(0, 0, 1));
  for (int i = 0; i < 6; ++i) {
    float a = 2.0f * GEN_PI * (float)i / 6.0f;
    char name[16];
    snprintf(name, sizeof name, "cube%d", i + 1);
    TdsVec3 slot = v3(95.0f * std::cos(a), 95.0f * std::sin(a), 12.0f * std::sin(a * 2.0f));
    int n = gs_object(&g, name, gm_box(16, 16, 16), "CubePanel", slot, orbit, false);
    TdsNode& node = gs_node(&g, n);
    node.has_pivot = true;
    node.pivot = v3(0, 0, 6);
    node.pos.keys = {key3v(0, vadd(slot, node.pivot))};
    track_spin(&node.rot, 0, kEnd, 80, 0.012f + 0.003f * (float)i,
               vnorm(v3(hash01((uint32_t)i + 1u), hash01((uint32_t)i + 9u), 1.0f)));
    node.scale.keys = {key3(0, 1, 1, 1), key3(kEnd / 2, 1.2f, 1.2f, 1.2f), key3(kEnd, 1, 1, 1)};
  }

  // The camera walks round inside the pillars; its field of view breathes.
  int cam = gs_camera(&g, "Camera01", v3(115, 0, 45), v3(0, 0, 80), 35.0f);
  {
    TdsNode& n = gs_node(&g, cam);
    track_circle(&n.pos, 0, kEnd, 20, v3(0, 0, 0), 118.0f, -0.3f, -0.3f + 2.0f * GEN_PI * 1.8f, 45.0f);
    // Now low near the floor, now up among the cubes; in and out a little.
    for (size_t i = 0; i < n.pos.keys.size(); ++i) {
      float r = 118.0f + 22.0f * std::sin((float)i * 0.7f), k = r / 118.0f;
      n.pos.keys[i].v[0] *= k;
      n.pos.keys[i].v[1] *= k;
      n.pos.keys[i].v[2] = 50.0f + 32.0f * std::sin((float)i * 0.45f);
    }
    n.fov.keys.clear();
    for (int f = 0; f <= kEnd; f += 250) n.fov.keys.push_back(key1(f, f % 500 ? 55.0f : 66.0f));
    // The target leads the walk a little, so the look sweeps the far side.
    TdsNode& t = gs_node(&g, cam + 1);
    track_circle(&t.pos, 0, kEnd, 20, v3(0, 0, 0), 40.0f, 2.6f, 2.6f + 2.0f * GEN_PI * 1.8f, 68.0f);
    for (size_t i = 0; i < t.pos.keys.size(); ++i) t.pos.keys[i].v[2] = 72.0f + 24.0f * std::sin((float)i * 0.45f + 0.8f);
  }

  if (!ok) return 0;
  return gs_write(&g, dir + "/present.3ds");
}
