// Frame time of the renderer on this machine's OpenGL (Mesa headless):
// update (animation and transform on the processor) and draw (immediate-mode
// drawing, finished with glFinish) measured separately, for each production
// scene from the build's data/ directory and for a generated world of
// 100 000 textured triangles, at 640 x 480 and 1920 x 1080. The peer is the
// same posed triangles drawn from client vertex arrays in one call, measured
// in the same run: the ratio shows what immediate mode costs. "scene frame"
// is the scene's whole render with its overlays, as the timeline draws it;
// "frame cpu" is the processor time of that frame summed over all threads;
// "upd+norm" is the update with normals enabled (engine flag 2). A scene
// whose overlays come in a later order than its start (final: the closing
// picture and the white fade in order 32) is also timed without them, which
// splits its frame into the world's passes and the overlays'. The summary
// at the end gives each scene's fps at both sizes, and its frame in layers
// of the fill floor: one whole-screen layer drawn with the renderer's state,
// timed in the same run, the least any scene covering the screen costs.
//
//   bench_frame_time [frames] [NAME ...]   (run from anywhere; default 200 frames)
// NAMEs narrow the run, for profiling one case: scene names (logo ... final,
// generated) and sizes (640x480, 1920x1080); without any, everything runs.
#include <GL/gl.h>
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo/overlay.h"
#include "demo/scenes.h"
#include "engine/engine.h"
#include "engine/render.h"
#include "shell/gl_defaults.h"
#include "shell/shell.h"
#include "writers/tds_writer.h"
#include "writers/tga_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Processor time of the whole process (every Mesa worker thread included),
// in ms: steadier than wall time on a shared machine.
double cpu_ms() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Window {
  SDL_Window* window;
  SDL_GLContext context;
};

// The demo's own pixel format: 8 bits a colour and no alpha, a 32-bit depth
// buffer where the driver has one (else 24), double buffered. The depth
// format changes the cost of every fragment, so the figures are the demo's.
bool open_window(int w, int h, Window* out) {
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  out->window = nullptr;
  out->context = nullptr;
  for (int depth : {32, 24}) {
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
    out->window = SDL_CreateWindow("bench", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!out->window) return false;
    out->context = SDL_GL_CreateContext(out->window);
    if (out->context) break;
    SDL_DestroyWindow(out->window);
    out->window = nullptr;
  }
  if (!out->context) return false;
  SDL_GL_SetSwapInterval(0);
  gl_resize(w, h);
  gl_defaults();
  return true;
}

void close_window(Window* w) {
  SDL_GL_DeleteContext(w->context);
  SDL_DestroyWindow(w->window);
}

// A 100 000-triangle landscape: four meshes of 25 000 triangles (a wavy
// grid), one 256 x 256 texture, two omni lights with glows, one camera.
std::string write_big_world(const std::string& dir) {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 256; x++) rgb.insert(rgb.end(), {(uint8_t)x, (uint8_t)y, (uint8_t)((x ^ y) & 255)});
  TgaImage image = {rgb.data(), nullptr, 256, 256, 24};
  TgaWriteOptions options = {0, 0};
  tga_write((dir + "/ground.tga").c_str(), &image, &options);

  TdsScene s;
  s.start_frame = 0;
  s.end_frame = 400;
  TdsMaterial m;
  m.name = "ground";
  m.texture.file = "ground.tga";
  s.materials.push_back(m);
  const int nx = 125, ny = 100;  // 125 x 100 quads = 25 000 triangles
  for (int part = 0; part < 4; part++) {
    TdsMesh mesh;
    mesh.name = "ground" + std::to_string(part);
    float x0 = (part % 2) * 250.0f - 250.0f, y0 = (part / 2) * 200.0f;
    for (int j = 0; j <= ny; j++)
      for (int i = 0; i <= nx; i++) {
        float x = x0 + i * 2.0f, y = y0 + j * 2.0f;
        mesh.points.push_back({x, y, 3.0f * sinf(x * 0.05f) * cosf(y * 0.07f) - 20.0f});
        mesh.uv.push_back(i / (float)nx);
        mesh.uv.push_back(j / (float)ny);
      }
    TdsFaceGroup group;
    group.material = "ground";
    for (int j = 0; j < ny; j++)
      for (int i = 0; i < nx; i++) {
        uint16_t a = (uint16_t)(j * (nx + 1) + i), b = (uint16_t)(a + 1);
        uint16_t c = (uint16_t)(a + nx + 2), d = (uint16_t)(a + nx + 1);
        group.faces.push_back((uint16_t)mesh.faces.size());
        mesh.faces.push_back({a, b, c, 7});
        group.faces.push_back((uint16_t)mesh.faces.size());
        mesh.faces.push_back({a, c, d, 7});
      }
    mesh.groups.push_back(group);
    s.meshes.push_back(mesh);
    TdsNode node;
    node.kind = TDS_NODE_OBJECT;
    node.name = mesh.name;
    TdsKey k;
    node.pos.keys.push_back(k);
    k.v[0] = 0, k.v[1] = 0, k.v[2] = 0, k.v[3] = 1;
    k.frame = 0;
    TdsKey r = k;
    r.v[0] = 0, r.v[1] = 0, r.v[2] = 0, r.v[3] = 1;
    node.rot.keys.push_back(r);
    TdsKey sc;
    sc.v[0] = sc.v[1] = sc.v[2] = 1;
    node.scale.keys.push_back(sc);
    s.nodes.push_back(node);
  }
  for (int i = 0; i < 2; i++) {
    TdsLight l;
    l.name = "lamp" + std::to_string(i);
    l.position = {i * 60.0f - 30.0f, 150.0f, 0.0f};
    s.lights.push_back(l);
    TdsNode n;
    n.kind = TDS_NODE_OMNI;
    n.name = l.name;
    TdsKey p;
    p.v[0] = l.position.x, p.v[1] = l.position.y, p.v[2] = l.position.z;
    n.pos.keys.push_back(p);
    TdsKey c;
    c.v[0] = c.v[1] = c.v[2] = 1;
    n.color.keys.push_back(c);
    s.nodes.push_back(n);
  }
  TdsCamera cam;
  cam.name = "Camera01";
  cam.position = {0, -60, 40};
  cam.target = {0, 150, -20};
  s.cameras.push_back(cam);
  TdsNode cn;
  cn.kind = TDS_NODE_CAMERA;
  cn.name = "Camera01";
  TdsKey p0, p1;
  p0.v[0] = 0, p0.v[1] = -60, p0.v[2] = 40;
  p1 = p0;
  p1.frame = 400;
  p1.v[1] = 100;
  cn.pos.keys = {p0, p1};
  TdsKey fov;
  fov.v[0] = 60;
  cn.fov.keys.push_back(fov);
  cn.roll.keys.push_back(TdsKey());
  s.nodes.push_back(cn);
  TdsNode tn;
  tn.kind = TDS_NODE_CAMERA_TARGET;
  tn.name = "Camera01";
  TdsKey t;
  t.v[0] = 0, t.v[1] = 150, t.v[2] = -20;
  tn.pos.keys.push_back(t);
  s.nodes.push_back(tn);

  std::string path = dir + "/big.3ds";
  std::string error;
  if (!tds_write(path.c_str(), &s, &error)) fprintf(stderr, "big world: %s\n", error.c_str());
  return path;
}

struct Timing {
  double update_ms, draw_ms;
};

// Update and draw of the current world through `camera` over `frames`
// frames spread across its animation; each draw waits for GL (glFinish).
Timing time_world(World* world, Camera* camera, int frames) {
  world_set_current(world);
  camera_set_current(camera);
  float start = world->start_frame, end = world->end_frame;
  Timing t = {0, 0};
  for (int i = 0; i < frames + 5; i++) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    world_set_frame(start + (end - start) * (float)(i % frames) / (float)frames);
    Clock::time_point t0 = Clock::now();
    world_update();
    double u = ms_since(t0);
    t0 = Clock::now();
    render_world();
    glFinish();
    double d = ms_since(t0);
    if (i >= 5) t.update_ms += u, t.draw_ms += d;  // the first frames warm up
  }
  t.update_ms /= frames;
  t.draw_ms /= frames;
  return t;
}

// The peer: the same posed, textured triangles from client arrays in one
// glDrawArrays per object, same GL state as the renderer leaves.
double time_arrays(World* world, int frames) {
  std::vector<std::vector<float>> data;
  std::vector<GLuint> textures;
  for (WorldNode* n = world->first_node; n; n = n->next) {
    if (n->type != WORLD_OBJECT) continue;
    Object* o = (Object*)n->data;
    if (o->face_count <= 0) continue;
    std::vector<float> v;
    for (int f = 0; f < o->face_count; f++) {
      uint32_t idx[3] = {o->faces[f].a, o->faces[f].b, o->faces[f].c};
      for (uint32_t k : idx) {
        Vertex& w = o->vertices[k];
        v.insert(v.end(), {w.u, w.v, w.view_normal.x, w.view_normal.y, -w.view_normal.z,
                           w.view_position.x, w.view_position.y, -w.view_position.z});
      }
    }
    data.push_back(v);
    Material* m = o->faces[0].material;
    textures.push_back(m ? m->texture_map.gl_texture : 0);
  }
  double total = 0;
  for (int i = 0; i < frames + 5; i++) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Clock::time_point t0 = Clock::now();
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    for (size_t k = 0; k < data.size(); k++) {
      glBindTexture(GL_TEXTURE_2D, textures[k]);
      glInterleavedArrays(GL_T2F_N3F_V3F, 0, data[k].data());
      glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(data[k].size() / 8));
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glFinish();
    if (i >= 5) total += ms_since(t0);
  }
  return total / frames;
}

int count_triangles(World* world) {
  int n = 0;
  for (WorldNode* node = world->first_node; node; node = node->next)
    if (node->type == WORLD_OBJECT) n += ((Object*)node->data)->face_count;
  return n;
}

Camera* find_camera(const char* name) {
  WorldNode* node = nullptr;
  if (world_find_by_name(name, &node) != 0 || !node || node->type != WORLD_CAMERA) return nullptr;
  return (Camera*)node->data;
}

struct ProductionScene {
  const char* name;
  const char* file;
  const char* camera;
  void (*load)(int32_t, int32_t);
  void (*render)(int32_t, int32_t, int32_t);
  void (*free)(void);
  int order;
};

const ProductionScene kScenes[] = {
    {"logo", "data\\logo\\logo.3ds", "Camera01", logo_load, logo_render, logo_free, 0},
    {"present", "data\\present\\present.3ds", "Camera01", present_load, present_render, present_free, 9},
    {"tunel", "data\\tunel\\tunel.3ds", "Toma1Torus", tunel_load, tunel_render, tunel_free, 10},
    {"diosa", "data\\diosa\\diosa.3ds", "camara1", diosa_load, diosa_render, diosa_free, 14},
    {"leech", "data\\leech\\leech.3ds", "Camera01", leech_load, leech_render, leech_free, 20},
    {"credits", "data\\credits\\credits.3ds", "Camera01", credits_load, credits_render, credits_free, 23},
    {"final", "data\\final\\final.3ds", "Camera01", final_load, final_render, final_free, 32},
};

// Orders in which a scene draws its world without its overlays.
struct BareOrder {
  const char* scene;
  int order;
};
const BareOrder kBareOrders[] = {{"final", 31}};

// A whole scene frame as the timeline draws it (clear, the scene's render
// with its overlays, glFinish), rows sweeping through its order.
double time_scene_frames(const ProductionScene& s, int order, int w, int h, int frames, double* cpu) {
  s.load(w, h);
  double total = 0;
  *cpu = 0;
  for (int i = 0; i < frames + 5; i++) {
    Clock::time_point t0 = Clock::now();
    double c0 = cpu_ms();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    s.render(i * 40, order, (i * 7) % 64);
    glFinish();
    if (i >= 5) total += ms_since(t0), *cpu += cpu_ms() - c0;
  }
  s.free();
  *cpu /= frames;
  return total / frames;
}

// The driver's fill floor, the peer of every scene frame: whole-screen
// squares drawn with the state the renderer draws the world with (a 256 x 256
// linear-filtered texture, exponential fog, smooth colour, depth test and
// write, back faces culled), each nearer than the last so that every
// fragment is shaded. A scene that covers the screen once cannot be faster
// than one such layer on this driver; scene frame / layer says how many
// layers' worth of work a scene's frame is.
double time_full_layers(int layers, int frames, double* cpu) {
  std::vector<uint8_t> rgb(256 * 256 * 3);
  for (size_t i = 0; i < rgb.size(); i++) rgb[i] = (uint8_t)((i * 2654435761u) >> 24);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, 3, 256, 256, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_FOG);
  glFogi(GL_FOG_MODE, GL_EXP);
  glFogf(GL_FOG_DENSITY, 0.0025f);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glShadeModel(GL_SMOOTH);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  double total = 0;
  *cpu = 0;
  for (int i = 0; i < frames + 5; i++) {
    Clock::time_point t0 = Clock::now();
    double c0 = cpu_ms();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    for (int l = 0; l < layers; l++) {
      float z = 200.0f - 20.0f * (float)l, e = 0.7f * z;  // e: past the frustum's edges
      const float corners[6][4] = {{-e, -e, 0, 0}, {e, -e, 4, 0}, {e, e, 4, 4},
                                   {-e, -e, 0, 0}, {e, e, 4, 4}, {-e, e, 0, 4}};
      for (const float* c : corners) {
        glColor3f(0.9f, 0.8f, 1.0f);
        glTexCoord2f(c[2], c[3]);
        glVertex3f(c[0], c[1], -z);
      }
    }
    glEnd();
    glFinish();
    if (i >= 5) total += ms_since(t0), *cpu += cpu_ms() - c0;
  }
  glColor3f(1, 1, 1);
  glDeleteTextures(1, &texture);
  *cpu /= frames;
  return total / frames;
}

// Whether `name` is in the run: everything when no names of its kind were given.
bool wanted(const std::vector<std::string>& names, const std::string& name, const char* const* kind, int kinds) {
  bool any = false;
  for (const std::string& n : names)
    for (int k = 0; k < kinds; k++)
      if (n == kind[k]) any = true;
  return !any || std::find(names.begin(), names.end(), name) != names.end();
}

const char* const kSizeNames[] = {"640x480", "1920x1080"};
const char* const kSceneNames[] = {"logo", "present", "tunel", "diosa", "leech", "credits", "final", "generated"};

}  // namespace

int main(int argc, char** argv) {
  int frames = argc > 1 ? atoi(argv[1]) : 200;
  if (frames < 1) frames = 1;
  std::vector<std::string> names(argv + (argc > 2 ? 2 : argc), argv + argc);
  auto scene_wanted = [&](const char* n) { return wanted(names, n, kSceneNames, 8); };
  if (!getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  shell.boxes_to_stderr = 1;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "no video: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

  char scratch[] = "/tmp/velmora_bench_XXXXXX";
  std::string dir = mkdtemp(scratch);
  std::string big = write_big_world(dir);
  // The production's data/ lives in the build directory.
  if (chdir(VELMORA_BUILD_DIR) != 0) perror(VELMORA_BUILD_DIR);
  struct stat st;
  bool have_data = stat("data", &st) == 0;

  const int sizes[2][2] = {{640, 480}, {1920, 1080}};
  std::vector<std::string> summary_names;
  std::vector<double> summary_fps[2], summary_cpu_fps[2];
  double summary_layer_ms[2] = {0, 0};
  printf("frames per measurement: %d; times in ms per frame (update | draw incl. glFinish)\n", frames);
  for (int size_index = 0; size_index < 2; size_index++) {
    const int* size = sizes[size_index];
    if (!wanted(names, kSizeNames[size_index], kSizeNames, 2)) continue;
    Window win;
    if (!open_window(size[0], size[1], &win)) {
      fprintf(stderr, "no GL context at %dx%d: %s\n", size[0], size[1], SDL_GetError());
      return 1;
    }
    if (size_index == 0 || names.size() > 0) {
      GLint depth_bits = 0;
      glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
      printf("GL: %s | %s | depth %d bits\n", glGetString(GL_RENDERER), glGetString(GL_VERSION), depth_bits);
    }
    printf("\n%d x %d\n", size[0], size[1]);
    printf("%-10s %9s %9s %9s %11s %9s %9s %9s\n", "scene", "triangles", "update", "draw",
           "scene frame", "fps", "frame cpu", "upd+norm");
    if (!have_data) printf("(no data/ in %s: production scenes skipped)\n", VELMORA_BUILD_DIR);
    for (const ProductionScene& s : kScenes) {
      if (!have_data) break;
      if (!scene_wanted(s.name)) continue;
      World* world = nullptr;
      world_alloc(&world);
      if (scene_load(s.file, world) != 0) {
        printf("%-10s (does not load)\n", s.name);
        continue;
      }
      world_set_current(world);
      Camera* cam = find_camera(s.camera);
      if (!cam) {
        printf("%-10s (no camera %s)\n", s.name, s.camera);
        scene_free(world);
        continue;
      }
      render_settings.glow_size = strcmp(s.name, "final") == 0 ? 10.0f : 30.0f;
      render_settings.dense_fog = strcmp(s.name, "final") != 0;
      Timing t = time_world(world, cam, frames);
      int tris = count_triangles(world);
      scene_free(world);
      // The same with normals computed and carried to camera space (what
      // sphere-mapped reflections need to look right).
      uint32_t flags = engine_state.engine_flags;
      engine_state.engine_flags = flags | ENGINE_NORMALS;
      world = nullptr;
      world_alloc(&world);
      Timing n = {0, 0};
      if (scene_load(s.file, world) == 0) {
        world_set_current(world);
        n = time_world(world, find_camera(s.camera), frames);
      }
      scene_free(world);
      engine_state.engine_flags = flags;
      double cpu = 0;
      double whole = time_scene_frames(s, s.order, size[0], size[1], frames, &cpu);
      printf("%-10s %9d %9.3f %9.3f %11.3f %9.0f %9.3f %9.3f\n", s.name, tris, t.update_ms, t.draw_ms,
             whole, 1000.0 / whole, cpu, n.update_ms);
      if (std::find(summary_names.begin(), summary_names.end(), s.name) == summary_names.end())
        summary_names.push_back(s.name);
      summary_fps[size_index].push_back(1000.0 / whole);
      summary_cpu_fps[size_index].push_back(1000.0 / cpu);
      for (const BareOrder& bare : kBareOrders) {
        if (strcmp(bare.scene, s.name) != 0) continue;
        double bare_cpu = 0;
        double world_only = time_scene_frames(s, bare.order, size[0], size[1], frames, &bare_cpu);
        printf("  %s in order %d (world only) %.3f ms, so order %d's overlays cost %.3f ms\n", s.name,
               bare.order, world_only, s.order, whole - world_only);
      }
    }
    World* world = nullptr;
    world_alloc(&world);
    if (!scene_wanted("generated")) {
      scene_free(world);
    } else if (scene_load(big.c_str(), world) == 0) {
      world_set_current(world);
      Camera* cam = find_camera("Camera01");
      render_settings.glow_size = 30.0f;
      render_settings.dense_fog = 1;
      Timing t = time_world(world, cam, frames);
      double arrays = time_arrays(world, frames);
      printf("%-10s %9d %9.3f %9.3f %11.3f %9.0f\n", "generated", count_triangles(world), t.update_ms,
             t.draw_ms, t.update_ms + t.draw_ms, 1000.0 / (t.update_ms + t.draw_ms));
      printf("  peer (client arrays, same triangles): draw %.3f ms; immediate / arrays = %.2f\n", arrays,
             t.draw_ms / arrays);
      scene_free(world);
    } else {
      printf("generated world did not load\n");
    }
    double layer_cpu = 0, layer = time_full_layers(1, frames, &layer_cpu);
    double layers_cpu = 0, layers4 = time_full_layers(4, frames, &layers_cpu);
    printf("  fill floor (peer): one whole-screen layer as the renderer draws it %.3f ms (cpu %.3f), "
           "at most %.0f fps; four layers %.3f ms\n", layer, layer_cpu, 1000.0 / layer, layers4);
    summary_layer_ms[size_index] = layer;
    close_window(&win);
  }
  if (!summary_names.empty()) {
    // fps from wall time, and 1000 / processor ms: the frames one core would
    // make, a figure that holds still on a machine busy with other work.
    // "layers": the scene frame's time in whole-screen layers of the fill
    // floor at that size.
    printf("\nfps per scene (whole scene frame): wall clock | per core of processor time | layers\n");
    printf("%-10s %10s %10s %12s %12s %9s %9s\n", "scene", "640x480", "1920x1080", "cpu 640x480",
           "cpu 1920x1080", "layers", "layers");
    double low[4] = {1e9, 1e9, 1e9, 1e9};
    for (size_t i = 0; i < summary_names.size(); i++) {
      double v[4] = {i < summary_fps[0].size() ? summary_fps[0][i] : 0, i < summary_fps[1].size() ? summary_fps[1][i] : 0,
                     i < summary_cpu_fps[0].size() ? summary_cpu_fps[0][i] : 0,
                     i < summary_cpu_fps[1].size() ? summary_cpu_fps[1][i] : 0};
      double layers[2];
      for (int k = 0; k < 2; k++) layers[k] = v[k] > 0 && summary_layer_ms[k] > 0 ? 1000.0 / v[k] / summary_layer_ms[k] : 0;
      printf("%-10s %10.0f %10.0f %12.0f %12.0f %9.2f %9.2f\n", summary_names[i].c_str(), v[0], v[1], v[2], v[3],
             layers[0], layers[1]);
      for (int k = 0; k < 4; k++) low[k] = std::min(low[k], v[k]);
    }
    printf("%-10s %10.0f %10.0f %12.0f %12.0f\n", "lowest", low[0], low[1], low[2], low[3]);
    printf("%-10s %10.0f %10.0f\n", "fill floor", summary_layer_ms[0] > 0 ? 1000.0 / summary_layer_ms[0] : 0,
           summary_layer_ms[1] > 0 ? 1000.0 / summary_layer_ms[1] : 0);
  }

  std::string cmd = "rm -rf " + dir;
  if (system(cmd.c_str()) != 0) perror("rm");
  SDL_Quit();
  return 0;
}
