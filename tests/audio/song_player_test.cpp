// The song player: positions against the frames actually produced (a click
// written at a known row must come out exactly where the reported position
// reaches that row), playing once, seeking, the silent output's wall clock,
// the device fallback, and bad songs.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/click_song.h"
#include "audio/song.h"

namespace {

uint32_t pos(int order, int row) { return (uint32_t)order | ((uint32_t)row << 16); }

class SongPlayer : public ::testing::Test {
 protected:
  void TearDown() override { song_close(); }
};

// Capture output: every frame's reported position is the row that frame lies
// in, with chunk sizes that do not line up with the player's blocks; the
// click written at order 1 row 3 starts exactly at the frame where the
// position reaches (1, 3); the song plays once and then stays silent.
TEST_F(SongPlayer, CapturePositionMatchesTheSoundFrameForFrame) {
  const int rows = 8;
  std::vector<uint8_t> bytes = click_song(3, rows, {{1, 3}});
  ASSERT_EQ(song_open(SONG_OUTPUT_CAPTURE, 48000), SONG_OUTPUT_CAPTURE);
  ASSERT_EQ(song_load_memory(bytes.data(), (uint32_t)bytes.size()), SONG_OK);
  ASSERT_EQ(song_play(), SONG_OK);
  const uint64_t song_frames = 3ull * rows * CLICK_ROW_FRAMES;
  const uint64_t total = song_frames + 20000;
  std::vector<float> buf;
  int64_t first_sound = -1;
  uint64_t frame = 0;
  const uint32_t chunks[] = {1, 239, 241, 1000, 7199, 3};
  int k = 0, mismatches = 0;
  while (frame < total) {
    uint32_t p = song_position();
    uint64_t row_index = frame < song_frames ? frame / CLICK_ROW_FRAMES : 3 * rows - 1;
    uint32_t want = pos((int)(row_index / rows), (int)(row_index % rows));
    if (p != want && mismatches++ < 5) {
      ADD_FAILURE() << "frame " << frame << ": position " << std::hex << p << " want " << want;
    }
    uint32_t n = chunks[k++ % 6];
    buf.assign(n * 2, 1.0f);
    ASSERT_EQ(song_render(buf.data(), n), n);
    for (uint32_t i = 0; i < n && first_sound < 0; ++i)
      if (std::fabs(buf[i * 2]) > 1e-3f) first_sound = (int64_t)(frame + i);
    if (frame >= song_frames + 5) {
      for (float v : buf) ASSERT_EQ(v, 0.0f) << "sound after the end at frame " << frame;
    }
    frame += n;
  }
  EXPECT_EQ(mismatches, 0);
  ASSERT_GE(first_sound, 0) << "the click never sounded";
  EXPECT_GE(first_sound, 11 * CLICK_ROW_FRAMES);
  EXPECT_LT(first_sound, 11 * CLICK_ROW_FRAMES + 48) << "click heard later than its row";
  EXPECT_EQ(song_finished(), 1);
  EXPECT_EQ(song_frames_out(), frame);

  // The row turns exactly at the click's first frame.
  ASSERT_EQ(song_play(), SONG_OK);
  buf.assign(11 * CLICK_ROW_FRAMES * 2, 0.0f);
  song_render(buf.data(), 11 * CLICK_ROW_FRAMES - 1);
  EXPECT_EQ(song_position(), pos(1, 2));
  song_render(buf.data(), 1);
  EXPECT_EQ(song_position(), pos(1, 3));
}

// Seeking lands on the row's time; the position and the frames out follow.
TEST_F(SongPlayer, SeekMovesToTheRowsTime) {
  std::vector<uint8_t> bytes = click_song(3, 8, {{2, 0}});
  ASSERT_EQ(song_open(SONG_OUTPUT_CAPTURE, 48000), SONG_OUTPUT_CAPTURE);
  ASSERT_EQ(song_load_memory(bytes.data(), (uint32_t)bytes.size()), SONG_OK);
  ASSERT_EQ(song_play(), SONG_OK);
  EXPECT_DOUBLE_EQ(song_seek(1, 2), 10 * 0.15);
  EXPECT_EQ(song_frames_out(), 10u * CLICK_ROW_FRAMES);
  EXPECT_EQ(song_position(), pos(1, 2));
  std::vector<float> buf(CLICK_ROW_FRAMES * 2);
  song_render(buf.data(), CLICK_ROW_FRAMES);
  EXPECT_EQ(song_position(), pos(1, 3));
  EXPECT_LT(song_seek(3, 0), 0.0) << "order past the list";
  EXPECT_LT(song_seek(1, 8), 0.0) << "row past the pattern";
  EXPECT_LT(song_seek(-1, 0), 0.0);
}

// Bytes that are no song, a missing file, and calls without a song.
TEST_F(SongPlayer, BadSongsAndCallsWithoutOne) {
  EXPECT_EQ(song_position(), SONG_POSITION_NONE);
  EXPECT_EQ(song_play(), SONG_ERR_NOT_LOADED);
  ASSERT_EQ(song_open(SONG_OUTPUT_CAPTURE, 48000), SONG_OUTPUT_CAPTURE);
  EXPECT_EQ(song_play(), SONG_ERR_NOT_LOADED);
  const char junk[] = "IMPM this is not a module at all";
  EXPECT_EQ(song_load_memory(junk, sizeof junk), SONG_ERR_NOT_A_SONG);
  std::vector<uint8_t> bytes = click_song(2, 8, {});
  EXPECT_EQ(song_load_memory(bytes.data(), 100), SONG_ERR_NOT_A_SONG) << "cut inside the header";
  EXPECT_EQ(song_load_file("no\\such\\song.it"), SONG_ERR_NO_FILE);
  EXPECT_EQ(song_position(), SONG_POSITION_NONE);
  // A song on disk under a name with backslashes.
  char dir[] = "/tmp/velmora_song_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/sub";
  mkdir(path.c_str(), 0777);
  FILE* f = fopen((path + "/s.it").c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  EXPECT_EQ(song_load_file((std::string(dir) + "\\sub\\s.it").c_str()), SONG_OK);
  EXPECT_EQ(song_play(), SONG_OK);
  EXPECT_EQ(song_position(), pos(0, 0));
  song_stop();
  EXPECT_EQ(song_position(), SONG_POSITION_NONE);
  remove((path + "/s.it").c_str());
  rmdir(path.c_str());
  rmdir(dir);
}

// The silent output keeps time with the wall clock.
TEST_F(SongPlayer, SilentOutputFollowsTheWallClock) {
  std::vector<uint8_t> bytes = click_song(4, 8, {});
  ASSERT_EQ(song_open(SONG_OUTPUT_SILENT, 48000), SONG_OUTPUT_SILENT);
  ASSERT_EQ(song_load_memory(bytes.data(), (uint32_t)bytes.size()), SONG_OK);
  uint64_t t0 = SDL_GetPerformanceCounter();
  ASSERT_EQ(song_play(), SONG_OK);
  usleep(400000);
  uint64_t t1 = SDL_GetPerformanceCounter();
  uint32_t p = song_position();
  uint64_t t2 = SDL_GetPerformanceCounter();
  double lo = (double)(t1 - t0) / SDL_GetPerformanceFrequency();
  double hi = (double)(t2 - t0) / SDL_GetPerformanceFrequency();
  int row = (int)(p & 0xFFFF) * 8 + (int)(p >> 16);
  EXPECT_GE(row, (int)std::floor(lo / 0.15) - 1);
  EXPECT_LE(row, (int)std::floor(hi / 0.15) + 1);
  EXPECT_GE(row, 2) << "the position must advance without any output";
}

// No device to open: the output falls back to the silent one.
TEST_F(SongPlayer, MissingDeviceFallsBackToSilent) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  int output = song_open(SONG_OUTPUT_DEVICE, 48000);
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_EQ(output, SONG_OUTPUT_SILENT);
  std::vector<uint8_t> bytes = click_song(2, 8, {});
  ASSERT_EQ(song_load_memory(bytes.data(), (uint32_t)bytes.size()), SONG_OK);
  ASSERT_EQ(song_play(), SONG_OK);
  EXPECT_NE(song_position(), SONG_POSITION_NONE);
}

// A real device path on SDL's dummy driver: the frames handed to the device
// carry the click at its row, and the position moves.
TEST_F(SongPlayer, DeviceOutputOnTheDummyDriver) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  int output = song_open(SONG_OUTPUT_DEVICE, 48000);
  unsetenv("SDL_AUDIODRIVER");
  if (output != SONG_OUTPUT_DEVICE) GTEST_SKIP() << "SDL has no dummy audio driver here";
  struct Tap {
    int64_t first_sound = -1;
  } tap;
  song_set_tap(
      [](const float* frames, uint32_t count, uint64_t first, void* user) {
        Tap* t = (Tap*)user;
        for (uint32_t i = 0; i < count && t->first_sound < 0; ++i)
          if (std::fabs(frames[i * 2]) > 1e-3f) t->first_sound = (int64_t)(first + i);
      },
      &tap);
  std::vector<uint8_t> bytes = click_song(2, 8, {{0, 2}});
  ASSERT_EQ(song_load_memory(bytes.data(), (uint32_t)bytes.size()), SONG_OK);
  ASSERT_EQ(song_play(), SONG_OK);
  uint32_t p = 0;
  for (int i = 0; i < 200 && (p & 0xFFFF) * 8 + (p >> 16) < 4; ++i) {
    usleep(10000);
    p = song_position();
  }
  song_set_tap(nullptr, nullptr);
  EXPECT_GE((p & 0xFFFF) * 8 + (p >> 16), 4u);
  EXPECT_GE(tap.first_sound, 2 * CLICK_ROW_FRAMES);
  EXPECT_LT(tap.first_sound, 2 * CLICK_ROW_FRAMES + 48);
}

}  // namespace
