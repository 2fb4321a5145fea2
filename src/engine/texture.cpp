// Texture manager. Every upload is one level of three-component R,G,B
// texels, no mipmaps and no resizing; pictures of other depths are brought
// to R,G,B first so that the upload never reads past the pixel block.
#include "engine/texture.h"

#include <GL/gl.h>
#include <cstdio>
#include <cstring>

#include "engine/gl_state.h"
#include "engine/world.h"
#include "gfxlib/image_format.h"
#include "gfxlib/mem.h"

// True when the name's extension (behind its last '.') is PCX in any case:
// the PCX reader keeps its palette at 6 bits per component.
static int texture_is_pcx(const char* file_name) {
  const char* dot = file_name ? strrchr(file_name, '.') : nullptr;
  if (!dot) return 0;
  const char* want = "pcx";
  for (int i = 0; i < 4; i++) {
    char c = dot[1 + i];
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (c != want[i]) return 0;  // want[3] is the terminator
  }
  return 1;
}

int texture_make_rgb(Bitmap* bitmap, const char* file_name) {
  if (!bitmap->pixels) return 1;
  if (bitmap->bpp == 24) return 0;
  if (bitmap->bpp == 32) {
    bitmap_to_rgb24(bitmap);
    bitmap->bpp = 24;
    return bitmap->pixels ? 0 : 1;
  }
  if (bitmap->bpp != 8) return 1;

  uint64_t count = (uint64_t)bitmap->width * bitmap->height;
  if (count * 3 > 0xFFFFFFFFull) return 1;
  uint8_t* rgb = (uint8_t*)mem_alloc((uint32_t)(count * 3), "engine", __LINE__);
  if (!rgb) return 1;

  // Index -> R,G,B; without a palette the index is a grey level.
  uint8_t table[768];
  if (bitmap->palette) {
    int pcx = texture_is_pcx(file_name);
    for (int i = 0; i < 768; i++) {
      unsigned c = bitmap->palette[i];
      if (pcx) c = c > 63 ? 255u : (c * 255u + 31u) / 63u;
      table[i] = (uint8_t)c;
    }
  } else {
    for (int i = 0; i < 256; i++) table[3 * i] = table[3 * i + 1] = table[3 * i + 2] = (uint8_t)i;
  }
  const uint8_t* src = bitmap->pixels;
  uint8_t* dst = rgb;
  for (uint64_t i = 0; i < count; i++, dst += 3) {
    const uint8_t* entry = table + 3 * src[i];
    dst[0] = entry[0];
    dst[1] = entry[1];
    dst[2] = entry[2];
  }
  mem_free(bitmap->pixels, "engine", __LINE__);
  bitmap->pixels = rgb;
  bitmap->bpp = 24;
  return 0;
}

void texture_upload(const Bitmap* bitmap) {
  if (!bitmap->pixels || bitmap->bpp != 24) return;
  // Rows are packed without padding: an odd width must not make GL read
  // 4-byte aligned rows past the end of the block.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, 3, bitmap->width, bitmap->height, 0, GL_RGB, GL_UNSIGNED_BYTE,
               bitmap->pixels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

// Content names stay under the content root: no absolute names, no "..".
static int texture_name_allowed(const char* name) {
  if (name[0] == '\\' || name[0] == '/' || strchr(name, ':')) return 0;
  const char* p = name;
  while (*p) {
    const char* end = p;
    while (*end && *end != '\\' && *end != '/') end++;
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return 0;
    p = *end ? end + 1 : end;
  }
  return 1;
}

// Loads one material map under the world's path; returns bitmap_load's code.
static int texture_load_map(const World* world, TextureMap* map, GLint filter) {
  char name[600];
  int n = snprintf(name, sizeof name, "%s%s", world->path, map->file_name);
  if (n < 0 || (size_t)n >= sizeof name || !texture_name_allowed(map->file_name)) return BITMAP_ERR_FORMAT;
  Bitmap bitmap;
  memset(&bitmap, 0, sizeof bitmap);
  int code = bitmap_load(name, &bitmap);
  if (code != GFX_OK) return code;
  texture_make_rgb(&bitmap, name);
  glGenTextures(1, &map->gl_texture);
  gl_state_bind_texture(map->gl_texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  texture_upload(&bitmap);
  bitmap_free(&bitmap);
  return 0;
}

int texture_load_materials(World* world) {
  if (!world) return 0;
  int total = 0;
  for (WorldNode* node = world->first_node; node; node = node->next) {
    if (node->type != WORLD_MATERIAL || !node->data) continue;
    Material* m = (Material*)node->data;
    if (m->texture_map.file_name) total |= texture_load_map(world, &m->texture_map, GL_LINEAR);
    if (m->bump_map.file_name) total |= texture_load_map(world, &m->bump_map, GL_NEAREST);
    if (m->reflection_map.file_name)
      total |= texture_load_map(world, &m->reflection_map, GL_NEAREST);
  }
  return total;
}

int texture_delete_materials(World* world) {
  if (!world) return 0;
  for (WorldNode* node = world->first_node; node; node = node->next) {
    if (node->type != WORLD_MATERIAL || !node->data) continue;
    Material* m = (Material*)node->data;
    TextureMap* maps[3] = {&m->texture_map, &m->bump_map, &m->reflection_map};
    for (TextureMap* map : maps) {
      if (!map->file_name) continue;
      glDeleteTextures(1, &map->gl_texture);
      map->gl_texture = 0;
      gl_state_forget_texture();  // deleting the bound texture unbinds it
    }
  }
  return 0;
}

// The glow picture as R,G,B with bitmap_load's code. While `keep` is set it
// stays for the worlds loaded after it (every world's lights show the same
// picture), and a picture that failed is not asked for again.
static struct {
  char name[256];
  Bitmap bitmap;
  int code;
  int held;
  int keep;
} glow_picture;

static void glow_picture_drop(void) {
  if (glow_picture.held) bitmap_free(&glow_picture.bitmap);
  int keep = glow_picture.keep;
  memset(&glow_picture, 0, sizeof glow_picture);
  glow_picture.keep = keep;
}

void texture_keep_glow_picture(int keep) {
  glow_picture_drop();
  glow_picture.keep = keep;
}

static const Bitmap* glow_picture_get(const char* picture_name, int* code) {
  if (!glow_picture.held || strcmp(glow_picture.name, picture_name) != 0) {
    glow_picture_drop();
    snprintf(glow_picture.name, sizeof glow_picture.name, "%s", picture_name);
    glow_picture.held = 1;
    glow_picture.code = bitmap_load(picture_name, &glow_picture.bitmap);
    if (glow_picture.code == GFX_OK)
      texture_make_rgb(&glow_picture.bitmap, picture_name);
    else
      fprintf(stderr, "velmora: the light glow picture %s is missing or unreadable; lights show no glow\n",
              picture_name);
  }
  *code = glow_picture.code;
  return &glow_picture.bitmap;
}

int texture_load_glows(const char* picture_name, World* world) {
  if (!picture_name) return BITMAP_ERR_FORMAT;
  int code = GFX_OK;
  const Bitmap* bitmap = glow_picture_get(picture_name, &code);
  if (code == GFX_OK) {
    for (WorldNode* node = world ? world->first_node : nullptr; node; node = node->next) {
      if (node->type != WORLD_LIGHT || !node->data) continue;
      Light* light = (Light*)node->data;
      glGenTextures(1, &light->glow_texture);
      gl_state_bind_texture(light->glow_texture);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      texture_upload(bitmap);
    }
  }
  if (!glow_picture.keep) glow_picture_drop();
  return code;
}

void texture_delete_glows(World* world) {
  if (!world) return;
  for (WorldNode* node = world->first_node; node; node = node->next) {
    if (node->type != WORLD_LIGHT || !node->data) continue;
    Light* light = (Light*)node->data;
    glDeleteTextures(1, &light->glow_texture);
    light->glow_texture = 0;
    gl_state_forget_texture();
  }
}
