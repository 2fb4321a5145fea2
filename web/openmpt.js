// The song through libopenmpt's C interface (the WebAssembly build that the
// chiptune3 package ships), shared by the audio worklet and the page: opening
// a song as the desktop does (played once, stopping exactly at its end), and
// the position and row length as the desktop reads them.

export const POSITION_NONE = 0xFFFFFFFF;

export function packPosition(order, row) {
  return ((order & 0xFFFF) | (row << 16)) >>> 0;
}

function cString(lib, text) {
  const ptr = lib._malloc(text.length + 1);
  for (let i = 0; i < text.length; i++) lib.HEAPU8[ptr + i] = text.charCodeAt(i);
  lib.HEAPU8[ptr + text.length] = 0;
  return ptr;
}

function ctlSet(lib, mod, key, value) {
  const k = cString(lib, key), v = cString(lib, value);
  lib._openmpt_module_ctl_set_text(mod, k, v);
  lib._free(k);
  lib._free(v);
}

// An open song: frames are decoded in blocks into its own buffers. `null`
// when the bytes are not a song libopenmpt can play.
export function openSong(lib, bytes, maxFrames) {
  const file = lib._malloc(bytes.length);
  lib.HEAPU8.set(bytes, file);
  const mod = lib._openmpt_module_create_from_memory(file, bytes.length, 0, 0, 0);
  lib._free(file);
  if (!mod) return null;
  // Play once and stop exactly at the end (no fade tail).
  ctlSet(lib, mod, 'play.at_end', 'stop');
  lib._openmpt_module_set_repeat_count(mod, 0);
  return {
    lib, mod, maxFrames,
    left: lib._malloc(4 * maxFrames),
    right: lib._malloc(4 * maxFrames),
    interleaved: lib._malloc(8 * maxFrames),
    last: packPosition(0, 0),  // the position after the latest full block
  };
}

export function closeSong(song) {
  if (!song) return;
  const lib = song.lib;
  lib._openmpt_module_destroy(song.mod);
  lib._free(song.left);
  lib._free(song.right);
  lib._free(song.interleaved);
  song.mod = 0;
}

// After a block of `want` frames that came out whole, the decoder's position;
// after a short one (the last), the position before it, as on the desktop:
// the decoder has already wrapped to the start by then.
function afterBlock(song, got, want) {
  const lib = song.lib;
  if (got === want)
    song.last = packPosition(lib._openmpt_module_get_current_order(song.mod),
                             lib._openmpt_module_get_current_row(song.mod));
  return song.last;
}

// Decodes `frames` into the two channel buffers; returns the frames made.
export function decodePlanar(song, rate, frames) {
  const got = song.lib._openmpt_module_read_float_stereo(song.mod, rate, frames, song.left, song.right);
  afterBlock(song, got, frames);
  return got;
}

// Decodes `frames` (interleaved, nowhere to go); returns the frames made.
export function decodeSilently(song, rate, frames) {
  const got = song.lib._openmpt_module_read_interleaved_float_stereo(song.mod, rate, frames, song.interleaved);
  afterBlock(song, got, frames);
  return got;
}

// Frames one row lasts at the current speed and tempo (0 when unknown).
export function rowFrames(song, rate) {
  const speed = song.lib._openmpt_module_get_current_speed(song.mod);
  const tempo = song.lib._openmpt_module_get_current_tempo(song.mod);
  return speed > 0 && tempo > 0 ? Math.floor(speed * rate * 5 / (2 * tempo)) : 0;
}
