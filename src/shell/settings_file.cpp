#include "shell/settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// A settings file is a few lines; anything much larger is not ours.
static const long settings_file_max = 64 * 1024;

int settings_file_path(char* path, size_t cap) {
  const char* config = getenv("XDG_CONFIG_HOME");
  int n;
  if (config && *config) {
    n = snprintf(path, cap, "%s/velmora/settings.ini", config);
  } else {
    const char* home = getenv("HOME");
    if (!home || !*home) return 0;
    n = snprintf(path, cap, "%s/.config/velmora/settings.ini", home);
  }
  return n > 0 && (size_t)n < cap;
}

// One remembered field: its key, where it lives and the values it may take.
struct SettingsKey {
  const char* key;
  int in_options;  // 0: DemoSettings, 1: SetupOptions
  size_t offset;   // of a uint32_t field
  long lo, hi;
  int inverted;    // "sound" is stored for the record's no_sound
};

static const SettingsKey settings_keys[] = {
    {"width", 0, offsetof(DemoSettings, width), 1, 16384, 0},
    {"height", 0, offsetof(DemoSettings, height), 1, 16384, 0},
    {"bits", 0, offsetof(DemoSettings, bits), 16, 32, 0},
    {"fullscreen", 0, offsetof(DemoSettings, fullscreen), 0, 1, 0},
    {"sound", 0, offsetof(DemoSettings, no_sound), 0, 1, 1},
    {"rate", 0, offsetof(DemoSettings, sample_rate), 8000, 192000, 0},
    {"vsync", 1, offsetof(SetupOptions, vsync), 0, 1, 0},
};

static uint32_t* key_field(const SettingsKey& k, DemoSettings* settings, SetupOptions* options) {
  uint8_t* base = k.in_options ? (uint8_t*)options : (uint8_t*)settings;
  return (uint32_t*)(base + k.offset);
}

static char* trim(char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  size_t n = strlen(s);
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r')) s[--n] = 0;
  return s;
}

// A whole decimal number in [lo, hi]; 1 on success.
static int parse_value(const char* text, long lo, long hi, long* out) {
  if (*text < '0' || *text > '9') return 0;
  errno = 0;
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (errno != 0 || *end != 0 || v < lo || v > hi) return 0;
  *out = v;
  return 1;
}

static int read_warning(FILE* err, const char* path, const char* why, int line) {
  if (line > 0)
    fprintf(err, "velmora: ignoring the saved settings in %s: line %d %s\n", path, line, why);
  else
    fprintf(err, "velmora: ignoring the saved settings in %s: %s\n", path, why);
  return -1;
}

// Applies the text to the records; 0 with the damaged line's number in
// *bad_line when a line is not understood (the records are then partly set).
static int parse_text(char* text, DemoSettings* settings, SetupOptions* options, int* bad_line) {
  int in_setup = 0;  // keys count only in the [setup] section
  int line_no = 0;
  for (char* line = text; line;) {
    char* next = strchr(line, '\n');
    if (next) *next++ = 0;
    ++line_no;
    char* s = trim(line);
    line = next;
    if (!*s || *s == '#' || *s == ';') continue;
    *bad_line = line_no;
    size_t n = strlen(s);
    if (*s == '[') {
      if (s[n - 1] != ']') return 0;
      in_setup = strcmp(s, "[setup]") == 0;
      continue;
    }
    char* eq = strchr(s, '=');
    if (!eq || eq == s) return 0;
    *eq = 0;
    const char* key = trim(s);
    const char* value = trim(eq + 1);
    if (!in_setup) continue;
    const SettingsKey* known = nullptr;
    for (const SettingsKey& k : settings_keys)
      if (strcmp(k.key, key) == 0) known = &k;
    if (!known) continue;  // a later version's key, or one we dropped
    long v = 0;
    if (!parse_value(value, known->lo, known->hi, &v)) return 0;
    if (strcmp(known->key, "bits") == 0 && v != 16 && v != 24 && v != 32) return 0;
    *key_field(*known, settings, options) = (uint32_t)(known->inverted ? !v : v);
  }
  *bad_line = 0;
  return 1;
}

int settings_file_parse(const char* bytes, size_t size, DemoSettings* settings, SetupOptions* options,
                        int* bad_line) {
  *bad_line = 0;
  if (size > (size_t)settings_file_max || memchr(bytes, 0, size)) return 0;
  char* text = (char*)malloc(size + 1);
  if (!text) return 0;
  memcpy(text, bytes, size);
  text[size] = 0;
  DemoSettings s = *settings;
  SetupOptions o = *options;
  int ok = parse_text(text, &s, &o, bad_line);
  free(text);
  if (!ok) return 0;
  *settings = s;
  *options = o;
  return 1;
}

int settings_file_read(const char* path, DemoSettings* settings, SetupOptions* options, FILE* err) {
  FILE* f = fopen(path, "rb");
  if (!f) {
    if (errno == ENOENT || errno == ENOTDIR) return 0;
    return read_warning(err, path, strerror(errno), 0);
  }
  // One byte more than allowed shows a file that is too long.
  char* text = (char*)malloc((size_t)settings_file_max + 1);
  if (!text) {
    fclose(f);
    return read_warning(err, path, "out of memory", 0);
  }
  size_t got = fread(text, 1, (size_t)settings_file_max + 1, f);
  int failed = ferror(f);
  int read_errno = errno;
  fclose(f);
  if (failed) {
    free(text);
    return read_warning(err, path, strerror(read_errno), 0);
  }
  int bad_line = 0;
  int ok = settings_file_parse(text, got, settings, options, &bad_line);
  free(text);
  if (ok) return 1;
  return read_warning(err, path, bad_line ? "is damaged" : "is not a settings file", bad_line);
}

// Creates every missing directory on the way to the file (mode 0700 for new
// ones, as for a fresh ~/.config).
static int make_parent_dirs(const char* path) {
  char dir[4096];
  size_t n = strlen(path);
  if (n >= sizeof dir) return 0;
  memcpy(dir, path, n + 1);
  char* slash = strrchr(dir, '/');
  if (!slash || slash == dir) return 1;
  *slash = 0;
  for (char* p = dir + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = 0;
    if (mkdir(dir, 0700) != 0 && errno != EEXIST) return 0;
    *p = '/';
  }
  return mkdir(dir, 0700) == 0 || errno == EEXIST;
}

int settings_file_write(const char* path, const DemoSettings* settings, const SetupOptions* options,
                        FILE* err) {
  char temp[4096];
  if ((size_t)snprintf(temp, sizeof temp, "%s.new", path) >= sizeof temp) {
    fprintf(err, "velmora: cannot save the settings: the name %s is too long\n", path);
    return 0;
  }
  if (!make_parent_dirs(path)) {
    fprintf(err, "velmora: cannot save the settings in %s: %s\n", path, strerror(errno));
    return 0;
  }
  FILE* f = fopen(temp, "wb");
  if (!f) {
    fprintf(err, "velmora: cannot save the settings in %s: %s\n", path, strerror(errno));
    return 0;
  }
  fputs("# Velmora Party 2 Invitation: the setup window's last choice.\n[setup]\n", f);
  DemoSettings s = *settings;
  SetupOptions o = *options;
  for (const SettingsKey& k : settings_keys) {
    uint32_t v = *key_field(k, &s, &o);
    fprintf(f, "%s=%u\n", k.key, k.inverted ? (unsigned)!v : (unsigned)v);
  }
  int failed = ferror(f);
  if (fclose(f) != 0) failed = 1;
  if (failed || rename(temp, path) != 0) {
    fprintf(err, "velmora: cannot save the settings in %s: %s\n", path, strerror(errno));
    unlink(temp);
    return 0;
  }
  return 1;
}

int settings_merge(int argc, char** argv, const char* path, DemoSettings* settings, SetupOptions* options,
                   int* exit_code, FILE* out, FILE* err) {
  // A first pass finds bad options, --help and capture mode before any file
  // is read; capture's frames depend on its command line alone.
  settings_defaults(settings);
  setup_defaults(options);
  int result = setup_dialog(argc, argv, settings, options, exit_code, out, err);
  if (result != 0 || options->capture || !path) return result;
  settings_defaults(settings);
  setup_defaults(options);
  settings_file_read(path, settings, options, err);
  return setup_dialog(argc, argv, settings, options, exit_code, out, err);
}
