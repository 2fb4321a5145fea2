/*
 * Wraps malloc and free. While tracking is on, mem_alloc adds each block's size to bytes_in_use
 * and records it in the first free trace slot. mem_free finds that slot by pointer, subtracts the
 * size and marks the slot freed. Blocks allocated before tracking starts have no slot, so freeing
 * them leaves the count unchanged.
 */
#include "gfxlib/mem.h"

#include <cstdlib>
#include <cstring>

MemState mem_state;

void* mem_alloc(uint32_t size, const char* file, uint32_t line) {
  void* block = malloc(size);
  if (!mem_state.tracking_enabled || !block) return block;
  mem_state.bytes_in_use += size;
  if (!mem_state.trace_table) return block;
  // A slot with a null block is free, so slots already freed (state 2) are reused. When all slots
  // are full, the block is counted but not recorded.
  for (int32_t i = 0; i < mem_state.trace_capacity; ++i) {
    MemTrace* t = &mem_state.trace_table[i];
    if (t->block) continue;
    t->state = 1;
    t->block = block;
    t->size = size;
    strncpy(t->file, file ? file : "", sizeof t->file - 1);
    // strncpy leaves no terminator when the name fills 255 chars, so one is written.
    t->file[sizeof t->file - 1] = 0;
    t->line = line;
    return block;
  }
  return block;
}

void mem_free(void* block, const char* file, uint32_t line) {
  (void)file;
  (void)line;
  if (mem_state.tracking_enabled && mem_state.trace_table && block) {
    for (int32_t i = 0; i < mem_state.trace_capacity; ++i) {
      MemTrace* t = &mem_state.trace_table[i];
      if (t->block != block) continue;
      mem_state.bytes_in_use -= t->size;
      t->state = 2;
      t->block = nullptr;
      t->size = 0;
      t->file[0] = 0;
      t->line = 0;
      break;
    }
  }
  free(block);
}

int mem_tracking_start(void) {
  // A second start keeps the existing table and its records but sets the count back to zero.
  if (!mem_state.trace_table) {
    mem_state.trace_table = (MemTrace*)calloc(MEM_TRACE_CAPACITY, sizeof(MemTrace));
    if (!mem_state.trace_table) return GFX_ERR_NO_MEMORY;
  }
  mem_state.trace_capacity = MEM_TRACE_CAPACITY;
  mem_state.bytes_in_use = 0;
  mem_state.tracking_enabled = 1;
  return GFX_OK;
}

void mem_tracking_stop(void) {
  free(mem_state.trace_table);
  mem_state.trace_table = nullptr;
  mem_state.trace_capacity = 0;
  mem_state.tracking_enabled = 0;
}
