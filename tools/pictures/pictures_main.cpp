// The picture generator: writes every overlay picture of the production
// (the loading screen, the light glow, the logo emblem, the credits and
// countdown cards, the party picture, the tunnel signs and the closing
// picture) as 24-bit TGA files stored top row first.
//
//   velmora-pictures OUT_DIR [FONT_FILE]
//
// writes OUT_DIR/loading.tga, OUT_DIR/light/light.tga, OUT_DIR/logo/...,
// creating the sub-directories. Every picture except the loading screen is
// added onto the frame, so those are bright shapes on pure black with a
// black border. Same bytes on every run.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "paint.h"
#include "writers/text_raster.h"

// The palette: cool cyan and violet neon with white-hot cores.
static const Rgb kCyan = {0.25f, 0.85f, 1.0f};
static const Rgb kIce = {0.80f, 0.97f, 1.0f};
static const Rgb kViolet = {0.55f, 0.30f, 1.0f};
static const Rgb kMagenta = {0.85f, 0.30f, 0.95f};
static const Rgb kDeep = {0.20f, 0.10f, 0.55f};

struct PictureRun {
  TextFont* font;
  std::string out_dir;
  int failures;
};

// A written file name relative to the output directory, e.g. "present/code.tga".
static void save(PictureRun* run, Canvas* canvas, const char* name, int black_border) {
  if (black_border) canvas_black_border(canvas, 6);
  std::string path = run->out_dir + "/" + name;
  if (!canvas_write_tga(*canvas, path.c_str())) {
    fprintf(stderr, "velmora-pictures: cannot write %s\n", path.c_str());
    run->failures++;
  }
}

// Neon lettering from a coverage shape: a wide faint halo, a tighter halo,
// a bright tube along the outside of the letters and the letters filled
// with a vertical gradient (brighter at the top).
struct NeonStyle {
  Rgb fill_top;
  Rgb fill_bottom;
  Rgb edge;
  Rgb halo;
  int edge_radius;  // pixels
  int halo_radius;  // pixels
};

static void add_neon(Canvas* canvas, const Mask& shape, const NeonStyle& style, float y0,
                     float y1) {
  Mask grown = mask_dilate(shape, style.edge_radius);
  Mask wide = mask_blur(grown, style.halo_radius * 3);
  canvas_add_mask(canvas, wide, rgb_scale(style.halo, 0.45f));
  Mask near = mask_blur(grown, style.halo_radius);
  canvas_add_mask(canvas, near, rgb_scale(style.halo, 0.7f));
  Mask edge = mask_outline(shape, style.edge_radius);
  canvas_add_mask(canvas, edge, style.edge);
  canvas_add_mask_vgradient(canvas, shape, style.fill_top, style.fill_bottom, y0, y1);
}

// The ink box of `text` centred on (cx, cy) as rows y0..y1, for gradients.
static void text_rows(TextFont* font, const char* text, int size, int tracking, float cy,
                      float* y0, float* y1) {
  TextMetrics m;
  text_measure(font, text, size, tracking, &m);
  float h = static_cast<float>(m.ink_bottom - m.ink_top);
  *y0 = cy - 0.5f * h;
  *y1 = cy + 0.5f * h;
}

// One line of neon text fitted into max_w x max_h pixels (at most max_size).
static int neon_line(PictureRun* run, Canvas* canvas, const char* text, int tracking, float cx,
                     float cy, int max_w, int max_h, int max_size, const NeonStyle& style) {
  int size = text_fit_size(run->font, text, tracking, max_w, max_h, max_size);
  if (size == 0) {
    fprintf(stderr, "velmora-pictures: cannot fit \"%s\"\n", text);
    run->failures++;
    return 0;
  }
  Mask shape = mask_make(canvas->width, canvas->height);
  mask_text(&shape, run->font, text, size, tracking, cx, cy);
  float y0, y1;
  text_rows(run->font, text, size, tracking, cy, &y0, &y1);
  add_neon(canvas, shape, style, y0, y1);
  return size;
}

// A thin horizontal light streak centred on (cx, cy): brightest in the
// middle, fading out at half_length pixels to either side.
static void add_streak(Canvas* canvas, float cx, float cy, float half_length, float thickness,
                       Rgb c) {
  for (int y = 0; y < canvas->height; y++) {
    float dy = std::fabs(static_cast<float>(y) + 0.5f - cy);
    float ky = std::exp(-dy / thickness);
    if (ky < 0.002f) continue;
    for (int x = 0; x < canvas->width; x++) {
      float dx = std::fabs(static_cast<float>(x) + 0.5f - cx);
      if (dx >= half_length) continue;
      float kx = 1.0f - dx / half_length;
      float k = ky * kx * kx * kx;
      float* p = &canvas->rgb[(static_cast<size_t>(y) * canvas->width + x) * 3];
      p[0] += c.r * k;
      p[1] += c.g * k;
      p[2] += c.b * k;
    }
  }
}

// Adds a shape as a glowing tube: soft halo plus the shape itself.
static void add_tube(Canvas* canvas, const Mask& shape, Rgb core, Rgb halo, int halo_radius) {
  Mask soft = mask_blur(shape, halo_radius);
  canvas_add_mask(canvas, soft, rgb_scale(halo, 1.6f));
  canvas_add_mask(canvas, shape, core);
}

// Large lettering: white-hot tops cooling to periwinkle, violet tube.
static const NeonStyle kTitleStyle = {kIce, {0.50f, 0.60f, 1.0f}, kViolet, kViolet, 2, 5};
static const NeonStyle kCyanStyle = {kIce, kCyan, kCyan, kDeep, 2, 4};
// Small lettering (under ~24 pixels): a one-pixel tube keeps the counters open.
static const NeonStyle kSmallCyanStyle = {kIce, kCyan, rgb_scale(kCyan, 0.6f), kDeep, 1, 3};
// Sign lettering: mid-sized, a one-pixel bright tube.
static const NeonStyle kSignStyle = {kIce, kCyan, kCyan, kDeep, 1, 3};
static const NeonStyle kSmallVioletStyle = {{0.95f, 0.85f, 1.0f}, {0.75f, 0.55f, 1.0f},
                                            rgb_scale(kMagenta, 0.6f), kDeep, 1, 3};

// data\light\light.tga: the light glow sprite, a white core fading through
// pale cyan to black well inside the square (drawn with linear filtering
// and repeat wrapping, so the edges must be black).
static void make_light(PictureRun* run) {
  Canvas c = canvas_make(64, 64);
  canvas_add_radial(&c, 32.0f, 32.0f, 31.0f, 2.0f, {0.55f, 0.80f, 0.95f});
  canvas_add_radial(&c, 32.0f, 32.0f, 14.0f, 1.6f, {0.7f, 0.7f, 0.7f});
  save(run, &c, "light/light.tga", 1);
}

// data\logo\alfa.tga: the party's emblem: "VP2" in neon inside a double
// ring with four ticks and a horizontal lens streak.
static void make_alfa(PictureRun* run) {
  Canvas c = canvas_make(256, 256);
  canvas_add_radial(&c, 128.0f, 128.0f, 120.0f, 2.0f, rgb_scale(kDeep, 0.6f));
  Mask rings = mask_make(256, 256);
  mask_ring(&rings, 128.0f, 128.0f, 104.0f, 4.0f);
  mask_ring(&rings, 128.0f, 128.0f, 93.0f, 1.5f);
  for (int i = 0; i < 4; i++) {
    float a = 1.5707963f * static_cast<float>(i);
    float sx = std::sin(a), sy = -std::cos(a);
    mask_line(&rings, 128.0f + sx * 108.0f, 128.0f + sy * 108.0f, 128.0f + sx * 118.0f,
              128.0f + sy * 118.0f, 3.0f);
  }
  add_tube(&c, rings, kCyan, kViolet, 5);
  neon_line(run, &c, "VP2", 4, 128.0f, 128.0f, 150, 80, 120, kTitleStyle);
  add_streak(&c, 128.0f, 128.0f, 124.0f, 1.4f, rgb_scale(kIce, 0.9f));
  save(run, &c, "logo/alfa.tga", 1);
}

// Corner brackets around a box: L-shaped marks at the four corners.
static void mask_brackets(Mask* m, float x0, float y0, float x1, float y1, float arm, float w) {
  mask_line(m, x0, y0, x0 + arm, y0, w);
  mask_line(m, x0, y0, x0, y0 + arm, w);
  mask_line(m, x1, y0, x1 - arm, y0, w);
  mask_line(m, x1, y0, x1, y0 + arm, w);
  mask_line(m, x0, y1, x0 + arm, y1, w);
  mask_line(m, x0, y1, x0, y1 - arm, w);
  mask_line(m, x1, y1, x1 - arm, y1, w);
  mask_line(m, x1, y1, x1, y1 - arm, w);
}

// data\present\<category>.tga: the category word in cyan neon between
// violet corner brackets.
static void make_category(PictureRun* run, const char* file, const char* word) {
  Canvas c = canvas_make(256, 256);
  Mask frame = mask_make(256, 256);
  mask_brackets(&frame, 16.0f, 84.0f, 240.0f, 172.0f, 22.0f, 3.0f);
  add_tube(&c, frame, kViolet, kDeep, 4);
  neon_line(run, &c, word, 3, 128.0f, 128.0f, 196, 56, 64, kCyanStyle);
  save(run, &c, file, 1);
}

// data\present\<name>.tga: the handle large in white-cyan neon, the role
// small and spaced in violet beneath it, a thin rule between them.
static void make_name(PictureRun* run, const char* file, const char* name, const char* role) {
  Canvas c = canvas_make(256, 256);
  neon_line(run, &c, name, 2, 128.0f, 108.0f, 184, 70, 92, kTitleStyle);
  Mask rule = mask_make(256, 256);
  mask_line(&rule, 58.0f, 158.0f, 198.0f, 158.0f, 1.5f);
  add_tube(&c, rule, rgb_scale(kCyan, 0.8f), kDeep, 3);
  neon_line(run, &c, role, 6, 128.0f, 184.0f, 150, 20, 20, kSmallVioletStyle);
  save(run, &c, file, 1);
}

// data\present\<n>.tga: the countdown number inside a dial whose lit arc
// shows how much of the count is left (full at 15, one step at 0).
static void make_number(PictureRun* run, int n) {
  Canvas c = canvas_make(256, 256);
  const float two_pi = 6.28318530718f;
  Mask dial = mask_make(256, 256);
  mask_ring(&dial, 128.0f, 128.0f, 110.0f, 1.5f);
  for (int i = 0; i < 16; i++) {
    float a = two_pi * static_cast<float>(i) / 16.0f;
    float sx = std::sin(a), sy = -std::cos(a);
    mask_line(&dial, 128.0f + sx * 96.0f, 128.0f + sy * 96.0f, 128.0f + sx * 103.0f,
              128.0f + sy * 103.0f, 2.0f);
  }
  add_tube(&c, dial, rgb_scale(kViolet, 0.7f), kDeep, 3);
  Mask arc = mask_make(256, 256);
  mask_arc(&arc, 128.0f, 128.0f, 110.0f, 5.0f, 0.0f, two_pi * static_cast<float>(n + 1) / 16.0f);
  add_tube(&c, arc, kCyan, kViolet, 5);
  char text[8];
  snprintf(text, sizeof text, "%d", n);
  neon_line(run, &c, text, 2, 128.0f, 128.0f, 140, 100, 140, kTitleStyle);
  char file[32];
  snprintf(file, sizeof file, "present/%d.tga", n);
  save(run, &c, file, 1);
}

// data\present\vp2.tga: the party picture. It grows until only its middle
// half shows, so the lettering sits in the central 256 pixels: a huge dim
// outlined "2" behind the title line, the dates beneath, a lens streak.
static void make_vp2(PictureRun* run) {
  Canvas c = canvas_make(512, 512);
  canvas_add_radial(&c, 256.0f, 256.0f, 240.0f, 1.8f, rgb_scale(kDeep, 0.7f));
  Mask big = mask_make(512, 512);
  mask_text(&big, run->font, "2", 330, 0, 256.0f, 250.0f);
  Mask big_edge = mask_outline(big, 3);
  add_tube(&c, big_edge, rgb_scale(kViolet, 0.55f), kDeep, 6);
  Mask rings = mask_make(512, 512);
  mask_ring(&rings, 256.0f, 256.0f, 196.0f, 2.0f);
  add_tube(&c, rings, rgb_scale(kCyan, 0.5f), kDeep, 5);
  // At its largest (half-size 1.0) only the middle 256 x 192 pixels show:
  // the title fits inside that, so it is whole on the last row too.
  neon_line(run, &c, "VELMORA PARTY 2", 2, 256.0f, 238.0f, 250, 40, 48, kTitleStyle);
  neon_line(run, &c, "19-22 ABRIL", 7, 256.0f, 292.0f, 190, 24, 26, kSmallVioletStyle);
  add_streak(&c, 256.0f, 264.0f, 220.0f, 1.3f, rgb_scale(kIce, 0.8f));
  save(run, &c, "present/vp2.tga", 1);
}

// data\tunel\<sign>.tga: a sign: a violet neon frame with rounded corners
// around one or two lines of cyan lettering. The signs are placed so far
// off centre that a 4:3 window cuts some of them at row ~92 (top) or ~165
// (bottom) and column ~226, so everything sits in a low band across the
// middle of the square.
static void make_sign(PictureRun* run, const char* file, const char* line1, const char* line2) {
  Canvas c = canvas_make(256, 256);
  Mask frame = mask_make(256, 256);
  mask_round_rect(&frame, 22.0f, 92.0f, 234.0f, 164.0f, 14.0f, 3.0f, 0);
  mask_round_rect(&frame, 28.0f, 98.0f, 228.0f, 158.0f, 9.0f, 1.0f, 0);
  add_tube(&c, frame, kMagenta, kViolet, 4);
  if (line2) {
    // Both lines at one size, as on a painted sign.
    int size1 = text_fit_size(run->font, line1, 2, 180, 22, 40);
    int size2 = text_fit_size(run->font, line2, 2, 180, 22, 40);
    int size = size1 < size2 ? size1 : size2;
    neon_line(run, &c, line1, 2, 128.0f, 114.0f, 180, 22, size, kSignStyle);
    neon_line(run, &c, line2, 2, 128.0f, 143.0f, 180, 22, size, kSignStyle);
  } else {
    neon_line(run, &c, line1, 3, 128.0f, 128.0f, 180, 30, 44, kSignStyle);
  }
  save(run, &c, file, 1);
}

// data\final\fin.tga: the closing picture, drawn with its centre raised a
// tenth of the screen, so its top ~115 rows and bottom ~13 rows fall
// outside a 4:3 window: the emblem, the party's name, the dates and a
// farewell over a glowing horizon line.
static void make_fin(PictureRun* run) {
  Canvas c = canvas_make(512, 512);
  canvas_add_radial(&c, 256.0f, 300.0f, 250.0f, 1.8f, rgb_scale(kDeep, 0.6f));
  Mask ring = mask_make(512, 512);
  mask_ring(&ring, 256.0f, 200.0f, 52.0f, 3.0f);
  add_tube(&c, ring, kCyan, kViolet, 5);
  neon_line(run, &c, "VP2", 2, 256.0f, 200.0f, 72, 40, 48, kCyanStyle);
  neon_line(run, &c, "VELMORA PARTY 2", 2, 256.0f, 296.0f, 420, 52, 64, kTitleStyle);
  neon_line(run, &c, "19-22 ABRIL", 8, 256.0f, 352.0f, 260, 30, 34, kSmallVioletStyle);
  add_streak(&c, 256.0f, 400.0f, 240.0f, 1.6f, kViolet);
  add_streak(&c, 256.0f, 400.0f, 120.0f, 0.9f, kIce);
  neon_line(run, &c, "SEE YOU THERE", 6, 256.0f, 440.0f, 240, 18, 20, kSmallCyanStyle);
  save(run, &c, "final/fin.tga", 1);
}

// data\loading.tga: the loading screen, drawn opaque across the full
// window width; a 4:3 window shows rows 64 to 447 only. A dusk sky with
// stars over a neon perspective grid, the title and a "LOADING" line.
static void make_loading(PictureRun* run) {
  Canvas c = canvas_make(512, 512);
  canvas_fill_vgradient(&c, {0.01f, 0.01f, 0.05f}, {0.10f, 0.03f, 0.16f});
  // Stars: hashed positions and brightness, fewer near the horizon.
  Mask stars = mask_make(512, 512);
  for (uint32_t i = 0; i < 220; i++) {
    float x = 4.0f + 504.0f * hash01(11, i * 3);
    float y = 4.0f + 320.0f * hash01(11, i * 3 + 1) * hash01(11, i * 3 + 1);
    float r = 0.4f + 0.9f * hash01(11, i * 3 + 2);
    mask_disc(&stars, x, y, r);
  }
  add_tube(&c, stars, {0.7f, 0.75f, 0.9f}, kDeep, 2);
  // Horizon at row 330, a glow above it and a grid below converging on
  // a vanishing point on the horizon.
  const float horizon = 330.0f;
  canvas_add_radial(&c, 256.0f, horizon, 300.0f, 2.2f, {0.35f, 0.10f, 0.45f});
  Mask grid = mask_make(512, 512);
  for (int i = -12; i <= 12; i++) {
    float x_bottom = 256.0f + static_cast<float>(i) * 64.0f;
    mask_line(&grid, 256.0f + static_cast<float>(i) * 6.0f, horizon, x_bottom, 512.0f, 1.3f);
  }
  for (int k = 1; k <= 9; k++) {
    // Rows of a flat floor seen in perspective: spacing grows toward us.
    float z = static_cast<float>(k);
    float y = horizon + 182.0f * (z * z) / 81.0f;
    mask_line(&grid, 0.0f, y, 512.0f, y, 1.0f + 0.15f * z);
  }
  Mask fade = mask_make(512, 512);
  for (int y = 0; y < 512; y++) {
    float t = (static_cast<float>(y) - horizon) / 160.0f;
    float k = t <= 0.0f ? 0.0f : (t >= 1.0f ? 1.0f : t);
    for (int x = 0; x < 512; x++) fade.a[static_cast<size_t>(y) * 512 + x] = 0.25f + 0.75f * k;
  }
  mask_multiply(&grid, fade);
  add_tube(&c, grid, rgb_scale(kMagenta, 0.9f), kViolet, 3);
  add_streak(&c, 256.0f, horizon, 256.0f, 1.8f, {0.9f, 0.5f, 1.0f});
  neon_line(run, &c, "VELMORA PARTY 2", 2, 256.0f, 190.0f, 440, 56, 70, kTitleStyle);
  neon_line(run, &c, "INVITATION", 10, 256.0f, 246.0f, 240, 20, 22, kSmallVioletStyle);
  neon_line(run, &c, "LOADING", 8, 256.0f, 392.0f, 140, 14, 16, kSmallCyanStyle);
  save(run, &c, "loading.tga", 0);
}

static int make_dir(const std::string& path) {
  if (mkdir(path.c_str(), 0755) == 0) return 1;
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: velmora-pictures OUT_DIR [FONT_FILE]\n");
    return 2;
  }
  PictureRun run = {nullptr, argv[1], 0};
  const char* font_path = argc == 3 ? argv[2] : TEXT_FONT_DEFAULT;
  run.font = text_font_open(font_path);
  if (!run.font) {
    fprintf(stderr, "velmora-pictures: cannot open the font %s\n", font_path);
    return 1;
  }
  const char* dirs[] = {"", "/light", "/logo", "/present", "/tunel", "/final"};
  for (const char* d : dirs) {
    if (!make_dir(run.out_dir + d)) {
      fprintf(stderr, "velmora-pictures: cannot create %s%s\n", run.out_dir.c_str(), d);
      text_font_close(run.font);
      return 1;
    }
  }
  make_loading(&run);
  make_light(&run);
  make_alfa(&run);
  make_category(&run, "present/code.tga", "CODE");
  make_category(&run, "present/music.tga", "MUSIC");
  make_category(&run, "present/graphics.tga", "GRAPHICS");
  make_name(&run, "present/pim.tga", "pim", "CODE");
  make_name(&run, "present/torvil.tga", "torvil", "MUSIC");
  make_name(&run, "present/sorbetto.tga", "sorbetto", "GRAPHICS");
  make_name(&run, "present/m5k.tga", "m5k", "GRAPHICS");
  for (int n = 15; n >= 0; n--) make_number(&run, n);
  make_vp2(&run);
  make_sign(&run, "tunel/redlocal.tga", "RED", "LOCAL");
  make_sign(&run, "tunel/200plazas.tga", "200", "PLAZAS");
  make_sign(&run, "tunel/aguacaliente.tga", "AGUA", "CALIENTE");
  make_sign(&run, "tunel/internet.tga", "INTERNET", nullptr);
  make_sign(&run, "tunel/mesasredonda.tga", "MESAS", "REDONDAS");
  make_sign(&run, "tunel/1922abril.tga", "19-22", "ABRIL");
  make_fin(&run);
  text_font_close(run.font);
  return run.failures == 0 ? 0 : 1;
}
