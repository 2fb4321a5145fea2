#include "gfxlib/pcx.h"

#include <cstring>

#include "gfxlib/mem.h"

namespace {

// The module's state for one load at a time.
struct PcxState {
  Bitmap* bitmap;
  VFile* file;
  uint8_t header[128];
  uint8_t* line;  // 3-plane files: one decoded row, three planes
  // Read-ahead of the encoded data (the codes are one or two bytes each).
  uint8_t buffer[4096];
  uint32_t buffer_fill;
  uint32_t buffer_pos;
  int at_end;  // the file has no more bytes
};
PcxState pcx_state;

uint16_t header_u16(const uint8_t* h, int at) { return (uint16_t)(h[at] | (h[at + 1] << 8)); }

// Next encoded byte; 0 and at_end set once the file is out.
inline uint8_t next_byte(PcxState* s) {
  if (s->buffer_pos == s->buffer_fill) {
    s->buffer_fill = vfile_read(s->buffer, 1, sizeof s->buffer, s->file);
    s->buffer_pos = 0;
    if (s->buffer_fill == 0) {
      s->at_end = 1;
      return 0;
    }
  }
  return s->buffer[s->buffer_pos++];
}

void start_data(PcxState* s) {
  vfile_seek(s->file, 128, 0);
  s->buffer_fill = s->buffer_pos = 0;
  s->at_end = 0;
}

// One plane: rows of `width` indexes, each followed by its padding up to the
// encoded row length. A run that reaches past the width also covers padding.
// Once the file runs out the rest of the (zeroed) block stays zero, as
// reading zero bytes would leave it. GFX_OK, or PCX_ERR_DECODE without the palette.
int decode_one_plane(PcxState* s) {
  Bitmap* b = s->bitmap;
  const int width = b->width;
  const int row_length = s->header[65] * header_u16(s->header, 66);
  start_data(s);
  uint8_t* out = b->pixels;
  for (int y = 0; y < b->height && !s->at_end; ++y, out += width) {
    int x = 0;
    while (x < width) {
      uint8_t c = next_byte(s);
      if (s->at_end) break;
      if ((c & 0xC0) == 0xC0) {
        int count = c & 0x3F;
        uint8_t v = next_byte(s);
        int n = count < width - x ? count : width - x;
        memset(out + x, v, (size_t)n);
        x += count;
      } else {
        out[x++] = c;
      }
    }
    while (x < row_length && !s->at_end) {
      uint8_t c = next_byte(s);
      if ((c & 0xC0) == 0xC0) {
        next_byte(s);
        x += c & 0x3F;
      } else {
        ++x;
      }
    }
  }

  // The palette: marker 12, then 768 bytes, at the very end of the file.
  vfile_seek(s->file, 0, 2);
  uint32_t size = vfile_tell(s->file);
  if (size < 769) return PCX_ERR_DECODE;
  vfile_seek(s->file, (int32_t)(size - 769), 0);
  uint8_t marker = 0;
  if (vfile_read(&marker, 1, 1, s->file) != 1 || marker != 12) return PCX_ERR_DECODE;
  memset(b->palette, 0, 768);
  vfile_read(b->palette, 1, 768, s->file);
  for (int i = 0; i < 768; ++i) b->palette[i] >>= 2;  // components 0..63
  return GFX_OK;
}

// Three planes per row (red, green, blue, `plane_length` bytes each) into the
// 32-bit layout B,G,R,0. A run stops where the row's buffer is full.
void decode_three_planes(PcxState* s, uint32_t plane_length) {
  Bitmap* b = s->bitmap;
  const uint32_t width = b->width;
  const uint32_t row_bytes = 3 * plane_length;
  const uint8_t* red = s->line;
  const uint8_t* green = s->line + plane_length;
  const uint8_t* blue = s->line + 2 * plane_length;
  start_data(s);
  uint8_t* out = b->pixels;
  for (uint32_t y = 0; y < b->height && !s->at_end; ++y, out += width * 4) {
    uint32_t i = 0;
    while (i < row_bytes) {
      uint8_t c = next_byte(s);
      if (s->at_end) break;
      if ((c & 0xC0) == 0xC0) {
        uint32_t count = c & 0x3F;
        uint8_t v = next_byte(s);
        uint32_t n = count < row_bytes - i ? count : row_bytes - i;
        memset(s->line + i, v, n);
        i += n;
      } else {
        s->line[i++] = c;
      }
    }
    if (i < row_bytes) memset(s->line + i, 0, row_bytes - i);
    for (uint32_t x = 0; x < width; ++x) {
      out[x * 4 + 0] = blue[x];
      out[x * 4 + 1] = green[x];
      out[x * 4 + 2] = red[x];
      out[x * 4 + 3] = 0;
    }
  }
}

void release_line(PcxState* s) {
  mem_free(s->line, "gfxlib/pcx", __LINE__);
  s->line = nullptr;
}

}  // namespace

int pcx_load_vfile(VFile* file, Bitmap* bitmap) {
  PcxState* s = &pcx_state;
  s->bitmap = bitmap;
  s->file = file;
  s->line = nullptr;
  memset(s->header, 0, sizeof s->header);
  vfile_seek(file, 0, 0);
  vfile_read(s->header, 1, sizeof s->header, file);
  const uint8_t* h = s->header;
  if (h[0] != 10 || h[1] != 5 || h[2] != 1 || h[3] != 8) return PCX_ERR_HEADER;
  bitmap->pixels = nullptr;
  bitmap->palette = nullptr;
  const int planes = h[65];
  if (planes != 1 && planes != 3) return PCX_ERR_UNSUPPORTED;

  // xmin > xmax (or a width of 65536) leaves no size a bitmap can hold.
  const int32_t width = (int32_t)header_u16(h, 8) - header_u16(h, 4) + 1;
  const int32_t height = (int32_t)header_u16(h, 10) - header_u16(h, 6) + 1;
  const uint32_t bytes_per_pixel = planes == 1 ? 1 : 4;
  const uint64_t size = (uint64_t)(uint32_t)width * (uint32_t)height * bytes_per_pixel;
  if (width < 1 || height < 1 || width > 65535 || height > 65535 || size > 0xFFFFFFFFu) return PCX_ERR_UNSUPPORTED;

  // The encoded data expands two bytes to 63 at most: a file too short for
  // the pixels its header claims is refused before a block of that size is
  // asked for (otherwise a bare header could ask for 4 GiB).
  const uint64_t data_left = vfile_bytes_left(file);
  if ((uint64_t)(uint32_t)width * (uint32_t)height * planes > (data_left + 1) / 2 * 63) return GFX_ERR_SHORT;

  // Plane length of a 3-plane row: the header's bytes per line when it covers
  // the width (writers may store odd widths unpadded), else the width rounded
  // up to even.
  const uint32_t bytes_per_line = header_u16(h, 66);
  const uint32_t plane_length = bytes_per_line >= (uint32_t)width ? bytes_per_line : ((uint32_t)width + 1) & ~1u;

  bitmap->pixels = (uint8_t*)mem_alloc((uint32_t)size, "gfxlib/pcx", __LINE__);
  if (bitmap->pixels && planes == 1) bitmap->palette = (uint8_t*)mem_alloc(768, "gfxlib/pcx", __LINE__);
  if (bitmap->pixels && planes == 3) s->line = (uint8_t*)mem_alloc(3 * plane_length, "gfxlib/pcx", __LINE__);
  if (!bitmap->pixels || (planes == 1 && !bitmap->palette) || (planes == 3 && !s->line)) {
    mem_free(bitmap->pixels, "gfxlib/pcx", __LINE__);
    mem_free(bitmap->palette, "gfxlib/pcx", __LINE__);
    bitmap->pixels = nullptr;
    bitmap->palette = nullptr;
    release_line(s);
    return PCX_ERR_UNSUPPORTED;
  }
  memset(bitmap->pixels, 0, (size_t)size);
  bitmap->width = (uint16_t)width;
  bitmap->height = (uint16_t)height;
  bitmap->bpp = planes == 1 ? 8 : 32;

  int result = GFX_OK;
  if (planes == 1)
    result = decode_one_plane(s);
  else
    decode_three_planes(s, plane_length);
  release_line(s);
  if (result != GFX_OK) {
    bitmap_free(bitmap);
    return result;
  }
  return GFX_OK;
}

int pcx_load(const char* file_name, Bitmap* bitmap) {
  VFile file;
  if (!vfile_open(file_name, "rb", &file)) return PCX_ERR_OPEN;
  int result = pcx_load_vfile(&file, bitmap);
  vfile_close(&file);
  return result;
}
