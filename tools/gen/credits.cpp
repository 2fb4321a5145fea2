// The credits scene: six floating panels, each textured with a line of
// credits or greetings, drift in a dark space with a few glows and
// additive sparkles. Camera01 glides past the row; Camera02 (orders 26 and
// 27, frames about 220 to 367) looks along it from an angle.
#include "gen/genlib.h"

namespace {

// Last frame of the scene; position keys are set every 75 frames from 0 to here (9 keys) and
// rotation keys every 100.
const int kEnd = 600;

struct Panel {
  const char* title;
  const char* name;
};

const Panel kPanels[6] = {
    {"CODE", "PIM"},
    {"MUSIC", "TORVIL"},
    {"GRAPHICS", "SORBETTO & M5K"},
    {"GREETINGS TO", "NULLSTAR  KOBALT FOX"},
    {"AND TO", "HEXAGONE  ORBITAL WASPS"},
    {"SEE YOU AT", "VELMORA PARTY 2"},
};

// Draws a 256x128 panel: noise background that brightens towards the bottom, a 4-pixel orange
// border, then the title mixed in by its coverage towards a warm colour and the name towards
// white. Returns 0 if either text cannot be laid out, else what img_write_tga returns.
int panel_texture(const Panel& p, int index, const std::string& path) {
  const int w = 256, h = 128;
  std::vector<float> title, name;
  if (!text_cover(p.title, w, h, 28, w * 0.5f, 30.0f, 220.0f, 26.0f, &title)) return 0;
  if (!text_cover(p.name, w, h, 40, w * 0.5f, 80.0f, 228.0f, 40.0f, &name)) return 0;
  GImage im = img_new(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Seed 200 + index gives each panel its own noise.
      float n = fbm2(x / 32.0f, y / 32.0f, 8, 3, 200u + (uint32_t)index);
      float t = (float)y / (float)h;
      bool border = x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
      float r = 0.04f + 0.08f * n, g = 0.05f + 0.08f * n + 0.05f * t, b = 0.15f + 0.15f * n + 0.1f * t;
      if (border) r = 0.9f, g = 0.6f, b = 0.2f;
      float ct = title[(size_t)y * w + x], cn = name[(size_t)y * w + x];
      r = mixf(r, 1.0f, ct), g = mixf(g, 0.75f, ct), b = mixf(b, 0.3f, ct);
      // The name is mixed after the title, so where both cover a pixel the name's white wins.
      r = mixf(r, 1.0f, cn), g = mixf(g, 1.0f, cn), b = mixf(b, 1.0f, cn);
      img_set(&im, x, y, r, g, b);
    }
  return img_write_tga(im, path);
}

}  // namespace

// ok collects every write with &=, so a failed texture does not stop the rest from being written,
// but it does keep the scene file from being written.
int gen_credits(const std::string& dir) {
  int ok = 1;
  for (int i = 0; i < 6; ++i) {
    char file[32];
    snprintf(file, sizeof file, "/panel%d.tga", i + 1);
    ok &= panel_texture(kPanels[i], i, dir + file);
  }
  GImage star = img_new(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // Maps pixel centres to -1..1: x = 0 gives 0.5/32 - 1 = -0.984, and x = 63 gives 0.984.
      float dx = (x + 0.5f) / 32.0f - 1.0f, dy = (y + 0.5f) / 32.0f - 1.0f;
      // Squared radial falloff: 1 at the centre and 0 from radius 1 outwards.
      float g = std::pow(clampf(1.0f - std::sqrt(dx * dx + dy * dy), 0, 1), 2.0f);
      // A thin vertical streak, nonzero only where |dx| < 1/8, fading along y; the next line is
      // its horizontal twin. At the centre the three terms add up to 2.2.
      g += 0.6f * std::pow(clampf(1.0f - std::fabs(dx) * 8.0f, 0, 1) * clampf(1.0f - std::fabs(dy), 0, 1), 2.0f);
      g += 0.6f * std::pow(clampf(1.0f - std::fabs(dy) * 8.0f, 0, 1) * clampf(1.0f - std::fabs(dx), 0, 1), 2.0f);
      img_set(&star, x, y, g * 0.8f, g * 0.9f, g);
    }
  ok &= img_write_tga(star, dir + "/star.tga");

  GScene g;
  g.s.start_frame = 0;
  g.s.end_frame = kEnd;
  TdsMaterial* sparkle = gs_material(&g, "Sparkle", "star.tga");
  sparkle->additive = true;
  sparkle->self_illum = 100;

  for (int i = 0; i < 6; ++i) {
    char mat[16], file[16], name[16];
    snprintf(mat, sizeof mat, "PanelInk%d", i + 1);
    snprintf(file, sizeof file, "panel%d.tga", i + 1);
    snprintf(name, sizeof name, "panel%d", i + 1);
    TdsMaterial* m = gs_material(&g, mat, file);
    m->shading = TDS_SHADE_FLAT;
    m->two_sided = true;
    // Panels sit 110 apart in x, from -275 to 275; y alternates between 0 and 10, and z is 20
    // sin(1.7 i).
    TdsVec3 at = v3(-275.0f + 110.0f * (float)i, 10.0f * (float)(i % 2), 20.0f * std::sin((float)i * 1.7f));
    int n = gs_object(&g, name, gm_box(80, 2, 40), mat, at, -1, false);
    TdsNode& node = gs_node(&g, n);
    // Bobbing up and down; a slow sway about the vertical.
    node.pos.keys.clear();
    // Replaces the position keys with a 6-unit bob on z, phase-shifted per panel.
    for (int f = 0; f <= kEnd; f += 75)
      node.pos.keys.push_back(key3(f, at.x, at.y, at.z + 6.0f * std::sin((float)f * 0.02f + (float)i)));
    node.rot.keys = {keyrot(0, 0.0f, v3(0, 0, 1))};
    float prev = 0.0f;
    for (int f = 100; f <= kEnd; f += 100) {
      float a = 0.25f * std::sin((float)f * 0.013f + (float)i * 2.0f);
      // Each key holds a - prev, the change from the previous key's angle, so the angles summed
      // along the track follow 0.25 sin(0.013 f + 2 i).
      node.rot.keys.push_back(tcb(keyrot(f, a - prev, v3(0, 0, 1)), 0, 0, 0, 0.3f, 0.3f));
      prev = a;
    }
  }

  // Sparkles: small additive stars drifting upwards.
  for (int i = 0; i < 12; ++i) {
    // A four-pointed star, extruded thin.
    std::vector<float> outline;
    for (int k = 0; k < 8; ++k) {
      // Even k gives an outer point at radius 4.5 and odd k an inner corner at 1.3, 45 degrees
      // apart, making four points.
      float a = GEN_PI * 0.25f * (float)k, r = k % 2 ? 1.3f : 4.5f;
      outline.push_back(r * std::cos(a));
      outline.push_back(r * std::sin(a));
    }
    GMesh oct = gm_extrude(outline, 1.0f);
    gm_rotate_x(&oct, GEN_PI / 2.0f);
    char name[16];
    snprintf(name, sizeof name, "sparkle%02d", i + 1);
    // Different hash seeds for y, z and the rise keep the sparkles' offsets apart.
    TdsVec3 at = v3(-330.0f + 60.0f * (float)i, -40.0f + 120.0f * hash01((uint32_t)i + 300u),
                    -60.0f + 40.0f * hash01((uint32_t)i + 310u));
    int n = gs_object(&g, name, oct, "Sparkle", at, -1, false);
    TdsNode& node = gs_node(&g, n);
    // Each sparkle rises 120 plus a hashed extra of up to 40 times hash01 over the whole scene.
    node.pos.keys = {key3v(0, at), key3v(kEnd, vadd(at, v3(0, 0, 120.0f + 40.0f * hash01((uint32_t)i))))};
    track_spin(&node.rot, 0, kEnd, 60, 0.05f, v3(0.3f, 0.2f, 1.0f));
  }

  for (int i = 0; i < 4; ++i) {
    char name[16];
    snprintf(name, sizeof name, "glow%d", i + 1);
    // Odd glows are warm and even ones cool.
    TdsRgb c = i % 2 ? TdsRgb{1.0f, 0.6f, 0.3f} : TdsRgb{0.4f, 0.6f, 1.0f};
    TdsVec3 at = v3(-220.0f + 150.0f * (float)i, 80.0f, 50.0f - 30.0f * (float)(i % 2));
    int l = gs_omni(&g, name, at, c);
    gs_node(&g, l).pos.keys = {key3v(0, at), key3v(kEnd, vadd(at, v3(40, -20, 10)))};
    TdsTrack& col = gs_node(&g, l).color;
    // The colour dims to half at frame 300 and returns by the end.
    col.keys = {key3(0, c.r, c.g, c.b), key3(kEnd / 2, c.r * 0.5f, c.g * 0.5f, c.b * 0.5f), key3(kEnd, c.r, c.g, c.b)};
  }

  // Camera01: panels 1-3 during frames 0-220, 4-6 during 367-590; it moves
  // on quickly while Camera02 is on screen.
  int c1 = gs_camera(&g, "Camera01", v3(-420, -150, 30), v3(-250, 0, 10), 35.0f);
  gs_node(&g, c1).pos.keys = {key3(0, -420, -150, 30), key3(110, -270, -140, 15), key3(220, -90, -150, 25),
                              key3(367, -10, -150, 20), key3(480, 120, -140, 10),
                              tcb(key3(kEnd, 215, -105, 12), 0, 0, 0, 1.0f, 0)};
  // c1 + 1 is the node whose keys begin at the target passed to gs_camera, (-250, 0, 10), so these
  // keys steer where Camera01 looks.
  gs_node(&g, c1 + 1).pos.keys = {key3(0, -250, 0, 10), key3(110, -130, 0, 5), key3(220, 40, 0, 10),
                                  key3(367, 110, 0, 10), key3(480, 230, 0, 5),
                                  tcb(key3(kEnd, 280, 0, 20), 0, 0, 0, 1.0f, 0)};
  // Roll swings from -4 to 4 and back over the scene.
  gs_node(&g, c1).roll.keys = {key1(0, -4.0f), key1(300, 4.0f), key1(kEnd, -4.0f)};
  // Camera02 looks down the row from the left, drifting in.
  int c2 = gs_camera(&g, "Camera02", v3(-340, -170, 80), v3(0, 0, 0), 28.0f);
  gs_node(&g, c2).pos.keys = {key3(0, -340, -170, 80), key3(220, -330, -165, 75), key3(367, -260, -150, 40),
                              key3(kEnd, -240, -140, 35)};
  gs_node(&g, c2 + 1).pos.keys = {key3(0, -60, 0, 10), key3(220, -40, 0, 10), key3(367, 60, 0, 0),
                                  key3(kEnd, 80, 0, 0)};

  // The scene is written only if every texture was written.
  if (!ok) return 0;
  return gs_write(&g, dir + "/credits.3ds");
}
