// Small worlds built in code for the renderer tests: records already posed
// in camera space (z grows away from the viewer), linked into a World's
// node list in the order they are added.
#pragma once
#include <cstring>
#include <deque>
#include <vector>

#include "engine/world.h"

struct TestWorld {
  World world = {};
  std::deque<WorldNode> nodes;
  std::deque<Material> materials;
  std::deque<Object> objects;
  std::deque<Light> lights;
  std::deque<Ambient> ambients;
  std::deque<std::vector<Vertex>> vertex_blocks;
  std::deque<std::vector<Face>> face_blocks;

  void link(uint32_t type, void* data) {
    nodes.push_back(WorldNode{type, data, nullptr, world.last_node});
    WorldNode* node = &nodes.back();
    if (world.last_node) world.last_node->next = node;
    else world.first_node = node;
    world.last_node = node;
  }

  Material* material(uint32_t flags = 0, uint32_t texture = 0, uint32_t reflection = 0) {
    materials.push_back(Material{});
    Material* m = &materials.back();
    m->name = const_cast<char*>("material");
    m->shading = 2;
    m->flags = flags;
    if (texture) {
      m->texture_map.file_name = const_cast<char*>("texture.tga");
      m->texture_map.gl_texture = texture;
    }
    if (reflection) {
      m->reflection_map.file_name = const_cast<char*>("reflection.tga");
      m->reflection_map.gl_texture = reflection;
    }
    link(WORLD_MATERIAL, m);
    return m;
  }

  // A rectangle facing the viewer at depth z, x0..x1 by y0..y1 in camera
  // space, counter-clockwise on screen (front facing) unless back is set.
  Object* quad(Material* m, float x0, float y0, float x1, float y1, float z, bool back = false) {
    vertex_blocks.emplace_back(4);
    std::vector<Vertex>& v = vertex_blocks.back();
    const float xy[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; i++) {
      v[i] = Vertex{};
      v[i].view_position = {xy[i][0], xy[i][1], z};
      v[i].view_normal = {0, 0, -1};
      v[i].u = uv[i][0];
      v[i].v = uv[i][1];
    }
    face_blocks.emplace_back(2);
    std::vector<Face>& f = face_blocks.back();
    f[0] = Face{};
    f[1] = Face{};
    if (back) {
      f[0].a = 0, f[0].b = 2, f[0].c = 1;
      f[1].a = 0, f[1].b = 3, f[1].c = 2;
    } else {
      f[0].a = 0, f[0].b = 1, f[0].c = 2;
      f[1].a = 0, f[1].b = 2, f[1].c = 3;
    }
    for (Face& face : f) face.material = m;
    objects.push_back(Object{});
    Object* o = &objects.back();
    o->name = const_cast<char*>("quad");
    o->parent_id = -1;
    o->vertex_count = 4;
    o->face_count = 2;
    o->vertices = v.data();
    o->faces = f.data();
    link(WORLD_OBJECT, o);
    return o;
  }

  Light* light(uint32_t flags, float x, float y, float z, uint32_t glow_texture) {
    lights.push_back(Light{});
    Light* l = &lights.back();
    l->name = const_cast<char*>("light");
    l->flags = flags;
    l->view_position = {x, y, z};
    l->glow_texture = glow_texture;
    link(WORLD_LIGHT, l);
    return l;
  }

  Ambient* ambient(float r, float g, float b) {
    ambients.push_back(Ambient{});
    Ambient* a = &ambients.back();
    a->name = const_cast<char*>("$AMBIENT$");
    a->color[0] = r, a->color[1] = g, a->color[2] = b;
    link(WORLD_AMBIENT, a);
    return a;
  }

  void make_current() { engine_state.current_world = &world; }
};

// Window pixel of a camera-space point at depth z in the 640 x 480 test
// frustum (horizontal half extent 0.5 and vertical 0.375 at depth 1).
inline int window_x(float x, float z) { return (int)((x / (0.5f * z) + 1.0f) * 0.5f * 640.0f); }
inline int window_y(float y, float z) { return (int)((y / (0.375f * z) + 1.0f) * 0.5f * 480.0f); }
