// Texture manager: turns the pictures named by a world's materials into GL
// textures, gives every light its own glow texture, and deletes them again.
// Needs the GL context current. Pictures that fail to load leave their
// texture name 0 and are reported only through the result code.
#pragma once
#include <cstdint>

struct World;
struct Bitmap;

// Loads texture, bump and reflection maps of every material (names under
// world->path). Returns the OR of the bitmap_load results (0: all loaded).
int texture_load_materials(World* world);
// Deletes every material map's texture; returns 0.
int texture_delete_materials(World* world);
// Uploads the glow picture (name taken as is) as one texture per light of the
// world. Returns the bitmap_load result. A picture that cannot be read is
// reported on standard error, and the lights keep texture 0, which the
// renderer draws no glow for.
int texture_load_glows(const char* picture_name, World* world);
// keep 1: the glow picture, once read (or failed), is kept for the worlds
// loaded next, so that it is read and reported once; keep 0 (the default):
// each world reads it. Either call frees a kept picture.
void texture_keep_glow_picture(int keep);
// Deletes every light's glow texture.
void texture_delete_glows(World* world);

// Turns a bitmap loaded from file_name (8, 24 or 32 bits) into 24-bit
// R,G,B in place: 32-bit drops its fourth byte; 8-bit goes through its
// palette (a PCX palette's 0..63 components scaled to 0..255) or becomes
// grey without one. 0 on success; nonzero when there are no pixels, the
// depth is unknown or the new block cannot be had (pixels then absent).
int texture_make_rgb(Bitmap* bitmap, const char* file_name);
// Uploads a 24-bit R,G,B bitmap into the bound GL_TEXTURE_2D (level 0,
// three components, no mipmaps); a bitmap without pixels uploads nothing.
void texture_upload(const Bitmap* bitmap);
