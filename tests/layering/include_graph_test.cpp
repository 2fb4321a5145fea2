// The include graph of src/ has no circle: not between folders, not between
// modules (a module is a .h with its .cpp: "archive/rar"), not between files;
// and the math library includes nothing of the engine, so that it stays a
// pure leaf any layer may use.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

typedef std::map<std::string, std::set<std::string>> Graph;

bool is_source(const std::string& name) {
  auto ends = [&](const char* ext) {
    std::string e(ext);
    return name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
  };
  return ends(".h") || ends(".cpp");
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Every .h and .cpp below src/, as paths relative to src/ ("archive/rar.h").
void list_sources(const std::string& root, const std::string& rel, std::vector<std::string>* out) {
  DIR* d = opendir((root + "/" + rel).c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string child = rel.empty() ? name : rel + "/" + name;
    struct stat st;
    if (stat((root + "/" + child).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) list_sources(root, child, out);
    else if (is_source(name)) out->push_back(child);
  }
  closedir(d);
}

std::string folder_of(const std::string& file) {
  size_t slash = file.find('/');
  return slash == std::string::npos ? "" : file.substr(0, slash);
}

std::string module_of(const std::string& file) { return file.substr(0, file.rfind('.')); }

// The files of src/ that `file` includes with quotes: names are taken under
// src/ first, then beside the including file; others (system, tools) are
// not part of the graph.
std::vector<std::string> includes_of(const std::string& root, const std::string& file) {
  std::vector<std::string> found;
  std::ifstream in(root + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, 8, "#include") != 0) continue;
    size_t open = line.find('"', at);
    size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos) continue;
    std::string name = line.substr(open + 1, close - open - 1);
    std::string dir = file.substr(0, file.rfind('/') + 1);
    if (exists(root + "/" + name)) found.push_back(name);
    else if (exists(root + "/" + dir + name)) found.push_back(dir + name);
  }
  return found;
}

struct IncludeGraphs {
  Graph files, modules, folders;
};

void add_edge(Graph* g, const std::string& from, const std::string& to) {
  if (from == to) return;  // a module's .cpp including its own .h, a folder its own files
  (*g)[from].insert(to);
  (*g)[to];
}

IncludeGraphs read_graphs(const std::string& root) {
  IncludeGraphs g;
  std::vector<std::string> sources;
  list_sources(root, "", &sources);
  for (const std::string& file : sources)
    for (const std::string& target : includes_of(root, file)) {
      add_edge(&g.files, file, target);
      add_edge(&g.modules, module_of(file), module_of(target));
      add_edge(&g.folders, folder_of(file), folder_of(target));
    }
  return g;
}

// One circle of the graph as "a -> b -> a", or "" when there is none.
std::string find_circle(const Graph& g) {
  std::map<std::string, int> state;  // 0 unseen, 1 on the current path, 2 done
  std::vector<std::string> path;
  std::string circle;
  std::function<bool(const std::string&)> visit = [&](const std::string& n) {
    state[n] = 1;
    path.push_back(n);
    for (const std::string& next : g.at(n)) {
      if (state[next] == 1) {
        size_t start = 0;
        while (path[start] != next) ++start;
        for (size_t i = start; i < path.size(); ++i) circle += path[i] + " -> ";
        circle += next;
        return true;
      }
      if (state[next] == 0 && visit(next)) return true;
    }
    path.pop_back();
    state[n] = 2;
    return false;
  };
  for (const auto& node : g)
    if (state[node.first] == 0 && visit(node.first)) return circle;
  return "";
}

const std::string source_root = std::string(VELMORA_SOURCE_DIR) + "/src";

TEST(IncludeGraph, HasNoCircleBetweenFoldersModulesOrFiles) {
  IncludeGraphs g = read_graphs(source_root);
  ASSERT_GT(g.files.size(), 20u) << "no sources found under " << source_root;
  const struct {
    const char* level;
    const Graph* graph;
  } levels[] = {{"folders", &g.folders}, {"modules", &g.modules}, {"files", &g.files}};
  for (const auto& l : levels) EXPECT_EQ(find_circle(*l.graph), "") << "include circle between " << l.level;
}

TEST(IncludeGraph, MathIncludesNothingOfTheEngine) {
  IncludeGraphs g = read_graphs(source_root);
  ASSERT_TRUE(g.folders.count("math")) << "src/math was not found";
  for (const auto& from : g.files) {
    if (folder_of(from.first) != "math") continue;
    for (const std::string& to : from.second) EXPECT_NE(folder_of(to), "engine") << from.first << " includes " << to;
  }
}

// The checker itself: it must see a circle where there is one, at any
// length, and none in a chain.
TEST(IncludeGraph, FindsCirclesOfAnyLength) {
  const struct {
    std::vector<std::pair<std::string, std::string>> edges;
    bool circle;
  } cases[] = {
      {{{"a", "b"}, {"b", "c"}}, false},
      {{{"a", "b"}, {"b", "a"}}, true},
      {{{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "b"}}, true},
      {{{"a", "b"}, {"a", "c"}, {"b", "d"}, {"c", "d"}}, false},
  };
  for (const auto& c : cases) {
    Graph g;
    for (const auto& e : c.edges) add_edge(&g, e.first, e.second);
    EXPECT_EQ(!find_circle(g).empty(), c.circle) << c.edges.size() << " edges";
  }
}

}  // namespace
