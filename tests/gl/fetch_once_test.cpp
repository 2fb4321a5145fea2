// Every archive entry is fetched (decrypted and unpacked) at most once while
// the demo loads and plays: a scene file serves both of its passes from one
// fetch, and the light glow that every world's lights share is read once.
// Runs the demo's own load and frame steps on the build's data.pak.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "archive/vfile.h"
#include "demo/host.h"
#include "engine/engine.h"
#include "gl/gl_fixture.h"
#include "shell/settings.h"

namespace {

class FetchOnce : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped()) return;
    std::string pak = std::string(VELMORA_BUILD_DIR) + "/data.pak";
    struct stat st;
    if (stat(pak.c_str(), &st) != 0) GTEST_SKIP() << "no data.pak at " << pak;
    SetupOptions options;
    setup_defaults(&options);
    // The disk holds nothing the demo could fall back to: an empty folder.
    char dir[] = "/tmp/velmora_fetch_once_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    empty_dir_ = dir;
    vfile_set_disk_root((empty_dir_ + "/").c_str());
    pak_set(pak.c_str(), options.pak_password);
    render_init();
  }
  void TearDown() override {
    pak_set("", "");
    vfile_set_disk_root("");
    if (!empty_dir_.empty()) rmdir(empty_dir_.c_str());
  }
  std::string empty_dir_;
};

TEST_F(FetchOnce, LoadingAndPlayingFetchEachEntryOnce) {
  pak_fetch_counts_reset();
  // No song output: the song's bytes are still fetched, and refused.
  DemoHost host = {};
  demo_load(&host, 160, 120);
  PakFetchCounts after_load = pak_fetch_counts;
  // Seven scenes, their textures and pictures, the glow, the song.
  EXPECT_GT(after_load.names, 30u);
  EXPECT_EQ(after_load.fetches, after_load.names) << "an entry was fetched more than once";

  // Frames of every scene fetch nothing more.
  const int32_t orders[] = {0, 2, 6, 10, 14, 16, 20, 23, 31, 32};
  for (int32_t order : orders) {
    for (int32_t row = 0; row < 64; row += 21) {
      // A millisecond counter; a row lasts 150 ms.
      DemoClock clock = {(uint32_t)order | (uint32_t)row << 16, (uint64_t)(order * 64 + row) * 150,
                         1000, 150};
      demo_frame(&clock);
    }
  }
  EXPECT_EQ(pak_fetch_counts.fetches, after_load.fetches);
  demo_free();
}

// One scene loaded through the scene API: its file is fetched once for both
// passes, however many pictures it names.
TEST_F(FetchOnce, SceneFileServesBothPasses) {
  pak_fetch_counts_reset();
  World* world = nullptr;
  ASSERT_EQ(world_alloc(&world), ENGINE_OK);
  ASSERT_EQ(scene_load("data\\diosa\\diosa.3ds", world), ENGINE_OK);
  EXPECT_EQ(pak_fetch_counts.fetches, pak_fetch_counts.names);
  EXPECT_NE(world->first_key_node, nullptr);
  scene_free(world);
}

}  // namespace
