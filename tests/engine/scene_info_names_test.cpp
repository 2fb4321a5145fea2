// velmora-tool scene info --json on names with bytes of 0x80 and above:
// 3D Studio's era wrote names in Latin-1, and the JSON must be valid UTF-8
// that an independent parser (Python's json) reads back as those letters.
// The bytes once went out as they were, which no JSON parser accepts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/command_output.h"
#include "support/testdata.h"
#include "writers/tds_writer.h"

namespace {

std::string run(const std::string& cmd, int* status) {
  std::string out;
  *status = command_status(cmd, &out);
  return out;
}

TEST(SceneInfoTool, LatinOneNamesBecomeUtf8Json) {
  if (!have_program("python3")) GTEST_SKIP() << "python3 is not installed to check the JSON";
  // Latin-1: e acute E9, u umlaut FC, a umlaut E4, a circumflex E2, i circumflex EE, e grave E8.
  TdsScene scene;
  TdsMaterial m;
  m.name = "M\xFCll";
  m.texture.file = "b\xE4r.tga";
  scene.materials.push_back(m);
  TdsMesh mesh;
  mesh.name = "Caf\xE9";
  mesh.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh.faces = {{0, 1, 2, 7}};
  mesh.groups = {{"M\xFCll", {0}}};
  scene.meshes.push_back(mesh);
  TdsCamera camera;
  camera.name = "C\xE2m\xE8";
  scene.cameras.push_back(camera);
  TdsLight light;
  light.name = "L\xEEght";
  scene.lights.push_back(light);

  char dir[] = "/tmp/velmora_names_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string file = std::string(dir) + "/names.3ds";
  std::string error;
  ASSERT_EQ(tds_write(file.c_str(), &scene, &error), 1) << error;

  int status = -1;
  std::string json = run(build_path("velmora-tool") + " scene info '" + file + "' --json 2>/dev/null", &status);
  ASSERT_EQ(status, 0) << file;
  std::string json_file = std::string(dir) + "/info.json";
  FILE* f = fopen(json_file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(json.data(), 1, json.size(), f);
  fclose(f);
  // The parser reads the file as UTF-8 (strictly) and names each letter by
  // its code point, which is the Latin-1 byte.
  std::string check = run("python3 -c \"import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8', "
                          "errors='strict')); print(json.dumps(d, ensure_ascii=True))\" '" + json_file + "' 2>&1",
                          &status);
  EXPECT_EQ(status, 0) << check;
  for (const char* name : {"Caf\\u00e9", "M\\u00fcll", "b\\u00e4r.tga", "C\\u00e2m\\u00e8", "L\\u00eeght"})
    EXPECT_NE(check.find(std::string("\"") + name + "\""), std::string::npos) << name << "\n" << check;
  (void)!system((std::string("rm -rf '") + dir + "'").c_str());
}

}  // namespace
