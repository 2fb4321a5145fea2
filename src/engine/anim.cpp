// Animation update: evaluates every key node's tracks into its record,
// builds object matrices, applies the keyframer hierarchy, updates the
// cameras and carries objects and lights into the current camera's space.
#include <cmath>
#include <cstring>

#include "engine/camera.h"
#include "engine/engine.h"
#include "math/spline.h"

// Finds the key starting the segment that holds frame f (see the spline
// evaluators) and stores it in the cursor.
static Key* lookup(Track* track, float f) {
  // Resuming from the cached cursor saves a forward-playing track from rescanning from its first
  // key, and a frame before the cursor restarts at the first key. The track must have a first key.
  // Because the walk uses a strict comparison, a frame that lands on a key ends the earlier
  // segment. With keys at 0, 10 and 20, f=15 stops at key 10, and f=10 stops at key 0.
  Key* k = track->cursor && f >= track->cursor->frame ? track->cursor : track->first_key;
  while (k->next && f > k->next->frame) k = k->next;
  track->cursor = k;
  return k;
}

// Fraction of frame f between k and its successor n; a segment of two keys
// on one frame has no length and yields its end.
static float segment_fraction(const Key* k, const Key* n, float f) {
  // Two keys both at frame 5 give a span of 0, so the fraction is 1 and the result is the later
  // key's value.
  float span = n->frame - k->frame;
  return span == 0.0f ? 1.0f : (f - k->frame) / span;
}

// Checks shared by the folding evaluators; folds repeating and looping
// tracks into one period (a zero period has nothing to repeat).
static int fold(Track* track, float* frame) {
  // The range check comes first, so a null track at frame -1 reports ENGINE_ERR_RANGE, not
  // ENGINE_ERR_NULL.
  if (*frame < 0.0f) return ENGINE_ERR_RANGE;
  if (!track || !track->first_key) return ENGINE_ERR_NULL;
  // Only tracks that are not TRACK_ONCE wrap. With last_frame 100, frame 250 becomes 50. A once
  // track past its end is left for the evaluators to clamp.
  if (track->mode != TRACK_ONCE && track->last_frame != 0.0f)
    *frame = std::fmod(*frame, track->last_frame);
  return ENGINE_OK;
}

// Integer tracks (hide, morph) keep a 32-bit word in the bytes of value[0]. The E3D reader fills
// it with a raw 4-byte read. Copying the bytes reads that word without a float conversion.
static uint32_t value_word(const Key* k) {
  uint32_t w;
  memcpy(&w, &k->value[0], 4);
  return w;
}

// A one-key track, or a frame before the first key, yields the first key's value. Only a frame
// inside the keyed range goes to the spline evaluator. On an error, out is left untouched.
int anim_eval_float(Track* track, float frame, float* out) {
  int r = fold(track, &frame);
  if (r != ENGINE_OK) return r;
  Key* first = track->first_key;
  if (first->next && frame >= first->frame) return track_eval_float(track, frame, out);
  *out = first->value[0];
  return ENGINE_OK;
}

int anim_eval_vector(Track* track, float frame, vec3* out) {
  int r = fold(track, &frame);
  if (r != ENGINE_OK) return r;
  Key* first = track->first_key;
  if (first->next && frame >= first->frame) return track_eval_vector(track, frame, out);
  vec_set(first->value[0], first->value[1], first->value[2], out);
  return ENGINE_OK;
}

// The frame goes straight to the spline evaluator, with none of fold's range, null or wrapping
// steps.
int anim_eval_color(Track* track, float frame, vec3* out) {
  return track_eval_vector(track, frame, out);
}

// Interpolation follows the engine's global flags. anim_eval_rotation_in takes explicit flags
// instead.
int anim_eval_rotation(Track* track, float frame, quat* out) {
  return anim_eval_rotation_in(track, frame, engine_state.engine_flags, out);
}

int anim_eval_rotation_in(Track* track, float frame, uint32_t flags, quat* out) {
  int r = fold(track, &frame);
  if (r != ENGINE_OK) return r;
  // With ENGINE_SLERP, the two keys' stored orientations are blended along the shorter arc, with
  // the fraction eased by the keys' ease values. A frame before the first key, or at or past the
  // last key, copies that key's orientation.
  if (flags & ENGINE_SLERP) {
    Key* k = lookup(track, frame);
    if (k->next && frame >= k->frame) {
      float t = ease(segment_fraction(k, k->next, frame), k->ease_from, k->next->ease_to);
      quat_slerp_short(&k->rotation, &k->next->rotation, 0.0f, t, out);
    } else {
      quat_copy(&k->rotation, out);
    }
    return ENGINE_OK;
  }
  Key* first = track->first_key;
  if (first->next && frame >= first->frame) return track_eval_rotation(track, frame, out);
  quat_copy(&first->rotation, out);
  return ENGINE_OK;
}

// A null or keyless track at a non-negative frame still writes 0 (visible), so callers that ignore
// the error see the object shown. A negative frame goes on to fold, which returns ENGINE_ERR_RANGE
// and leaves out alone.
int anim_eval_hide(Track* track, float frame, uint32_t* out) {
  if (frame >= 0.0f && (!track || !track->first_key)) {
    *out = 0;
    return ENGINE_ERR_NULL;
  }
  int r = fold(track, &frame);
  if (r != ENGINE_OK) return r;
  // Before the first key the object is visible. After that, the state comes from the key starting
  // the segment. With keys at 0 and 10, frame 10 still reads key 0, because lookup stops there.
  if (frame < track->first_key->frame) {
    *out = 0;
    return ENGINE_OK;
  }
  *out = value_word(lookup(track, frame));
  return ENGINE_OK;
}

// There is no folding here, so morph tracks do not repeat.
int anim_eval_morph(Track* track, float frame, uint32_t* from_id, uint32_t* to_id,
                    float* factor) {
  if (frame < 0.0f) return ENGINE_ERR_RANGE;
  if (!track || !track->first_key) return ENGINE_ERR_NULL;
  Key* k = lookup(track, frame);
  // At or past the last key of a track with several keys, the blend is from the previous key to
  // the last with factor 1, so the object holds the last key's shape.
  if ((!k->next || frame < k->frame) && k->prev) {
    *from_id = value_word(k->prev);
    *to_id = value_word(k);
    *factor = 1.0f;
  } else if (!k->next) {
    // A single key: the object keeps the shape of the one object it names.
    *from_id = value_word(k);
    *to_id = value_word(k);
    *factor = 1.0f;
  } else {
    *from_id = value_word(k);
    *to_id = value_word(k->next);
    *factor = ease(segment_fraction(k, k->next, frame), k->ease_from, k->next->ease_to);
  }
  return ENGINE_OK;
}

// The slots follow the object layout: 0 position, 1 scale, 2 rotation, 3 morph, 4 hide. A failing
// evaluation leaves the field's previous value.
static void pose_object(KeyNode* node, float frame, uint32_t flags) {
  Object* o = (Object*)node->data;
  Track** t = node->tracks;
  anim_eval_vector(t[0], frame, &o->position);
  anim_eval_vector(t[1], frame, &o->scale);
  anim_eval_rotation_in(t[2], frame, flags, &o->rotation);
  uint32_t hidden = 0;
  anim_eval_hide(t[4], frame, &hidden);
  // OBJECT_MORPHING is set only when the morph track evaluates. An object without one loses the
  // flag, and transform_object then uses its own geometry.
  if (anim_eval_morph(t[3], frame, &o->morph_from, &o->morph_to, &o->morph_factor) == ENGINE_OK)
    o->flags |= OBJECT_MORPHING;
  else
    o->flags &= ~(uint32_t)OBJECT_MORPHING;
  if (hidden)
    o->flags |= OBJECT_HIDDEN;
  else
    o->flags &= ~(uint32_t)OBJECT_HIDDEN;
  // The position goes into the translation column. Multiplying by the scale matrix on the right
  // scales a point before it is rotated and moved.
  mat34 r, s;
  quat_to_matrix(&o->rotation, &r);
  r.m[0][3] = o->position.x;
  r.m[1][3] = o->position.y;
  r.m[2][3] = o->position.z;
  mat_scale(&o->scale, &s);
  mat_mul(&r, &s, &o->matrix);
}

// The color goes through a temporary, so the record's float triple keeps its last value when the
// track fails.
static void eval_color(Track* track, float frame, float* color) {
  vec3 c = {color[0], color[1], color[2]};
  if (anim_eval_color(track, frame, &c) != ENGINE_OK) return;
  color[0] = c.x;
  color[1] = c.y;
  color[2] = c.z;
}

// A point without a track that yields one starts from the node's local
// point: the hierarchy moves the record's point into its parent's space, so
// starting from last update's result would move it once more every update.
static void pose_point(const KeyNode* node, float frame, vec3* point) {
  if (anim_eval_vector(node->tracks[0], frame, point) != ENGINE_OK) *point = node->local_point;
}

// Slot use: a camera has position, fov and roll. Omni and spot lights have position and color, and
// a spot also has roll in slot 2. Ambient color sits in slot 0. Target nodes pose the target point
// of the same camera or light record. Other types are skipped.
static void pose_node(KeyNode* node, float frame, uint32_t flags) {
  Track** t = node->tracks;
  switch (node->type) {
    case KEY_CAMERA: {
      Camera* c = (Camera*)node->data;
      pose_point(node, frame, &c->position);
      anim_eval_float(t[1], frame, &c->fov);
      anim_eval_float(t[2], frame, &c->roll);
      break;
    }
    case KEY_CAMERA_TARGET:
      pose_point(node, frame, &((Camera*)node->data)->target);
      break;
    case KEY_OMNI:
    case KEY_SPOT: {
      Light* l = (Light*)node->data;
      pose_point(node, frame, &l->position);
      eval_color(t[1], frame, l->color);
      if (node->type == KEY_SPOT) anim_eval_float(t[2], frame, &l->roll);
      break;
    }
    case KEY_SPOT_TARGET:
      pose_point(node, frame, &((Light*)node->data)->target);
      break;
    case KEY_AMBIENT:
      eval_color(t[0], frame, ((Ambient*)node->data)->color);
      break;
    case KEY_OBJECT:
      pose_object(node, frame, flags);
      break;
  }
}

// Each parent is applied to its direct children only. The result composes across levels only when
// a parent comes before its children in the key node list, because the parent's matrix must
// already hold its own ancestors when it is applied to a child.
static void apply_hierarchy(World* world) {
  for (KeyNode* p = world->first_key_node; p; p = p->next) {
    if (!p->data || !p->tracks) continue;
    if (p->type == KEY_OBJECT) {
      const mat34* pm = &((Object*)p->data)->matrix;
      for (KeyNode* c = p->first_child; c; c = c->next_sibling) {
        if (!c->data) continue;
        switch (c->type) {
          case KEY_OBJECT: {
            Object* o = (Object*)c->data;
            mat_mul(pm, &o->matrix, &o->matrix);
            break;
          }
          case KEY_CAMERA: {
            Camera* cam = (Camera*)c->data;
            mat_transform_point(pm, &cam->position, &cam->position);
            break;
          }
          case KEY_CAMERA_TARGET: {
            Camera* cam = (Camera*)c->data;
            mat_transform_point(pm, &cam->target, &cam->target);
            break;
          }
          case KEY_OMNI:
          case KEY_SPOT: {
            Light* l = (Light*)c->data;
            mat_transform_point(pm, &l->position, &l->position);
            break;
          }
          case KEY_SPOT_TARGET: {
            Light* l = (Light*)c->data;
            mat_transform_point(pm, &l->target, &l->target);
            break;
          }
        }
      }
    } else if (p->type == KEY_CAMERA) {
      // A camera parent moves its light children by its position alone, with no rotation. Children
      // of other types are ignored.
      const Camera* cam = (const Camera*)p->data;
      for (KeyNode* c = p->first_child; c; c = c->next_sibling) {
        if (!c->data || (c->type != KEY_OMNI && c->type != KEY_SPOT)) continue;
        Light* l = (Light*)c->data;
        vec_add(&cam->position, &l->position, &l->position);
      }
    }
  }
}

// Uses the global world, current camera and flags.
int world_update(void) {
  return world_update_in(engine_state.current_world, engine_state.current_camera,
                         engine_state.engine_flags);
}

int world_update_in(World* world, const Camera* camera, uint32_t flags) {
  // The world needs both world nodes and key nodes. Otherwise nothing is posed.
  if (!world || !world->first_node || !world->first_key_node) return ENGINE_ERR_NO_WORLD;
  float frame = world->frame;
  // Key nodes from a reader always carry a record and a slot array; one
  // without either has nothing to pose.
  for (KeyNode* k = world->first_key_node; k; k = k->next)
    if (k->data && k->tracks) pose_node(k, frame, flags);
  // The hierarchy moves camera positions and targets, so cameras are rebuilt after it. The
  // transform reads the view matrices, so it comes last.
  if (flags & ENGINE_HIERARCHY) apply_hierarchy(world);
  for (KeyNode* k = world->first_key_node; k; k = k->next)
    if (k->type == KEY_CAMERA && k->data) camera_update((Camera*)k->data);
  if (flags & ENGINE_TRANSFORM) world_transform_in(world, camera, flags);
  return ENGINE_OK;
}

// Each face normal is the normalized cross product of (a-b) and (b-c). Each vertex normal is the
// normalized average of the normals of every face that names that vertex, which costs vertex_count
// times face_count. When use_view is set, view positions are read and view normals are written.
void object_compute_normals(Object* o, int use_view) {
  if (!o->vertices || !o->faces) return;
  for (int32_t i = 0; i < o->face_count; i++) {
    Face* f = &o->faces[i];
    const vec3* pa = use_view ? &f->va->view_position : &f->va->position;
    const vec3* pb = use_view ? &f->vb->view_position : &f->vb->position;
    const vec3* pc = use_view ? &f->vc->view_position : &f->vc->position;
    vec3 e1, e2, n;
    vec_sub(pa, pb, &e1);
    vec_sub(pb, pc, &e2);
    vec_cross(&e1, &e2, &n);
    vec_normalize(&n, use_view ? &f->view_normal : &f->normal);
  }
  for (int32_t i = 0; i < o->vertex_count; i++) {
    vec3 sum = {0, 0, 0};
    int32_t count = 0;
    for (int32_t j = 0; j < o->face_count; j++) {
      const Face* f = &o->faces[j];
      if (f->a != (uint32_t)i && f->b != (uint32_t)i && f->c != (uint32_t)i) continue;
      vec_add(&sum, use_view ? &f->view_normal : &f->normal, &sum);
      count++;
    }
    if (count) vec_scale(&sum, 1.0f / (float)count, &sum);
    vec_normalize(&sum, use_view ? &o->vertices[i].view_normal : &o->vertices[i].normal);
  }
}

// Without normals a sphere-mapped object would send zero normals, which the
// texture coordinate generation turns into one texel: the reflection needs
// them even when the engine computes no others.
int object_has_normals(const Object* o, uint32_t flags) {
  // Without ENGINE_NORMALS, only the first face's material decides, through whether it has a
  // reflection map file.
  if (flags & ENGINE_NORMALS) return 1;
  if (!o || o->face_count <= 0 || !o->faces) return 0;
  const Material* m = o->faces[0].material;
  return m && m->reflection_map.file_name ? 1 : 0;
}

// The morph source object with the id, or null when the id names no mesh.
static Object* morph_object(const World* world, uint32_t id) {
  // n starts null, so a failed lookup returns null whatever the call's result.
  WorldNode* n = nullptr;
  world_find_by_id_in(world, id, &n);
  return n && n->type == WORLD_OBJECT ? (Object*)n->data : nullptr;
}

// Positions use m, which is the view matrix times the object matrix, or the object matrix alone
// when there is no camera. World bounding boxes use only the object matrix.
static void transform_object(const World* world, Object* o, const Camera* cam, uint32_t flags) {
  mat34 m, nm;
  if (cam)
    mat_mul(&cam->view_matrix, &o->matrix, &m);
  else
    mat_copy(&o->matrix, &m);
  mat_normalize_rows(&o->matrix, &nm);
  int normals = object_has_normals(o, flags);
  Object* from = nullptr;
  Object* to = nullptr;
  // A morph needs both the engine's ENGINE_MORPH flag and the object's own OBJECT_MORPHING flag.
  // If either id names no object, the plain path below is used.
  if ((flags & ENGINE_MORPH) && (o->flags & OBJECT_MORPHING)) {
    from = morph_object(world, o->morph_from);
    to = morph_object(world, o->morph_to);
  }
  if (from && to) {
    float f = o->morph_factor;
    vec3 b;
    // With factor 0.25, bbox_min.x of 0 in the source and 4 in the target gives 1.
    vec_lerp(&from->bbox_min, &to->bbox_min, f, &b);
    mat_transform_point(&o->matrix, &b, &o->world_bbox_min);
    vec_lerp(&from->bbox_max, &to->bbox_max, f, &b);
    mat_transform_point(&o->matrix, &b, &o->world_bbox_max);
    // Morph objects with fewer vertices or faces than this one blend only
    // what both have; the rest keeps this object's own geometry.
    int32_t shared_v = from->vertex_count < to->vertex_count ? from->vertex_count : to->vertex_count;
    int32_t shared_f = from->face_count < to->face_count ? from->face_count : to->face_count;
    for (int32_t i = 0; i < o->vertex_count; i++) {
      Vertex* v = &o->vertices[i];
      if (i < shared_v)
        vec_lerp(&from->vertices[i].position, &to->vertices[i].position, f, &b);
      else
        b = v->position;
      mat_transform_point(&m, &b, &v->view_position);
    }
    // The return skips the pass at the end, which would overwrite the blended normals with the
    // object's unmorphed ones.
    if (normals && (flags & ENGINE_MORPH_NORMALS)) {
      for (int32_t i = 0; i < o->vertex_count; i++) {
        Vertex* v = &o->vertices[i];
        if (i < shared_v)
          vec_lerp(&from->vertices[i].normal, &to->vertices[i].normal, f, &b);
        else
          b = v->normal;
        mat_transform_vector(&nm, &b, &v->view_normal);
      }
      for (int32_t i = 0; i < o->face_count; i++) {
        Face* fc = &o->faces[i];
        if (i < shared_f)
          vec_lerp(&from->faces[i].normal, &to->faces[i].normal, f, &b);
        else
          b = fc->normal;
        mat_transform_vector(&nm, &b, &fc->view_normal);
      }
      return;
    }
    // The normals are recomputed from the blended view positions, so they are already in view
    // space. Without either normals flag, the unmorphed normals are carried over by the final
    // pass.
    if (flags & ENGINE_POSED_NORMALS) {
      if (normals) object_compute_normals(o, 1);
      return;
    }
  } else {
    mat_transform_point(&o->matrix, &o->bbox_min, &o->world_bbox_min);
    mat_transform_point(&o->matrix, &o->bbox_max, &o->world_bbox_max);
    for (int32_t i = 0; i < o->vertex_count; i++)
      mat_transform_point(&m, &o->vertices[i].position, &o->vertices[i].view_position);
  }
  if (normals) {
    for (int32_t i = 0; i < o->vertex_count; i++)
      mat_transform_vector(&nm, &o->vertices[i].normal, &o->vertices[i].view_normal);
    for (int32_t i = 0; i < o->face_count; i++)
      mat_transform_vector(&nm, &o->faces[i].normal, &o->faces[i].view_normal);
  }
}

// Uses the global world, current camera and flags.
void world_transform(void) {
  world_transform_in(engine_state.current_world, engine_state.current_camera,
                     engine_state.engine_flags);
}

// Lights need a camera. A spot's target is carried only when LIGHT_SPOT is set. Objects are
// transformed even without a camera. Other node types are skipped.
void world_transform_in(World* world, const Camera* cam, uint32_t flags) {
  if (!world) return;
  for (WorldNode* n = world->first_node; n; n = n->next) {
    if (!n->data) continue;
    if (n->type == WORLD_LIGHT) {
      if (!cam) continue;
      Light* l = (Light*)n->data;
      mat_transform_point(&cam->view_matrix, &l->position, &l->view_position);
      if (l->flags & LIGHT_SPOT) mat_transform_point(&cam->view_matrix, &l->target, &l->view_target);
    } else if (n->type == WORLD_OBJECT) {
      transform_object(world, (Object*)n->data, cam, flags);
    }
  }
}
