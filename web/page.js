// The page: fetches data.pak, runs the demo's load step, then either plays
// the demo with the song from a click or a key (the page owns the loop and
// calls the frame step once per animation frame), or, with ?at=ORDER:ROW,
// draws the still that capture mode makes for that position and sets the
// title to "ready". window.velmora tells tests what the page is doing.
import createVelmora from './velmora.js';
import createLibopenmpt from './libopenmpt.worklet.js';
import {POSITION_NONE, openSong, closeSong, decodeSilently, rowFrames} from './openmpt.js';

const RATE = 48000;          // song frames per second, as the desktop's default output
const STILL_FPS = 30;        // capture mode's default frame rate
const CAPTURE_BLOCK = 240;   // frames the desktop decodes at a time
const END_ORDER = 32, END_ROW = 31;
const DEMO_ENDED = 1;

const params = new URLSearchParams(location.search);
const canvas = document.getElementById('canvas');
const statusLine = document.getElementById('status');
const prompt = document.getElementById('prompt');
const messages = document.getElementById('messages');
const fullscreenButton = document.getElementById('fullscreen');

const state = {phase: 'loading', position: POSITION_NONE, order: -1, row: -1, frames: 0, messages: []};
window.velmora = state;

function say(text) {
  state.messages.push(text);
  const item = document.createElement('li');
  item.textContent = text;
  messages.appendChild(item);
}

function sizeParam(name, fallback) {
  const v = parseInt(params.get(name) || '', 10);
  return v > 0 && v <= 8192 ? v : fallback;
}

function orderRow(position) {
  return position === POSITION_NONE ? [-1, -1] : [position & 0xFFFF, position >>> 16];
}

function atOrAfter(position, order, row) {
  const [o, r] = orderRow(position);
  return o > order || (o === order && r >= row);
}

// The song as the demo hands it over: checked and kept here, played from the
// first click or key (browsers start audio only then).
const song = {
  lib: null, bytes: null,
  open() {},
  start(bytes) {
    const probe = openSong(this.lib, bytes, CAPTURE_BLOCK);
    if (!probe) return 2;  // DEMO_ERR_SONG_LOAD
    closeSong(probe);
    this.bytes = bytes;
    return 0;
  },
  stop() { player.stop(); },
  close() { player.close(); },
};

// Live playback through the audio worklet, and the position heard now.
const player = {
  context: null, node: null, marks: [], ended: false, firstFrame: null,
  async play(bytes) {
    this.context = new AudioContext({sampleRate: RATE, latencyHint: 'interactive'});
    await this.context.audioWorklet.addModule('song.worklet.js');
    this.node = new AudioWorkletNode(this.context, 'velmora-song',
                                     {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2]});
    this.node.port.onmessage = (event) => {
      const m = event.data;
      if (m.cmd === 'marks') {
        if (this.firstFrame === null) this.firstFrame = m.marks[0];
        for (let i = 0; i < m.marks.length; i += 4) this.marks.push(m.marks.slice(i, i + 4));
        // Ten seconds of marks are far more than any output latency.
        if (this.marks.length > 4000) this.marks.splice(0, this.marks.length - 4000);
      } else if (m.cmd === 'end') {
        this.ended = true;
      } else if (m.cmd === 'error') {
        say('Error Playing module file');
      }
    };
    this.node.connect(this.context.destination);
    this.node.port.postMessage({cmd: 'play', bytes: bytes.buffer.slice(0)});
    await this.context.resume();
  },
  // The context frame coming out of the speakers now: the output timestamp
  // where the browser gives one, else the frame being rendered less the
  // latencies it reports.
  heardFrame() {
    const c = this.context;
    const stamp = c.getOutputTimestamp ? c.getOutputTimestamp() : null;
    if (stamp && stamp.contextTime > 0)
      return (stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000) * RATE;
    return (c.currentTime - (c.outputLatency || 0) - (c.baseLatency || 0)) * RATE;
  },
  // [position, frames a row lasts] heard now, as the desktop's mark lookup.
  now() {
    if (!this.context || this.marks.length === 0) return [POSITION_NONE, 0];
    // Nothing past the newest rendered frame can be playing (the output
    // clock runs on through a stall of the audio thread).
    const newest = this.marks[this.marks.length - 1];
    const frame = Math.min(this.heardFrame(), newest[1] - 1);
    state.heardFrames = frame - this.firstFrame;
    for (let i = this.marks.length - 1; i >= 0; i--)
      if (frame >= this.marks[i][0]) return [this.marks[i][2], this.marks[i][3]];
    return [0, this.marks[0][3]];  // not heard yet: order 0, row 0
  },
  stop() {
    if (this.node) this.node.port.postMessage({cmd: 'stop'});
    if (this.context) this.context.suspend();
  },
  close() {
    if (this.context) this.context.close();
    this.context = null;
    this.node = null;
  },
};

// Capture mode's clock for frame f at 30 fps: the song decoded in blocks of
// 240 frames from order 0, the position shown by a frame being the one after
// the block holding its first song frame, the row length the one after the
// block holding the next frame's first.
function stillClock(bytes) {
  const decoder = openSong(song.lib, bytes, CAPTURE_BLOCK);
  const positions = [], rows = [];
  const block = (k) => {
    while (positions.length <= k) {
      decodeSilently(decoder, RATE, CAPTURE_BLOCK);
      positions.push(decoder.last);
      rows.push(rowFrames(decoder, RATE));
    }
  };
  return {
    frame(f) {
      const now = Math.floor(f * RATE / STILL_FPS), next = Math.floor((f + 1) * RATE / STILL_FPS);
      block(Math.floor(next / CAPTURE_BLOCK));
      return {position: positions[Math.floor(now / CAPTURE_BLOCK)], counter: now,
              rowLength: rows[Math.floor(next / CAPTURE_BLOCK)]};
    },
    close() { closeSong(decoder); },
  };
}

function runStill(demo, at) {
  const [order, row] = at;
  const clock = stillClock(song.bytes);
  // Every frame before the one asked for is drawn unseen: a picture depends
  // on everything drawn before it.
  for (let f = 0; ; f++) {
    const c = clock.frame(f);
    const shown = atOrAfter(c.position, order, row) || atOrAfter(c.position, END_ORDER, END_ROW);
    const ended = demo._page_frame(c.position, c.counter, RATE, c.rowLength, shown ? 0 : 1) === DEMO_ENDED;
    if (shown || ended) {
      state.position = c.position;
      [state.order, state.row] = orderRow(c.position);
      state.frames = f + 1;
      break;
    }
  }
  // A benchmark from here on: frames drawn as fast as they finish, the
  // song clock moving on at 30 fps, each waited for by reading one pixel back.
  let next = state.frames;
  const gl = canvas.getContext('webgl2');
  const pixel = new Uint8Array(4);
  state.bench = (count) => {
    const t0 = performance.now();
    for (let i = 0; i < count; i++, next++) {
      const c = clock.frame(next);
      demo._page_frame(c.position, c.counter, RATE, c.rowLength, 0);
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    }
    return count * 1000 / (performance.now() - t0);
  };
  state.phase = 'ready';
  document.title = 'ready';
}

// The song's own position after `frames` frames from its start, decoded
// apart from the player (for the sync check): ascending calls only.
function songTimeline() {
  let decoder = null, done = 0;
  return (frames) => {
    if (!decoder) decoder = openSong(song.lib, song.bytes, CAPTURE_BLOCK);
    while (done + CAPTURE_BLOCK <= frames) {
      decodeSilently(decoder, RATE, CAPTURE_BLOCK);
      done += CAPTURE_BLOCK;
    }
    return orderRow(decoder.last);
  };
}

function runLive(demo) {
  let running = false;
  const frame = () => {
    if (!running) return;
    const [position, rowFrameCount] = player.now();
    state.position = position;
    [state.order, state.row] = orderRow(position);
    state.frames++;
    const ended = demo._page_frame(position, Math.round(performance.now() * 1000), 1e6,
                                   Math.round(rowFrameCount * 1e6 / RATE), 0) === DEMO_ENDED;
    if (ended) return finish('ended');
    requestAnimationFrame(frame);
  };
  const finish = (phase) => {
    running = false;
    state.phase = phase;
    demo._page_free();
    statusLine.textContent = phase === 'ended' ? 'The end. Reload the page to watch again.' : 'Stopped.';
    statusLine.hidden = false;
  };
  const start = async () => {
    if (state.phase !== 'waiting') return;
    state.phase = 'starting';
    prompt.hidden = true;
    await player.play(song.bytes);
    state.phase = 'playing';
    running = true;
    requestAnimationFrame(frame);
  };
  canvas.addEventListener('click', start);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      if (running) finish('stopped');
      return;
    }
    if (event.key === 'f' || event.key === 'F') return toggleFullscreen();
    start();
  });
  state.phase = 'waiting';
  prompt.hidden = false;
  if (params.has('autostart')) start();
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.getElementById('stage').requestFullscreen().catch(() => {});
}

async function main() {
  const atParam = params.get('at');
  const at = atParam && /^\d+:\d+$/.test(atParam) ? atParam.split(':').map(Number) : null;
  const width = sizeParam('width', 640), height = sizeParam('height', 480);
  canvas.width = width;
  canvas.height = height;
  if (at) document.body.classList.add('still');
  fullscreenButton.addEventListener('click', toggleFullscreen);

  let pak = null;
  const pakUrl = new URL('data.pak', location.href).href;
  try {
    const response = await fetch(pakUrl);
    if (response.ok) pak = new Uint8Array(await response.arrayBuffer());
    else say(`velmora: no data.pak found; looked for ${pakUrl} (HTTP ${response.status})`);
  } catch (error) {
    say(`velmora: no data.pak found; looked for ${pakUrl} (${error.message})`);
  }
  song.lib = await createLibopenmpt();
  const demo = await createVelmora({
    canvas,
    song,
    showBox: (text, caption) => say(caption ? `${caption}: ${text}` : text),
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  });
  if (pak) demo.FS.writeFile('/data.pak', pak);
  statusLine.hidden = true;
  const loaded = demo._page_load(width, height, at ? 1 : 0);
  if (loaded === -1) {
    say('This browser does not offer WebGL 2, which the demo draws with.');
    state.phase = 'failed';
    return;
  }
  if (loaded !== 0) {
    // The song could not be loaded (its message is shown): nothing to play.
    demo._page_free();
    state.phase = 'failed';
    if (at) document.title = 'failed';
    return;
  }
  state.positionAt = songTimeline();
  if (at) runStill(demo, at);
  else runLive(demo);
}

main().catch((error) => {
  say(`velmora: ${error.message}`);
  state.phase = 'failed';
});
