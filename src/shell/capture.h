// Capture mode: plays the demo on a virtual clock without showing a window
// and writes every frame as a PNG, the song as a WAV and one timeline line
// per frame; optionally muxes a video with the ffmpeg program.
#pragma once
#include <cstdint>

struct SetupOptions;

// Song frame (sample index) that frame `frame` shows at `fps` and `rate`:
// frame x rate / fps, rounded down.
uint64_t capture_song_frame(uint64_t frame, uint32_t fps, uint32_t rate);

// Reads the back buffer (width x height from the lower-left corner) and
// writes it to `path` as an 8-bit RGB PNG, top row first. SHELL_OK, or
// SHELL_FAILED when the file cannot be written or a capture is running.
int capture_write_png(const char* path, int32_t width, int32_t height);

// The program's exit codes after a capture.
enum CaptureExit {
  CAPTURE_EXIT_OK = 0,
  CAPTURE_EXIT_FAILED = 1,     // no GL context, no song, a file not written, no video made
  CAPTURE_EXIT_NO_POSITION = 2 // a --from or --to position the song does not have
};

// Runs a capture with a copy of demo_settings and the options (the demo on
// the capture host: song frames as its clock, boxes as lines on stderr).
// Returns a CaptureExit code.
int capture_run(const SetupOptions* options);
