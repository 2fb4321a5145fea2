#include "shell/capture.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/song.h"
#include "demo/timeline.h"
#include "shell/frame_writer.h"
#include "shell/gl_defaults.h"
#include "shell/host.h"
#include "shell/settings.h"
#include "shell/shell.h"

extern char** environ;

// Audio frames moved per step while rendering the song into the WAV.
enum { CAPTURE_AUDIO_CHUNK = 4096 };

// The capture's whole state.
struct CaptureState {
  DemoSettings settings;   // the run's copy of the settings (never full screen)
  ShellHost song;          // the song on the capture output
  uint32_t position;       // the song position the current frame shows
  FILE* wav;
  uint64_t wav_frames;     // stereo frames written to the WAV
  FILE* tsv;
  FrameWriter frames;      // PNG files written on worker threads
  float audio[CAPTURE_AUDIO_CHUNK * 2];
  int16_t pcm[CAPTURE_AUDIO_CHUNK * 2];
};

static CaptureState cap;

uint64_t capture_song_frame(uint64_t frame, uint32_t fps, uint32_t rate) {
  return frame * rate / fps;
}

static int make_dirs(const char* path) {
  char buf[1024];
  size_t n = strlen(path);
  if (n >= sizeof buf) return 0;
  memcpy(buf, path, n + 1);
  for (size_t i = 1; i <= n; ++i) {
    if (buf[i] == '/' || buf[i] == 0) {
      char c = buf[i];
      buf[i] = 0;
      if (mkdir(buf, 0777) != 0 && errno != EEXIST) return 0;
      buf[i] = c;
    }
  }
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

static void put_u32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8), p[2] = (uint8_t)(v >> 16), p[3] = (uint8_t)(v >> 24);
}

// 16-bit stereo PCM; sizes are filled in by wav_finish.
static void wav_header(FILE* f, uint32_t rate, uint64_t frames) {
  uint8_t h[44];
  uint64_t bytes64 = frames * 4;
  uint32_t bytes = bytes64 > 0xFFFFFFDBu ? 0xFFFFFFDBu : (uint32_t)bytes64;
  memcpy(h, "RIFF", 4);
  put_u32(h + 4, 36 + bytes);
  memcpy(h + 8, "WAVEfmt ", 8);
  put_u32(h + 16, 16);
  h[20] = 1, h[21] = 0;  // PCM
  h[22] = 2, h[23] = 0;  // stereo
  put_u32(h + 24, rate);
  put_u32(h + 28, rate * 4);
  h[32] = 4, h[33] = 0;   // block align
  h[34] = 16, h[35] = 0;  // bits per sample
  memcpy(h + 36, "data", 4);
  put_u32(h + 40, bytes);
  fseek(f, 0, SEEK_SET);
  fwrite(h, 1, sizeof h, f);
}

// Moves the song on by `frames`, into the WAV when `keep` is set.
static int advance_audio(uint64_t frames, int keep) {
  while (frames > 0) {
    uint32_t n = frames > (uint64_t)CAPTURE_AUDIO_CHUNK ? (uint32_t)CAPTURE_AUDIO_CHUNK : (uint32_t)frames;
    song_render(cap.audio, n);
    if (keep) {
      for (uint32_t i = 0; i < n * 2; ++i) {
        float v = cap.audio[i] * 32767.0f;
        if (v > 32767.0f) v = 32767.0f;
        if (v < -32768.0f) v = -32768.0f;
        int16_t s = (int16_t)lrintf(v);
        uint8_t* b = (uint8_t*)&cap.pcm[i];
        b[0] = (uint8_t)(s & 0xFF), b[1] = (uint8_t)((uint16_t)s >> 8);
      }
      if (fwrite(cap.pcm, 4, n, cap.wav) != n) return 0;
      cap.wav_frames += n;
    }
    frames -= n;
  }
  return 1;
}

// The back buffer as R,G,B rows, bottom row first, into `pixels`.
static void read_frame(uint8_t* pixels, int32_t width, int32_t height) {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
}

int capture_write_png(const char* path, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || cap.frames.slot_count) return SHELL_FAILED;
  uint8_t* pixels = (uint8_t*)malloc((size_t)width * (size_t)height * 3);
  if (!pixels) return SHELL_FAILED;
  read_frame(pixels, width, height);
  int ok = frame_png_write(path, pixels, width, height) ? SHELL_OK : SHELL_FAILED;
  free(pixels);
  return ok;
}

// An offscreen GL context: SDL's offscreen driver (EGL, no display needed)
// first, then a hidden window under whatever driver SDL picks. A driver
// named in SDL_VIDEODRIVER is used as it stands.
static int open_context(DemoSettings* settings) {
  const char* named = getenv("SDL_VIDEODRIVER");
  int count = named && *named ? 1 : 2;
  for (int i = 0; i < count; ++i) {
    if (count == 2) {
      if (i == 0)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
      else
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }
    // A driver that does not start is passed over without a box.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) continue;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (gl_window_open(&shell, settings, settings->title, (int32_t)settings->width, (int32_t)settings->height,
                       (int32_t)settings->bits, SHELL_WINDOW_HIDDEN) == SHELL_OK)
      return 1;
    gl_window_kill();
  }
  return 0;
}

static int position_at_or_after(uint32_t position, int32_t order, int32_t row) {
  int32_t o = (int32_t)(position & 0xFFFF), r = (int32_t)(position >> 16);
  return o > order || (o == order && r >= row);
}

// Progress in song rows (64 to an order) from the first order captured.
static void progress(uint32_t position, int32_t from_order, int32_t end_order, int32_t end_row, uint64_t frames) {
  int32_t o = (int32_t)(position & 0xFFFF), r = (int32_t)(position >> 16);
  double done = ((o - from_order) * 64.0 + r) / ((end_order - from_order) * 64.0 + end_row + 1);
  if (done < 0) done = 0;
  if (done > 1) done = 1;
  int filled = (int)(done * 40);
  char bar[41];
  for (int i = 0; i < 40; ++i) bar[i] = i < filled ? '#' : '-';
  bar[40] = 0;
  fprintf(stderr, "\r[%s] %3d%%  order %2d row %2d  %llu frames", bar, (int)(done * 100), o, r,
          (unsigned long long)frames);
  fflush(stderr);
}

static int mux_video(const char* dir, uint32_t fps, uint64_t first_frame, const char* video) {
  if (system("command -v ffmpeg >/dev/null 2>&1") != 0) {
    fprintf(stderr,
            "velmora: ffmpeg is not installed, so %s was not made; the frames and audio.wav are in %s "
            "(install the ffmpeg package)\n",
            video, dir);
    return 0;
  }
  char rate[16], start[32], frames[1100], audio[1100];
  snprintf(rate, sizeof rate, "%u", fps);
  snprintf(start, sizeof start, "%llu", (unsigned long long)first_frame);
  snprintf(frames, sizeof frames, "%s/frame_%%06d.png", dir);
  snprintf(audio, sizeof audio, "%s/audio.wav", dir);
  const char* argv[] = {"ffmpeg", "-y", "-loglevel", "error", "-framerate", rate, "-start_number",
                        start, "-i", frames, "-i", audio, "-c:v", "libx264", "-pix_fmt", "yuv420p",
                        "-c:a", "aac", "-b:a", "192k", "-shortest", video, nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, (char* const*)argv, environ) != 0) {
    fprintf(stderr, "velmora: could not start ffmpeg\n");
    return 0;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "velmora: ffmpeg failed to make %s\n", video);
    return 0;
  }
  return 1;
}

int capture_run(const SetupOptions* options) {
  memset(&cap, 0, sizeof cap);
  const char* dir = options->capture_dir;
  if (!make_dirs(dir)) {
    fprintf(stderr, "velmora: cannot create the capture directory %s\n", dir);
    return CAPTURE_EXIT_FAILED;
  }
  cap.settings = demo_settings;
  if (!open_context(&cap.settings)) {
    fprintf(stderr, "velmora: capture needs an OpenGL context and none could be made (%s)\n", SDL_GetError());
    return CAPTURE_EXIT_FAILED;
  }
  const int32_t width = (int32_t)cap.settings.width, height = (int32_t)cap.settings.height;
  const uint32_t fps = options->fps ? options->fps : 30;
  const uint32_t rate = cap.settings.sample_rate ? cap.settings.sample_rate : 48000;
  // The demo's boxes become lines on stderr (a null box call), naming what
  // they are about; the song plays into song_render.
  cap.song.song_output = SONG_OUTPUT_CAPTURE;
  cap.song.sample_rate = rate;
  DemoHost host = shell_demo_host(&cap.song);
  host.message_box = nullptr;
  gl_defaults();
  if (demo_load(&host, width, height) != DEMO_OK) {
    gl_window_kill();
    demo_free();
    return CAPTURE_EXIT_FAILED;
  }
  int32_t end_order = options->to_order >= 0 ? options->to_order : 32;
  int32_t end_row = options->to_order >= 0 ? options->to_row : 31;

  // A later start still plays the demo from order 0, drawing the earlier
  // frames clipped to one pixel and keeping nothing of them: a frame's picture
  // depends on every render before it (each scene's animation and cameras,
  // and GL state that scenes leave behind, such as the texture mode a
  // reflection map sets for the rest of the run), so this is what makes a
  // frame number give the same picture whatever the start.
  uint64_t frame = 0;
  if (options->from_order > 0) {
    if (song_seek(options->from_order, 0) < 0) {
      fprintf(stderr, "velmora: the song has no order %d\n", options->from_order);
      gl_window_kill();
      demo_free();
      return CAPTURE_EXIT_NO_POSITION;
    }
    song_play();  // back to order 0, row 0
  }
  char path[1200];
  snprintf(path, sizeof path, "%s/audio.wav", dir);
  cap.wav = fopen(path, "wb");
  snprintf(path, sizeof path, "%s/timeline.tsv", dir);
  cap.tsv = fopen(path, "w");
  // Frame N is encoded and written while frame N+1 renders: one worker per
  // core beside the render thread's (the GL driver's own threads share them).
  int cores = SDL_GetCPUCount();
  uint32_t workers = cores < 2 ? 1u : cores > FRAME_WRITER_MAX_WORKERS ? (uint32_t)FRAME_WRITER_MAX_WORKERS
                                                                       : (uint32_t)cores;
  int writer_ok = frame_writer_start(&cap.frames, width, height, workers);
  int ok = cap.wav && cap.tsv && writer_ok;
  if (!ok) fprintf(stderr, "velmora: cannot write into %s\n", dir);
  if (ok) {
    wav_header(cap.wav, rate, 0);
    fprintf(cap.tsv, "frame\tseconds\torder\trow\tscene\tticks\n");
  }
  const int show_progress = isatty(2);
  int started = options->from_order == 0;
  uint64_t first_frame = frame, frames_written = 0;
  cap.position = song_position();
  while (ok) {
    uint64_t now = capture_song_frame(frame, fps, rate);
    uint64_t next = capture_song_frame(frame + 1, fps, rate);
    if (!started && position_at_or_after(cap.position, options->from_order, 0)) {
      started = 1;
      first_frame = frame;
    }
    // Audio of this frame's span, then the position the next frame shows.
    if (!advance_audio(next - now, started)) {
      fprintf(stderr, "velmora: cannot write audio.wav in %s\n", dir);
      ok = 0;
      break;
    }
    uint32_t next_position = song_position();
    // Frames before the first kept one are drawn clipped to one pixel.
    if (!started) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(0, 0, 1, 1);
    }
    // The virtual clock: song frames since order 0 row 0.
    DemoClock clock = {cap.position, now, rate, shell_row_length(&cap.song, rate)};
    int ended = demo_frame(&clock) == DEMO_ENDED;
    if (!started) glDisable(GL_SCISSOR_TEST);
    if (started) {
      uint8_t* pixels = frame_writer_next(&cap.frames);
      if (!pixels) {
        ok = 0;  // said below, once the writer has stopped
        break;
      }
      read_frame(pixels, width, height);
      snprintf(path, sizeof path, "%s/frame_%06llu.png", dir, (unsigned long long)frame);
      frame_writer_submit(&cap.frames, path);
      const char* scene = timeline.last_scene >= 0 ? timeline.scenes[timeline.last_scene].name : "none";
      fprintf(cap.tsv, "%llu\t%.6f\t%d\t%d\t%s\t%d\n", (unsigned long long)frame, (double)frame / fps,
              timeline.last_order, timeline.last_row, scene, timeline.last_ticks);
      frames_written++;
      if (show_progress) progress(cap.position, options->from_order, end_order, end_row, frames_written);
    }
    if (ended || position_at_or_after(cap.position, end_order, end_row)) break;
    cap.position = next_position;
    frame++;
  }
  if (show_progress) fputc('\n', stderr);
  if (writer_ok && !frame_writer_stop(&cap.frames)) {
    fprintf(stderr, "velmora: cannot write %s\n", cap.frames.failed_path);
    ok = 0;
  }
  if (cap.wav) {
    wav_header(cap.wav, rate, cap.wav_frames);
    if (fclose(cap.wav) != 0) ok = 0;
  }
  if (cap.tsv && fclose(cap.tsv) != 0) ok = 0;
  gl_window_kill();
  demo_free();
  if (!ok) return CAPTURE_EXIT_FAILED;
  if (options->video[0] && !mux_video(dir, fps, first_frame, options->video)) return CAPTURE_EXIT_FAILED;
  return CAPTURE_EXIT_OK;
}
