#include "shell/data_path.h"

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/vfile.h"

// Beside the executable, in the order tried: the layout of `cmake --install`
// (bin/ and share/velmora/) and the Debian games layout (games/ and
// share/games/velmora/).
static const char* const exe_relative_dirs[] = {"../share/velmora/", "../share/games/velmora/"};

static void copy_cut(char* dst, const std::string& src, size_t cap) {
  size_t n = src.size() < cap - 1 ? src.size() : cap - 1;
  memcpy(dst, src.data(), n);
  dst[n] = 0;
}

void data_path_normalise(char* path) {
  if (path[0] != '/') return;
  std::vector<std::string> parts;
  const char* p = path;
  while (*p) {
    while (*p == '/') p++;
    const char* end = p;
    while (*end && *end != '/') end++;
    std::string part(p, (size_t)(end - p));
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    p = end;
  }
  const bool dir = strlen(path) > 1 && path[strlen(path) - 1] == '/';
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  if (out.empty() || (dir && !parts.empty())) out += "/";
  // Never longer than the input: only characters were removed.
  memcpy(path, out.c_str(), out.size() + 1);
}

// The directory part of a path, with its trailing '/'; "" for a bare name.
static std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

static std::string normalised(const std::string& path) {
  std::vector<char> buf(path.begin(), path.end());
  buf.push_back(0);
  data_path_normalise(buf.data());
  return std::string(buf.data());
}

int data_path_find(const char* pak_option, const char* exe_path, const char* cwd, DataFileExists exists,
                   void* context, DataPaths* out) {
  memset(out, 0, sizeof *out);
  if (pak_option) {
    // Given on the command line: used as given, never searched for.
    copy_cut(out->pak, pak_option, sizeof out->pak);
    copy_cut(out->root, directory_of(pak_option), sizeof out->root);
    out->found = !pak_option[0] || exists(pak_option, context);
    if (!out->found)
      copy_cut(out->message, std::string("velmora: no data archive at ") + pak_option + " (given with --pak)",
               sizeof out->message);
    return out->found;
  }
  // Until something is found: the working directory's name, as always.
  copy_cut(out->pak, DATA_PAK_NAME, sizeof out->pak);
  std::string searched = cwd && cwd[0] ? normalised(std::string(cwd) + "/" DATA_PAK_NAME)
                                       : std::string("./" DATA_PAK_NAME);
  searched += " (working directory)";
  if (exists(DATA_PAK_NAME, context)) {
    out->found = 1;
    return 1;
  }
  const std::string exe_dir = exe_path && exe_path[0] == '/' ? directory_of(exe_path) : std::string();
  if (exe_dir.empty()) searched += ", nothing beside the program (its location is unknown)";
  for (const char* relative : exe_relative_dirs) {
    if (exe_dir.empty()) break;
    const std::string dir = normalised(exe_dir + relative);
    const std::string pak = dir + DATA_PAK_NAME;
    if (pak.size() >= sizeof out->pak) continue;
    searched += ", " + pak;
    if (exists(pak.c_str(), context)) {
      copy_cut(out->pak, pak, sizeof out->pak);
      copy_cut(out->root, dir, sizeof out->root);
      out->found = 1;
      return 1;
    }
  }
  copy_cut(out->message, "velmora: no " DATA_PAK_NAME " found; looked for " + searched, sizeof out->message);
  return 0;
}

static int regular_file_exists(const char* path, void*) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The executable's full path: the kernel's link where there is one, else the
// directory SDL reports (the name itself does not matter, only its folder).
static std::string executable_path(void) {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, (size_t)n);
  char* base = SDL_GetBasePath();
  std::string path = base ? std::string(base) + "velmora" : std::string();
  SDL_free(base);
  return path;
}

int data_path_apply(const char* pak_option, const char* password, FILE* err) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
  DataPaths paths;
  data_path_find(pak_option, executable_path().c_str(), cwd, regular_file_exists, nullptr, &paths);
  pak_set(paths.pak, password);
  vfile_set_disk_root(paths.root);
  if (!paths.found) fprintf(err, "%s\n", paths.message);
  return paths.found;
}
