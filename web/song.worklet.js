// The song's audio: libopenmpt decodes it in the audio thread, one render
// quantum at a time. After each quantum the decoder's position is noted
// against the context frames it fills ("marks"); the page looks up the frame
// being heard in them, as the desktop looks up its device's frame.
import createLibopenmpt from './libopenmpt.worklet.js';
import {openSong, closeSong, decodePlanar, rowFrames} from './openmpt.js';

// Marks are sent in batches of this many quanta (about 21 ms at 48 kHz).
const MARKS_PER_MESSAGE = 8;
const QUANTUM = 128;

let lib = null;
const ready = createLibopenmpt().then((m) => { lib = m; });

class SongProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.song = null;
    this.ended = false;
    this.marks = [];
    this.port.onmessage = (event) => this.message(event.data);
  }

  async message(m) {
    if (m.cmd === 'play') {
      await ready;
      closeSong(this.song);
      this.song = openSong(lib, new Uint8Array(m.bytes), QUANTUM);
      this.ended = false;
      this.port.postMessage({cmd: this.song ? 'playing' : 'error'});
    } else if (m.cmd === 'stop') {
      closeSong(this.song);
      this.song = null;
    }
  }

  process(inputs, outputs) {
    const out = outputs[0];
    if (!this.song || this.ended) return true;
    const frames = Math.min(out[0].length, QUANTUM);
    const got = decodePlanar(this.song, sampleRate, frames);
    if (got > 0) {
      out[0].set(lib.HEAPF32.subarray(this.song.left / 4, this.song.left / 4 + got));
      out[1].set(lib.HEAPF32.subarray(this.song.right / 4, this.song.right / 4 + got));
      this.marks.push(currentFrame, currentFrame + got, this.song.last, rowFrames(this.song, sampleRate));
    }
    if (got < frames) this.ended = true;
    if (this.marks.length >= 4 * MARKS_PER_MESSAGE || this.ended) {
      this.port.postMessage({cmd: 'marks', marks: this.marks});
      this.marks = [];
    }
    if (this.ended) this.port.postMessage({cmd: 'end'});
    return true;
  }
}

registerProcessor('velmora-song', SongProcessor);
