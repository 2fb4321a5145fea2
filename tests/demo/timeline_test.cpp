// The timeline's dispatch from song position to scene and scene time, driven
// by clocks the test hands the frame step, with recording scenes; and the
// song's load errors through the shell's host calls.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/vfile.h"
#include "audio/click_song.h"
#include "audio/song.h"
#include "demo/timeline.h"
#include "engine/render.h"
#include "shell/host.h"
#include "writers/rar_writer.h"

namespace {

uint64_t g_clock;  // counts at 1000 per second
int g_result;      // what the latest demo_frame said

// The clock at (order, row) now: 1000 counts a second, 150 a row.
int run_frame(uint32_t position) {
  DemoClock clock = {position, g_clock, 1000, 150};
  return g_result = demo_frame(&clock);
}

struct Call {
  int scene;
  int32_t ticks, order, row;
  int32_t dense_fog;  // the renderer's switch when the scene was called
};
std::vector<Call> g_calls;

template <int S>
void record(int32_t ticks, int32_t order, int32_t row) {
  g_calls.push_back({S, ticks, order, row, render_settings.dense_fog});
}

const char* const names[] = {"logo", "present", "diosa", "tunel", "leech", "credits", "final"};

class Timeline : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = timeline;
    void (*recorders[7])(int32_t, int32_t, int32_t) = {record<0>, record<1>, record<2>, record<3>,
                                                         record<4>, record<5>, record<6>};
    for (int i = 0; i < 7; ++i) timeline.scenes[i].render = recorders[i];
    timeline.host = DemoHost{};
    g_clock = 0;
    g_calls.clear();
  }
  void TearDown() override { timeline = saved_; }
  // One frame at (order, row) after `ms` more milliseconds; the call made.
  Call frame(int order, int row, uint64_t ms = 0) {
    g_clock += ms;
    size_t before = g_calls.size();
    run_frame((uint32_t)order | ((uint32_t)row << 16));
    if (g_calls.size() == before) return {-1, 0, order, row, 0};
    EXPECT_EQ(g_calls.size(), before + 1) << "one scene per frame";
    return g_calls.back();
  }
  TimelineState saved_;
};

// Orders to scenes, as the order table and the scene names say.
TEST_F(Timeline, OrdersDrawTheirScenes) {
  struct {
    int order;
    const char* scene;
  } cases[] = {{0, "logo"},     {1, "logo"},    {2, "present"}, {9, "present"},  {10, "tunel"},
               {13, "tunel"},   {14, "diosa"},  {19, "diosa"},  {20, "leech"},   {22, "leech"},
               {23, "credits"}, {30, "credits"}, {31, "final"}, {33, "final"},   {34, nullptr},
               {200, nullptr},  {65535, nullptr}};
  for (const auto& c : cases) {
    Call call = frame(c.order, 5);
    if (!c.scene) {
      EXPECT_EQ(call.scene, -1) << "order " << c.order << " draws nothing";
      EXPECT_EQ(timeline.last_scene, TIMELINE_NO_SCENE);
      continue;
    }
    ASSERT_GE(call.scene, 0) << "order " << c.order;
    EXPECT_STREQ(names[call.scene], c.scene) << "order " << c.order;
    EXPECT_STREQ(timeline.scenes[call.scene].name, c.scene);
    EXPECT_EQ(call.order, c.order);
    EXPECT_EQ(call.row, 5);
  }
}

// The timer restarts on every frame that sees row 0 of a start order
// (order 16 included, inside the goddess scene), and only then.
TEST_F(Timeline, TimerResetsAtRowZeroOfStartOrders) {
  EXPECT_EQ(frame(14, 0, 0).ticks, 0);
  EXPECT_EQ(frame(14, 0, 100).ticks, 0) << "reset again while row 0 lasts";
  EXPECT_EQ(frame(14, 1, 1000).ticks, 170);
  EXPECT_EQ(frame(15, 0, 1000).ticks, 340) << "order 15 starts nothing";
  EXPECT_EQ(frame(16, 0, 500).ticks, 0) << "order 16 restarts the goddess scene's time";
  EXPECT_EQ(frame(16, 1, 1000).ticks, 170);
  EXPECT_EQ(frame(19, 63, 1000).ticks, 340);
  Call c = frame(20, 0, 1000);
  EXPECT_STREQ(names[c.scene], "leech");
  EXPECT_EQ(c.ticks, 0);
  // Every start order resets; ten minutes later the count has not wrapped.
  for (int order : {0, 2, 10, 14, 16, 20, 23, 31}) {
    EXPECT_EQ(frame(order, 0, 7000).ticks, 0) << "order " << order;
    EXPECT_EQ(frame(order, 2, 600000).ticks, 102000) << "order " << order;
  }
}

// A start order first seen past its row 0 (the frame before it lasted more
// than a row) restarts the scene's time as of that row 0, `row` rows of
// 150 ms ago, and the time then runs on from there.
TEST_F(Timeline, StartOrderSeenLateCountsFromItsRowZero) {
  struct {
    int before_order, before_row, order, row;
    uint64_t ms;  // since the frame before
  } cases[] = {
      {19, 63, 20, 1, 300}, {15, 60, 16, 3, 600}, {30, 62, 31, 6, 1000},
      {1, 40, 2, 63, 9000}, {9, 63, 10, 2, 400},  {22, 50, 23, 9, 2000},
  };
  for (const auto& c : cases) {
    frame(c.before_order, c.before_row, 0);
    Call first = frame(c.order, c.row, c.ms);
    EXPECT_EQ(first.ticks, c.row * 150 * 170 / 1000) << "order " << c.order << " row " << c.row;
    EXPECT_EQ(frame(c.order, c.row + 1 > 63 ? 63 : c.row + 1, 150).ticks, (c.row + 1) * 150 * 170 / 1000)
        << "no second restart in order " << c.order;
  }
  // Orders that start nothing, and start orders already seen, go on counting.
  frame(2, 0, 0);
  EXPECT_EQ(frame(5, 7, 0).ticks, 0);
  EXPECT_EQ(frame(6, 7, 1000).ticks, 170);
  EXPECT_EQ(frame(2, 9, 0).ticks, 9 * 150 * 170 / 1000) << "back to a start order from another order";
  EXPECT_EQ(frame(2, 12, 1000).ticks, 9 * 150 * 170 / 1000 + 170);
}

// The end: from order 32 row 31 the frame step says the demo has ended
// (that frame is still drawn).
TEST_F(Timeline, DemoEndsAtOrder32Row31) {
  frame(32, 30);
  EXPECT_EQ(g_result, DEMO_RUNNING);
  Call c = frame(32, 31);
  EXPECT_STREQ(names[c.scene], "final");
  EXPECT_EQ(g_result, DEMO_ENDED);
  frame(32, 63);
  EXPECT_EQ(g_result, DEMO_ENDED);
  frame(31, 31);
  EXPECT_EQ(g_result, DEMO_RUNNING);
  frame(33, 0);
  EXPECT_EQ(g_result, DEMO_RUNNING);
  frame(34, 0);
  EXPECT_EQ(g_result, DEMO_RUNNING) << "the end is order 32 row 31, not any later position";
}

// No position: the logo with order 0, row 0 and its time held at 0.
TEST_F(Timeline, UnavailablePositionDrawsTheLogoAtTimeZero) {
  frame(5, 3);
  for (int i = 0; i < 3; ++i) {
    g_clock += 2000;
    run_frame(DEMO_POSITION_NONE);
    ASSERT_FALSE(g_calls.empty());
    const Call& c = g_calls.back();
    EXPECT_STREQ(names[c.scene], "logo");
    EXPECT_EQ(c.order, 0);
    EXPECT_EQ(c.row, 0);
    EXPECT_EQ(c.ticks, 0);
  }
  // Once the song reports again, time runs from the last held frame.
  EXPECT_EQ(frame(0, 3, 1000).ticks, 170);
}

// Thin fog from the final scene on: off before each of its renders, and
// other scenes do not turn it back on.
TEST_F(Timeline, FinalSceneTurnsDenseFogOff) {
  render_settings.dense_fog = 1;
  EXPECT_EQ(frame(30, 0).dense_fog, 1);
  EXPECT_EQ(frame(31, 0).dense_fog, 0);
  render_settings.dense_fog = 1;
  EXPECT_EQ(frame(31, 1).dense_fog, 0);
  EXPECT_EQ(frame(30, 0).dense_fog, 0);
  render_settings.dense_fog = 1;
}

// The song's load errors: the box text on stderr (no box call in the host
// table) and result 1. The song plays through the shell's host calls on the
// silent output.
class MusicLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = timeline;
    song_host_ = {SONG_OUTPUT_SILENT, 48000};
    timeline.host = shell_demo_host(&song_host_);
    timeline.host.message_box = nullptr;
    strcpy(dir_, "/tmp/velmora_music_XXXXXX");
    ASSERT_NE(mkdtemp(dir_), nullptr);
    std::vector<uint8_t> bytes = click_song(2, 8, {});
    song_path_ = std::string(dir_) + "/Solwind.it";
    FILE* f = fopen(song_path_.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  void TearDown() override {
    music_free();
    music_shutdown();
    free(timeline.music_block);
    timeline = saved_;
    pak_set("", "");
    remove(song_path_.c_str());
    rmdir(dir_);
  }
  char dir_[64];
  std::string song_path_;
  TimelineState saved_;
  ShellHost song_host_;
};

TEST_F(MusicLoad, FromDiskPlaysAndBadNamesShowTheBox) {
  timeline.music_from_pak = 0;
  music_init();
  EXPECT_EQ(music_load(song_path_.c_str()), DEMO_OK);
  EXPECT_NE(song_position(), SONG_POSITION_NONE);
  testing::internal::CaptureStderr();
  EXPECT_EQ(music_load("data\\no_such_song.it"), DEMO_ERR_SONG);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error: Error Loading module file (data\\no_such_song.it)\n"), std::string::npos) << err;
}

// From the archive: an encrypted entry plays though no such file is on
// disk; the archive's other entries do not stand in for a missing song.
TEST_F(MusicLoad, FromArchiveOnly) {
  std::vector<uint8_t> bytes = click_song(2, 8, {});
  RarWriteOptions options;
  options.password = "pw";
  std::vector<uint8_t> pak =
      rar_write_archive({{"data\\only_in_archive.it", bytes, 0}, {"data\\other.txt", {1, 2, 3}, 0}}, options);
  std::string pak_path = std::string(dir_) + "/data.pak";
  FILE* f = fopen(pak_path.c_str(), "wb");
  fwrite(pak.data(), 1, pak.size(), f);
  fclose(f);
  timeline.music_from_pak = 1;
  pak_set(pak_path.c_str(), "pw");
  music_init();
  EXPECT_EQ(music_load("data\\only_in_archive.it"), DEMO_OK);
  EXPECT_NE(song_position(), SONG_POSITION_NONE);
  testing::internal::CaptureStderr();
  EXPECT_EQ(music_load(song_path_.c_str()), DEMO_ERR_SONG) << "on disk, not in the archive";
  EXPECT_EQ(music_load("data\\other.txt"), DEMO_ERR_SONG) << "in the archive, not a song";
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error Loading module file"), std::string::npos) << err;
  remove(pak_path.c_str());
}

// Without the archive at all, a song on disk does not count either.
TEST_F(MusicLoad, FromArchiveIgnoresTheDisk) {
  timeline.music_from_pak = 1;
  pak_set((std::string(dir_) + "/missing.pak").c_str(), "pw");
  music_init();
  testing::internal::CaptureStderr();
  EXPECT_EQ(music_load(song_path_.c_str()), DEMO_ERR_SONG);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error Loading module file"), std::string::npos) << err;
}

// With no archive configured there is nowhere else to look: the song comes
// from the disk, as every content file does.
TEST_F(MusicLoad, WithoutAnArchiveTheSongComesFromDisk) {
  timeline.music_from_pak = 1;
  pak_set("", "");
  music_init();
  EXPECT_EQ(music_load(song_path_.c_str()), DEMO_OK);
  EXPECT_NE(song_position(), SONG_POSITION_NONE);
}

// A host of the test's own: the song calls arrive in order with the file's
// bytes; a song that does not load or does not start shows its box with the
// box's own text, and standard error names the file.
struct RecordingHost {
  std::vector<std::string> calls;
  std::vector<uint8_t> bytes;
  int start_result = DEMO_OK;
  std::string err;
};

DemoHost recording_host(RecordingHost* r) {
  DemoHost host = {};
  host.user = r;
  host.message_box = [](void* user, const char* text, const char* caption, uint32_t flags) {
    ((RecordingHost*)user)->calls.push_back(std::string("box ") + text + "|" + caption + "|" + std::to_string(flags));
    return (int)BOX_ANSWER_OK;
  };
  host.song_open = [](void* user) { ((RecordingHost*)user)->calls.push_back("open"); };
  host.song_start = [](void* user, const uint8_t* bytes, uint32_t size) {
    RecordingHost* r = (RecordingHost*)user;
    r->calls.push_back("start");
    r->bytes.assign(bytes, bytes + size);
    return r->start_result;
  };
  host.song_stop = [](void* user) { ((RecordingHost*)user)->calls.push_back("stop"); };
  host.song_close = [](void* user) { ((RecordingHost*)user)->calls.push_back("close"); };
  return host;
}

TEST_F(MusicLoad, SongCallsAndErrorsGoThroughTheHost) {
  std::vector<uint8_t> on_disk = click_song(2, 8, {});
  struct {
    int start_result;
    std::vector<std::string> calls;
    const char* line;  // on standard error
  } cases[] = {
      {DEMO_OK, {"open", "start", "stop", "close"}, nullptr},
      {DEMO_ERR_SONG_LOAD,
       {"open", "start", "box Error Loading module file|Error|16", "stop", "close"},
       "Error Loading module file ("},
      {DEMO_ERR_SONG_PLAY,
       {"open", "start", "box Error Playing module file|Error|16", "stop", "close"},
       "Error Playing module file ("},
  };
  timeline.music_from_pak = 0;
  for (const auto& c : cases) {
    RecordingHost r;
    r.start_result = c.start_result;
    timeline.host = recording_host(&r);
    testing::internal::CaptureStderr();
    music_init();
    EXPECT_EQ(music_load(song_path_.c_str()), c.start_result == DEMO_OK ? DEMO_OK : DEMO_ERR_SONG);
    music_free();
    music_shutdown();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.calls, c.calls);
    EXPECT_EQ(r.bytes, on_disk) << "the song's bytes reach the host";
    if (c.line)
      EXPECT_NE(err.find(std::string(c.line) + song_path_ + ")"), std::string::npos) << err;
    else
      EXPECT_EQ(err, "");
  }
  // No song_start at all: the song counts as not loading.
  RecordingHost r;
  timeline.host = recording_host(&r);
  timeline.host.song_start = nullptr;
  EXPECT_EQ(music_load(song_path_.c_str()), DEMO_ERR_SONG);
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0], "box Error Loading module file|Error|16");
  timeline.host = DemoHost{};
}

}  // namespace
