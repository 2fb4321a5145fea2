/*
 * Checks the virtual file layer and the memory tracker. A memory image reads, seeks and tells
 * within its byte range. A disk open turns backslash names into the host's slashes. A whole open
 * copies a disk file of any size into a memory image. An open goes to the disk when the archive is
 * missing. Tracked allocations count bytes and reuse freed table slots.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "archive/vfile.h"
#include "gfxlib/mem.h"

namespace {

TEST(VFile, MemoryImageReadsSeeksAndTells) {
  const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  VFile f;
  vfile_open_memory(&f, bytes, sizeof bytes);
  EXPECT_EQ(vfile_is_closed(&f), 0);
  uint8_t out[40] = {};
  // One four-byte element is copied, so the position moves from 0 to 4.
  EXPECT_EQ(vfile_read(out, 4, 1, &f), 1u);
  EXPECT_EQ(vfile_tell(&f), 4u);
  // Ten elements of four bytes with six left: six bytes copied, one whole element.
  EXPECT_EQ(vfile_read(out, 4, 10, &f), 1u);
  EXPECT_EQ(memcmp(out, bytes + 4, 6), 0);
  EXPECT_EQ(vfile_tell(&f), 10u);
  EXPECT_EQ(vfile_is_closed(&f), 0);
  // Whence 2 counts from the end, so offset 0 lands on the size, 10.
  vfile_seek(&f, 0, 2);
  EXPECT_EQ(vfile_tell(&f), 10u);
  // Whence 1 is relative to the position: 10 - 3 = 7.
  vfile_seek(&f, -3, 1);
  EXPECT_EQ(vfile_tell(&f), 7u);
  vfile_seek(&f, 2, 7);  // unknown whence leaves the position
  EXPECT_EQ(vfile_tell(&f), 7u);
  vfile_seek(&f, 100, 0);  // past the end: reads copy nothing
  EXPECT_EQ(vfile_read(out, 1, 4, &f), 0u);
  vfile_close(&f);
  // Closing clears size and position, and vfile_is_closed then reports 1.
  EXPECT_EQ(f.size, 0u);
  EXPECT_EQ(f.pos, 0u);
  EXPECT_EQ(vfile_is_closed(&f), 1);
}

TEST(VFile, NoArchiveOpensTheDiskWithBackslashNames) {
  pak_set("", "");
  std::string dir = ::testing::TempDir() + "vfile_disk";
  ASSERT_EQ(system(("mkdir -p " + dir + "/data").c_str()), 0);
  FILE* w = fopen((dir + "/data/hello.txt").c_str(), "wb");
  ASSERT_NE(w, nullptr);
  fputs("hello", w);
  fclose(w);
  // The file was made with slashes and is named here with backslashes, so the open succeeds only
  // if the separators are translated.
  std::string name = dir + "\\data\\hello.txt";
  VFile f;
  ASSERT_NE(vfile_open(name.c_str(), "rb", &f), 0);
  EXPECT_EQ(f.kind, (uint32_t)VFILE_DISK);
  char buf[8] = {};
  // Eight one-byte elements are asked for and the file holds five, so the count returned is 5.
  EXPECT_EQ(vfile_read(buf, 1, 8, &f), 5u);
  EXPECT_STREQ(buf, "hello");
  vfile_close(&f);
  EXPECT_EQ(vfile_open((dir + "\\data\\absent.txt").c_str(), "rb", &f), 0);
}

// A disk file comes whole into memory: sizes around the first read's 16 KiB
// take the one-read path and the read-to-the-end path.
TEST(VFile, WholeOpenHoldsEveryByteOfADiskFile) {
  pak_set("", "");
  std::string path = ::testing::TempDir() + "vfile_whole.bin";
  for (uint32_t size : {0u, 1u, 16383u, 16384u, 16385u, 100000u}) {
    SCOPED_TRACE(size);
    std::string bytes(size, 0);
    // The byte at i is i*7 + i/251, truncated to a char, so the pattern has no short period and a
    // shifted or dropped block of bytes would not compare equal.
    for (uint32_t i = 0; i < size; i++) bytes[i] = (char)(i * 7 + i / 251);
    FILE* w = fopen(path.c_str(), "wb");
    ASSERT_NE(w, nullptr);
    fwrite(bytes.data(), 1, size, w);
    fclose(w);
    VFile f;
    ASSERT_EQ(vfile_open_whole(path.c_str(), &f), ARCHIVE_OK);
    EXPECT_EQ(f.kind, (uint32_t)VFILE_MEMORY);
    EXPECT_EQ(vfile_is_closed(&f), 0);
    vfile_seek(&f, 0, 2);
    EXPECT_EQ(vfile_tell(&f), size);
    vfile_seek(&f, 0, 0);
    std::string back(size + 1, 0);
    // One byte more than the file is asked for, so the count proves the read stops exactly at the
    // end.
    EXPECT_EQ(vfile_read(&back[0], 1, size + 1, &f), size);
    back.resize(size);
    EXPECT_EQ(back, bytes);
    vfile_close(&f);
    EXPECT_EQ(vfile_is_closed(&f), 1);
  }
  remove(path.c_str());
  VFile f;
  EXPECT_EQ(vfile_open_whole(path.c_str(), &f), ARCHIVE_FAILED);
}

TEST(VFile, MissingArchiveFallsBackToDisk) {
  // The archive path does not exist, and the open still ends on the disk path, with kind set to
  // VFILE_DISK even though the file is missing.
  pak_set("/nonexistent/data.pak", "pw");
  VFile f;
  EXPECT_EQ(vfile_open("/nonexistent/file", "rb", &f), 0);
  EXPECT_EQ(f.kind, (uint32_t)VFILE_DISK);
  pak_set("", "");
}

TEST(Mem, TrackingReusesFreedSlotsAndCountsBytes) {
  void* a = mem_alloc(16, "engine", 1);
  // With tracking off, allocations leave bytes_in_use untouched.
  EXPECT_EQ(mem_state.bytes_in_use, 0u);  // tracking off: plain malloc
  mem_free(a, "engine", 2);

  ASSERT_EQ(mem_tracking_start(), GFX_OK);
  void* b[3];
  // The three blocks are 10, 20 and 30 bytes, so 60 are in use.
  for (int i = 0; i < 3; ++i) b[i] = mem_alloc(10u * (i + 1), "gfxlib/tga", 10u + i);
  EXPECT_EQ(mem_state.bytes_in_use, 60u);
  mem_free(b[1], "gfxlib/tga", 20);
  // Freeing slot 1 marks it state 2 with no block and subtracts 20: 60 - 20 = 40.
  EXPECT_EQ(mem_state.trace_table[1].state, 2u);
  EXPECT_EQ(mem_state.trace_table[1].block, nullptr);
  EXPECT_EQ(mem_state.bytes_in_use, 40u);
  // The next allocation takes freed slot 1 rather than a new one: 40 + 5 = 45.
  void* c = mem_alloc(5, "3dsfile", 30);
  EXPECT_EQ(mem_state.trace_table[1].block, c);
  EXPECT_EQ(mem_state.trace_table[1].state, 1u);
  EXPECT_STREQ(mem_state.trace_table[1].file, "3dsfile");
  EXPECT_EQ(mem_state.bytes_in_use, 45u);
  mem_free(b[0], "", 0);
  mem_free(b[2], "", 0);
  mem_free(c, "", 0);
  EXPECT_EQ(mem_state.bytes_in_use, 0u);
  mem_tracking_stop();
}

}  // namespace
