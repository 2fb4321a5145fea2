// Capture speed against real time: the demo program captures the whole demo
// (or up to --to ORDER) at 640 x 480, 30 fps, and the wall time is compared
// with the song time covered (a ratio above 1 means faster than real time).
// Per scene, the frames' PNG write times are taken from the files' times.
//
//   bench_capture_speed [--fps N] [--width W] [--height H] [--to ORDER]
//
// Runs the program in the build directory, which must hold data/Solwind.it
// and the scenes' content.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

static double file_time(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec + st.st_mtim.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
  int fps = 30, width = 640, height = 480, to = -1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--fps")) fps = atoi(argv[i + 1]);
    if (!strcmp(argv[i], "--width")) width = atoi(argv[i + 1]);
    if (!strcmp(argv[i], "--height")) height = atoi(argv[i + 1]);
    if (!strcmp(argv[i], "--to")) to = atoi(argv[i + 1]);
  }
  const std::string build = VELMORA_BUILD_DIR;
  struct stat st;
  if (stat((build + "/data/Solwind.it").c_str(), &st) != 0) {
    fprintf(stderr, "bench_capture_speed: %s/data/Solwind.it is missing (build the content first)\n",
            build.c_str());
    return 1;
  }
  char dir_template[] = "/tmp/velmora_capture_speed_XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (!dir) return 1;
  char to_arg[32] = "";
  if (to >= 0) snprintf(to_arg, sizeof to_arg, "--to %d", to);
  char cmd[1024];
  snprintf(cmd, sizeof cmd,
           "cd '%s' && ./velmora --capture '%s' --fps %d --width %d --height %d %s >/dev/null 2>&1",
           build.c_str(), dir, fps, width, height, to_arg);
  auto t0 = std::chrono::steady_clock::now();
  int status = system(cmd);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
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
  double start_time = -1, prev_time = -1;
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
    if (start_time < 0) start_time = t;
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
         total_frames, song, wall, song / wall);
  // CPU time of the program: the figure that does not depend on what else
  // the machine is doing.
  struct rusage ru;
  getrusage(RUSAGE_CHILDREN, &ru);
  double cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec * 1e-6;
  printf("CPU time %.2f s: %.2f x real per core\n", cpu, cpu > 0 ? song / cpu : 0.0);
  std::string rm = std::string("rm -rf '") + dir + "'";
  return system(rm.c_str()) == 0 ? 0 : 1;
}
