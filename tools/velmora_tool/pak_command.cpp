// `velmora-tool pak`: our RAR 2.0 archiver (create, list, extract, test).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/rar.h"
#include "velmora_tool/commands.h"
#include "writers/rar_writer.h"

namespace {

void usage() {
  fprintf(stderr,
          "usage: velmora-tool pak create [PASSWORD OPTION] [--solid] [-m0..-m5] [--no-multimedia]\n"
          "                               [-C DIR] ARCHIVE FILE|DIR|NAME=PATH...\n"
          "       velmora-tool pak list ARCHIVE\n"
          "       velmora-tool pak extract [PASSWORD OPTION] ARCHIVE [DIR]\n"
          "       velmora-tool pak test [PASSWORD OPTION] ARCHIVE\n"
          "Entry names are stored as given with '/' turned into '\\' (\"data\\logo\\logo.3ds\");\n"
          "NAME=PATH stores the file PATH under NAME exactly; -C DIR reads relative paths\n"
          "from DIR. PASSWORD OPTION: -p PASSWORD, --password-file FILE (its first line) or\n"
          "--password-from-env (VELMORA_PAK_PASSWORD). Entries extract below DIR only.\n");
}

// Replaces out with the whole file, read in 64 KiB chunks; returns false when the file cannot be
// opened or a read error occurs, and out may then hold part of the data.
bool read_file(const std::string& path, std::vector<uint8_t>& out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

bool write_file(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  // The write succeeds only if every byte was written and fclose also succeeds, because buffered
  // data can still fail at close; fclose runs in both cases.
  bool ok = fwrite(data, 1, size, f) == size;
  ok = (fclose(f) == 0) && ok;
  return ok;
}

// Turns a command-line path into the stored form, for example "data/logo/logo.3ds" becomes
// "data\logo\logo.3ds".
std::string to_entry_name(std::string s) {
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// name is the entry name written into the archive, and path is where the bytes are read on disk.
struct FileSpec {
  std::string name, path;
};

// Adds a file, or every file below a directory in name order.
bool collect(const std::string& name, const std::string& path, std::vector<FileSpec>& out) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    fprintf(stderr, "velmora-tool pak: cannot read '%s': %s\n", path.c_str(), strerror(errno));
    return false;
  }
  // Anything stat accepts that is not a directory is added under the name given.
  if (!S_ISDIR(st.st_mode)) {
    out.push_back({name, path});
    return true;
  }
  DIR* d = opendir(path.c_str());
  if (!d) return false;
  std::vector<std::string> kids;
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) kids.push_back(e->d_name);
  closedir(d);
  // Sorting makes the entry order independent of readdir order, so the same tree gives the same
  // archive; children are named name\k in the archive but read from path/k.
  std::sort(kids.begin(), kids.end());
  for (const std::string& k : kids)
    if (!collect(name + "\\" + k, path + "/" + k, out)) return false;
  return true;
}

// Where an entry goes below dir; empty when its name is absolute or climbs
// out (a "..", a drive letter, a leading separator).
std::string safe_output_path(const std::string& dir, const std::string& entry) {
  std::string rel = entry;
  for (char& c : rel)
    if (c == '\\') c = '/';
  // Rejects an empty name, a leading separator ("\x" becomes "/x") and a drive form such as "C:x",
  // checked through rel[1] == ':'.
  if (rel.empty() || rel[0] == '/' || (rel.size() >= 2 && rel[1] == ':')) return "";
  size_t start = 0;
  // The loop runs while start <= size, so the empty piece after a trailing '/' is checked too. For
  // "a/b" the pieces are "a", then "b", then start is 4 and the loop stops. "a/", "a//b", "a/./b"
  // and "a/../b" all return empty.
  while (start <= rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    std::string comp = rel.substr(start, end - start);
    if (comp.empty() || comp == "." || comp == "..") return "";
    start = end + 1;
  }
  return dir + "/" + rel;
}

bool make_parent_dirs(const std::string& path) {
  // Creates each prefix that ends before a '/', and an existing directory counts as success;
  // "out/data/x.3ds" makes "out" and then "out/data". Starting at 1 skips the root of an absolute
  // dir.
  for (size_t i = 1; i < path.size(); ++i)
    if (path[i] == '/') {
      std::string d = path.substr(0, i);
      if (mkdir(d.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
  return true;
}

// With done 30 of total 120 the 40-wide bar gets 10 '#' and shows 25%; a total of 0 draws a full
// bar at 100%. The newline is printed once done reaches total, so later output starts on its own
// line.
void progress_bar(uint64_t done, uint64_t total, void*) {
  int width = 40;
  int fill = total ? (int)(done * width / total) : width;
  fprintf(stderr, "\r[%.*s%*s] %3d%%", fill, "########################################", width - fill, "",
          total ? (int)(done * 100 / total) : 100);
  if (done >= total) fprintf(stderr, "\n");
}

void wipe(std::string& s) {
  // Writes go through a volatile pointer, so the zeroing is not dropped as dead stores before
  // clear().
  volatile char* p = &s[0];
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

// Parses -p / --password-from-env; returns false on a usage error.
bool take_password(int argc, char** argv, int& i, std::string& password) {
  std::string a = argv[i];
  if (a == "-p") {
    if (i + 1 >= argc) return false;
    password = argv[++i];
    return true;
  }
  // The attached form "-pSECRET" gives "SECRET"; an argument such as "-p-x" is not taken as a
  // password and ends as a usage error.
  if (a.size() > 2 && a.compare(0, 2, "-p") == 0 && a[2] != '-') {
    password = a.substr(2);
    return true;
  }
  if (a == "--password-file") {
    // The first line of a file: keeps the password off process listings.
    if (i + 1 >= argc) return false;
    std::vector<uint8_t> bytes;
    if (!read_file(argv[++i], bytes)) {
      fprintf(stderr, "velmora-tool pak: cannot read the password file\n");
      return false;
    }
    // The password is the bytes before the first '\n', with one trailing '\r' dropped so a CRLF
    // file works; a file with no newline is used whole. The buffer is then zeroed.
    password.assign(bytes.begin(), std::find(bytes.begin(), bytes.end(), (uint8_t)'\n'));
    if (!password.empty() && password.back() == '\r') password.pop_back();
    volatile uint8_t* w = bytes.data();
    for (size_t k = 0; k < bytes.size(); ++k) w[k] = 0;
    return true;
  }
  if (a == "--password-from-env") {
    const char* env = getenv("VELMORA_PAK_PASSWORD");
    // An unset variable leaves the password empty instead of failing.
    password = env ? env : "";
    return true;
  }
  return false;
}

// Options and positional arguments may be mixed. The first positional is the archive and the rest
// are inputs; any other argument that starts with '-' (but is not "-") must be a password option,
// or usage is printed.
int cmd_create(int argc, char** argv) {
  RarWriteOptions o;
  std::string password, dir, archive;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--solid") o.solid = true;
    else if (a.size() == 3 && a[0] == '-' && a[1] == 'm' && a[2] >= '0' && a[2] <= '5') o.level = a[2] - '0';
    else if (a == "-C" && i + 1 < argc) dir = argv[++i];
    else if (a == "--no-multimedia") o.multimedia = false;
    else if (a[0] == '-' && a.size() > 1 && a != "-") {
      if (!take_password(argc, argv, i, password)) {
        usage();
        return 2;
      }
    } else args.push_back(a);
  }
  if (args.size() < 1) {
    usage();
    return 2;
  }
  archive = args[0];
  std::vector<FileSpec> files;
  for (size_t k = 1; k < args.size(); ++k) {
    const std::string& a = args[k];
    size_t eq = a.find('=');
    bool ok;
    // NAME=PATH applies only when '=' is not the first character: "data\a.it=build/a.it" stores
    // build/a.it as "data\a.it", and -C does not apply to PATH. Without '=' the name is the
    // argument with its slashes turned, read below -C DIR when given.
    if (eq != std::string::npos && eq > 0) ok = collect(a.substr(0, eq), a.substr(eq + 1), files);
    else ok = collect(to_entry_name(a), dir.empty() ? a : dir + "/" + a, files);
    if (!ok) return 1;
  }
  // A fixed time stamp makes the archive reproducible.
  const char* sde = getenv("SOURCE_DATE_EPOCH");
  std::vector<RarEntryInput> entries;
  for (const FileSpec& f : files) {
    RarEntryInput in;
    in.name = f.name;
    if (!read_file(f.path, in.data)) {
      fprintf(stderr, "velmora-tool pak: cannot read '%s'\n", f.path.c_str());
      return 1;
    }
    struct stat st;
    // SOURCE_DATE_EPOCH, when set, gives every entry the same time; otherwise the file's mtime is
    // used, or 0 if stat fails.
    int64_t t = sde ? atoll(sde) : (stat(f.path.c_str(), &st) == 0 ? (int64_t)st.st_mtime : 0);
    in.dos_time = rar_dos_time(t);
    entries.push_back(std::move(in));
  }
  // The password is moved into the options and the local copy is zeroed; the options copy is
  // zeroed right after the archive is built.
  o.password = password;
  wipe(password);
  // The bar is shown only when stderr is a terminal, so redirected logs do not fill with
  // carriage-return frames.
  if (isatty(2)) o.progress = progress_bar;
  std::vector<uint8_t> image = rar_write_archive(entries, o);
  wipe(o.password);
  if (!write_file(archive, image.data(), image.size())) {
    fprintf(stderr, "velmora-tool pak: cannot write '%s'\n", archive.c_str());
    return 1;
  }
  return 0;
}

bool load_listing(const std::string& archive, std::vector<RarEntryInfo>& entries) {
  std::vector<uint8_t> image;
  if (!read_file(archive, image)) {
    fprintf(stderr, "velmora-tool pak: cannot read '%s'\n", archive.c_str());
    return false;
  }
  if (!rar_list_entries(image, entries)) {
    fprintf(stderr, "velmora-tool pak: '%s' is not a readable RAR archive\n", archive.c_str());
    return false;
  }
  return true;
}

int cmd_list(int argc, char** argv) {
  if (argc != 2) {
    usage();
    return 2;
  }
  std::vector<RarEntryInfo> entries;
  if (!load_listing(argv[1], entries)) return 1;
  printf("%10s %10s %5s %-6s %-8s %-16s %s\n", "size", "packed", "ratio", "method", "crc", "date", "name");
  for (const RarEntryInfo& e : entries) {
    // The high half holds the date (year-1980 in bits 9..15, month 5..8, day 0..4) and the low
    // half the time (hour 11..15, minute 5..10); seconds are not printed.
    uint32_t d = e.dos_time >> 16, t = e.dos_time & 0xFFFF;
    char method[8];
    // The method byte is an ASCII digit, so 0x33 prints "m3"; head flag 4 appends '*' and flag
    // 0x10 appends 's', and "m5*s" still fits in the buffer.
    snprintf(method, sizeof method, "m%u%s%s", e.method - 0x30, (e.head_flags & 4) ? "*" : "",
             (e.head_flags & 0x10) ? "s" : "");
    // Ratio is packed over unpacked in percent, so 250 of 1000 gives 25%; an empty entry prints 0%
    // to avoid dividing by zero.
    printf("%10u %10u %4u%% %-6s %08x %04u-%02u-%02u %02u:%02u %s\n", e.unp_size, e.pack_size,
           e.unp_size ? (unsigned)((uint64_t)e.pack_size * 100 / e.unp_size) : 0u, method, e.file_crc,
           (d >> 9) + 1980, (d >> 5) & 15, d & 31, t >> 11, (t >> 5) & 63, e.name.c_str());
  }
  return 0;
}

// write false is "test": entries are decoded and reported but nothing is written. "test" accepts
// only the archive, and "extract" also accepts a target dir, which defaults to ".".
int cmd_extract(int argc, char** argv, bool write) {
  std::string password;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a[0] == '-' && a.size() > 1) {
      if (!take_password(argc, argv, i, password)) {
        usage();
        return 2;
      }
    } else args.push_back(a);
  }
  if (args.empty() || args.size() > (write ? 2u : 1u)) {
    usage();
    return 2;
  }
  std::string archive = args[0], dir = args.size() > 1 ? args[1] : ".";
  // Entries are taken in stored order, each by its position: a lookup by
  // name would treat "readme" and "README" (or "a\b" and "a_b") as one and
  // test or extract the first of them twice.
  RarWalk* walk = nullptr;
  ArchiveError why = ARCHIVE_ERR_NONE;
  if (!rar_walk_open(&walk, archive.c_str(), password.c_str(), &why)) {
    fprintf(stderr, "velmora-tool pak: %s: %s\n", archive.c_str(),
            why == ARCHIVE_ERR_OPEN ? strerror(errno) : archive_error_text(why));
    wipe(password);
    return 1;
  }
  int failed = 0, password_failures = 0;
  size_t walked = 0;
  RarEntry e;
  while (rar_walk_next(walk, &e, &why)) {
    ++walked;
    std::string out;
    if (write) {
      // An unsafe name counts as a failure and is skipped, but the walk goes on so every entry is
      // reported.
      out = safe_output_path(dir, e.name);
      if (out.empty()) {
        fprintf(stderr, "velmora-tool pak: refusing entry '%s' (absolute or outside the folder)\n", e.name);
        ++failed;
        continue;
      }
    }
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!rar_walk_extract(walk, &data, &size, &why)) {
      fprintf(stderr, "%s: FAILED (%s)\n", e.name, archive_error_text(why));
      // Password failures are counted apart from other failures for the hint printed at the end.
      if (why == ARCHIVE_ERR_PASSWORD) ++password_failures;
      ++failed;
      continue;
    }
    if (write) {
      if (!make_parent_dirs(out) || !write_file(out, data, size)) {
        fprintf(stderr, "velmora-tool pak: cannot write '%s'\n", out.c_str());
        ++failed;
      }
    } else {
      printf("%s: OK\n", e.name);
    }
    free(data);
  }
  // The walk ends at the archive's end, or where it cannot go on. A
  // sub-block ends it as it ends the demo's lookups; archivers put them
  // after the entries (owners, comments), and only entries behind one are
  // out of reach.
  std::vector<RarEntryInfo> listed;
  std::vector<uint8_t> image;
  // On a sub-block stop the archive is listed again: if the listing has no more entries than were
  // walked, nothing was missed. For example 5 listed and 3 walked is still reported; if the
  // re-read fails the listing is empty and the stop is not counted.
  if (why == ARCHIVE_ERR_SUB_BLOCK && read_file(archive, image)) rar_list_entries(image, listed);
  if (why == ARCHIVE_ERR_SUB_BLOCK && listed.size() <= walked) why = ARCHIVE_ERR_NONE;
  if (why != ARCHIVE_ERR_NONE) {
    fprintf(stderr, "velmora-tool pak: %s: stops here: %s\n", archive.c_str(), archive_error_text(why));
    ++failed;
  }
  rar_walk_close(walk);
  if (password_failures)
    fprintf(stderr, "velmora-tool pak: %s: %d encrypted %s failed the check; the password may be wrong\n",
            archive.c_str(), password_failures, password_failures == 1 ? "entry" : "entries");
  wipe(password);
  // Exit code 1 if any entry failed or the walk stopped early, and 0 otherwise.
  return failed ? 1 : 0;
}

}  // namespace

// Each subcommand handler receives argv starting at its own name ("create", "list", ...), and an
// unknown or missing one gives usage with exit code 2.
int pak_command(int argc, char** argv) {
  if (argc < 2) {
    usage();
    return 2;
  }
  std::string sub = argv[1];
  if (sub == "create") return cmd_create(argc - 1, argv + 1);
  if (sub == "list") return cmd_list(argc - 1, argv + 1);
  if (sub == "extract") return cmd_extract(argc - 1, argv + 1, true);
  if (sub == "test") return cmd_extract(argc - 1, argv + 1, false);
  usage();
  return 2;
}
