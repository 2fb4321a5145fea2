// Capture speed against real time: the demo program captures one song order
// (9.6 s of song) from the start of every scene at 640 x 480, 30 fps, and the
// wall time is compared with the song time covered (a ratio above 1 means
// faster than real time).
//
//   bench_capture_speed [--fps N] [--width W] [--height H]
//
// Runs from the build directory, which must hold data/Solwind.it (and the
// scenes' content for meaningful pictures).
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  int fps = 30, width = 640, height = 480;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--fps")) fps = atoi(argv[i + 1]);
    if (!strcmp(argv[i], "--width")) width = atoi(argv[i + 1]);
    if (!strcmp(argv[i], "--height")) height = atoi(argv[i + 1]);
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
  struct {
    const char* scene;
    int order;
  } segments[] = {{"logo", 0},   {"present", 2}, {"tunel", 10}, {"diosa", 14},
                  {"leech", 20}, {"credits", 23}, {"final", 31}};
  printf("capture at %d x %d, %d fps, one order (9.6 s of song) per scene\n", width, height, fps);
  printf("%-8s %7s %9s %9s %9s\n", "scene", "frames", "song s", "wall s", "x real");
  double total_song = 0, total_wall = 0;
  long total_frames = 0;
  for (const auto& s : segments) {
    char cmd[1024];
    snprintf(cmd, sizeof cmd,
             "cd '%s' && ./velmora --capture '%s/%s' --fps %d --width %d --height %d --from %d --to %d "
             ">/dev/null 2>&1",
             build.c_str(), dir, s.scene, fps, width, height, s.order, s.order + 1);
    auto t0 = std::chrono::steady_clock::now();
    int status = system(cmd);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "bench_capture_speed: the capture of %s failed\n", s.scene);
      return 1;
    }
    std::ifstream tsv(std::string(dir) + "/" + s.scene + "/timeline.tsv");
    std::string line;
    long frames = -1;
    while (std::getline(tsv, line)) frames++;
    double song = frames / (double)fps;
    printf("%-8s %7ld %9.2f %9.2f %9.2f\n", s.scene, frames, song, wall, song / wall);
    total_song += song;
    total_wall += wall;
    total_frames += frames;
  }
  printf("%-8s %7ld %9.2f %9.2f %9.2f\n", "all", total_frames, total_song, total_wall, total_song / total_wall);
  std::string rm = std::string("rm -rf '") + dir + "'";
  return system(rm.c_str()) == 0 ? 0 : 1;
}
