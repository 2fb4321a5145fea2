// The capture's frame writer: frames handed over in quick succession come
// out each in its own file with its own pixels, upright and byte for byte
// what the single-threaded writer makes, whatever the number of workers;
// a file that cannot be written stops the writer and is named.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "shell/frame_writer.h"

namespace {

const int kWidth = 24, kHeight = 10;

// A frame that differs from every other frame in every row: bottom-up rows
// as GL reads them, row y holding (frame, y, x).
void paint(uint8_t* pixels, int frame) {
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) {
      uint8_t* p = pixels + (y * kWidth + x) * 3;
      p[0] = (uint8_t)frame, p[1] = (uint8_t)y, p[2] = (uint8_t)(x * 7);
    }
}

std::string read_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string temp_dir() {
  char dir[] = "/tmp/velmora_frames_XXXXXX";
  return mkdtemp(dir) ? std::string(dir) : std::string();
}

TEST(FrameWriter, EveryFrameKeepsItsOwnPixelsWhateverTheWorkers) {
  const int frames = 40;
  for (uint32_t workers : {1u, 2u, 4u}) {
    SCOPED_TRACE(workers);
    std::string dir = temp_dir();
    ASSERT_FALSE(dir.empty());
    FrameWriter w;
    ASSERT_EQ(frame_writer_start(&w, kWidth, kHeight, workers), 1);
    for (int i = 0; i < frames; i++) {
      uint8_t* pixels = frame_writer_next(&w);
      ASSERT_NE(pixels, nullptr);
      paint(pixels, i);
      frame_writer_submit(&w, (dir + "/f" + std::to_string(i) + ".png").c_str());
    }
    ASSERT_EQ(frame_writer_stop(&w), 1);

    std::vector<uint8_t> expect(kWidth * kHeight * 3);
    for (int i = 0; i < frames; i++) {
      std::string path = dir + "/f" + std::to_string(i) + ".png";
      // Byte for byte the single-threaded writer's file.
      paint(expect.data(), i);
      std::string single = dir + "/single.png";
      ASSERT_EQ(frame_png_write(single.c_str(), expect.data(), kWidth, kHeight), 1);
      EXPECT_EQ(read_bytes(path), read_bytes(single)) << path;
      remove(single.c_str());
      // Through libpng: the frame's own pixels, top row first.
      png_image image = {};
      image.version = PNG_IMAGE_VERSION;
      ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
      image.format = PNG_FORMAT_RGB;
      std::vector<uint8_t> got(PNG_IMAGE_SIZE(image));
      ASSERT_TRUE(png_image_finish_read(&image, nullptr, got.data(), 0, nullptr));
      ASSERT_EQ(got.size(), expect.size());
      for (int y = 0; y < kHeight; y++) {
        const uint8_t* row = got.data() + y * kWidth * 3;
        EXPECT_EQ(row[0], i) << path << " row " << y;
        EXPECT_EQ(row[1], kHeight - 1 - y) << path << " row " << y;
        EXPECT_EQ(row[3 * 5 + 2], 35) << path << " row " << y;
      }
      remove(path.c_str());
    }
    rmdir(dir.c_str());
  }
}

TEST(FrameWriter, AFileThatCannotBeWrittenStopsTheWriterAndIsNamed) {
  std::string dir = temp_dir();
  FrameWriter w;
  ASSERT_EQ(frame_writer_start(&w, kWidth, kHeight, 2), 1);
  std::string bad = dir + "/no/such/dir/f1.png";
  int handed = 0;
  for (int i = 0; i < 50; i++) {
    uint8_t* pixels = frame_writer_next(&w);
    if (!pixels) break;  // the failure has been seen
    paint(pixels, i);
    frame_writer_submit(&w, i == 1 ? bad.c_str() : (dir + "/f" + std::to_string(i) + ".png").c_str());
    handed++;
  }
  EXPECT_EQ(frame_writer_stop(&w), 0);
  EXPECT_EQ(std::string(w.failed_path), bad);
  EXPECT_GE(handed, 2);
  // The frames before the failure were written whole.
  EXPECT_FALSE(read_bytes(dir + "/f0.png").empty());
  EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST(FrameWriter, RefusesWhatItCannotHold) {
  FrameWriter w;
  EXPECT_EQ(frame_writer_start(&w, 0, kHeight, 1), 0);
  EXPECT_EQ(frame_writer_start(&w, kWidth, kHeight, 0), 0);
  EXPECT_EQ(frame_writer_start(&w, kWidth, kHeight, FRAME_WRITER_MAX_WORKERS + 1), 0);
}

}  // namespace
