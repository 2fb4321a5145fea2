// The seven scenes of the production. Each builds its world and pictures at
// load (reporting its own problems, never failing as a whole), draws one frame
// for (ticks, order, row), and releases what it built.
#pragma once
#include <cstdint>

struct World;
struct Camera;

#define VELMORA_SCENE(S)                                  \
  void S##_load(int32_t width, int32_t height);           \
  void S##_render(int32_t ticks, int32_t order, int32_t row); \
  void S##_free(void);

VELMORA_SCENE(logo)
VELMORA_SCENE(present)
VELMORA_SCENE(diosa)
VELMORA_SCENE(tunel)
VELMORA_SCENE(leech)
VELMORA_SCENE(credits)
VELMORA_SCENE(final)

#undef VELMORA_SCENE

// What every scene keeps between load and free.
struct SceneState {
  int32_t width, height;  // window size given at load
  World* world;           // owned from load to free; null when none could be had
  Camera* camera;         // the camera drawn through; null when the file has none
  float next_frame;       // animation frame the next render shows
  float end_frame;        // copy of the world's end_frame
};

// The common load steps: allocate the world and load file_name into it
// (a failure shows load_message and loading goes on), read its frame range,
// pick first_camera (or "rolli") and set its screen fields; aspect <= 0
// means height / width.
void scene_build(SceneState* scene, int32_t width, int32_t height, const char* file_name,
                 const char* load_message, const char* first_camera, float aspect);
// Makes the scene's world current and sets its frame to next_frame (the
// engine refuses frames outside the animation and keeps the old one).
void scene_begin(SceneState* scene);
// Looks the camera up by name; when found it becomes the scene's camera.
// 1 when found.
int scene_cut(SceneState* scene, const char* camera_name);
// Makes the scene's camera current.
void scene_use_camera(SceneState* scene);
// Poses the world through the current camera and draws it. Without a world
// or a current camera nothing is drawn.
void scene_draw(SceneState* scene);
// Frees the world (the pictures are the scene's own business).
void scene_release(SceneState* scene);
// Shows a scene load problem (empty caption; standard error also names the
// file) and returns.
void scene_report(const char* message, const char* file_name);
