// `velmora-tool scene info FILE [--json] [--frame F]`: loads a scene through
// the scene API (without textures: no GL context here) and prints its frame
// range, world nodes, key nodes and tracks, and optionally the pose at a
// frame. `scene convert` is handed to scene_convert_command.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "gfxlib/mem.h"
#include "velmora_tool/commands.h"

namespace {

// A small value tree printed either as JSON or as indented text.
struct Value {
  // The tag that picks which member holds the payload: NUM uses num, INT and BOOL share integer,
  // STR uses str, ARR uses items and OBJ uses fields.
  enum Kind { NUL, NUM, INT, STR, BOOL, ARR, OBJ } kind = NUL;
  double num = 0;
  long long integer = 0;
  std::string str;
  std::vector<Value> items;
  // Fields stay in insertion order as pairs rather than in a map, so the output lists keys in the
  // order set() was called; a repeated key is kept twice.
  std::vector<std::pair<std::string, Value>> fields;

  static Value null() { return Value(); }
  static Value number(double d) {
    Value v;
    v.kind = NUM;
    v.num = d;
    return v;
  }
  static Value whole(long long i) {
    Value v;
    v.kind = INT;
    v.integer = i;
    return v;
  }
  // A null pointer becomes a JSON null, not an empty string, so missing text can be told apart
  // from blank text.
  static Value text(const char* s) {
    if (!s) return null();
    Value v;
    v.kind = STR;
    v.str = s;
    return v;
  }
  // A name from a scene file: 3D Studio's era wrote them in Latin-1 (ISO
  // 8859-1), whose bytes are the first 256 code points; JSON wants UTF-8.
  static Value name(const char* s) {
    if (!s) return null();
    Value v;
    v.kind = STR;
    // Each byte is one code point: below 0x80 it is copied as is, otherwise it becomes two UTF-8
    // bytes, e.g. 0xE9 gives 0xC3 0xA9 (0xC0 | 0xE9 >> 6, 0x80 | 0xE9 & 0x3F).
    for (const unsigned char* p = (const unsigned char*)s; *p; ++p) {
      if (*p < 0x80) {
        v.str += (char)*p;
      } else {
        v.str += (char)(0xC0 | (*p >> 6));
        v.str += (char)(0x80 | (*p & 0x3F));
      }
    }
    return v;
  }
  static Value boolean(bool b) {
    Value v;
    v.kind = BOOL;
    // A boolean is stored in the integer member; both printers read it back as nonzero or zero.
    v.integer = b;
    return v;
  }
  static Value array() {
    Value v;
    v.kind = ARR;
    return v;
  }
  static Value object() {
    Value v;
    v.kind = OBJ;
    return v;
  }
  // Returns *this so calls chain, as describe_pose does when it builds each record in one
  // expression.
  Value& set(const char* key, Value v) {
    fields.emplace_back(key, std::move(v));
    return *this;
  }
  Value& push(Value v) {
    items.push_back(std::move(v));
    return *this;
  }
};

Value vec(const vec3& v) {
  return Value::array().push(Value::number(v.x)).push(Value::number(v.y)).push(Value::number(v.z));
}
Value rgb(const float* c) {
  return Value::array().push(Value::number(c[0])).push(Value::number(c[1])).push(
      Value::number(c[2]));
}
// Three rows of four numbers, row-major as m.m[r][c], so each inner array is one row of the 3x4
// matrix.
Value matrix(const mat34& m) {
  Value rows = Value::array();
  for (int r = 0; r < 3; r++) {
    Value row = Value::array();
    for (int c = 0; c < 4; c++) row.push(Value::number(m.m[r][c]));
    rows.push(row);
  }
  return rows;
}

// JSON has no literal for NaN or infinity, so those become quoted strings; negative zero prints as
// 0.
std::string format_number(double d) {
  if (std::isnan(d)) return "\"nan\"";
  if (std::isinf(d)) return d > 0 ? "\"inf\"" : "\"-inf\"";
  char buf[64];
  // Nine significant digits round-trip a 32-bit float.
  snprintf(buf, sizeof buf, "%.9g", d);
  // Without this, a float such as -0.0 would print as "-0" and show up as a spurious difference
  // between runs.
  if (!strcmp(buf, "-0")) return "0";
  return buf;
}

// Only quote, backslash and control bytes are escaped; bytes of 0x80 and above pass through
// unchanged, which keeps the UTF-8 that Value::name produced intact.
std::string quote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c < 0x20) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += (char)c;
    }
  }
  return out + "\"";
}

// True when no item is an array or object; an empty array also counts as flat.
bool is_flat(const Value& v) {
  for (const Value& i : v.items)
    if (i.kind == Value::ARR || i.kind == Value::OBJ) return false;
  return true;
}

// Flat arrays go on one line, e.g. [1, 2, 3]; nested arrays and objects put each item on its own
// line, indented two spaces per level, with the closing bracket at the parent's indent.
void print_json(const Value& v, int indent, std::string& out) {
  std::string pad(indent * 2, ' ');
  std::string pad_in((indent + 1) * 2, ' ');
  switch (v.kind) {
    case Value::NUL: out += "null"; break;
    case Value::NUM: out += format_number(v.num); break;
    case Value::INT: out += std::to_string(v.integer); break;
    case Value::STR: out += quote(v.str); break;
    case Value::BOOL: out += v.integer ? "true" : "false"; break;
    case Value::ARR:
      if (v.items.empty()) {
        out += "[]";
      } else if (is_flat(v)) {
        out += "[";
        for (size_t i = 0; i < v.items.size(); i++) {
          if (i) out += ", ";
          // Items of a flat array are scalars, so the indent passed here is never used.
          print_json(v.items[i], 0, out);
        }
        out += "]";
      } else {
        out += "[\n";
        for (size_t i = 0; i < v.items.size(); i++) {
          out += pad_in;
          print_json(v.items[i], indent + 1, out);
          out += i + 1 < v.items.size() ? ",\n" : "\n";
        }
        out += pad + "]";
      }
      break;
    case Value::OBJ:
      if (v.fields.empty()) {
        out += "{}";
        break;
      }
      out += "{\n";
      for (size_t i = 0; i < v.fields.size(); i++) {
        out += pad_in + quote(v.fields[i].first) + ": ";
        print_json(v.fields[i].second, indent + 1, out);
        out += i + 1 < v.fields.size() ? ",\n" : "\n";
      }
      out += pad + "}";
      break;
  }
}

// Text form: one "key: value" per line, nested records indented, flat
// arrays on one line.
void print_text(const Value& v, int indent, std::string& out) {
  std::string pad(indent * 2, ' ');
  auto scalar = [](const Value& s) -> std::string {
    switch (s.kind) {
      case Value::NUL: return "-";
      case Value::NUM: return format_number(s.num);
      case Value::INT: return std::to_string(s.integer);
      case Value::STR: return s.str;
      case Value::BOOL: return s.integer ? "yes" : "no";
      // Arrays and objects have no one-line scalar form, so flat() shows them as empty text if
      // they are ever nested that deep.
      default: return "";
    }
  };
  auto flat = [&](const Value& a) {
    std::string s = "(";
    for (size_t i = 0; i < a.items.size(); i++) s += (i ? ", " : "") + scalar(a.items[i]);
    return s + ")";
  };
  for (const auto& f : v.fields) {
    const Value& x = f.second;
    if (x.kind == Value::OBJ) {
      out += pad + f.first + ":\n";
      print_text(x, indent + 1, out);
    } else if (x.kind == Value::ARR && is_flat(x)) {
      out += pad + f.first + ": " + flat(x) + "\n";
    } else if (x.kind == Value::ARR) {
      out += pad + f.first + ":\n";
      for (const Value& item : x.items) {
        // An object inside an array is marked by a "-" line, and its fields are indented two
        // levels past the array's key.
        if (item.kind == Value::OBJ) {
          out += pad + "  -\n";
          print_text(item, indent + 2, out);
        } else if (item.kind == Value::ARR) {
          out += pad + "  " + flat(item) + "\n";
        } else {
          out += pad + "  " + scalar(item) + "\n";
        }
      }
    } else {
      out += pad + f.first + ": " + scalar(x) + "\n";
    }
  }
}

// Turns a world node type constant into a stable name for the output; a type not listed gives
// "unknown" rather than a number.
const char* world_type_name(uint32_t t) {
  switch (t) {
    case WORLD_CAMERA: return "camera";
    case WORLD_LIGHT: return "light";
    case WORLD_OBJECT: return "object";
    case WORLD_MATERIAL: return "material";
    case WORLD_AMBIENT: return "ambient";
  }
  return "unknown";
}

const char* key_type_name(uint32_t t) {
  switch (t) {
    case KEY_CAMERA: return "camera";
    case KEY_CAMERA_TARGET: return "camera_target";
    case KEY_OMNI: return "omni";
    case KEY_SPOT: return "spot";
    case KEY_SPOT_TARGET: return "spot_target";
    case KEY_OBJECT: return "object";
    case KEY_AMBIENT: return "ambient";
  }
  return "unknown";
}

const char* track_kind_name(uint32_t k) {
  static const char* names[] = {"none",  "position", "rotation", "scale", "fov",
                                "roll", "color",    "morph",    "hide"};
  // The table has nine entries, so any kind above 8 falls back to "unknown" instead of reading
  // past the array.
  return k <= 8 ? names[k] : "unknown";
}

// Kind of the track that a slot of a key node type holds.
uint32_t slot_kind(uint32_t type, uint32_t slot) {
  // The kind is found by a linear search that asks key_node_track_slot for each kind from
  // TRACK_POSITION to TRACK_HIDE; if no kind maps to this slot, 0 is returned, which
  // track_kind_name shows as "none".
  for (uint32_t kind = TRACK_POSITION; kind <= TRACK_HIDE; kind++)
    if (key_node_track_slot(type, kind) == (int)slot) return kind;
  return 0;
}

const char* mode_name(uint32_t m) {
  return m == TRACK_ONCE ? "once" : m == TRACK_REPEAT ? "repeat" : m == TRACK_LOOP ? "loop"
                                                                                  : "unknown";
}

Value texture_map(const TextureMap& m) { return Value::name(m.file_name); }

Value describe_node(const WorldNode* n) {
  // The cast relies on the record behind data starting with a RecordHead, which also lets the
  // switch below reinterpret it as the full record type.
  const RecordHead* head = (const RecordHead*)n->data;
  Value v = Value::object();
  v.set("type", Value::text(world_type_name(n->type)));
  v.set("name", Value::name(head ? head->name : nullptr));
  v.set("id", Value::whole(head ? head->id : 0));
  // A node with no record still gets type, a null name and id 0, but no type-specific fields.
  if (!head) return v;
  switch (n->type) {
    case WORLD_OBJECT: {
      const Object* o = (const Object*)head;
      v.set("parent_id", Value::whole(o->parent_id));
      v.set("vertex_count", Value::whole(o->vertex_count));
      v.set("face_count", Value::whole(o->face_count));
      v.set("flags", Value::whole(o->flags));
      v.set("pivot", vec(o->pivot));
      v.set("bbox_min", vec(o->bbox_min));
      v.set("bbox_max", vec(o->bbox_max));
      break;
    }
    case WORLD_CAMERA: {
      const Camera* c = (const Camera*)head;
      v.set("position", vec(c->position));
      v.set("target", vec(c->target));
      v.set("fov", Value::number(c->fov));
      v.set("roll", Value::number(c->roll));
      break;
    }
    case WORLD_LIGHT: {
      const Light* l = (const Light*)head;
      v.set("flags", Value::whole(l->flags));
      v.set("position", vec(l->position));
      v.set("color", rgb(l->color));
      v.set("hotspot", Value::number(l->hotspot));
      v.set("falloff", Value::number(l->falloff));
      // A light's target is printed only when LIGHT_SPOT is set in its flags.
      if (l->flags & LIGHT_SPOT) v.set("target", vec(l->target));
      break;
    }
    case WORLD_MATERIAL: {
      const Material* m = (const Material*)head;
      v.set("shading", Value::whole(m->shading));
      v.set("flags", Value::whole(m->flags));
      v.set("ambient", rgb(m->ambient));
      v.set("diffuse", rgb(m->diffuse));
      v.set("specular", rgb(m->specular));
      v.set("shininess", Value::number(m->shininess));
      v.set("transparency", Value::number(m->transparency));
      v.set("texture_map", texture_map(m->texture_map));
      v.set("bump_map", texture_map(m->bump_map));
      v.set("reflection_map", texture_map(m->reflection_map));
      break;
    }
    case WORLD_AMBIENT: {
      const Ambient* a = (const Ambient*)head;
      v.set("color", rgb(a->color));
      break;
    }
  }
  return v;
}

Value describe_key_node(const KeyNode* k) {
  const RecordHead* head = (const RecordHead*)k->data;
  Value v = Value::object();
  v.set("type", Value::text(key_type_name(k->type)));
  v.set("id", Value::whole(k->id));
  // The parent is shown by its id, or null for a root key node.
  v.set("parent", k->parent ? Value::whole(k->parent->id) : Value::null());
  v.set("record", Value::name(head ? head->name : nullptr));
  v.set("record_id", head ? Value::whole(head->id) : Value::null());
  Value tracks = Value::array();
  uint32_t slots = key_node_slot_count(k->type);
  // Every slot gets one entry, null when it is empty, so a track's position in the array is always
  // its slot number; if the node has no track table at all, every entry is null.
  for (uint32_t s = 0; s < slots; s++) {
    const Track* t = k->tracks ? k->tracks[s] : nullptr;
    if (!t) {
      tracks.push(Value::null());
      continue;
    }
    Value tv = Value::object();
    tv.set("slot", Value::whole(s));
    tv.set("kind", Value::text(track_kind_name(slot_kind(k->type, s))));
    tv.set("mode", Value::text(mode_name(t->mode)));
    tv.set("key_count", Value::whole(t->key_count));
    // A track with no keys has no frame range, so both ends are null rather than 0.
    tv.set("first_frame", t->first_key ? Value::number(t->first_key->frame) : Value::null());
    tv.set("last_frame", t->first_key ? Value::number(t->last_frame) : Value::null());
    tracks.push(tv);
  }
  v.set("tracks", tracks);
  return v;
}

// Reads the records as they stand after world_update, so it must be called after the frame is set;
// materials and ambient nodes carry no pose and are left out.
Value describe_pose(World* w, float frame) {
  Value pose = Value::object();
  pose.set("frame", Value::number(frame));
  Value objects = Value::array(), cameras = Value::array(), lights = Value::array();
  for (WorldNode* n = w->first_node; n; n = n->next) {
    const RecordHead* head = (const RecordHead*)n->data;
    // Nodes without a record are skipped here, while describe_node still lists them.
    if (!head) continue;
    if (n->type == WORLD_OBJECT) {
      const Object* o = (const Object*)head;
      objects.push(Value::object()
                       .set("name", Value::name(o->name))
                       .set("id", Value::whole(o->id))
                       .set("flags", Value::whole(o->flags))
                       .set("matrix", matrix(o->matrix)));
    } else if (n->type == WORLD_CAMERA) {
      const Camera* c = (const Camera*)head;
      cameras.push(Value::object()
                       .set("name", Value::name(c->name))
                       .set("id", Value::whole(c->id))
                       .set("position", vec(c->position))
                       .set("target", vec(c->target))
                       .set("fov", Value::number(c->fov))
                       .set("roll", Value::number(c->roll))
                       .set("view_matrix", matrix(c->view_matrix)));
    } else if (n->type == WORLD_LIGHT) {
      const Light* l = (const Light*)head;
      lights.push(Value::object()
                      .set("name", Value::name(l->name))
                      .set("id", Value::whole(l->id))
                      .set("position", vec(l->position)));
    }
  }
  pose.set("objects", objects).set("cameras", cameras).set("lights", lights);
  return pose;
}

const char* code_name(int code) { return engine_error_text(code); }

void usage(FILE* out) {
  fprintf(out,
          "usage: velmora-tool scene info FILE [--json] [--frame F]\n"
          "       velmora-tool scene convert IN OUT.e3d\n");
}

// argv starts after "scene info". Exit status is 2 for bad arguments, 1 for a load or frame
// failure, and 0 otherwise.
int scene_info(int argc, char** argv) {
  const char* file = nullptr;
  bool json = false;
  bool have_frame = false;
  float frame = 0;
  for (int i = 0; i < argc; i++) {
    if (!strcmp(argv[i], "--json")) {
      json = true;
    } else if (!strcmp(argv[i], "--frame")) {
      if (i + 1 >= argc) {
        fprintf(stderr, "velmora-tool: scene info: --frame needs a number\n");
        return 2;
      }
      char* end = nullptr;
      frame = strtof(argv[++i], &end);
      // Rejects an empty argument (end == argv[i]) and trailing text such as "12x" (*end is not
      // the terminator).
      if (!end || *end || end == argv[i]) {
        fprintf(stderr, "velmora-tool: scene info: bad frame '%s'\n", argv[i]);
        return 2;
      }
      have_frame = true;
    } else if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
      usage(stdout);
      return 0;
    } else if (!file && argv[i][0] != '-') {
      file = argv[i];
    } else {
      fprintf(stderr, "velmora-tool: scene info: unexpected argument '%s'\n", argv[i]);
      usage(stderr);
      return 2;
    }
  }
  if (!file) {
    usage(stderr);
    return 2;
  }
  // No GL context in this program: the load makes no textures.
  scene_api_state.load_textures = 0;
  engine_reset(ENGINE_DEFAULT_FLAGS);
  World* world = nullptr;
  // The world is allocated before loading, so the load-failure path below has to free it by hand.
  if (world_alloc(&world) != ENGINE_OK) {
    fprintf(stderr, "velmora-tool: scene info: out of memory\n");
    return 1;
  }
  int r = scene_load(file, world);
  if (r != ENGINE_OK) {
    fprintf(stderr, "velmora-tool: scene info: cannot load %s: %s (code %d)\n", file,
            code_name(r), r);
    // A motion failure keeps the world nodes; free what is left.
    world_free_nodes(world);
    world_free_key_nodes(world);
    mem_free(world, "engine", __LINE__);
    return 1;
  }
  // Made current before world_set_frame, which takes only a frame and so acts on the current
  // world.
  world_set_current(world);
  Value root = Value::object();
  root.set("file", Value::text(file));
  root.set("start_frame", Value::number(world->start_frame));
  root.set("end_frame", Value::number(world->end_frame));
  Value nodes = Value::array();
  // The node and key node lists are described before any frame is set, so these sections show the
  // loaded values, not a pose.
  for (WorldNode* n = world->first_node; n; n = n->next) nodes.push(describe_node(n));
  root.set("nodes", nodes);
  Value key_nodes = Value::array();
  for (KeyNode* k = world->first_key_node; k; k = k->next) key_nodes.push(describe_key_node(k));
  root.set("key_nodes", key_nodes);
  int status = 0;
  if (have_frame) {
    // If setting the frame fails, status becomes 1 and nothing is printed to stdout, not even the
    // part already built.
    r = world_set_frame(frame);
    if (r != ENGINE_OK) {
      fprintf(stderr, "velmora-tool: scene info: cannot set frame %g: %s (code %d)\n", frame,
              code_name(r), r);
      status = 1;
    } else {
      camera_set_current(nullptr);
      // world_update runs after the frame is set, so the matrices that describe_pose reads belong
      // to that frame.
      world_update();
      root.set("pose", describe_pose(world, frame));
    }
  }
  std::string out;
  if (json) {
    print_json(root, 0, out);
    // print_json ends without a newline, unlike print_text, whose every line already ends in one.
    out += "\n";
  } else {
    print_text(root, 0, out);
  }
  if (status == 0) fputs(out.c_str(), stdout);
  // On success, scene_free releases the world, instead of the separate node and key node frees
  // used on load failure.
  scene_free(world);
  return status;
}

}  // namespace

// argv[1] is the subcommand. With no subcommand, usage goes to stderr with status 2; asking for
// help sends it to stdout with status 0.
int scene_command(int argc, char** argv) {
  if (argc < 2 || !strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
    usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  if (!strcmp(argv[1], "info")) return scene_info(argc - 2, argv + 2);
  // Convert is passed argv + 1, so its argv[0] is "convert" and IN and OUT sit at argv[1] and
  // argv[2], which its argc == 3 check expects.
  if (!strcmp(argv[1], "convert")) return scene_convert_command(argc - 1, argv + 1);
  fprintf(stderr, "velmora-tool: scene: unknown subcommand '%s'\n", argv[1]);
  usage(stderr);
  return 2;
}
