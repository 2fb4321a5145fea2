// The leech scene: a segmented worm crawls round a wet cave. Its twelve
// segments hang one below the other under a dummy (hierarchy), undulating
// through rotation keys with tension, continuity and bias; the head's
// mouth opens and shuts by a morph track between two hidden targets;
// spikes on its back appear and vanish through hide tracks. A spot light
// shines from above; two glow-worms hang from the dome.
#include "gen/genlib.h"

namespace {

const int kEnd = 740;
const int kSegments = 12;

void textures(const std::string& dir, int* ok) {
  GImage slime = img_new(128, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      float n = fbm2(x / 16.0f, y / 16.0f, 8, 5, 121);
      float ring = 0.75f + 0.25f * std::cos(y / 128.0f * 2.0f * GEN_PI * 4.0f);  // segment creases
      float wet = std::pow(clampf(n * 1.6f - 0.55f, 0, 1), 3.0f);
      img_set(&slime, x, y, (0.25f + 0.3f * n) * ring + wet, (0.45f + 0.35f * n) * ring + wet,
              (0.12f + 0.1f * n) * ring + wet * 0.8f);
    }
  *ok &= img_write_tga(slime, dir + "/slime.tga");

  // Cave rock: a one-plane PCX on a brown-violet ramp.
  GImage rock = img_new(256, 256);
  std::vector<uint8_t> pal = palette_ramp({{0.02f, 0.01f, 0.02f}, {0.2f, 0.1f, 0.15f}, {0.45f, 0.3f, 0.25f},
                                           {0.65f, 0.6f, 0.45f}});
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      float n = fbm2(x / 32.0f, y / 32.0f, 8, 5, 131);
      float crack = std::fabs(noise2(x / 20.0f, y / 20.0f, 12, 137) - 0.5f) < 0.03f ? 0.4f : 1.0f;
      int k = (int)clampf(n * crack * 255.0f, 0, 255);
      rock.rgb[((size_t)y * 256 + x) * 3] = pal[k * 3];
      rock.rgb[((size_t)y * 256 + x) * 3 + 1] = pal[k * 3 + 1];
      rock.rgb[((size_t)y * 256 + x) * 3 + 2] = pal[k * 3 + 2];
    }
  *ok &= img_write_pcx8(rock, pal, dir + "/cave.pcx");

  // The head: slime behind, a dark red maw at the front (v near 1, where
  // the jaws part) and two yellow eyes on top (u = 0.75 is the top).
  GImage head = img_new(128, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      float u = (x + 0.5f) / 128.0f, v = 1.0f - (y + 0.5f) / 128.0f;
      float sr, sg, sb;
      img_get(slime, x, y, &sr, &sg, &sb);
      float maw = smoothstep(0.78f, 0.86f, v);
      float r = mixf(sr, 0.55f, maw), g = mixf(sg, 0.05f, maw), b = mixf(sb, 0.12f, maw);
      for (int e = -1; e <= 1; e += 2) {
        float ex = (u - (0.75f + 0.07f * (float)e)) / 0.035f, ey = (v - 0.68f) / 0.05f;
        float d = ex * ex + ey * ey;
        if (d < 1.0f) r = 1.0f, g = 0.9f, b = 0.1f;
        if (d < 0.25f) r = 0.05f, g = 0.05f, b = 0.0f;
      }
      img_set(&head, x, y, r, g, b);
    }
  *ok &= img_write_tga(head, dir + "/head.tga");

  GImage spike = img_new(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      float t = (float)y / 63.0f;  // top of the picture: the tips
      img_set(&spike, x, y, 0.9f, 0.85f - 0.6f * (1.0f - t), 0.7f - 0.6f * (1.0f - t));
    }
  *ok &= img_write_tga(spike, dir + "/spike.tga");
}

float cave_bump(float angle, float z) {
  return 1.0f + 0.12f * (noise2(angle * 3.0f, z / 30.0f, 19, 141) - 0.5f);
}

float floor_height(float x, float y) { return 8.0f * (fbm2(x / 60.0f + 20.0f, y / 60.0f + 20.0f, 64, 3, 151) - 0.5f); }

// The head: an egg pointing along +y; `open` parts the jaws at the front.
GMesh head_mesh(float open) {
  GMesh h = gm_sphere(8.0f, 16, 12);
  gm_scale(&h, v3(1.35f, 1.5f, 1.2f));  // a big head, so the mouth reads from afar
  gm_rotate_x(&h, -GEN_PI / 2.0f);  // pole axis from z onto y
  for (TdsVec3& p : h.p) {
    if (p.y > 1.5f) {
      float k = (p.y - 1.5f) / 10.5f;
      float side = p.z >= 0 ? 1.0f : -1.0f;
      p.z += side * open * 9.0f * k;
      p.y += open * 3.0f * k;
    }
  }
  return h;
}

}  // namespace

int gen_leech(const std::string& dir) {
  int ok = 1;
  textures(dir, &ok);
  GScene g;
  g.s.start_frame = 0;
  g.s.end_frame = kEnd;

  gs_material(&g, "Slime", "slime.tga")->shading = TDS_SHADE_PHONG;
  gs_material(&g, "LeechHead", "head.tga")->shading = TDS_SHADE_PHONG;
  gs_material(&g, "CaveRock", "cave.pcx");
  gs_material(&g, "Spike", "spike.tga")->shading = TDS_SHADE_FLAT;

  // The dome (seen from inside) and the floor.
  std::vector<float> r, z;
  for (int i = 0; i <= 10; ++i) {
    float a = 0.5f * GEN_PI * (float)i / 10.0f;
    r.push_back(260.0f * std::cos(a));
    z.push_back(-10.0f + 180.0f * std::sin(a));
  }
  r.back() = 0.0f;
  GMesh dome = gm_lathe(r, z, 32, 6.0f, cave_bump);
  gm_uv_scale(&dome, 1.0f, 3.0f);
  gm_flip(&dome);
  gs_object(&g, "cavedome", dome, "CaveRock", v3(0, 0, 0), -1, true);
  GMesh ground = gm_grid(560, 560, 28, 28, 5.0f, floor_height);
  gs_object(&g, "cavefloor", ground, "CaveRock", v3(0, 0, -2), -1, true);

  // The worm. The dummy crawls round a circle, heading along it.
  int root = gs_dummy(&g, "leechroot", v3(60, 0, 12));
  {
    TdsNode& n = gs_node(&g, root);
    track_circle(&n.pos, 0, kEnd, 16, v3(0, 0, 0), 60.0f, 0.0f, 1.6f * GEN_PI, 12.0f);
    // Heading: angle a about z turns the worm's +y onto the circle's tangent.
    n.rot.keys = {keyrot(0, 0.0f, v3(0, 0, 1))};
    for (int i = 1; i <= 16; ++i) n.rot.keys.push_back(keyrot(kEnd * i / 16, 1.6f * GEN_PI / 16.0f, v3(0, 0, 1)));
  }

  // Morph targets: hidden objects with the head's own topology.
  int shut = gs_object(&g, "mouthshut", head_mesh(0.0f), "LeechHead", v3(0, 0, 0), -1, true);
  gs_node(&g, shut).flags1 = TDS_NODE_HIDDEN;
  int open = gs_object(&g, "mouthopen", head_mesh(1.0f), "LeechHead", v3(0, 0, 0), -1, true);
  gs_node(&g, open).flags1 = TDS_NODE_HIDDEN;

  int parent = root;
  for (int k = 0; k < kSegments; ++k) {
    char name[16];
    snprintf(name, sizeof name, "segment%02d", k + 1);
    float s = 1.0f - 0.05f * (float)k;
    GMesh seg = k == 0 ? head_mesh(0.0f) : gm_sphere(8.0f * s, 14, 10);
    if (k) gm_scale(&seg, v3(1.0f, 1.3f, 0.85f));
    TdsVec3 at = k == 0 ? v3(0, 0, 0) : v3(0, k == 1 ? -15.0f : -11.5f * s, 0);
    int n = gs_object(&g, name, seg, k == 0 ? "LeechHead" : "Slime", at, parent, true);
    TdsNode& node = gs_node(&g, n);
    // Undulation: a wave running down the body; each key's turn is relative
    // to the one before. Tension, continuity and bias vary along the body.
    float amp = 0.18f + 0.02f * (float)k, phase = 0.6f * (float)k;
    node.rot.keys = {keyrot(0, 0.0f, v3(0, 0, 1))};
    float prev = 0.0f;
    for (int f = 12; f <= kEnd; f += 12) {
      float a = amp * std::sin((float)f * 0.11f - phase);
      float t = 0.1f * (float)(k % 3), c = k % 2 ? 0.2f : -0.2f, b = k % 4 < 2 ? 0.3f : -0.3f;
      node.rot.keys.push_back(tcb(keyrot(f, a - prev, v3(0, 0, 1)), t, c, b));
      prev = a;
    }
    // The body breathes.
    node.scale.keys = {key3(0, 1, 1, 1), tcb(key3(60 + 7 * k, 1.08f, 1, 1.08f), 0, 0, 0, 0.5f, 0.5f),
                       key3(140 + 7 * k, 1, 1, 1)};
    node.scale.mode = TDS_TRACK_REPEAT;
    if (k == 0) {
      // The mouth opens and shuts; the head rears up now and then.
      for (int f = 0; f <= kEnd; f += 40) {
        TdsKey key;
        key.frame = f;
        key.morph = (f / 40) % 2 ? "mouthopen" : "mouthshut";
        key.ease_to = 0.4f;
        key.ease_from = 0.4f;
        node.morph.keys.push_back(key);
      }
    }
    if (k >= 2 && k <= 9) {
      // A spike on the back, shown and hidden in turn.
      GMesh sp = gm_lathe({2.5f, 0.0f}, {0.0f, 9.0f}, 6, 1.0f);
      snprintf(name, sizeof name, "spike%02d", k - 1);
      int spn = gs_object(&g, name, sp, "Spike", v3(0, 0, 5.5f * s), n, false);
      TdsTrack& hide = gs_node(&g, spn).hide;
      for (int f = 30 + 17 * k; f <= kEnd; f += 90 + 11 * (k % 3)) {
        TdsKey key;
        key.frame = f;
        hide.keys.push_back(key);
      }
    }
    parent = n;
  }

  int spot = gs_spot(&g, "cavespot", v3(30, -40, 230), v3(0, 0, 0), {0.8f, 1.0f, 0.8f}, 25.0f, 45.0f);
  gs_node(&g, spot + 1).pos.keys = {key3(0, 60, 0, 10), key3(kEnd / 2, -40, 40, 10), key3(kEnd, 30, -50, 10)};
  for (int i = 0; i < 2; ++i) {
    int l = gs_omni(&g, i ? "glowworm2" : "glowworm1", v3(i ? -150.0f : 140.0f, i ? 120.0f : -60.0f, 120.0f),
                    {0.5f, 1.0f, 0.6f});
    TdsTrack& c = gs_node(&g, l).color;
    c.keys.clear();
    for (int f = 0; f <= kEnd; f += 37) {
      float k = 0.3f + 0.7f * hash01((uint32_t)(f + i * 999));
      c.keys.push_back(key3(f, 0.5f * k, k, 0.6f * k));
    }
  }

  int cam = gs_camera(&g, "Camera01", v3(170, -90, 95), v3(40, 20, 10), 35.0f);
  {
    TdsNode& n = gs_node(&g, cam);
    track_circle(&n.pos, 0, kEnd, 10, v3(0, 0, 0), 175.0f, -0.5f, -0.5f + 1.3f * GEN_PI, 65.0f);
    for (size_t i = 0; i < n.pos.keys.size(); ++i) n.pos.keys[i].v[2] = 80.0f + 20.0f * std::sin((float)i);
    // The target follows the worm's head round its circle, a little behind.
    track_circle(&gs_node(&g, cam + 1).pos, 0, kEnd, 16, v3(0, 0, 0), 45.0f, -0.5f, -0.5f + 1.6f * GEN_PI, 8.0f);
  }

  if (!ok) return 0;
  return gs_write(&g, dir + "/leech.3ds");
}
