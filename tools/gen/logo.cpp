// The logo scene: a ring of chrome blocks assembles out of the dark around
// the glowing emblem (an overlay picture at the centre), an outer ring of
// violet tiles closes round it, star lights drift past and a wire grid
// floor fades into the fog. The camera pushes in with a slight roll. The
// rings' plane faces the camera (xz plane).
#include "gen/genlib.h"

namespace {

const int kEnd = 540;
const int kBlocks = 24;
const float kRingRadius = 90.0f;

void textures(const std::string& dir, int* ok) {
  // Chrome faces: every face of a bevelled block has its own 0..1 square,
  // so a bright centre, a cool gradient and dark rims read as polished
  // metal without lighting.
  GImage chrome = img_new(128, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      float u = (x + 0.5f) / 128.0f, v = (y + 0.5f) / 128.0f;
      float edge = std::min(std::min(u, 1.0f - u), std::min(v, 1.0f - v));
      float rim = smoothstep(0.0f, 0.12f, edge);
      float grad = 0.55f + 0.45f * (1.0f - v);
      float streak = std::pow(std::fabs(std::sin((u * 0.6f + v) * GEN_PI * 1.5f)), 18.0f);
      float l = (0.35f + 0.5f * grad) * (0.4f + 0.6f * rim) + 0.5f * streak;
      img_set(&chrome, x, y, 0.8f * l, 0.88f * l, 1.0f * l + 0.05f);
    }
  *ok &= img_write_tga(chrome, dir + "/chrome.tga");
  // Outer tiles: deep violet to electric blue, with a diagonal sheen.
  GImage blocks = img_new(128, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      float t = (float)y / 127.0f;
      float n = fbm2(x / 16.0f, y / 16.0f, 8, 3, 5);
      float shine = std::pow(std::fabs(std::sin((x + y) / 128.0f * GEN_PI * 2.0f)), 8.0f);
      img_set(&blocks, x, y, 0.25f + 0.35f * t + 0.2f * n + shine * 0.5f, 0.2f + 0.25f * n + shine * 0.5f,
              0.7f + 0.3f * (1.0f - t) + shine * 0.3f);
    }
  *ok &= img_write_tga(blocks, dir + "/blocks.tga");
  // Grid lines: cyan fading to violet across the floor.
  GImage grid = img_new(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      float t = (float)x / 63.0f;
      img_set(&grid, x, y, 0.2f + 0.5f * t, 0.8f - 0.5f * t, 1.0f);
    }
  *ok &= img_write_tga(grid, dir + "/grid.tga");
}

}  // namespace

int gen_logo(const std::string& dir) {
  int ok = 1;
  textures(dir, &ok);
  GScene g;
  g.s.start_frame = 0;
  g.s.end_frame = kEnd;

  gs_material(&g, "Chrome", "chrome.tga")->shading = TDS_SHADE_FLAT;
  gs_material(&g, "TileViolet", "blocks.tga")->shading = TDS_SHADE_FLAT;  // the outer ring
  TdsMaterial* wire = gs_material(&g, "GridWire", "grid.tga");
  wire->wire = true;

  // The wire floor below everything.
  GMesh floor = gm_grid(900, 900, 24, 24, 1.0f, nullptr);
  gs_object(&g, "gridfloor", floor, "GridWire", v3(0, 150, -75), -1, false);

  // The ring: a dummy turning slowly in the picture plane, its blocks
  // flying in one by one and easing into their slots.
  int ring = gs_dummy(&g, "ring", v3(0, 0, 0));
  track_spin(&gs_node(&g, ring).rot, 0, kEnd, 45, 0.004f, v3(0, 1, 0));
  for (int i = 0; i < kBlocks; ++i) {
    float a = 2.0f * GEN_PI * (float)i / (float)kBlocks;
    GMesh b = gm_bevel_box(15, 11, 10, 2.0f);
    gm_rotate_y(&b, -a);
    TdsVec3 slot = v3(kRingRadius * std::cos(a), 0, kRingRadius * std::sin(a));
    char name[16];
    snprintf(name, sizeof name, "block%02d", i + 1);
    int n = gs_object(&g, name, b, "Chrome", slot, ring, false);
    int arrive = 110 + i * 8, leave = arrive - 100;
    float da = a + 0.9f * (hash01((uint32_t)i * 3u + 1u) - 0.5f);
    float dist = 300.0f + 150.0f * hash01((uint32_t)i * 3u + 2u);
    TdsVec3 from = v3(dist * std::cos(da), 250.0f + 200.0f * hash01((uint32_t)i * 5u), dist * std::sin(da));
    TdsNode& node = gs_node(&g, n);
    node.pos.keys = {key3v(0, from), tcb(key3v(leave, from), 0, 0, 0, 0, 1.0f), tcb(key3v(arrive, slot), 0, 0, 0, 1.0f, 0),
                     key3v(kEnd, slot)};
    TdsVec3 axis = vnorm(v3(hash01((uint32_t)i * 7u) - 0.5f, hash01((uint32_t)i * 7u + 1u) - 0.5f, 0.6f));
    float turn = 2.0f + hash01((uint32_t)i * 7u + 2u);
    node.rot.keys = {keyrot(0, turn, axis), tcb(keyrot(leave, 0.0f, axis), 0, 0, 0, 0, 1.0f),
                     tcb(keyrot(arrive, -turn, axis), 0, 0, 0, 1.0f, 0)};
  }

  // An outer ring of small violet blocks turning the other way; they
  // rise from below the floor after the chrome ring has closed.
  int outer = gs_dummy(&g, "outerring", v3(0, 20, 0));
  track_spin(&gs_node(&g, outer).rot, 0, kEnd, 45, -0.006f, v3(0, 1, 0));
  for (int i = 0; i < 24; ++i) {
    float a = 2.0f * GEN_PI * ((float)i + 0.5f) / 24.0f;
    GMesh b = gm_bevel_box(8, 6, 6, 1.2f);
    gm_rotate_y(&b, -a);
    TdsVec3 slot = v3(124.0f * std::cos(a), 0, 124.0f * std::sin(a));
    char name[16];
    snprintf(name, sizeof name, "tile%02d", i + 1);
    int n = gs_object(&g, name, b, "TileViolet", slot, outer, false);
    int arrive = 330 + i * 6;
    TdsVec3 from = vadd(slot, v3(0, 60, -260));
    TdsNode& node = gs_node(&g, n);
    node.pos.keys = {key3v(0, from), tcb(key3v(arrive - 80, from), 0, 0, 0, 0, 1.0f),
                     tcb(key3v(arrive, slot), 0, 0, 0, 1.0f, 0), key3v(kEnd, slot)};
    node.scale.keys = {key3(0, 0.2f, 0.2f, 0.2f), key3(arrive - 80, 0.2f, 0.2f, 0.2f), key3(arrive, 1, 1, 1)};
  }

  // Star lights drifting toward the camera and past it, repeating.
  for (int i = 0; i < 6; ++i) {
    float side = (i % 2) ? 1.0f : -1.0f;
    float x = side * (170.0f + 60.0f * hash01((uint32_t)i + 40u));
    float z = -40.0f + 140.0f * hash01((uint32_t)i + 50u);
    int period = 150 + i * 20, phase = (i * 37) % period;
    char name[16];
    snprintf(name, sizeof name, "star%d", i + 1);
    TdsRgb col = {0.6f + 0.4f * hash01((uint32_t)i + 60u), 0.7f, 1.0f};
    int l = gs_omni(&g, name, v3(x, 500, z), col);
    TdsNode& n = gs_node(&g, l);
    // One pass from far behind the ring to behind the camera, then again.
    float y0 = 550.0f - (float)phase / (float)period * 900.0f;
    n.pos.mode = TDS_TRACK_REPEAT;
    // Keys every few frames keep the speed even; tension 1 at the wrap
    // keeps the jump back from bending the path.
    n.pos.keys.clear();
    int wrap = period - phase;
    auto at = [&](int f) { return key3(f, x, y0 - (float)f * 900.0f / (float)period, z); };
    for (int f = 0; f < wrap; f += 15) n.pos.keys.push_back(at(f));
    n.pos.keys.push_back(tcb(key3(wrap, x, -350, z), 1.0f, 0, 0));
    if (wrap < period) {
      n.pos.keys.push_back(tcb(key3(wrap + 1, x, 550, z), 1.0f, 0, 0));
      for (int f = wrap + 16; f < period; f += 15)
        n.pos.keys.push_back(key3(f, x, 550.0f - (float)(f - wrap - 1) * 900.0f / (float)period, z));
      if (wrap + 1 < period) n.pos.keys.push_back(key3(period, x, y0, z));
    }
    n.color.keys.clear();
    for (int f = 0; f <= kEnd; f += 30) {
      float k = 0.55f + 0.45f * std::sin((float)f * 0.07f + (float)i);
      n.color.keys.push_back(key3(f, col.r * k, col.g * k, col.b * k));
    }
  }

  int cam = gs_camera(&g, "Camera01", v3(0, -380, 40), v3(0, 0, 0), 35.0f);
  {
    TdsNode& n = gs_node(&g, cam);
    n.pos.keys = {tcb(key3(0, 0, -400, 40), 0, 0, 0, 0, 0.5f), key3(260, 15, -310, 18),
                  tcb(key3(kEnd, 0, -275, 6), 0, 0, 0, 0.8f, 0)};
    n.roll.keys = {key1(0, 0.0f), tcb(key1(200, -7.0f), 0.2f, 0, 0), tcb(key1(380, 4.0f), 0, 0.3f, 0),
                   key1(kEnd, 0.0f)};
    n.fov.keys = {key1(0, 63.0f), key1(kEnd, 58.0f)};
    gs_node(&g, cam + 1).pos.keys = {key3(0, 0, 60, 10), key3(kEnd, 0, 0, 0)};
  }

  if (!ok) return 0;
  return gs_write(&g, dir + "/logo.3ds");
}
