// The song player: decodes one tracker song and plays it once, from order 0
// row 0, on an audio device, on a silent device that keeps time with the wall
// clock, or into the caller's buffers for capture. It reports the order and
// row of the frame being heard (corrected for the output latency).
// Single song, single output; all calls from the program's main thread.
#pragma once
#include <cstdint>

// Results of the player's operations: SONG_OK (0), or what went wrong.
enum SongResult {
  SONG_OK = 0,
  SONG_ERR_NOT_OPEN = 1,     // no output is open
  SONG_ERR_NOT_A_SONG = 2,   // the decoder does not accept the bytes
  SONG_ERR_NO_FILE = 3,      // the file cannot be read
  SONG_ERR_NOT_LOADED = 4,   // no song is loaded
};

enum {
  SONG_OUTPUT_DEVICE = 0,   // the default audio device (falls back to silent)
  SONG_OUTPUT_SILENT = 1,   // no sound; the position follows the wall clock
  SONG_OUTPUT_CAPTURE = 2   // no sound, no clock; song_render pulls the frames
};

// Order in the low 16 bits, row in the high 16 bits; this value means that
// no position is available (nothing playing, or no song).
enum : uint32_t { SONG_POSITION_NONE = 0xFFFFFFFFu };

// Frames decoded per step and per position mark (5 ms at 48 kHz; a whole
// number of steps per tick at tempo 100, 48 kHz).
enum { SONG_BLOCK_FRAMES = 240 };

// Opens the output at sample_rate frames per second (stereo). A device that
// cannot be opened falls back to the silent output. Returns the output in use.
int song_open(int output, uint32_t sample_rate);
// Loads a song (the bytes are copied): SONG_OK, SONG_ERR_NOT_OPEN or
// SONG_ERR_NOT_A_SONG. Replaces a loaded song.
int song_load_memory(const void* data, uint32_t size);
// Reads the file whole ("\" in the name becomes "/") and loads it: as
// song_load_memory, or SONG_ERR_NO_FILE.
int song_load_file(const char* file_name);
// Starts the loaded song at order 0, row 0, playing once: SONG_OK, or
// SONG_ERR_NOT_LOADED.
int song_play(void);
// Position heard now (SONG_POSITION_NONE when not playing). After the song's
// end the last position heard stays.
uint32_t song_position(void);
// The decoder's own position: the newest block decoded, not corrected for
// the output latency (what a player without the correction would report).
// SONG_POSITION_NONE when not playing.
uint32_t song_position_decoded(void);
// Output frames one row lasts at the speed and tempo now playing (0 without
// a song): ticks per row x 2.5 / tempo seconds.
uint32_t song_row_frames(void);
// Stops playback; the song stays loaded.
void song_stop(void);
// Releases the song.
void song_free(void);
// Closes the output (stopping and keeping nothing).
void song_close(void);

// Capture output only: the next `frames` stereo frames (interleaved floats,
// 2 per frame) into out; frames past the song's end are silence. Returns the
// frames written (0 when not capturing).
uint32_t song_render(float* out, uint32_t frames);
// Capture output only: moves playback to (order, row); returns the song time
// in seconds there, or a negative value when that position does not exist.
// Notes begun earlier are picked up as if the song had played through.
double song_seek(int32_t order, int32_t row);
// Capture output only: output frames handed out since play (or the seek
// point's frame).
uint64_t song_frames_out(void);
// 1 once the decoder has reached the song's end.
int song_finished(void);

// Test and benchmark tap (live device only): called on the audio thread with
// each block handed to the device and the stream frame of its first frame.
// Null removes it.
void song_set_tap(void (*tap)(const float* frames, uint32_t count, uint64_t first, void* user),
                  void* user);
// The output's assumed latency in frames (the device buffer; 0 otherwise).
uint32_t song_latency_frames(void);
