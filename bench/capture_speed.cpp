// Capture speed against real time, and the capture's memory against the
// floor of any SDL + GL program. The demo program captures the whole demo
// (or up to --to ORDER) at 640 x 480, 30 fps; the wall time is compared with
// the song time covered (a ratio above 1 means faster than real time). Per
// scene, the frames' PNG write times are taken from the files' times.
//
// Memory: the capture's peak resident set (the child's high-water mark from
// wait4) minus the peak of a minimal SDL + GL program with one hidden
// 640 x 480 window on the same driver, started in the same run (this program
// again, with --gl-floor); what is left is set against the size of the
// unpacked content (build/data).
//
//   bench_capture_speed [--fps N] [--width W] [--height H] [--from ORDER] [--to ORDER]
//                       [--program FILE]
//
// --program runs another build of the demo program (say, the one before a
// change) in the same build directory's content.
// Runs the program in the build directory, which must hold data/Solwind.it
// and the scenes' content.
#include <GL/gl.h>
#include <SDL.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

double file_time(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec + st.st_mtim.tv_nsec * 1e-9;
}

// The floor: what SDL and the GL driver cost before the demo holds anything.
// The same attributes and driver choice as the capture's hidden window
// (offscreen first, unless SDL_VIDEODRIVER names one), one frame cleared,
// drawn, read back and presented.
int gl_floor(int width, int height) {
  if (!getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  for (int depth : {32, 24}) {
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
    window = SDL_CreateWindow("floor", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (context) break;
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
  }
  if (!context) return 1;
  std::vector<uint8_t> pixels((size_t)width * height * 3);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // One triangle: the driver's code generator wakes up for the first draw
  // (llvmpipe: some 15 MiB), a cost every drawing program pays.
  glBegin(GL_TRIANGLES);
  glVertex3f(-1, -1, 0);
  glVertex3f(1, -1, 0);
  glVertex3f(0, 1, 0);
  glEnd();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  SDL_GL_SwapWindow(window);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

struct ChildRun {
  int ok;
  double wall_s, cpu_s;
  long peak_kib;  // resident set high-water mark
};

// Runs argv in `dir` with its output discarded; its own rusage via wait4.
ChildRun run_child(const char* dir, const std::vector<std::string>& args) {
  ChildRun r = {0, 0, 0, 0};
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back((char*)a.c_str());
  argv.push_back(nullptr);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1), dup2(null, 2);
    if (chdir(dir) != 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage ru;
  if (wait4(pid, &status, 0, &ru) != pid) return r;
  r.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.cpu_s = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec * 1e-6;
  r.peak_kib = ru.ru_maxrss;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

long long content_bytes = 0;
int add_file(const char*, const struct stat* st, int type, struct FTW*) {
  if (type == FTW_F) content_bytes += st->st_size;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int fps = 30, width = 640, height = 480, from = -1, to = -1;
  std::string program = std::string(VELMORA_BUILD_DIR) + "/velmora";
  if (argc > 1 && !strcmp(argv[1], "--gl-floor")) return gl_floor(640, 480);
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--fps")) fps = atoi(argv[i + 1]);
    if (!strcmp(argv[i], "--width")) width = atoi(argv[i + 1]);
    if (!strcmp(argv[i], "--height")) height = atoi(argv[i + 1]);
    if (!strcmp(argv[i], "--from")) from = atoi(argv[i + 1]);
    if (!strcmp(argv[i], "--to")) to = atoi(argv[i + 1]);
    if (!strcmp(argv[i], "--program")) program = argv[i + 1];
  }
  const std::string build = VELMORA_BUILD_DIR;
  struct stat st;
  if (stat((build + "/data/Solwind.it").c_str(), &st) != 0) {
    fprintf(stderr, "bench_capture_speed: %s/data/Solwind.it is missing (build the content first)\n",
            build.c_str());
    return 1;
  }
  nftw((build + "/data").c_str(), add_file, 16, FTW_PHYS);
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = 0;
  // The floor's peak varies by a few MiB from run to run: the median of three.
  ChildRun floors[3];
  for (ChildRun& f : floors) {
    f = run_child("/", {self, "--gl-floor"});
    if (!f.ok) {
      fprintf(stderr, "bench_capture_speed: the SDL + GL floor program found no GL context\n");
      return 1;
    }
  }
  std::sort(floors, floors + 3, [](const ChildRun& a, const ChildRun& b) { return a.peak_kib < b.peak_kib; });
  const ChildRun floor = floors[1];

  char dir_template[] = "/tmp/velmora_capture_speed_XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (!dir) return 1;
  std::vector<std::string> args = {program, "--capture", dir, "--fps", std::to_string(fps),
                                   "--width", std::to_string(width), "--height", std::to_string(height)};
  if (from >= 0) args.insert(args.end(), {"--from", std::to_string(from)});
  if (to >= 0) args.insert(args.end(), {"--to", std::to_string(to)});
  ChildRun capture = run_child(build.c_str(), args);
  if (!capture.ok) {
    fprintf(stderr, "bench_capture_speed: the capture failed\n");
    return 1;
  }
  // Per scene: the span between the first and the last frame file written.
  std::ifstream tsv(std::string(dir) + "/timeline.tsv");
  std::string line;
  std::getline(tsv, line);
  std::vector<std::string> order;
  std::map<std::string, long> frames;
  std::map<std::string, double> first_time, last_time;
  double prev_time = -1;
  while (std::getline(tsv, line)) {
    std::istringstream in(line);
    long frame;
    double seconds;
    int o, r;
    std::string scene;
    in >> frame >> seconds >> o >> r >> scene;
    char name[64];
    snprintf(name, sizeof name, "/frame_%06ld.png", frame);
    double t = file_time(std::string(dir) + name);
    if (!frames.count(scene)) {
      order.push_back(scene);
      first_time[scene] = prev_time < 0 ? t : prev_time;
    }
    frames[scene]++;
    last_time[scene] = t;
    prev_time = t;
  }
  long total_frames = 0;
  for (auto& kv : frames) total_frames += kv.second;
  double song = total_frames / (double)fps;
  printf("capture at %d x %d, %d fps (1 x real = %d frames/s)\n", width, height, fps, fps);
  printf("%-8s %7s %9s %9s %9s\n", "scene", "frames", "song s", "wall s", "x real");
  for (const std::string& s : order) {
    double span = last_time[s] - first_time[s];
    double scene_song = frames[s] / (double)fps;
    printf("%-8s %7ld %9.2f %9.2f %9.2f\n", s.c_str(), frames[s], scene_song, span,
           span > 0 ? scene_song / span : 0.0);
  }
  printf("%-8s %7ld %9.2f %9.2f %9.2f   (whole program: start-up, loading, frames, files)\n", "all",
         total_frames, song, capture.wall_s, song / capture.wall_s);
  // CPU time of the program: the figure that does not depend on what else
  // the machine is doing.
  printf("CPU time %.2f s: %.2f x real per core\n", capture.cpu_s, capture.cpu_s > 0 ? song / capture.cpu_s : 0.0);

  const double mib = 1024.0 * 1024.0;
  double above = (capture.peak_kib - floor.peak_kib) * 1024.0;
  printf("\npeak resident memory (high-water mark)\n");
  printf("  SDL + GL floor, one hidden 640 x 480 window %8.1f MiB\n", floor.peak_kib / 1024.0);
  printf("  capture                                     %8.1f MiB\n", capture.peak_kib / 1024.0);
  printf("  capture above the floor                     %8.1f MiB\n", above / mib);
  printf("  unpacked content (build/data)               %8.1f MiB\n", content_bytes / mib);
  printf("  above the floor / content                   %8.2f\n", content_bytes > 0 ? above / content_bytes : 0.0);
  std::string rm = std::string("rm -rf '") + dir + "'";
  return system(rm.c_str()) == 0 ? 0 : 1;
}
