#include "audio/song.h"

#include <SDL.h>
#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Marks kept for the latency lookup: 2048 blocks of 240 frames are about
// 10 s at 48 kHz, far more than any device buffer.
enum { SONG_MARK_CAPACITY = 2048 };

// Where the decoder stood after producing frames [first, last).
struct SongMark {
  uint64_t first;
  uint64_t last;
  uint32_t position;
};

// The whole state of the song player.
struct SongState {
  int is_open;
  int output;             // SONG_OUTPUT_*
  uint32_t sample_rate;   // frames per second
  SDL_AudioDeviceID device;
  uint32_t device_buffer_frames;
  openmpt_module* module;
  int playing;
  int finished;           // the decoder reached the end
  uint64_t decoded;       // stream frames produced by the decoder since play
  SongMark marks[SONG_MARK_CAPACITY];
  uint32_t mark_next;     // ring slot the next mark goes to
  uint32_t mark_count;
  uint32_t last_position; // the newest mark's position
  // Live device: the stream frame that the latest callback started with and
  // the performance counter at that moment.
  uint64_t callback_first;
  uint64_t callback_counter;
  // Silent output: the performance counter when playback started.
  uint64_t play_counter;
  // Capture output: frames handed out, and decoded frames not yet handed out.
  uint64_t handed_out;
  float pending[SONG_BLOCK_FRAMES * 2];
  uint32_t pending_count;
  uint32_t pending_start;
  void (*tap)(const float*, uint32_t, uint64_t, void*);
  void* tap_user;
};

static SongState song;

static uint32_t pack_position(int32_t order, int32_t row) {
  return ((uint32_t)order & 0xFFFFu) | ((uint32_t)row << 16);
}

static void marks_clear(void) {
  song.mark_next = 0;
  song.mark_count = 0;
  song.last_position = pack_position(0, 0);
}

static void mark_push(uint64_t first, uint64_t last, uint32_t position) {
  SongMark* m = &song.marks[song.mark_next];
  m->first = first;
  m->last = last;
  m->position = position;
  song.mark_next = (song.mark_next + 1) % SONG_MARK_CAPACITY;
  if (song.mark_count < SONG_MARK_CAPACITY) song.mark_count++;
  song.last_position = position;
}

// Position of stream frame `frame` from the marks: before the first frame
// order 0 row 0, past the newest mark the newest position.
static uint32_t marks_lookup(int64_t frame) {
  if (frame < 0) return pack_position(0, 0);
  if (song.mark_count == 0) return song.last_position;
  // Newest first: the first mark that starts at or before the frame holds it
  // (a frame not decoded yet gets the newest position).
  uint32_t slot = song.mark_next;
  for (uint32_t i = 0; i < song.mark_count; ++i) {
    slot = (slot + SONG_MARK_CAPACITY - 1) % SONG_MARK_CAPACITY;
    if ((uint64_t)frame >= song.marks[slot].first) return song.marks[slot].position;
  }
  // Older than every mark kept: the oldest one is the closest.
  return song.marks[slot].position;
}

// Decodes one block into out (count frames at most). Frames past the end are
// silence. Returns the frames the decoder produced (0 at the end).
static uint32_t decode_block(float* out, uint32_t count) {
  uint32_t got = 0;
  if (!song.finished && song.module) {
    got = (uint32_t)openmpt_module_read_interleaved_float_stereo(song.module, (int32_t)song.sample_rate,
                                                                 count, out);
    if (got > 0) {
      // A short read is the last one: the decoder has already wrapped its
      // position to the start, so it keeps the previous block's position.
      uint32_t position = song.last_position;
      if (got == count)
        position = pack_position(openmpt_module_get_current_order(song.module),
                                 openmpt_module_get_current_row(song.module));
      mark_push(song.decoded, song.decoded + got, position);
      song.decoded += got;
    }
    if (got < count) song.finished = 1;
  }
  if (got < count) memset(out + got * 2, 0, (count - got) * 2 * sizeof(float));
  return got;
}

// Device callback (audio thread): fills the device's buffer block by block.
static void device_callback(void* user, Uint8* stream, int len) {
  (void)user;
  float* out = (float*)stream;
  uint32_t frames = (uint32_t)len / (2 * sizeof(float));
  song.callback_counter = SDL_GetPerformanceCounter();
  uint64_t first = song.callback_first = song.handed_out;
  uint32_t done = 0;
  while (done < frames) {
    uint32_t n = frames - done;
    if (n > SONG_BLOCK_FRAMES) n = SONG_BLOCK_FRAMES;
    if (song.playing)
      decode_block(out + done * 2, n);
    else
      memset(out + done * 2, 0, n * 2 * sizeof(float));
    done += n;
  }
  song.handed_out += frames;
  if (song.tap && song.playing) song.tap(out, frames, first, song.tap_user);
}

int song_open(int output, uint32_t sample_rate) {
  song_close();
  memset(&song, 0, sizeof song);
  song.is_open = 1;
  song.output = SONG_OUTPUT_SILENT;
  song.sample_rate = sample_rate ? sample_rate : 48000;
  marks_clear();
  if (output == SONG_OUTPUT_CAPTURE) {
    song.output = SONG_OUTPUT_CAPTURE;
    return song.output;
  }
  if (output != SONG_OUTPUT_DEVICE) return song.output;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return song.output;
  SDL_AudioSpec want, have;
  memset(&want, 0, sizeof want);
  want.freq = (int)song.sample_rate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;  // 21 ms at 48 kHz
  want.callback = device_callback;
  // SDL converts to whatever the device really takes, so the callback always
  // sees our rate and format.
  song.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (song.device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return song.output;
  }
  song.device_buffer_frames = have.samples;
  song.output = SONG_OUTPUT_DEVICE;
  return song.output;
}

static void lock(void) {
  if (song.device) SDL_LockAudioDevice(song.device);
}
static void unlock(void) {
  if (song.device) SDL_UnlockAudioDevice(song.device);
}

int song_load_memory(const void* data, uint32_t size) {
  song_free();
  if (!song.is_open) return SONG_ERR_NOT_OPEN;
  if (!data || size == 0) return SONG_ERR_NOT_A_SONG;
  // Play once and stop exactly at the end (no fade tail); pick up notes begun
  // before a seek point as if the song had played through.
  const openmpt_module_initial_ctl ctls[] = {
      {"play.at_end", "stop"}, {"seek.sync_samples", "1"}, {nullptr, nullptr}};
  int error = 0;
  const char* message = nullptr;
  openmpt_module* module = openmpt_module_create_from_memory2(
      data, size, openmpt_log_func_silent, nullptr, nullptr, nullptr, &error, &message, ctls);
  if (message) openmpt_free_string(message);
  if (!module) return SONG_ERR_NOT_A_SONG;
  openmpt_module_set_repeat_count(module, 0);
  lock();
  song.module = module;
  song.playing = 0;
  unlock();
  return SONG_OK;
}

int song_load_file(const char* file_name) {
  if (!file_name) return SONG_ERR_NO_FILE;
  char path[1024];
  size_t n = strlen(file_name);
  if (n >= sizeof path) return SONG_ERR_NO_FILE;
  for (size_t i = 0; i <= n; ++i) path[i] = file_name[i] == '\\' ? '/' : file_name[i];
  FILE* f = fopen(path, "rb");
  if (!f) return SONG_ERR_NO_FILE;
  // Songs are small (a few MB); anything past 256 MB is not one.
  long size = -1;
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  if (size <= 0 || size > (256L << 20) || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    return SONG_ERR_NO_FILE;
  }
  void* block = malloc((size_t)size);
  int result = block && fread(block, 1, (size_t)size, f) == (size_t)size ? SONG_OK : SONG_ERR_NO_FILE;
  fclose(f);
  if (result == SONG_OK) result = song_load_memory(block, (uint32_t)size);
  free(block);
  return result;
}

int song_play(void) {
  if (!song.module) return SONG_ERR_NOT_LOADED;
  lock();
  openmpt_module_set_position_order_row(song.module, 0, 0);
  song.finished = 0;
  song.decoded = 0;
  song.handed_out = 0;
  song.pending_count = 0;
  song.pending_start = 0;
  marks_clear();
  song.callback_first = 0;
  song.callback_counter = SDL_GetPerformanceCounter();
  song.play_counter = SDL_GetPerformanceCounter();
  song.playing = 1;
  unlock();
  if (song.device) SDL_PauseAudioDevice(song.device, 0);
  return SONG_OK;
}

// Capture: makes sure the frame about to be handed out has been decoded, so
// that its mark is known.
static void capture_fill(void) {
  if (song.pending_count == 0) {
    song.pending_start = 0;
    uint32_t got = decode_block(song.pending, SONG_BLOCK_FRAMES);
    // Past the end the silence still counts as output.
    if (got < SONG_BLOCK_FRAMES) {
      if (got == 0) mark_push(song.decoded, song.decoded + SONG_BLOCK_FRAMES, song.last_position);
      song.decoded += SONG_BLOCK_FRAMES - got;
    }
    song.pending_count = SONG_BLOCK_FRAMES;
  }
}

uint32_t song_position(void) {
  if (!song.module || !song.playing) return SONG_POSITION_NONE;
  uint64_t now = SDL_GetPerformanceCounter();
  uint64_t freq = SDL_GetPerformanceFrequency();
  if (song.output == SONG_OUTPUT_CAPTURE) {
    capture_fill();
    return marks_lookup((int64_t)song.handed_out);
  }
  if (song.output == SONG_OUTPUT_SILENT) {
    // Decode up to the frame the wall clock says is playing, output nowhere.
    uint64_t heard = (uint64_t)((double)(now - song.play_counter) * song.sample_rate / (double)freq);
    float scratch[SONG_BLOCK_FRAMES * 2];
    while (!song.finished && song.decoded <= heard) decode_block(scratch, SONG_BLOCK_FRAMES);
    return marks_lookup((int64_t)heard);
  }
  lock();
  // The block being filled at the latest callback is heard once the device
  // has played out its buffer; between callbacks the clock moves on.
  int64_t since = (int64_t)((double)(now - song.callback_counter) * song.sample_rate / (double)freq);
  if (since > (int64_t)song.device_buffer_frames) since = song.device_buffer_frames;
  int64_t heard = (int64_t)song.callback_first + since - (int64_t)song.device_buffer_frames;
  uint32_t position = marks_lookup(heard);
  unlock();
  return position;
}

uint32_t song_position_decoded(void) {
  if (!song.module || !song.playing) return SONG_POSITION_NONE;
  lock();
  uint32_t position = song.last_position;
  unlock();
  return position;
}

uint32_t song_row_frames(void) {
  lock();
  uint32_t frames = 0;
  if (song.module) {
    int32_t speed = openmpt_module_get_current_speed(song.module);
    int32_t tempo = openmpt_module_get_current_tempo(song.module);
    if (speed > 0 && tempo > 0) frames = (uint32_t)((uint64_t)speed * song.sample_rate * 5 / (2 * (uint64_t)tempo));
  }
  unlock();
  return frames;
}

void song_stop(void) {
  if (song.device) SDL_PauseAudioDevice(song.device, 1);
  lock();
  song.playing = 0;
  unlock();
}

void song_free(void) {
  song_stop();
  lock();
  openmpt_module* module = song.module;
  song.module = nullptr;
  unlock();
  if (module) openmpt_module_destroy(module);
}

void song_close(void) {
  if (!song.is_open) return;
  song_free();
  if (song.device) {
    SDL_CloseAudioDevice(song.device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    song.device = 0;
  }
  song.is_open = 0;
}

uint32_t song_render(float* out, uint32_t frames) {
  if (song.output != SONG_OUTPUT_CAPTURE || !song.playing) return 0;
  uint32_t done = 0;
  while (done < frames) {
    capture_fill();
    uint32_t n = frames - done;
    if (n > song.pending_count) n = song.pending_count;
    memcpy(out + done * 2, song.pending + song.pending_start * 2, n * 2 * sizeof(float));
    song.pending_start += n;
    song.pending_count -= n;
    song.handed_out += n;
    done += n;
  }
  return done;
}

double song_seek(int32_t order, int32_t row) {
  if (song.output != SONG_OUTPUT_CAPTURE || !song.module) return -1.0;
  if (order < 0 || order >= openmpt_module_get_num_orders(song.module)) return -1.0;
  int32_t pattern = openmpt_module_get_order_pattern(song.module, order);
  if (row < 0 || row >= openmpt_module_get_pattern_num_rows(song.module, pattern)) return -1.0;
  double seconds = openmpt_module_set_position_order_row(song.module, order, row);
  uint64_t frame = (uint64_t)llround(seconds * song.sample_rate);
  song.finished = 0;
  song.decoded = frame;
  song.handed_out = frame;
  song.pending_count = 0;
  song.pending_start = 0;
  marks_clear();
  song.last_position = pack_position(order, row);
  song.playing = 1;
  return seconds;
}

uint64_t song_frames_out(void) { return song.handed_out; }

int song_finished(void) { return song.finished; }

void song_set_tap(void (*tap)(const float*, uint32_t, uint64_t, void*), void* user) {
  lock();
  song.tap = tap;
  song.tap_user = user;
  unlock();
}

uint32_t song_latency_frames(void) {
  return song.output == SONG_OUTPUT_DEVICE ? song.device_buffer_frames : 0;
}
