/*
 * Builds the demo's settings from defaults and the command line. settings_defaults and
 * setup_defaults zero both records and fill in their defaults, and setup_dialog must run after
 * them because it only overwrites the fields its options name. Each argument is matched by exact
 * name against option_table. Its value is taken after '=' or from the next argument, checked by
 * parse_number or a length test, and copied with copy_cut. Any error prints the usage and stops at
 * once, and the checks that span several options run only after every argument is read.
 */
#include "shell/settings.h"

#include <cstdlib>
#include <cstring>

#include "archive/pak_password.h"

// Global instance; the functions in this file touch only the records they are passed.
DemoSettings demo_settings;

// The archive's password as a setting's default; overridden by the
// environment and the command line.
static const char default_pak_password[] = PAK_PASSWORD_DEFAULT;

// Copies at most cap - 1 bytes and always writes the terminator, so a long source is cut rather
// than overrun; a null source gives an empty string, and cap must be at least 1.
static void copy_cut(char* dst, const char* src, size_t cap) {
  strncpy(dst, src ? src : "", cap - 1);
  dst[cap - 1] = 0;
}

void settings_defaults(DemoSettings* settings) {
  // Zeroing first leaves unused[] and every field not set below at 0, so the fixed-layout record
  // carries no leftovers; the explicit zeros that follow only spell out the defaults.
  memset(settings, 0, sizeof *settings);
  settings->fullscreen = 0;
  settings->no_sound = 0;
  // 48 kHz makes every tick of the song (tempo 100) a whole number of frames.
  settings->sample_rate = 48000;
  settings->width = 640;
  settings->height = 480;
  settings->bits = 32;
  copy_cut(settings->title, DEMO_TITLE, sizeof settings->title);
  copy_cut(settings->class_name, DEMO_CLASS_NAME, sizeof settings->class_name);
}

void setup_defaults(SetupOptions* options) {
  // pak_given, capture, capture_dir and video stay zero from the memset: no archive named, no
  // capture and no video.
  memset(options, 0, sizeof *options);
  copy_cut(options->pak_name, "data.pak", sizeof options->pak_name);
  const char* env = getenv("VELMORA_PAK_PASSWORD");
  // The environment beats the built-in password, and setup_dialog's --pak-password, run later,
  // beats both; a longer environment value is cut to fit the field.
  copy_cut(options->pak_password, env ? env : default_pak_password, sizeof options->pak_password);
  options->fps = 30;
  options->from_order = 0;
  // -1 means capture to the demo's end, and it stays so with to_row 0 unless --to is given.
  options->to_order = -1;
  options->to_row = 0;
  options->no_setup = 0;
  options->vsync = 1;
}

static const char usage_text[] =
    "Usage: velmora [options]\n"
    "       velmora --capture DIR [--fps N] [--from ORDER] [--to ORDER[:ROW]] [--video FILE.mp4] [options]\n"
    "Plays Velmora Party 2 Invitation from data.pak (or the data directory beside\n"
    "it), looked for in the working directory, then where it is installed.\n"
    "Escape or closing the window ends it.\n"
    "  --fullscreen          switch the display to full screen\n"
    "  --width W             width in pixels (default 640)\n"
    "  --height H            height in pixels (default 480)\n"
    "  --bits B              colour depth: 16, 24 or 32 (default 32)\n"
    "  --no-sound            no audio output; the demo keeps time with the clock\n"
    "  --rate HZ             audio output rate, 8000 to 192000 (default 48000)\n"
    "  --no-setup            skip the setup window\n"
    "  --pak FILE            data archive (instead of looking for data.pak;\n"
    "                        \"\" reads data/ only)\n"
    "  --pak-password PW     the archive's password (or VELMORA_PAK_PASSWORD)\n"
    "  --capture DIR         render without a window to DIR/frame_NNNNNN.png,\n"
    "                        DIR/audio.wav and DIR/timeline.tsv\n"
    "  --fps N               capture frames per second, 1 to 1000 (default 30)\n"
    "  --from ORDER          capture from this song order (earlier frames are\n"
    "                        still played, unseen, so that every frame is as\n"
    "                        in a whole run)\n"
    "  --to ORDER[:ROW]      capture up to this song position (default 32:31)\n"
    "  --video FILE.mp4      also mux the capture into a video (needs ffmpeg)\n"
    "  --help                this text\n"
    "  --version             the program's version\n";

// Whole decimal number in [lo, hi]; 1 on success.
static int parse_number(const char* text, long lo, long hi, long* out) {
  // A null or empty value fails here, before strtol sees it.
  if (!text || !*text) return 0;
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  // end must reach the terminator, so "12px" fails; a leading sign or space is refused even though
  // strtol would accept it, so "+5" and " 5" fail too.
  if (*end != 0 || text[0] == '-' || text[0] == '+' || text[0] == ' ') return 0;
  if (v < lo || v > hi) return 0;
  *out = v;
  return 1;
}

enum OptionId {
  OPT_FULLSCREEN, OPT_WIDTH, OPT_HEIGHT, OPT_BITS, OPT_NO_SOUND, OPT_RATE, OPT_PAK,
  OPT_PAK_PASSWORD, OPT_CAPTURE, OPT_FPS, OPT_FROM, OPT_TO, OPT_VIDEO, OPT_NO_SETUP, OPT_HELP, OPT_VERSION
};

struct OptionRow {
  const char* name;
  int id;
  int takes_value;
};

static const OptionRow option_table[] = {
    {"--fullscreen", OPT_FULLSCREEN, 0}, {"--width", OPT_WIDTH, 1},
    {"--height", OPT_HEIGHT, 1},         {"--bits", OPT_BITS, 1},
    {"--no-sound", OPT_NO_SOUND, 0},     {"--rate", OPT_RATE, 1},
    {"--pak", OPT_PAK, 1},               {"--pak-password", OPT_PAK_PASSWORD, 1},
    {"--capture", OPT_CAPTURE, 1},       {"--fps", OPT_FPS, 1},
    {"--from", OPT_FROM, 1},             {"--to", OPT_TO, 1},
    {"--video", OPT_VIDEO, 1},           {"--no-setup", OPT_NO_SETUP, 0},
    {"--help", OPT_HELP, 0},
    {"--version", OPT_VERSION, 0},
};

// Every error path returns through here: one line naming the problem, then the whole usage, exit
// code 2, and a result that tells the caller not to run.
static int usage_error(FILE* err, int* exit_code, const char* what, const char* name, size_t name_len) {
  // Only the option's name is repeated, never a value: a value may be a password.
  fprintf(err, "velmora: %s%s%.*s\n", what, name ? ": " : "", (int)name_len, name ? name : "");
  fputs(usage_text, err);
  *exit_code = 2;
  return SETUP_DO_NOT_RUN;
}

int setup_dialog(int argc, char** argv, DemoSettings* settings, SetupOptions* options,
                 int* exit_code, FILE* out, FILE* err) {
  *exit_code = 0;
  // Checked only after the loop, so --fps may come before --capture on the line.
  int capture_only = 0;  // a capture option was given
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // Single-dash forms such as "-h" and bare words are errors.
    if (strncmp(arg, "--", 2) != 0)
      return usage_error(err, exit_code, "unexpected argument (options start with --)", nullptr, 0);
    const char* eq = strchr(arg, '=');
    // The name is everything before the first '=', or the whole argument when there is none.
    size_t name_len = eq ? (size_t)(eq - arg) : strlen(arg);
    const OptionRow* row = nullptr;
    for (const OptionRow& r : option_table)
      if (strlen(r.name) == name_len && strncmp(r.name, arg, name_len) == 0) row = &r;
    if (!row) return usage_error(err, exit_code, "unknown option", arg, name_len);
    const char* value = nullptr;
    if (row->takes_value) {
      if (eq)
        value = eq + 1;
      else if (i + 1 < argc)
        value = argv[++i];
      else
        return usage_error(err, exit_code, "missing value for", arg, name_len);
    } else if (eq) {
      // A flag written as "--fullscreen=1" is refused.
      return usage_error(err, exit_code, "takes no value", arg, name_len);
    }
    long v = 0;
    // A repeated option overwrites the earlier value.
    switch (row->id) {
      case OPT_FULLSCREEN: settings->fullscreen = 1; break;
      case OPT_NO_SOUND: settings->no_sound = 1; break;
      case OPT_WIDTH:
        if (!parse_number(value, 1, 16384, &v))
          return usage_error(err, exit_code, "needs a whole number from 1 to 16384", arg, name_len);
        settings->width = (uint32_t)v;
        break;
      case OPT_HEIGHT:
        if (!parse_number(value, 1, 16384, &v))
          return usage_error(err, exit_code, "needs a whole number from 1 to 16384", arg, name_len);
        settings->height = (uint32_t)v;
        break;
      case OPT_BITS:
        // The range 16..32 rules out other numbers first, and the explicit test then drops values
        // inside it such as 20.
        if (!parse_number(value, 16, 32, &v) || (v != 16 && v != 24 && v != 32))
          return usage_error(err, exit_code, "needs 16, 24 or 32", arg, name_len);
        settings->bits = (uint32_t)v;
        break;
      case OPT_RATE:
        if (!parse_number(value, 8000, 192000, &v))
          return usage_error(err, exit_code, "needs a rate from 8000 to 192000", arg, name_len);
        settings->sample_rate = (uint32_t)v;
        break;
      case OPT_PAK:
        // A name too long for the field is refused rather than cut. An empty value ("--pak=")
        // passes and still sets pak_given.
        if (strlen(value) >= sizeof options->pak_name)
          return usage_error(err, exit_code, "name too long", arg, name_len);
        copy_cut(options->pak_name, value, sizeof options->pak_name);
        options->pak_given = 1;
        break;
      case OPT_PAK_PASSWORD:
        if (strlen(value) >= sizeof options->pak_password)
          return usage_error(err, exit_code, "password too long (255 characters at most)", arg, name_len);
        copy_cut(options->pak_password, value, sizeof options->pak_password);
        break;
      case OPT_CAPTURE:
        // Unlike --pak, an empty directory name is refused.
        if (!*value || strlen(value) >= sizeof options->capture_dir)
          return usage_error(err, exit_code, "needs a directory name", arg, name_len);
        copy_cut(options->capture_dir, value, sizeof options->capture_dir);
        options->capture = 1;
        break;
      case OPT_FPS:
        if (!parse_number(value, 1, 1000, &v))
          return usage_error(err, exit_code, "needs a whole number from 1 to 1000", arg, name_len);
        options->fps = (uint32_t)v;
        capture_only = 1;
        break;
      case OPT_FROM:
        if (!parse_number(value, 0, 255, &v))
          return usage_error(err, exit_code, "needs an order from 0 to 255", arg, name_len);
        options->from_order = (int32_t)v;
        capture_only = 1;
        break;
      case OPT_TO: {
        char order_text[16];
        const char* colon = strchr(value, ':');
        size_t order_len = colon ? (size_t)(colon - value) : strlen(value);
        long row_value = 0;
        // Keeps order_text bounded: an order part of 16 or more characters is refused before the
        // memcpy.
        if (order_len >= sizeof order_text)
          return usage_error(err, exit_code, "needs ORDER or ORDER:ROW", arg, name_len);
        memcpy(order_text, value, order_len);
        order_text[order_len] = 0;
        // "32:31" gives order 32 and row 31, "7" gives row 0, and "7:" fails because its empty row
        // text fails parse_number.
        if (!parse_number(order_text, 0, 255, &v) || (colon && !parse_number(colon + 1, 0, 255, &row_value)))
          return usage_error(err, exit_code, "needs ORDER or ORDER:ROW (0 to 255 each)", arg, name_len);
        options->to_order = (int32_t)v;
        options->to_row = (int32_t)row_value;
        capture_only = 1;
        break;
      }
      case OPT_VIDEO:
        if (!*value || strlen(value) >= sizeof options->video)
          return usage_error(err, exit_code, "needs a file name", arg, name_len);
        copy_cut(options->video, value, sizeof options->video);
        capture_only = 1;
        break;
      case OPT_NO_SETUP: options->no_setup = 1; break;
      // Help and version stop at once with exit code 0. Later arguments are not examined, but any
      // earlier bad one has already failed.
      case OPT_HELP:
        fputs(usage_text, out);
        return SETUP_DO_NOT_RUN;
      case OPT_VERSION:
        fprintf(out, "velmora %s\n", DEMO_VERSION);
        return SETUP_DO_NOT_RUN;
    }
  }
  // Capture-only options without --capture are an error, whichever order they came in.
  if (capture_only && !options->capture)
    return usage_error(err, exit_code, "--fps, --from, --to and --video need --capture DIR", nullptr, 0);
  // The demo ends at order 32, row 31: nothing is drawn after it.
  if (options->from_order > 32)
    return usage_error(err, exit_code, "--from lies past the demo's end (order 32)", nullptr, 0);
  // A to_order of -1 (no --to) skips this check; equal orders pass, so --from 5 --to 5 is
  // accepted.
  if (options->to_order >= 0 && options->to_order < options->from_order)
    return usage_error(err, exit_code, "--to comes before --from", nullptr, 0);
  return SETUP_RUN;
}
