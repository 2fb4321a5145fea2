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
  uint8_t buffer[8192];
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

// Tops up the read-ahead so that at least `need` bytes wait in it, unless
// the file runs out first. The bytes still waiting move to the front.
void fill_buffer(TgaReader* r, uint32_t need) {
  uint32_t left = r->buffer_fill - r->buffer_pos;
  if (left >= need || r->at_end) return;
  memmove(r->buffer, r->buffer + r->buffer_pos, left);
  r->buffer_pos = 0;
  r->buffer_fill = left;
  while (r->buffer_fill < need) {
    uint32_t got = vfile_read(r->buffer + r->buffer_fill, 1, (uint32_t)sizeof r->buffer - r->buffer_fill, r->file);
    if (got == 0) {
      r->at_end = 1;
      return;
    }
    r->buffer_fill += got;
  }
}

// Next byte of the run-length data; 0 and at_end set once the file is out.
inline uint8_t next_byte(TgaReader* r) {
  if (r->buffer_pos == r->buffer_fill) {
    fill_buffer(r, 1);
    if (r->buffer_pos == r->buffer_fill) return 0;
  }
  return r->buffer[r->buffer_pos++];
}

// Copies pixels from file order to memory order: 3-byte pixels become
// R,G,B; 1- and 4-byte pixels stay as stored (the 32-bit layout is B,G,R,A).
inline void copy_pixels(uint8_t* dst, const uint8_t* src, uint32_t count, uint32_t bpp) {
  if (bpp != 3) {
    memcpy(dst, src, (size_t)count * bpp);
    return;
  }
  for (uint32_t i = 0; i < count; ++i, dst += 3, src += 3) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
  }
}

// One pixel from the read-ahead in memory order; bytes the file lacks are 0.
inline void next_pixel(TgaReader* r, uint8_t* px) {
  uint8_t stored[4] = {0, 0, 0, 0};
  for (uint32_t i = 0; i < r->bytes_per_pixel; ++i) stored[i] = next_byte(r);
  copy_pixels(px, stored, 1, r->bytes_per_pixel);
}

inline void repeat_pixel(uint8_t* dst, const uint8_t* px, uint32_t count, uint32_t bpp) {
  if (bpp == 1) {
    memset(dst, px[0], count);
  } else if (bpp == 4) {
    for (uint32_t i = 0; i < count; ++i, dst += 4) memcpy(dst, px, 4);
  } else {
    for (uint32_t i = 0; i < count; ++i, dst += 3) memcpy(dst, px, 3);
  }
}

// Run-length packets fill the block in order, crossing row ends freely.
// Stores stop at the end of the block. Returns how many bytes of the block
// were stored before the data (or the file) ran out.
uint32_t decode_run_length(TgaReader* r) {
  const uint32_t bpp = r->bytes_per_pixel;
  const uint32_t longest = 1 + 128 * bpp;  // header byte and a full raw packet
  uint8_t* out = r->pixels;
  uint32_t pos = 0;
  uint8_t px[4];
  while (pos < r->image_size) {
    fill_buffer(r, longest);
    if (r->buffer_pos == r->buffer_fill) break;
    const uint8_t h = r->buffer[r->buffer_pos++];
    const uint32_t count = (uint32_t)(h & 0x7F) + 1;
    const uint32_t room = (r->image_size - pos) / bpp;
    const uint32_t n = count < room ? count : room;
    const uint32_t waiting = r->buffer_fill - r->buffer_pos;
    if (h & 0x80) {
      next_pixel(r, px);
      repeat_pixel(out + pos, px, n, bpp);
      pos += n * bpp;
    } else if (waiting >= count * bpp) {
      copy_pixels(out + pos, r->buffer + r->buffer_pos, n, bpp);
      r->buffer_pos += count * bpp;
      pos += n * bpp;
    } else {
      // The file ends inside this packet: the pixel it cuts gets zeros.
      for (uint32_t i = 0; i < count && r->buffer_pos < r->buffer_fill; ++i) {
        next_pixel(r, px);
        if (i < n) {
          memcpy(out + pos, px, bpp);
          pos += bpp;
        }
      }
      break;
    }
  }
  return pos;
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
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10) return TGA_ERR_FAILED;
  // 15- and 16-bit pixels (and any other depth) are not supported; a zero
  // pixel size would also stall the run-length decoder.
  if (r->bits_per_pixel != 8 && r->bits_per_pixel != 24 && r->bits_per_pixel != 32) return TGA_ERR_FAILED;
  r->bytes_per_pixel = r->bits_per_pixel / 8u;
  uint64_t size = (uint64_t)r->width * r->height * r->bytes_per_pixel;
  if (size > 0xFFFFFFFFu) return TGA_ERR_FAILED;  // more than the allocator can be asked for
  r->image_size = (uint32_t)size;

  vfile_seek(file, r->id_length, 1);

  const int mapped = type == 1 || type == 9;
  if (mapped && r->colour_map_length == 256 && r->colour_map_entry_size == 24 && r->bits_per_pixel == 8) {
    r->palette = (uint8_t*)mem_alloc(768, "gfxlib/tga", __LINE__);
    if (!r->palette) return TGA_ERR_FAILED;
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

  // The file must be able to hold the pixels its header claims before a
  // block of that size is asked for: raw data must be there in full, and a
  // run-length packet of 1 + bytes-per-pixel bytes (or a cut one of fewer)
  // stands for 128 pixels at most. Otherwise a few bytes could ask for 4 GiB.
  const uint64_t left = vfile_bytes_left(file);
  const uint64_t pixel_count = (uint64_t)r->width * r->height;
  const bool run_length = type == 9 || type == 10;
  const uint64_t packets = (left + r->bytes_per_pixel) / (1 + r->bytes_per_pixel);
  if (run_length ? pixel_count > packets * 128 : left < r->image_size) {
    release(r);
    return GFX_ERR_SHORT;
  }

  // An empty picture still gets a block so that success always has pixels.
  r->pixels = (uint8_t*)mem_alloc(r->image_size ? r->image_size : 1, "gfxlib/tga", __LINE__);
  if (!r->pixels) {
    release(r);
    return TGA_ERR_FAILED;
  }

  uint32_t stored;
  if (run_length) {
    stored = decode_run_length(r);
  } else {
    if (r->bytes_per_pixel != 3) {
      stored = vfile_read(r->pixels, 1, r->image_size, file);
    } else {
      // B,G,R turn into R,G,B on the way through the read-ahead; a pixel the
      // file cuts keeps zeros for the bytes it lacks.
      const uint32_t chunk = sizeof r->buffer / 3 * 3;
      stored = 0;
      while (stored < r->image_size) {
        const uint32_t want = r->image_size - stored < chunk ? r->image_size - stored : chunk;
        uint32_t got = vfile_read(r->buffer, 1, want, file);
        if (got % 3) {
          memset(r->buffer + got, 0, 3 - got % 3);
          got += 3 - got % 3;
        }
        copy_pixels(r->pixels + stored, r->buffer, got / 3, 3);
        stored += got;
        if (got < want) break;
      }
    }
  }
  // A short file leaves the rest of the block zero (the block is handed
  // over zeroed where nothing was stored).
  memset(r->pixels + stored, 0, (r->image_size ? r->image_size : 1) - stored);

  // The blocks pass to the bitmap as they are: same sizes, same source.
  bitmap->width = r->width;
  bitmap->height = r->height;
  bitmap->bpp = r->bits_per_pixel;
  bitmap->pixels = r->pixels;
  bitmap->palette = r->palette;
  r->pixels = nullptr;
  r->palette = nullptr;
  return GFX_OK;
}

int tga_load(const char* file_name, Bitmap* bitmap) {
  VFile file;
  if (!vfile_open(file_name, "rb", &file)) return TGA_ERR_FAILED;
  int result = tga_load_vfile(&file, bitmap);
  vfile_close(&file);
  return result;
}
