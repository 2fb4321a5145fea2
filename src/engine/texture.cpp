#include "engine/texture.h"

// Stand-ins until the scene records arrive.
int texture_load_materials(World*) { return 0; }
int texture_delete_materials(World*) { return 0; }
int texture_load_glows(const char*, World*) { return 0; }
void texture_delete_glows(World*) {}
int texture_make_rgb(Bitmap*) { return 1; }
void texture_upload(const Bitmap*) {}
