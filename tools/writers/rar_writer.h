// RAR 2.0 archive writer for the content tools (never linked into the demo):
// stored or compressed entries (LZ over the 1 MiB window with hash chains and
// lazy matching, Huffman tables limited to 15 bits, multimedia blocks for
// sample data), solid streams and RAR 2.0 encryption.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RarEntryInput {
  std::string name;  // stored as given (backslashes kept)
  std::vector<uint8_t> data;
  uint32_t dos_time;  // DOS date << 16 | DOS time
};

struct RarWriteOptions {
  int level = 3;         // 0 stored, 1 fastest .. 5 best
  bool solid = false;    // one compressed stream across all entries
  std::string password;  // empty: not encrypted
  bool multimedia = true;  // allow multimedia blocks where they pay
  // Called now and then with bytes packed so far and the total.
  void (*progress)(uint64_t done, uint64_t total, void* user) = nullptr;
  void* progress_user = nullptr;
};

// The whole archive image. Cannot fail (allocation aside).
std::vector<uint8_t> rar_write_archive(const std::vector<RarEntryInput>& entries, const RarWriteOptions& options);

// The packed stream of one non-solid, unencrypted entry (level 1..5), as it
// follows a file header; for tests, seeds and benchmarks.
std::vector<uint8_t> rar_pack_stream(const uint8_t* data, size_t size, int level, bool multimedia = true);

// DOS date and time of a Unix time stamp (local time).
uint32_t rar_dos_time(int64_t unix_time);

// One entry as listed from an archive's headers.
struct RarEntryInfo {
  std::string name;
  uint32_t head_flags;
  uint32_t pack_size, unp_size, file_crc, dos_time;
  uint32_t unp_ver, method, host_os;
  bool header_crc_ok;
};
// Walks the file headers of an archive image; false when the marker or a
// header is damaged (entries read so far stay in `out`).
bool rar_list_entries(const std::vector<uint8_t>& archive, std::vector<RarEntryInfo>& out);
