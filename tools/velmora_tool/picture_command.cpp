// velmora-tool picture info FILE
// velmora-tool picture convert FILE OUT.png
// Shows what the demo's readers make of a TGA or PCX picture, and writes it
// as a PNG standing upright as a picture viewer shows it.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/vfile.h"
#include "gfxlib/image_format.h"
#include "velmora_tool/commands.h"

namespace {

// What the runtime bitmap does not keep: the file's own description.
struct PictureHeader {
  char format[4];      // "TGA" or "PCX"
  int run_length;      // 1: run-length encoded data
  int top_first;       // 1: the file stores the top row first
  int right_to_left;   // 1: the file stores each row's rightmost pixel first (TGA)
  int image_type;      // TGA image type; PCX planes
};

bool ends_with_ignoring_case(const std::string& s, const char* ext) {
  size_t n = strlen(ext);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char a = s[s.size() - n + i], b = ext[i];
    if (a >= 'A' && a <= 'Z') a = (char)(a + 32);
    if (b >= 'A' && b <= 'Z') b = (char)(b + 32);
    if (a != b) return false;
  }
  return true;
}

// Reads the first bytes of the file again for what the bitmap lacks.
bool peek_header(const char* path, PictureHeader* h) {
  memset(h, 0, sizeof *h);
  VFile f;
  if (!vfile_open(path, "rb", &f)) return false;
  uint8_t bytes[128] = {0};
  vfile_read(bytes, 1, sizeof bytes, &f);
  vfile_close(&f);
  if (ends_with_ignoring_case(path, ".pcx")) {
    strcpy(h->format, "PCX");
    h->run_length = bytes[2] == 1;
    h->top_first = 1;
    h->image_type = bytes[65];
  } else {
    strcpy(h->format, "TGA");
    h->image_type = bytes[2];
    h->run_length = bytes[2] >= 9;
    h->top_first = (bytes[17] & 0x20) != 0;
    h->right_to_left = (bytes[17] & 0x10) != 0;
  }
  return true;
}

// A PCX palette holds 0..63 per component; a TGA palette 0..255.
uint8_t palette_component(const PictureHeader& h, uint8_t v) {
  if (strcmp(h.format, "PCX") == 0) return (uint8_t)((v * 255 + 31) / 63);
  return v;
}

// Upright rows of R,G,B (channels 3) or R,G,B,A (channels 4).
void upright_pixels(const Bitmap& b, const PictureHeader& h, int* channels, std::vector<uint8_t>* out) {
  const bool alpha = b.bpp == 32 && strcmp(h.format, "TGA") == 0;
  *channels = alpha ? 4 : 3;
  out->assign((size_t)b.width * b.height * *channels, 0);
  const int bytes = (b.bpp + 7) / 8;
  for (int y = 0; y < b.height; ++y) {
    const int src_y = h.top_first ? y : b.height - 1 - y;
    for (int x = 0; x < b.width; ++x) {
      const int src_x = h.right_to_left ? b.width - 1 - x : x;
      const uint8_t* p = b.pixels + ((size_t)src_y * b.width + src_x) * bytes;
      uint8_t* d = out->data() + ((size_t)y * b.width + x) * *channels;
      if (b.bpp == 8 && b.palette) {
        for (int c = 0; c < 3; ++c) d[c] = palette_component(h, b.palette[p[0] * 3 + c]);
      } else if (b.bpp == 8) {
        d[0] = d[1] = d[2] = p[0];
      } else if (b.bpp == 24) {
        d[0] = p[0], d[1] = p[1], d[2] = p[2];
      } else {  // 32 bits: B,G,R,fourth byte
        d[0] = p[2], d[1] = p[1], d[2] = p[0];
        if (alpha) d[3] = p[3];
      }
    }
  }
}

bool write_png(const char* path, int width, int height, int channels, const std::vector<uint8_t>& pixels) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8,
               channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, (png_const_bytep)(pixels.data() + (size_t)y * width * channels));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return fclose(f) == 0;
}

int usage(FILE* out) {
  fprintf(out,
          "usage: velmora-tool picture info FILE\n"
          "       velmora-tool picture convert FILE OUT.png\n"
          "FILE is a TGA or PCX picture; convert writes it upright as a viewer shows it.\n");
  return out == stdout ? 0 : 2;
}

// Loads the picture as the demo would; prints the reason on failure. A file
// that cannot be opened is told apart first: the TGA reader answers one code
// for that and for a picture it does not support.
bool load(const char* path, Bitmap* b, PictureHeader* h) {
  memset(b, 0, sizeof *b);
  VFile probe;
  errno = 0;
  if (!vfile_open(path, "rb", &probe)) {
    if (errno == ENOENT)
      fprintf(stderr, "velmora-tool: %s: the file does not exist\n", path);
    else
      fprintf(stderr, "velmora-tool: %s: cannot be opened: %s\n", path, strerror(errno));
    return false;
  }
  vfile_close(&probe);
  int code = bitmap_load(path, b);
  if (code != GFX_OK) {
    fprintf(stderr, "velmora-tool: %s: %s\n", path, gfx_result_text(code));
    return false;
  }
  if (!peek_header(path, h)) {
    fprintf(stderr, "velmora-tool: %s: cannot be opened\n", path);
    bitmap_free(b);
    return false;
  }
  return true;
}

int info(const char* path) {
  Bitmap b;
  PictureHeader h;
  if (!load(path, &b, &h)) return 1;
  printf("format: %s\n", h.format);
  printf("size: %d x %d\n", b.width, b.height);
  printf("bits: %d\n", b.bpp);
  if (b.palette)
    printf("palette: 256 entries, components 0..%d\n", strcmp(h.format, "PCX") == 0 ? 63 : 255);
  else
    printf("palette: none\n");
  printf("compression: %s\n", h.run_length ? "run-length" : "none");
  printf("rows: %s\n", h.top_first ? "top row first" : "bottom row first");
  bitmap_free(&b);
  return 0;
}

int convert(const char* path, const char* out) {
  Bitmap b;
  PictureHeader h;
  if (!load(path, &b, &h)) return 1;
  int channels = 3;
  std::vector<uint8_t> rows;
  upright_pixels(b, h, &channels, &rows);
  const int width = b.width, height = b.height;
  bitmap_free(&b);
  if (width == 0 || height == 0) {
    fprintf(stderr, "velmora-tool: %s: empty picture\n", path);
    return 1;
  }
  if (!write_png(out, width, height, channels, rows)) {
    fprintf(stderr, "velmora-tool: %s: cannot be written\n", out);
    return 1;
  }
  return 0;
}

}  // namespace

int picture_command(int argc, char** argv) {
  if (argc >= 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) return usage(stdout);
  if (argc == 3 && !strcmp(argv[1], "info")) return info(argv[2]);
  if (argc == 4 && !strcmp(argv[1], "convert")) return convert(argv[2], argv[3]);
  return usage(stderr);
}
