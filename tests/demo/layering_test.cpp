// The demo knows nothing of its hosts: no file of src/demo includes a shell
// or audio header (hosts reach it through demo/host.h), and the audio layer
// includes neither. A circle here would tie the browser host to SDL. Below
// them, the engine includes no layer above it and math includes nothing.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// "#include" lines of every .h and .cpp file in `dir`, as "file: line".
std::vector<std::string> includes_in(const std::string& dir) {
  std::vector<std::string> found;
  DIR* d = opendir(dir.c_str());
  if (!d) return found;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    bool source = name.size() > 2 && (name.substr(name.size() - 2) == ".h" ||
                                      (name.size() > 4 && name.substr(name.size() - 4) == ".cpp"));
    if (!source) continue;
    std::ifstream f(dir + "/" + name);
    std::string line;
    while (std::getline(f, line))
      if (line.rfind("#include", 0) == 0) found.push_back(name + ": " + line);
  }
  closedir(d);
  return found;
}

TEST(Layering, DemoAndAudioIncludeNoHost) {
  struct {
    const char* dir;
    std::vector<std::string> forbidden;
  } layers[] = {
      {"src/demo", {"\"shell/", "\"audio/", "<SDL"}},
      {"src/audio", {"\"shell/", "\"demo/"}},
      // Math is the bottom layer: the engine builds on it, never the reverse.
      {"src/math", {"\"engine/", "\"demo/", "\"shell/", "\"archive/", "\"gfxlib/"}},
      // The engine knows neither the production nor its hosts.
      {"src/engine", {"\"demo/", "\"shell/", "\"audio/", "<SDL"}},
  };
  for (const auto& layer : layers) {
    std::vector<std::string> lines = includes_in(std::string(VELMORA_SOURCE_DIR) + "/" + layer.dir);
    ASSERT_GT(lines.size(), 3u) << layer.dir << " was not found";
    for (const std::string& line : lines)
      for (const std::string& bad : layer.forbidden)
        EXPECT_EQ(line.find(bad), std::string::npos) << layer.dir << "/" << line;
  }
}

}  // namespace
