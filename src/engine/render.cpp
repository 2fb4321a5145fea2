#include "engine/render.h"

RenderSettings render_settings = {1, 30.0f, {0.0f, 0.0f, 0.0f, 0.0f}};

// Stand-ins until the scene records arrive.
void render_world(void) {}
void render_object(const Object*) {}
void render_light(const Light*, int32_t) {}
void render_set_ambient(const Ambient*) {}
