#include "gfxlib/tga.h"

#include <cstring>

#include "gfxlib/mem.h"

namespace {

// The reader's working record for one load.
struct TgaReader {
  VFile* file;
  uint8_t id_length;
  uint8_t colour_map_type;
  uint8_t image_type;
  uint16_t colour_map_length;
  uint8_t colour_map_entry_size;  // bits per map entry
  uint16_t width;
  uint16_t height;
  uint8_t bits_per_pixel;
  uint32_t bytes_per_pixel;
  uint32_t image_size;  // width x height x bytes per pixel
  uint8_t* pixels;
  uint8_t* palette;
  // Read-ahead for the run-length decoder: packets are a few bytes each, so
  // they are taken from a block refilled through the virtual file.
  uint8_t buffer[4096];
  uint32_t buffer_fill;
  uint32_t buffer_pos;
  int at_end;  // the file has no more bytes
};

// Header fields are read one by one; a field the file lacks reads as 0.
uint8_t read_u8(VFile* f) {
  uint8_t v = 0;
  vfile_read(&v, 1, 1, f);
  return v;
}

uint16_t read_u16(VFile* f) {
  uint8_t b[2] = {0, 0};
  vfile_read(b, 1, 2, f);
  return (uint16_t)(b[0] | (b[1] << 8));
}

// Next byte of the run-length data; 0 and at_end set once the file is out.
inline uint8_t next_byte(TgaReader* r) {
  if (r->buffer_pos == r->buffer_fill) {
    r->buffer_fill = vfile_read(r->buffer, 1, sizeof r->buffer, r->file);
    r->buffer_pos = 0;
    if (r->buffer_fill == 0) {
      r->at_end = 1;
      return 0;
    }
  }
  return r->buffer[r->buffer_pos++];
}

// One pixel from the file in memory order: 3-byte pixels become R,G,B;
// 1- and 4-byte pixels stay as stored (the 32-bit layout is B,G,R,A).
inline void next_pixel(TgaReader* r, uint8_t* px) {
  if (r->bytes_per_pixel == 3) {
    px[2] = next_byte(r);
    px[1] = next_byte(r);
    px[0] = next_byte(r);
    return;
  }
  for (uint32_t i = 0; i < r->bytes_per_pixel; ++i) px[i] = next_byte(r);
}

// Run-length packets fill the block in order, crossing row ends freely.
// Stores stop at the end of the block; once the file runs out the rest of
// the (zeroed) block stays zero, as reading zero bytes would leave it.
void decode_run_length(TgaReader* r) {
  const uint32_t bpp = r->bytes_per_pixel;
  uint8_t* out = r->pixels;
  uint32_t pos = 0;
  uint8_t px[4];
  while (pos < r->image_size && !r->at_end) {
    uint8_t h = next_byte(r);
    if (r->at_end) break;
    uint32_t count = (uint32_t)(h & 0x7F) + 1;
    uint32_t room = (r->image_size - pos) / bpp;
    if (h & 0x80) {
      next_pixel(r, px);
      uint32_t n = count < room ? count : room;
      if (bpp == 1) {
        memset(out + pos, px[0], n);
        pos += n;
      } else {
        for (uint32_t i = 0; i < n; ++i, pos += bpp) memcpy(out + pos, px, bpp);
      }
    } else {
      for (uint32_t i = 0; i < count && !r->at_end; ++i) {
        next_pixel(r, px);
        if (i < room) {
          memcpy(out + pos, px, bpp);
          pos += bpp;
        }
      }
    }
  }
}

void release(TgaReader* r) {
  mem_free(r->pixels, "gfxlib/tga", __LINE__);
  mem_free(r->palette, "gfxlib/tga", __LINE__);
  r->pixels = nullptr;
  r->palette = nullptr;
}

}  // namespace

int tga_load_vfile(VFile* file, Bitmap* bitmap) {
  TgaReader reader;
  TgaReader* r = &reader;
  memset(r, 0, sizeof *r);
  r->file = file;

  r->id_length = read_u8(file);
  r->colour_map_type = read_u8(file);
  r->image_type = read_u8(file);
  read_u16(file);  // first map index: not used
  r->colour_map_length = read_u16(file);
  r->colour_map_entry_size = read_u8(file);
  read_u16(file);  // x origin
  read_u16(file);  // y origin
  r->width = read_u16(file);
  r->height = read_u16(file);
  r->bits_per_pixel = read_u8(file);
  read_u8(file);  // descriptor: origin and alpha bits change nothing

  const uint8_t type = r->image_type;
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10) return 1;
  // 15- and 16-bit pixels (and any other depth) are not supported; a zero
  // pixel size would also stall the run-length decoder.
  if (r->bits_per_pixel != 8 && r->bits_per_pixel != 24 && r->bits_per_pixel != 32) return 1;
  r->bytes_per_pixel = r->bits_per_pixel / 8u;
  uint64_t size = (uint64_t)r->width * r->height * r->bytes_per_pixel;
  if (size > 0xFFFFFFFFu) return 1;  // more than the allocator can be asked for
  r->image_size = (uint32_t)size;

  vfile_seek(file, r->id_length, 1);

  const int mapped = type == 1 || type == 9;
  if (mapped && r->colour_map_length == 256 && r->colour_map_entry_size == 24 && r->bits_per_pixel == 8) {
    r->palette = (uint8_t*)mem_alloc(768, "gfxlib/tga", __LINE__);
    if (!r->palette) return 1;
    memset(r->palette, 0, 768);
    vfile_read(r->palette, 1, 768, file);
    for (int i = 0; i < 256; ++i) {  // B,G,R in the file
      uint8_t t = r->palette[i * 3];
      r->palette[i * 3] = r->palette[i * 3 + 2];
      r->palette[i * 3 + 2] = t;
    }
  } else if (r->colour_map_type == 1) {
    uint32_t entry_bytes = (r->colour_map_entry_size + 7u) / 8u;
    vfile_seek(file, (int32_t)(r->colour_map_length * entry_bytes), 1);
  }

  // An empty picture still gets a block so that success always has pixels.
  r->pixels = (uint8_t*)mem_alloc(r->image_size ? r->image_size : 1, "gfxlib/tga", __LINE__);
  if (!r->pixels) {
    release(r);
    return 1;
  }
  memset(r->pixels, 0, r->image_size ? r->image_size : 1);

  if (type == 9 || type == 10) {
    decode_run_length(r);
  } else {
    uint32_t got = vfile_read(r->pixels, 1, r->image_size, file);
    if (r->bytes_per_pixel == 3) {
      // Only what was read needs turning; the zeroed rest stays zero.
      uint8_t* p = r->pixels;
      uint8_t* end = r->pixels + (got + 2) / 3 * 3;
      for (; p < end; p += 3) {
        uint8_t t = p[0];
        p[0] = p[2];
        p[2] = t;
      }
    }
  }

  // The blocks pass to the bitmap as they are: same sizes, same source.
  bitmap->width = r->width;
  bitmap->height = r->height;
  bitmap->bpp = r->bits_per_pixel;
  bitmap->pixels = r->pixels;
  bitmap->palette = r->palette;
  r->pixels = nullptr;
  r->palette = nullptr;
  return 0;
}

int tga_load(const char* file_name, Bitmap* bitmap) {
  VFile file;
  if (!vfile_open(file_name, "rb", &file)) return 1;
  int result = tga_load_vfile(&file, bitmap);
  vfile_close(&file);
  return result;
}
