// lib3ds as an oracle, opened at run time: its headers come with lib3ds-dev,
// but linking it would make every test program need the library. Include
// after <lib3ds/file.h> and <lib3ds/node.h>; ok() says whether it was found.
#pragma once
#include <dlfcn.h>

struct Lib3dsLibrary {
  void* handle = nullptr;
  Lib3dsFile* (*load)(const char*) = nullptr;
  void (*release)(Lib3dsFile*) = nullptr;
  void (*file_eval)(Lib3dsFile*, Lib3dsFloat) = nullptr;
  void (*node_eval)(Lib3dsNode*, Lib3dsFloat) = nullptr;
  Lib3dsLibrary() {
    for (const char* name : {"lib3ds-1.so.3", "lib3ds.so"}) {
      handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (handle) break;
    }
    if (!handle) return;
    load = (Lib3dsFile * (*)(const char*)) dlsym(handle, "lib3ds_file_load");
    release = (void (*)(Lib3dsFile*))dlsym(handle, "lib3ds_file_free");
    file_eval = (void (*)(Lib3dsFile*, Lib3dsFloat))dlsym(handle, "lib3ds_file_eval");
    node_eval = (void (*)(Lib3dsNode*, Lib3dsFloat))dlsym(handle, "lib3ds_node_eval");
  }
  ~Lib3dsLibrary() {
    if (handle) dlclose(handle);
  }
  Lib3dsLibrary(const Lib3dsLibrary&) = delete;
  Lib3dsLibrary& operator=(const Lib3dsLibrary&) = delete;
  bool ok() const { return load && release && file_eval && node_eval; }
};
