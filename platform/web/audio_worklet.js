// The AudioWorklet side of the browser sound output: plays the mixed stereo blocks the page posts, in
// order, and hands each block's memory back once played so the page can refill it. When the program
// runs in the page's worker, it plays from the ring the worker mixes into in shared memory instead.
'use strict';

// Counts a block as sounding when any sample reaches one step of 16-bit audio.
const QUIET_LIMIT = 1 / 32768;

function isSounding(block) {
  for (let i = 0; i < block.length; ++i) {
    if (block[i] >= QUIET_LIMIT || block[i] <= -QUIET_LIMIT) return true;
  }
  return false;
}

class FireworksOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.current = null;
    this.frame = 0;
    this.streaming = false;
    // received: blocks posted; sounding: of those, not silent; underruns: render quanta left short.
    this.stats = {received: 0, sounding: 0, underruns: 0};
    this.ring = null;
    this.port.onmessage = (event) => this.receive(event.data);
  }

  receive(message) {
    if (message.ring) {
      const ring = message.ring;
      this.ring = {
        control: new Int32Array(ring.buffer, ring.control),
        samples: new Float32Array(ring.buffer, ring.samples, ring.frames * 2),
        mask: ring.frames - 1,
        words: ring.words,
      };
      return;
    }
    if (message.end) {
      this.streaming = false;
      return;
    }
    this.streaming = true;
    ++this.stats.received;
    if (isSounding(message.block)) ++this.stats.sounding;
    this.queue.push(message.block);
  }

  giveBack() {
    this.port.postMessage({block: this.current, stats: this.stats}, [this.current.buffer]);
    this.current = null;
  }

  // The frames the worker has mixed ahead, as many as fit; the rest of the quantum silent.
  playRing(left, right) {
    const {control, samples, mask, words} = this.ring;
    const read = Atomics.load(control, words.read);
    const frames = Math.min(left.length, (Atomics.load(control, words.written) - read) | 0);
    for (let k = 0; k < frames; ++k) {
      const at = ((read + k) & mask) * 2;
      left[k] = samples[at];
      right[k] = samples[at + 1];
    }
    Atomics.store(control, words.read, (read + frames) | 0);
    if (frames < left.length) {
      left.fill(0, frames);
      right.fill(0, frames);
      if (Atomics.load(control, words.streaming) !== 0) Atomics.add(control, words.underruns, 1);
    }
    return true;
  }

  // Interleaved left, right in each block.
  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1];
    if (this.ring) return this.playRing(left, right);
    let i = 0;
    while (i < left.length) {
      if (!this.current) {
        this.current = this.queue.length > 0 ? this.queue.shift() : null;
        this.frame = 0;
        if (!this.current) break;
      }
      const frames = Math.min(left.length - i, this.current.length / 2 - this.frame);
      for (let k = 0; k < frames; ++k, ++i, ++this.frame) {
        left[i] = this.current[2 * this.frame];
        right[i] = this.current[2 * this.frame + 1];
      }
      if (this.frame * 2 === this.current.length) this.giveBack();
    }
    if (i < left.length) {
      left.fill(0, i);
      right.fill(0, i);
      if (this.streaming) ++this.stats.underruns;
    }
    return true;
  }
}

registerProcessor('fireworks-output', FireworksOutput);
