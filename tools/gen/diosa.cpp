// The goddess scene: a temple of eight fluted columns on a marble floor, a
// stepped pedestal and a golden goddess (robe and face textured, arms and
// orb reflection-mapped) with a spinning halo, two flickering torches and a
// spot light, shown by ten cameras. The robe and face carry textures because
// the renderer draws without normals, so a sphere map shows one texel.
// Units: the pedestal top is at z = 20, the goddess is about 75 tall.
#include "gen/genlib.h"

namespace {

const int kEnd = 660;

float flute(float angle, float z) {
  // Sixteen flutes on the shaft only (the base and capital stay round).
  if (z < 9.0f || z > 150.0f) return 1.0f;
  return 1.0f - 0.07f * std::pow(std::fabs(std::cos(8.0f * angle)), 0.6f);
}

void textures(const std::string& dir, int* ok) {
  // Floor tiles: veined marble, alternating warm and cool tiles.
  GImage marble = img_new(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      float n = fbm2(x / 32.0f, y / 32.0f, 8, 5, 11);
      float vein = std::pow(std::fabs(std::sin((x + y) / 24.0f + n * 9.0f)), 0.25f);
      bool alt = ((x / 128) + (y / 128)) & 1;
      float base = alt ? 0.55f : 0.72f;
      float l = base * (0.75f + 0.25f * vein);
      float edge = (x % 128 < 2 || y % 128 < 2) ? 0.45f : 1.0f;
      img_set(&marble, x, y, l * edge * (alt ? 0.92f : 1.0f), l * edge * 0.95f, l * edge * (alt ? 1.0f : 0.88f));
    }
  *ok &= img_write_tga(marble, dir + "/marble.tga");

  // Columns: creamy stone with the flutes' shadows as vertical stripes.
  GImage col = img_new(128, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 128; ++x) {
      float n = fbm2(x / 16.0f, y / 32.0f, 8, 4, 23);
      float stripe = 0.8f + 0.2f * std::cos(x / 128.0f * 2.0f * GEN_PI * 16.0f);
      float l = (0.6f + 0.35f * n) * stripe;
      img_set(&col, x, y, l * 1.0f, l * 0.93f, l * 0.8f);
    }
  *ok &= img_write_pcx24(col, dir + "/column.pcx");

  // Pedestal: dark red granite.
  GImage ped = img_new(128, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      float n = fbm2(x / 8.0f, y / 8.0f, 16, 4, 31);
      float speck = hash01((uint32_t)(y * 128 + x) * 7u + 5u) > 0.93f ? 0.35f : 0.0f;
      img_set(&ped, x, y, 0.35f + 0.3f * n + speck, 0.12f + 0.12f * n + speck, 0.1f + 0.1f * n + speck);
    }
  *ok &= img_write_tga(ped, dir + "/pedestal.tga");

  *ok &= img_write_tga(tex_envmap(256, {1.0f, 0.95f, 0.7f}, {1.0f, 0.65f, 0.15f}, {0.3f, 0.12f, 0.02f}, 3),
                       dir + "/gold.tga");

  // The robe: golden folds (u runs round the figure twice, v up the
  // profile), darker at the hem, a sheen across the folds' crests.
  GImage robe = img_new(128, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 128; ++x) {
      float u = (x + 0.5f) / 128.0f, v = 1.0f - (y + 0.5f) / 256.0f;
      float fold = 0.5f + 0.5f * std::sin(u * 2.0f * GEN_PI * 7.0f + 1.5f * std::sin(v * 9.0f));
      float sheen = std::pow(fold, 12.0f) * 0.6f;
      float n = fbm2(x / 16.0f, y / 32.0f, 8, 3, 51);
      float l = (0.45f + 0.4f * fold) * (0.7f + 0.3f * smoothstep(0.0f, 0.6f, v)) * (0.9f + 0.2f * n);
      img_set(&robe, x, y, 1.0f * l + sheen, 0.72f * l + sheen * 0.9f, 0.25f * l + sheen * 0.5f);
    }
  *ok &= img_write_tga(robe, dir + "/robe.tga");

  // The face: a golden mask round the head (u = 0.75 faces the front, -y;
  // v runs from chin to crown), with eyes, brows, nose and lips.
  GImage face = img_new(128, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      float u = (x + 0.5f) / 128.0f, v = 1.0f - (y + 0.5f) / 128.0f;
      float shade = 0.7f + 0.3f * std::cos((u - 0.75f) * 2.0f * GEN_PI);
      float dark = 0.0f;
      for (int e = -1; e <= 1; e += 2) {
        float ex = (u - (0.75f + 0.055f * (float)e)) / 0.036f, ey = (v - 0.55f) / 0.027f;
        if (ex * ex + ey * ey < 1.0f) dark = 0.5f;  // almond eyes
        float bx = (u - (0.75f + 0.055f * (float)e)) / 0.045f, by = (v - 0.63f) / 0.01f;
        if (bx * bx + by * by < 1.0f) dark = 0.3f;
      }
      float nx = (u - 0.75f) / 0.012f, ny = (v - 0.45f) / 0.06f;
      if (nx * nx + ny * ny < 1.0f) dark = 0.18f;
      float mx = (u - 0.75f) / 0.04f, my = (v - 0.33f) / 0.014f;
      if (mx * mx + my * my < 1.0f) dark = 0.35f;
      float crown = smoothstep(0.75f, 0.85f, v) * 0.3f;  // hair band
      float l = shade * (1.0f - dark) * (1.0f - crown);
      img_set(&face, x, y, 1.0f * l, 0.74f * l, 0.28f * l);
    }
  *ok &= img_write_tga(face, dir + "/face.tga");

  // Halo: a bright band across v with a soft edge (drawn additively).
  GImage halo = img_new(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      float v = std::fabs((y + 0.5f) / 64.0f - 0.5f) * 2.0f;
      float g = std::pow(1.0f - v, 2.0f) * (0.8f + 0.2f * std::sin(x / 64.0f * 2.0f * GEN_PI * 4.0f));
      img_set(&halo, x, y, g, g * 0.85f, g * 0.4f);
    }
  *ok &= img_write_tga(halo, dir + "/halo.tga");

  // Flames: hot yellow at the bottom (v = 0) to red at the tips.
  GImage flame = img_new(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      float v = 1.0f - (y + 0.5f) / 64.0f;
      float n = fbm2(x / 8.0f, y / 8.0f, 8, 3, 41);
      float h = clampf(1.2f - v * 1.1f + 0.3f * (n - 0.5f), 0, 1);
      img_set(&flame, x, y, h * 1.2f, h * h * 0.9f, h * h * h * 0.4f);
    }
  *ok &= img_write_tga(flame, dir + "/flame.tga");
}

// A camera that keeps its target on the goddess and moves through `pos`.
int camera(GScene* g, const char* name, const std::vector<TdsKey>& pos, const std::vector<TdsKey>& target,
           float lens) {
  int c = gs_camera(g, name, v3(pos[0].v[0], pos[0].v[1], pos[0].v[2]),
                    v3(target[0].v[0], target[0].v[1], target[0].v[2]), lens);
  gs_node(g, c).pos.keys = pos;
  gs_node(g, c + 1).pos.keys = target;
  return c;
}

}  // namespace

int gen_diosa(const std::string& dir) {
  int ok = 1;
  textures(dir, &ok);
  GScene g;
  g.s.start_frame = 0;
  g.s.end_frame = kEnd;

  gs_material(&g, "Marble", "marble.tga");
  gs_material(&g, "ColumnStone", "column.pcx");
  gs_material(&g, "Granite", "pedestal.tga")->shading = TDS_SHADE_FLAT;
  TdsMaterial* gold = gs_material(&g, "Gold", "", "gold.tga");
  gold->shading = TDS_SHADE_PHONG;
  gold->diffuse = {0.9f, 0.7f, 0.2f};
  gs_material(&g, "RobeGold", "robe.tga")->shading = TDS_SHADE_PHONG;
  gs_material(&g, "FaceGold", "face.tga")->shading = TDS_SHADE_PHONG;
  TdsMaterial* halo = gs_material(&g, "HaloGlow", "halo.tga");
  halo->additive = true;
  halo->self_illum = 100;
  TdsMaterial* flame = gs_material(&g, "Fire", "flame.tga");
  flame->additive = true;
  flame->two_sided = false;
  flame->self_illum = 100;

  gs_ambient(&g, {0.15f, 0.12f, 0.1f});

  GMesh floor = gm_grid(520, 520, 8, 8, 4.0f, nullptr);
  gs_object(&g, "floor", floor, "Marble", v3(0, 0, 0), -1, false);

  // Eight fluted columns and the ring beam they carry.
  for (int i = 0; i < 8; ++i) {
    float a = 2.0f * GEN_PI * ((float)i + 0.5f) / 8.0f;
    GMesh c = gm_lathe({0, 14, 14, 10, 9, 9, 11, 15, 15, 0}, {0, 0, 5, 8, 9, 150, 153, 158, 162, 162}, 24, 2.0f,
                       flute);
    char name[16];
    snprintf(name, sizeof name, "column%d", i + 1);
    gs_object(&g, name, c, "ColumnStone", v3(135.0f * std::cos(a), 135.0f * std::sin(a), 0), -1, true);
  }
  GMesh beam = gm_lathe({120, 150, 150, 120, 120}, {162, 162, 176, 176, 162}, 48, 8.0f);
  gs_object(&g, "beam", beam, "Marble", v3(0, 0, 0), -1, false);

  // Stepped pedestal.
  GMesh ped = gm_box(64, 64, 7);
  gm_translate(&ped, v3(0, 0, 3.5f));
  GMesh step2 = gm_box(48, 48, 7);
  gm_translate(&step2, v3(0, 0, 10.5f));
  gm_append(&ped, step2);
  GMesh step3 = gm_box(34, 34, 6);
  gm_translate(&step3, v3(0, 0, 17.0f));
  gm_append(&ped, step3);
  gs_object(&g, "pedestal", ped, "Granite", v3(0, 0, 0), -1, false);

  // The goddess: a dummy on the pedestal turns her; her parts hang below it.
  int statue = gs_dummy(&g, "goddess", v3(0, 0, 20));
  {
    TdsTrack& r = gs_node(&g, statue).rot;
    r.keys.clear();
    r.keys.push_back(tcb(keyrot(0, 0.0f, v3(0, 0, 1)), 0, 0, 0, 0, 1.0f));  // eases out of rest
    // She turns to one side and the other, facing the front at every
    // 220 frames (each key's turn is relative to the key before).
    const float turns[6] = {1, -1, -1, 1, 1, -1};
    for (int i = 0; i < 6; ++i) r.keys.push_back(keyrot(110 * (i + 1), turns[i] * GEN_PI / 3.0f, v3(0, 0, 1)));
  }
  GMesh gown = gm_lathe({0, 15, 14, 11, 8, 6.5f, 8.5f, 8, 5, 3, 3, 0},
                        {0, 0, 8, 22, 34, 42, 50, 55, 59, 61, 64, 64}, 32, 2.0f);
  gs_object(&g, "gown", gown, "RobeGold", v3(0, 0, 0), statue, true);
  GMesh head = gm_sphere(5.0f, 20, 12);
  gm_scale(&head, v3(0.9f, 1.0f, 1.15f));
  gs_object(&g, "head", head, "FaceGold", v3(0, 0, 69), statue, true);
  GMesh arms = gm_tube({v3(7, 0, 57), v3(11, -2, 49), v3(12, -7, 42), v3(9, -10, 40)}, 1.8f, 10);
  gm_append(&arms, gm_tube({v3(-7, 0, 57), v3(-12, -1, 65), v3(-12, -3, 74), v3(-10, -4, 80)}, 1.8f, 10));
  GMesh orb = gm_sphere(2.2f, 10, 6);  // the raised hand holds an orb
  gm_translate(&orb, v3(-10, -4, 83));
  gm_append(&arms, orb);
  gs_object(&g, "arms", arms, "Gold", v3(0, 0, 0), statue, true);
  // The halo stands behind the head and spins about its own axis.
  GMesh ring = gm_torus(10.0f, 1.2f, 32, 8, 4.0f, 1.0f);
  gm_rotate_x(&ring, GEN_PI / 2.0f);
  int h = gs_object(&g, "halo", ring, "HaloGlow", v3(0, 5, 70), statue, true);
  track_spin(&gs_node(&g, h).rot, 0, kEnd, 30, 0.05f, v3(0, 1, 0));

  // Two torches in front of the pedestal, their flames and flickering lights.
  for (int side = 0; side < 2; ++side) {
    float x = side ? 70.0f : -70.0f;
    GMesh stand = gm_lathe({0, 6, 6, 2.5f, 2.5f, 7, 5, 0}, {0, 0, 3, 5, 38, 42, 44, 44}, 12, 1.0f);
    gs_object(&g, side ? "torch2" : "torch1", stand, "Granite", v3(x, -45, 0), -1, false);
    GMesh fire = gm_lathe({0, 5, 4, 0}, {0, 1, 7, 16}, 8, 1.0f);
    int fn = gs_object(&g, side ? "fire2" : "fire1", fire, "Fire", v3(x, -45, 43), -1, true);
    // The flames breathe: scale keys every few frames.
    TdsTrack& sc = gs_node(&g, fn).scale;
    sc.keys.clear();
    for (int f = 0; f <= kEnd; f += 5) {
      float s = 0.85f + 0.3f * hash01((uint32_t)(f * 3 + side));
      sc.keys.push_back(key3(f, 1.0f, 1.0f, s));
    }
    int l = gs_omni(&g, side ? "torchlight2" : "torchlight1", v3(x, -45, 56), {1.0f, 0.6f, 0.2f});
    TdsTrack& c = gs_node(&g, l).color;
    c.keys.clear();
    for (int f = 0; f <= kEnd; f += 4) {
      float k = 0.6f + 0.4f * hash01((uint32_t)(f * 7 + side * 1000 + 1));
      c.keys.push_back(key3(f, k, k * 0.55f, k * 0.15f));
    }
  }
  int spot = gs_spot(&g, "statuespot", v3(30, -90, 220), v3(0, 0, 60), {1.0f, 0.95f, 0.85f}, 20.0f, 35.0f);
  {
    TdsTrack& r = gs_node(&g, spot).roll;
    r.keys = {key1(0, 0.0f), key1(kEnd, 45.0f)};
  }

  // Ten shots. Frames 0-326 are seen twice (the timer restarts at order 16).
  TdsVec3 face = v3(0, 0, 89), body = v3(0, 0, 62);
  camera(&g, "camara1",
         {tcb(key3(0, 0, -360, 110), 0, 0, 0, 0, 0.6f), key3(210, 0, -230, 80), key3(kEnd, 0, -200, 75)},
         {key3v(0, body)}, 35.0f);
  camera(&g, "camara2", {key3(0, 70, -95, 6), key3(160, 55, -105, 8), key3(330, 35, -100, 10), key3(kEnd, 20, -90, 12)},
         {key3(0, 0, 0, 85), key3(kEnd, 0, 0, 80)}, 28.0f);
  {
    // camara3 orbits the goddess once every 330 frames.
    std::vector<TdsKey> orbit;
    for (int i = 0; i <= 12; ++i) {
      float a = -GEN_PI / 2.0f + 2.0f * GEN_PI * (float)i / 6.0f;
      orbit.push_back(key3(i * 55, 100.0f * std::cos(a), 100.0f * std::sin(a), 60.0f + 15.0f * std::sin(a * 2.0f)));
    }
    camera(&g, "camara3", orbit, {key3v(0, body)}, 35.0f);
  }
  {
    // camara4 spirals down from above between frames 230 and 400.
    std::vector<TdsKey> spiral;
    for (int i = 0; i <= 12; ++i) {
      float s = (float)i / 12.0f;
      float a = 0.3f + s * 2.5f * GEN_PI;
      float r = 50.0f + 130.0f * s, z = 300.0f - 220.0f * s;
      spiral.push_back(key3(i * 55, r * std::cos(a), r * std::sin(a), z));
    }
    camera(&g, "camara4", spiral, {key3v(0, body)}, 28.0f);
  }
  camera(&g, "camara5lej", {key3(0, -260, -300, 130), key3(kEnd, -200, -340, 110)}, {key3(0, 0, 0, 70)}, 35.0f);
  camera(&g, "camara6med", {key3(0, 150, -120, 75), key3(kEnd, 110, -150, 60)}, {key3v(0, body)}, 35.0f);
  camera(&g, "camara7cer", {key3(0, 18, -28, 90), key3(90, 0, -32, 91), key3(180, -18, -28, 90), key3(kEnd, -25, -20, 88)},
         {key3v(0, face)}, 50.0f);
  camera(&g, "camara8",
         {key3(0, -240, -185, 45), key3(150, -220, -185, 45), key3(215, 200, -185, 45), key3(470, -220, -190, 40),
          key3(540, 220, -190, 40), key3(kEnd, 260, -190, 40)},
         {key3v(0, body)}, 35.0f);
  camera(&g, "camara9", {key3(0, 80, -75, 12), key3(330, 15, -100, 120), key3(kEnd, -50, -80, 240)},
         {key3(0, 0, 0, 50), key3(kEnd, 0, 0, 60)}, 35.0f);
  {
    std::vector<TdsKey> roll_path;
    for (int i = 0; i <= 12; ++i) {
      float a = GEN_PI * 0.2f + GEN_PI * (float)i / 12.0f;
      roll_path.push_back(key3(i * 55, 170.0f * std::cos(a), -170.0f * std::sin(a), 90.0f));
    }
    int c = camera(&g, "camara13", roll_path, {key3v(0, body)}, 35.0f);
    TdsTrack& roll = gs_node(&g, c).roll;
    roll.keys = {key1(0, 0.0f)};
    for (int f = 60; f <= kEnd; f += 60) roll.keys.push_back(tcb(key1(f, (f / 60) % 2 ? 25.0f : -25.0f), 0.3f, 0, 0));
    TdsTrack& fov = gs_node(&g, c).fov;
    fov.keys = {key1(0, 63.0f), key1(330, 50.0f), key1(kEnd, 70.0f)};
  }

  if (!ok) return 0;
  return gs_write(&g, dir + "/diosa.3ds");
}
