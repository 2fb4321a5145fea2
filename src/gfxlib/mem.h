// Tracked allocation: every heap block of the graphics library, the engine
// and the scene readers passes through mem_alloc / mem_free with the caller's
// source name and line. Tracking is a debugging mode; the demo leaves it off.
#pragma once
#include <cstdint>

#include "gfxlib/gfx_result.h"

struct MemTrace {
  uint32_t state;  // 0 never used, 1 allocated, 2 freed
  void* block;     // null: the slot may be taken by a new allocation
  uint32_t size;
  char file[256];
  uint32_t line;
};

enum { MEM_TRACE_CAPACITY = 200000 };

// The module's whole state; all zero at start.
struct MemState {
  uint32_t tracking_enabled;
  MemTrace* trace_table;  // MEM_TRACE_CAPACITY entries, or null
  int32_t trace_capacity;
  uint32_t bytes_in_use;
};
extern MemState mem_state;

// Uninitialised block of size bytes, or null when the heap is exhausted.
void* mem_alloc(uint32_t size, const char* file, uint32_t line);
// Releases a block from mem_alloc (null is allowed).
void mem_free(void* block, const char* file, uint32_t line);

// Debug aid: switch tracking on with a table from the standard allocator.
// GFX_OK; GFX_ERR_NO_MEMORY when the table cannot be had ("Memory Traces
// Allocation failed").
int mem_tracking_start(void);
// Switch tracking off and release the table.
void mem_tracking_stop(void);
