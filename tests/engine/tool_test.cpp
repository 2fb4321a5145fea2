// velmora-tool scene info on a real file: the JSON and text forms, the pose
// at a frame, and the exit codes; the boxes it reports for a 3DS scene and
// for its E3D conversion.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/command_output.h"
#include "support/testdata.h"

namespace {

int run_tool(const std::string& args, std::string* out) {
  return command_status(build_path("velmora-tool") + " " + args + " 2>/dev/null", out);
}

}  // namespace

TEST(SceneInfoTool, JsonTextPoseAndExitCodes) {
  REQUIRE_TESTDATA();
  std::string file = "'" + testdata_path("3ds/RotatingCube.3DS") + "'";
  std::string out;
  ASSERT_EQ(run_tool("scene info " + file + " --json --frame 90", &out), 0);
  for (const char* want :
       {"\"end_frame\": 300", "\"vertex_count\": 26", "\"face_count\": 12",
        "\"kind\": \"rotation\"", "\"key_count\": 182", "\"last_frame\": 181",
        "\"pose\": {", "\"frame\": 90", "\"matrix\": ["}) {
    EXPECT_NE(out.find(want), std::string::npos) << want;
  }
  ASSERT_EQ(run_tool("scene info " + file, &out), 0);
  EXPECT_NE(out.find("vertex_count: 26"), std::string::npos);
  EXPECT_EQ(out.find("pose:"), std::string::npos);
  EXPECT_EQ(run_tool("scene info " + file + " --frame 300", &out), 1);  // end frame refused
  EXPECT_EQ(run_tool("scene info /nonexistent/none.3ds", &out), 1);
  // The reason names the file and says that it is not there.
  std::string err;
  FILE* p = popen((build_path("velmora-tool") + " scene info /nonexistent/none.3ds 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[1024];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) err.append(buf, n);
  EXPECT_EQ(pclose(p) >> 8, 1);
  EXPECT_NE(err.find("/nonexistent/none.3ds: the file does not exist"), std::string::npos) << err;
  EXPECT_EQ(err.find("malformed"), std::string::npos) << err;
  EXPECT_EQ(run_tool("scene info " + file + " --frame", &out), 2);
  EXPECT_EQ(run_tool("scene bogus", &out), 2);
}

namespace {

// The "bbox_min"/"bbox_max" lines of a JSON report, in order.
std::vector<std::string> box_lines(const std::string& json) {
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = json.find("\"bbox_", at)) != std::string::npos) {
    size_t end = json.find('\n', at);
    out.push_back(json.substr(at, end - at));
    at = end;
  }
  return out;
}

}  // namespace

TEST(SceneInfoTool, BoxesSurviveConversionToE3d) {
  // Objects with pivots: the 3DS reader moves their vertices in its second
  // pass, and the boxes must follow, as the converted file's boxes do.
  std::vector<std::string> files = {build_path("data/present/present.3ds")};
  if (testdata_present()) files.push_back(testdata_path("3ds/RotatingCube.3DS"));
  int found = 0;
  for (const std::string& path : files) {
    if (FILE* f = fopen(path.c_str(), "rb")) {
      fclose(f);
    } else {
      continue;
    }
    found++;
    SCOPED_TRACE(path);
    std::string e3d = "/tmp/velmora_boxes_" + std::to_string(getpid()) + ".e3d";
    std::string out, converted;
    ASSERT_EQ(run_tool("scene convert '" + path + "' " + e3d, &out), 0);
    ASSERT_EQ(run_tool("scene info --json '" + path + "'", &out), 0);
    ASSERT_EQ(run_tool("scene info --json " + e3d, &converted), 0);
    remove(e3d.c_str());
    std::vector<std::string> boxes = box_lines(out);
    EXPECT_FALSE(boxes.empty());
    EXPECT_EQ(boxes, box_lines(converted));
  }
  if (!found) GTEST_SKIP() << "no scene with pivots found";
}
