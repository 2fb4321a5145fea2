// Fuzz target: the remembered setup choice's parser on bytes from memory.
// Whatever the bytes, the records either keep every value or take only
// values the demo accepts. Seeds are files our writer makes, a hand-written
// one and a damaged one.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/settings.h"
#include "shell/settings_file.h"
#include "support/fuzz_seeds.h"

static void check_ranges(const DemoSettings& s, const SetupOptions& o) {
  if (s.width < 1 || s.width > 16384 || s.height < 1 || s.height > 16384) __builtin_trap();
  if (s.bits != 16 && s.bits != 24 && s.bits != 32) __builtin_trap();
  if (s.sample_rate < 8000 || s.sample_rate > 192000) __builtin_trap();
  if (s.fullscreen > 1 || s.no_sound > 1 || o.vsync > 1) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DemoSettings s, before;
  SetupOptions o, options_before;
  settings_defaults(&s);
  setup_defaults(&o);
  before = s;
  options_before = o;
  int bad_line = -1;
  if (settings_file_parse((const char*)data, size, &s, &o, &bad_line)) {
    check_ranges(s, o);
    // Only the remembered fields may change: never the archive or its password.
    if (strcmp(o.pak_password, options_before.pak_password) != 0 || strcmp(o.pak_name, options_before.pak_name) != 0 ||
        strcmp(s.title, before.title) != 0 || o.capture != options_before.capture)
      __builtin_trap();
  } else {
    if (memcmp(&s, &before, sizeof s) != 0 || memcmp(&o, &options_before, sizeof o) != 0) __builtin_trap();
    if (bad_line < 0) __builtin_trap();
  }
  return 0;
}

void fuzz_seeds(std::vector<FuzzInput>& out) {
  // What the writer makes, for a few choices.
  char dir[] = "/tmp/velmora_fuzz_settings_XXXXXX";
  if (mkdtemp(dir)) {
    std::string path = std::string(dir) + "/settings.ini";
    const uint32_t sizes[][4] = {{640, 480, 32, 0}, {1920, 1080, 16, 1}, {800, 600, 24, 0}};
    for (const auto& z : sizes) {
      DemoSettings s;
      SetupOptions o;
      settings_defaults(&s);
      setup_defaults(&o);
      s.width = z[0], s.height = z[1], s.bits = z[2], s.fullscreen = z[3], o.vsync = !z[3];
      FILE* err = tmpfile();
      if (settings_file_write(path.c_str(), &s, &o, err)) {
        FILE* f = fopen(path.c_str(), "rb");
        FuzzInput bytes;
        int c;
        while (f && (c = fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
        if (f) fclose(f);
        out.push_back(bytes);
      }
      if (err) fclose(err);
    }
    unlink(path.c_str());
    rmdir(dir);
  }
  const char* texts[] = {
      "; by hand\r\n[other]\r\nwidth=1\r\n[setup]\r\n width = 1024 \r\nrate=22050\r\nsound=0\r\nfuture=1\r\n",
      "[setup]\nwidth=800\nheight=oops\n",
      "[setup\n=1\n",
  };
  for (const char* t : texts) out.push_back(FuzzInput(t, t + strlen(t)));
}
