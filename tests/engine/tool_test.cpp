// velmora-tool scene info on a real file: the JSON and text forms, the pose
// at a frame, and the exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/testdata.h"

namespace {

int run_tool(const std::string& args, std::string* out) {
  std::string cmd = build_path("velmora-tool") + " " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  out->clear();
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
  EXPECT_EQ(run_tool("scene info " + file + " --frame", &out), 2);
  EXPECT_EQ(run_tool("scene bogus", &out), 2);
}
