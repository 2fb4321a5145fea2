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
// writes it to `path` as an 8-bit RGB PNG, top row first. 1 on success;
// 0 when the file cannot be written or a capture is running.
int capture_write_png(const char* path, int32_t width, int32_t height);

// Runs a capture with demo_settings and the options. Returns the exit code:
// 0 on success; 1 when no GL context can be made, the song does not load,
// a file cannot be written, or the video cannot be made; 2 for a --from or
// --to position the song does not have.
int capture_run(const SetupOptions* options);
