// Captured frames written as PNG files on worker threads, so that frame N is
// encoded and written while frame N+1 renders. A bounded ring of pixel
// buffers: the render thread takes the next buffer (waiting while it is still
// being written), reads the frame into it and hands it over with its file
// name; a worker encodes it whole. A file's bytes depend only on its pixels,
// never on the threads.
#pragma once
#include <cstdint>

struct SDL_mutex;
struct SDL_cond;
struct SDL_Thread;

enum { FRAME_WRITER_MAX_WORKERS = 4, FRAME_WRITER_MAX_SLOTS = FRAME_WRITER_MAX_WORKERS + 1 };
enum { FRAME_PATH_SIZE = 1200 };

// One buffer of the ring.
struct FrameSlot {
  uint8_t* pixels;            // width x height x 3, R,G,B, GL's bottom row first
  char path[FRAME_PATH_SIZE];
  uint32_t state;             // FRAME_SLOT_*
};
enum { FRAME_SLOT_FREE = 0, FRAME_SLOT_FILLING = 1, FRAME_SLOT_QUEUED = 2, FRAME_SLOT_WRITING = 3 };

// The writer's whole state; zeroed by frame_writer_start.
struct FrameWriter {
  int32_t width, height;
  uint32_t slot_count;
  FrameSlot slots[FRAME_WRITER_MAX_SLOTS];
  uint32_t next_fill;    // the slot the render thread fills next
  uint32_t next_write;   // the slot a worker takes next
  SDL_mutex* lock;       // guards the slots' states, the indices and the fields below
  SDL_cond* changed;     // signalled whenever a slot changes state
  SDL_Thread* workers[FRAME_WRITER_MAX_WORKERS];
  uint32_t worker_count;
  uint32_t stopping;     // set by frame_writer_stop: workers end once the queue is empty
  uint32_t failed;       // a file could not be written
  char failed_path[FRAME_PATH_SIZE];  // the first one
};

// Writes `pixels` (width x height R,G,B, bottom row first, as GL reads) to
// `path` as an 8-bit RGB PNG, top row first. 1 on success, 0 when the file
// cannot be written.
int frame_png_write(const char* path, const uint8_t* pixels, int32_t width, int32_t height);

// Buffers of width x height and `workers` threads (1 to FRAME_WRITER_MAX_WORKERS).
// 1 on success; 0 with nothing held when memory or a thread is refused.
int frame_writer_start(FrameWriter* writer, int32_t width, int32_t height, uint32_t workers);
// The next buffer to read a frame into, waiting while a worker still writes
// it; null once a write has failed (failed_path names the file).
uint8_t* frame_writer_next(FrameWriter* writer);
// Hands the buffer from frame_writer_next over, to be written to `path`.
void frame_writer_submit(FrameWriter* writer, const char* path);
// Writes whatever is queued, ends the workers and frees the buffers. 1 when
// every file handed over was written, else 0 (failed_path names the first).
int frame_writer_stop(FrameWriter* writer);
