// Scene API and animation update: worlds are allocated, loaded from a scene
// file chosen by extension, made current, set to a frame, posed and freed.
// Every operation returns a result code of engine/world.h (0 = success).
#pragma once
#include <cstdint>
#include <cstdio>

#include "archive/vfile.h"
#include "engine/world.h"

// One row of the scene format table: extension and its operations, each on
// the world it is given (a null writer when the format cannot be written).
struct SceneFormat {
  const char* extension;
  int (*load_world)(World* world, VFile* file);
  int (*load_motion)(World* world, VFile* file);
  int (*save)(const World* world, FILE* stream);
};
extern const SceneFormat scene_format_table[];
extern const uint32_t scene_format_count;

// The glow picture every light of a loaded world receives.
#define ENGINE_GLOW_PICTURE "data\\light\\light.tga"

// Scene API switch: load_textures 1 (the default) makes the material and
// glow textures at load; programs without a GL context (tools) set it to 0.
struct SceneApiState {
  uint32_t load_textures;
};
extern SceneApiState scene_api_state;

// Both pointers of the context become null, engine_flags = flags; 0.
int engine_reset(uint32_t flags);

// Allocates an empty World (lists null). 1 with *out null on failure.
int world_alloc(World** out);
// Loads a scene file into world: sets its path, fetches the file once and
// runs the world pass and then the motion pass over it. 5 for an unknown
// extension, 2 when the file cannot be opened; the passes' codes otherwise.
int scene_load(const char* file_name, World* world);
// World pass plus bounding boxes, normals and textures. On failure the world
// nodes built so far are freed. 5 for an unknown extension, 2 when the file
// cannot be opened.
int scene_load_world(const char* file_name, World* world);
// The same over a file already open (read from its beginning) with the
// format's world loader; the caller closes the file.
int scene_load_world_from(World* world, const SceneFormat* format, VFile* file);
// Motion pass, bounding boxes again (a 3DS motion pass moves vertices by
// their pivots), and the first pose. 9 when the world has no world nodes; on
// failure the key nodes are freed and the world nodes stay. 5 and 2 as above.
int scene_load_motion(const char* file_name, World* world);
int scene_load_motion_from(World* world, const SceneFormat* format, VFile* file);
// A load phase of several scenes: between begin and end, what every world
// shares (the light glow picture) is read once and kept for the next scene;
// end frees it. Outside a phase each scene_load reads it for itself.
void scene_load_begin(void);
void scene_load_end(void);
// Index of the last table row whose extension matches the text after the
// last "." (any letter case), or -1.
int scene_format_find(const char* file_name);

// current_world = world; 10 for null.
int world_set_current(World* world);
// current_camera = camera (null allowed); 0.
int camera_set_current(Camera* camera);
// The world's frames. 9 without world or key nodes, 8 for an empty range.
int world_get_frame_range_in(const World* world, float* start_frame, float* end_frame);
int world_get_frame_range(float* start_frame, float* end_frame);
// Sets the world's frame. 9 without world or key nodes, 8 for an empty
// range, 6 outside start_frame <= frame < end_frame (frame kept).
int world_set_frame_in(World* world, float frame);
int world_set_frame(float frame);

// Frees world nodes, then key nodes, then the World. The world-node code
// when that fails (nothing freed), else the key-node code.
int scene_free(World* world);
// Deletes the world's textures and frees every world node with its record.
// 10 for a null world or an empty list.
int world_free_nodes(World* world);
// Frees every key node with its tracks and keys. 10 for a null world or an
// empty list.
int world_free_key_nodes(World* world);

// Object-space bounding boxes of every object of the world.
void world_compute_bboxes(World* world);
// 1 when the object's normals are kept: ENGINE_NORMALS is set, or the
// material of its first face is sphere-mapped (the reflection needs them).
int object_has_normals(const Object* object, uint32_t engine_flags);
// Face and vertex normals from positions (use_view 0: position -> normal;
// 1: view_position -> view_normal).
void object_compute_normals(Object* object, int use_view);

// Poses the world at its frame and carries it into the camera's space (a
// null camera: objects by their own matrices, lights left as they were),
// with the given engine flags. 9 without a world, world nodes or key nodes;
// otherwise 0.
int world_update_in(World* world, const Camera* camera, uint32_t flags);
// The same for current_world, current_camera and engine_flags.
int world_update(void);
// Carries objects and lights into the camera's space (the update's last step).
void world_transform_in(World* world, const Camera* camera, uint32_t flags);
void world_transform(void);

// Track evaluators of the update. Float, vector, rotation and hide fold the
// frame for repeating and looping tracks; colour and morph never do.
// 6 for a negative frame, 10 for a missing track or one without keys.
int anim_eval_float(Track* track, float frame, float* out);
int anim_eval_vector(Track* track, float frame, vec3* out);
int anim_eval_color(Track* track, float frame, vec3* out);
// With ENGINE_SLERP in flags the two surrounding keys are blended spherically;
// the form without flags reads engine_flags.
int anim_eval_rotation_in(Track* track, float frame, uint32_t flags, quat* out);
int anim_eval_rotation(Track* track, float frame, quat* out);
// Writes 0 to *out before returning 10 for a missing track.
int anim_eval_hide(Track* track, float frame, uint32_t* out);
int anim_eval_morph(Track* track, float frame, uint32_t* from_id, uint32_t* to_id,
                    float* factor);
