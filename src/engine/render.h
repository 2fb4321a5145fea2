// Renderer: draws the current world, already posed in camera space by the
// update, with OpenGL 1.1 immediate mode (fog, objects, light glows and GL
// lights, the ambient light). Needs the GL context current; never fails:
// a missing world, camera, face or material draws nothing rather than crash.
#pragma once
#include <cstdint>

struct World;
struct Object;
struct Light;
struct Ambient;

// Program-wide drawing settings; the timeline and scenes change them.
struct RenderSettings {
  int32_t dense_fog;     // nonzero: fog density 0.0025; zero: 0.00015
  float glow_size;       // half edge of a light's glow sprite, camera-space units
  float fog_color[4];    // RGBA fog colour, black
};
extern RenderSettings render_settings;  // {1, 30.0, {0, 0, 0, 0}} at start

// The GL state the renderer, the scenes and the overlays take for granted,
// set once the context is current and before anything is drawn or loaded:
// depth test (less, clear depth 1), nicest hints, culling, lighting,
// normalising, blend function (source alpha, one) with blending off, the
// modelview matrix selected and cleared; then the engine reset to flags 13.
void render_init(void);

// Draws the world with the settings: fog, every visible object, then lights
// and ambient. Without a world (or settings) it does nothing.
void render_world_in(const World* world, const RenderSettings* settings);
// The same for current_world with render_settings.
void render_world(void);
// Draws one object with the material of its first face (no faces: nothing).
void render_object(const Object* object);
// Draws light number index (0-based in list order): its glow sprite (half
// size settings->glow_size) and, for LIGHT_GL, the GL light GL_LIGHT0 + index.
void render_light_in(const Light* light, int32_t index, const RenderSettings* settings);
// The same with render_settings.
void render_light(const Light* light, int32_t index);
// Sets the GL light model's ambient colour from the ambient record.
void render_set_ambient(const Ambient* ambient);
// Viewport over the whole width x height and the projection every scene is
// drawn with: a frustum half a unit wide at the near plane 1 (the overlays'
// plane), as tall as the picture's aspect asks, reaching to 10000. Leaves the
// modelview matrix selected and cleared.
void render_viewport(int32_t width, int32_t height);
// Clears colour and depth for a new frame.
void render_clear(void);
// Sets the colour the next frame is cleared to (components 0..1).
void render_clear_color(float red, float green, float blue, float alpha);
