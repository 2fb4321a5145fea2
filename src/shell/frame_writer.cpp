/*
 * Writes captured frames as PNG files on worker threads through a ring of slots that each cycle
 * FREE, FILLING, QUEUED, WRITING and back to FREE, under one mutex and one condition. The render
 * thread calls frame_writer_next and then frame_writer_submit in turn, moving next_fill around the
 * ring. Workers take slots in the same ring order through next_write and encode them outside the
 * lock. frame_writer_stop sets stopping, waits for the workers to empty the queue, then frees
 * everything.
 */
#include "shell/frame_writer.h"

#include <SDL.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int frame_png_write(const char* path, const uint8_t* pixels, int32_t width, int32_t height) {
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by longjmp back to this setjmp; the branch then destroys whatever was
  // created and closes the file.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return 0;
  }
  png_init_io(png, f);
  // Fast settings: capture speed matters more than file size.
  png_set_compression_level(png, 1);
  png_set_filter(png, 0, PNG_FILTER_SUB);
  png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // GL reads bottom row first; the file is written top row first.
  const size_t stride = (size_t)width * 3;
  // Example: with height 480, buffer row 479 is written first, so the image's top row leads the
  // file.
  for (int32_t y = height - 1; y >= 0; --y) png_write_row(png, pixels + (size_t)y * stride);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return fclose(f) == 0;
}

// A worker: takes queued slots in ring order and writes them until the
// writer stops and nothing is left.
static int frame_worker(void* data) {
  FrameWriter* w = (FrameWriter*)data;
  SDL_LockMutex(w->lock);
  for (;;) {
    FrameSlot* slot = &w->slots[w->next_write];
    // Only the slot at next_write is looked at, so workers claim slots strictly in ring order,
    // though several may finish in any order.
    if (slot->state == FRAME_SLOT_QUEUED) {
      slot->state = FRAME_SLOT_WRITING;
      w->next_write = (w->next_write + 1) % w->slot_count;
      // The encode runs unlocked so other workers and the render thread keep going meanwhile.
      SDL_UnlockMutex(w->lock);
      int ok = frame_png_write(slot->path, slot->pixels, w->width, w->height);
      SDL_LockMutex(w->lock);
      if (!ok && !w->failed) {
        w->failed = 1;
        memcpy(w->failed_path, slot->path, sizeof w->failed_path);
      }
      slot->state = FRAME_SLOT_FREE;
      SDL_CondBroadcast(w->changed);
      continue;
    }
    // stopping is checked only when no slot is queued, so frames already handed over are still
    // written before a worker exits.
    if (w->stopping) break;
    SDL_CondWait(w->changed, w->lock);
  }
  SDL_UnlockMutex(w->lock);
  return 0;
}

static void frame_writer_release(FrameWriter* w) {
  for (uint32_t i = 0; i < w->slot_count; ++i) free(w->slots[i].pixels);
  if (w->changed) SDL_DestroyCond(w->changed);
  if (w->lock) SDL_DestroyMutex(w->lock);
  w->slot_count = 0;
  w->changed = nullptr;
  w->lock = nullptr;
}

int frame_writer_start(FrameWriter* w, int32_t width, int32_t height, uint32_t workers) {
  memset(w, 0, sizeof *w);
  if (width <= 0 || height <= 0 || workers < 1 || workers > FRAME_WRITER_MAX_WORKERS) return 0;
  w->width = width;
  w->height = height;
  // One buffer per worker and the one being filled: the render thread waits
  // only when every worker is still busy with an earlier frame. (A buffer
  // more bought no speed on two cores, and each is a whole frame.)
  w->slot_count = workers + 1;
  const size_t bytes = (size_t)width * (size_t)height * 3;
  int ok = 1;
  for (uint32_t i = 0; i < w->slot_count; ++i) {
    w->slots[i].pixels = (uint8_t*)malloc(bytes);
    if (!w->slots[i].pixels) ok = 0;
  }
  w->lock = SDL_CreateMutex();
  w->changed = SDL_CreateCond();
  if (!ok || !w->lock || !w->changed) {
    frame_writer_release(w);
    return 0;
  }
  for (uint32_t i = 0; i < workers; ++i) {
    w->workers[i] = SDL_CreateThread(frame_worker, "frame writer", w);
    if (!w->workers[i]) {
      // frame_writer_stop joins the threads already made and releases buffers, mutex and
      // condition, so a 0 here leaves nothing held.
      frame_writer_stop(w);
      return 0;
    }
    w->worker_count++;
  }
  return 1;
}

uint8_t* frame_writer_next(FrameWriter* w) {
  SDL_LockMutex(w->lock);
  FrameSlot* slot = &w->slots[w->next_fill];
  while (slot->state != FRAME_SLOT_FREE && !w->failed) SDL_CondWait(w->changed, w->lock);
  uint8_t* pixels = nullptr;
  if (!w->failed) {
    slot->state = FRAME_SLOT_FILLING;
    pixels = slot->pixels;
  }
  SDL_UnlockMutex(w->lock);
  return pixels;
}

void frame_writer_submit(FrameWriter* w, const char* path) {
  SDL_LockMutex(w->lock);
  FrameSlot* slot = &w->slots[w->next_fill];
  snprintf(slot->path, sizeof slot->path, "%s", path);
  slot->state = FRAME_SLOT_QUEUED;
  // next_fill moves only here, so each frame_writer_next must be followed by a submit before the
  // next call.
  w->next_fill = (w->next_fill + 1) % w->slot_count;
  SDL_CondBroadcast(w->changed);
  SDL_UnlockMutex(w->lock);
}

int frame_writer_stop(FrameWriter* w) {
  if (w->lock) {
    SDL_LockMutex(w->lock);
    w->stopping = 1;
    SDL_CondBroadcast(w->changed);
    SDL_UnlockMutex(w->lock);
  }
  for (uint32_t i = 0; i < w->worker_count; ++i) SDL_WaitThread(w->workers[i], nullptr);
  w->worker_count = 0;
  frame_writer_release(w);
  // failed outlives the release, which clears only the slots, the condition and the lock.
  return !w->failed;
}
