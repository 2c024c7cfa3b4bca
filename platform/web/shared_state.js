// The memory the page and the program's worker share, and the key queue they keep in it.
//
// Where the page is cross-origin isolated the page makes it on a SharedArrayBuffer and hands it to
// the worker that runs the program (program_worker.js): the page writes keys, animation frames,
// visibility and answers into it and wakes the worker; the worker writes the changed parts of each
// frame and the mixed sound into it. Elsewhere the page makes the same layout in memory of its own,
// so that the key queue and the program's clock are one piece of code for both ways of running.
'use strict';

const SharedState = (() => {
  // Words of the control array.
  const WORD = {
    WAKE: 0,             // bumped and notified by the page on anything a waiting program may want
    REFRESHES: 1,        // animation frames so far
    HIDDEN: 2,           // 1 while the page is hidden: the program's waits park, its clock stops
    KEY_LOCK: 3,
    KEY_COUNT: 4,
    BOX_ANSWERED: 5,     // 1 once the error dialog is dismissed
    AUDIO_RATE: 6,       // the audio graph's rate, 0 without sound, -1 until the page knows
    FRAME_STATE: 7,      // FRAME_FREE, or which side uses the canvas bytes
    FRAME_FRESH: 8,      // the canvas bytes hold changes the canvas does not show yet
    CHANGE_COUNT: 9,     // how many: rectangles in `changes`
    AUDIO_WRITTEN: 10,   // stereo frames put into the ring by the program, and taken by the worklet
    AUDIO_READ: 11,
    AUDIO_STREAMING: 12, // 1 while the program feeds the ring
    AUDIO_BLOCKS: 13,    // blocks mixed into the ring
    AUDIO_SOUNDING: 14,  // of those, not silent
    AUDIO_UNDERRUNS: 15, // render quanta the worklet left short while streaming
    NAP: 16,             // never notified: a worker sleeps on it
    FRAMES_SHOWN: 17,    // frames the canvas showed, whichever thread draws it
  };
  const CONTROL_WORDS = 32;
  const FRAME_FREE = 0;
  const FRAME_WRITING = 1;
  const FRAME_READING = 2;
  // Past this many rectangles of changes the whole frame counts as changed.
  const CHANGES_MAX = 256;
  const RECT_WORDS = 4;   // x, y, w, h in canvas pixels
  // Times in ms since the epoch (performance.timeOrigin + performance.now()), the same in every thread.
  const TIME = {HIDDEN_TOTAL: 0, HIDDEN_SINCE: 1, ORIGIN: 2};
  const TIME_SLOTS = 4;
  const CANVAS_WIDTH = 800;
  const CANVAS_HEIGHT = 600;
  const CANVAS_BYTES = CANVAS_WIDTH * CANVAS_HEIGHT * 4;
  // Bounded, as the program's own key queue; each key's UTF-8 text after its length byte.
  const KEY_QUEUE_MAX = 32;
  const KEY_BYTES = 16;
  const ESCAPE_KEY = '\x1b';
  // Stereo frames; a power of two, so the frame counters may wrap around 2^32.
  const AUDIO_RING_FRAMES = 4096;
  const AUDIO_CHANNELS = 2;

  const LAYOUT = (() => {
    let offset = 0;
    const place = (bytes) => {
      const at = offset;
      offset += Math.ceil(bytes / 8) * 8;
      return at;
    };
    const layout = {
      control: place(CONTROL_WORDS * 4),
      changes: place(CHANGES_MAX * RECT_WORDS * 4),
      times: place(TIME_SLOTS * 8),
      keys: place(KEY_QUEUE_MAX * KEY_BYTES),
      canvas: place(CANVAS_BYTES),
      audio: place(AUDIO_RING_FRAMES * AUDIO_CHANNELS * 4),
    };
    layout.bytes = offset;
    return layout;
  })();

  const epochMs = () => performance.timeOrigin + performance.now();

  function views(buffer) {
    return {
      buffer,
      shared: typeof SharedArrayBuffer === 'function' && buffer instanceof SharedArrayBuffer,
      control: new Int32Array(buffer, LAYOUT.control, CONTROL_WORDS),
      changes: new Int32Array(buffer, LAYOUT.changes, CHANGES_MAX * RECT_WORDS),
      times: new Float64Array(buffer, LAYOUT.times, TIME_SLOTS),
      keys: new Uint8Array(buffer, LAYOUT.keys, KEY_QUEUE_MAX * KEY_BYTES),
      canvas: new Uint32Array(buffer, LAYOUT.canvas, CANVAS_WIDTH * CANVAS_HEIGHT),
      audio: new Float32Array(buffer, LAYOUT.audio, AUDIO_RING_FRAMES * AUDIO_CHANNELS),
    };
  }

  // Shared between threads only when asked: a SharedArrayBuffer needs a cross-origin-isolated page.
  function create(shared) {
    const state = views(shared ? new SharedArrayBuffer(LAYOUT.bytes) : new ArrayBuffer(LAYOUT.bytes));
    state.control[WORD.AUDIO_RATE] = -1;
    state.times[TIME.ORIGIN] = epochMs();
    return state;
  }

  // The program's clock in ms: since the page opened, less the time the page spent hidden.
  function clockMs(state) {
    const now = epochMs();
    const hidden = Atomics.load(state.control, WORD.HIDDEN) !== 0 ? now - state.times[TIME.HIDDEN_SINCE] : 0;
    return now - state.times[TIME.ORIGIN] - state.times[TIME.HIDDEN_TOTAL] - hidden;
  }

  // Written by the page: the worker reads the times after it sees the flag change.
  function setHidden(state, hidden) {
    const now = epochMs();
    if (hidden) {
      state.times[TIME.HIDDEN_SINCE] = now;
    } else if (Atomics.load(state.control, WORD.HIDDEN) !== 0) {
      state.times[TIME.HIDDEN_TOTAL] += now - state.times[TIME.HIDDEN_SINCE];
    }
    Atomics.store(state.control, WORD.HIDDEN, hidden ? 1 : 0);
  }

  // ---- the key queue: both threads change it, each only while it holds the lock ----

  function withKeys(state, work) {
    while (Atomics.compareExchange(state.control, WORD.KEY_LOCK, 0, 1) !== 0) { /* held for microseconds */ }
    try {
      return work();
    } finally {
      Atomics.store(state.control, WORD.KEY_LOCK, 0);
    }
  }

  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  // At most KEY_BYTES - 1 bytes, cut between characters.
  function keyBytes(text) {
    let bytes = encoder.encode(text);
    for (let chars = Array.from(text); bytes.length >= KEY_BYTES; bytes = encoder.encode(chars.join(''))) chars.pop();
    return bytes;
  }

  function keyAt(state, slot) {
    const at = slot * KEY_BYTES;
    // Copied out first: a decoder takes no view of shared memory.
    return decoder.decode(state.keys.slice(at + 1, at + 1 + state.keys[at]));
  }

  function removeKey(state, slot, count) {
    state.keys.copyWithin(slot * KEY_BYTES, (slot + 1) * KEY_BYTES, count * KEY_BYTES);
    state.control[WORD.KEY_COUNT] = count - 1;
  }

  // When the queue is full an Esc takes the place of the newest other key; other keys are dropped.
  function pushKey(state, text) {
    withKeys(state, () => {
      let count = state.control[WORD.KEY_COUNT];
      if (count >= KEY_QUEUE_MAX) {
        if (text !== ESCAPE_KEY) return;
        let other = count - 1;
        while (other >= 0 && keyAt(state, other) === ESCAPE_KEY) --other;
        if (other < 0) return;
        removeKey(state, other, count--);
      }
      const bytes = keyBytes(text);
      state.keys[count * KEY_BYTES] = bytes.length;
      state.keys.set(bytes, count * KEY_BYTES + 1);
      state.control[WORD.KEY_COUNT] = count + 1;
    });
  }

  // The oldest key, or null.
  function takeKey(state) {
    return withKeys(state, () => {
      const count = state.control[WORD.KEY_COUNT];
      if (count === 0) return null;
      const key = keyAt(state, 0);
      removeKey(state, 0, count);
      return key;
    });
  }

  const keysWaiting = (state) => Atomics.load(state.control, WORD.KEY_COUNT) > 0;

  // ---- the frame: the program's thread adds changed parts, the page's thread takes them ----

  function tryHoldFrame(state, holder) {
    return Atomics.compareExchange(state.control, WORD.FRAME_STATE, FRAME_FREE, holder) === FRAME_FREE;
  }

  function releaseFrame(state) {
    Atomics.store(state.control, WORD.FRAME_STATE, FRAME_FREE);
  }

  // Row by row, each as one block copy.
  function copyRect(from, to, x, y, w, h) {
    for (let row = y; row < y + h; ++row) {
      const start = row * CANVAS_WIDTH + x;
      to.set(from.subarray(start, start + w), start);
    }
  }

  // Copies the rectangles' canvas pixels from `pixels` (words laid out as the canvas) into the shared
  // canvas and adds them to the changes the page has not taken yet. The caller holds the frame.
  function addChanges(state, rects, count, pixels) {
    const control = state.control;
    let held = control[WORD.FRAME_FRESH] !== 0 ? control[WORD.CHANGE_COUNT] : 0;
    for (let at = 0; at < count * RECT_WORDS; at += RECT_WORDS) {
      copyRect(pixels, state.canvas, rects[at], rects[at + 1], rects[at + 2], rects[at + 3]);
      if (held < CHANGES_MAX) state.changes.set(rects.subarray(at, at + RECT_WORDS), held * RECT_WORDS);
      ++held;
    }
    if (held > CHANGES_MAX) {
      state.changes.set([0, 0, CANVAS_WIDTH, CANVAS_HEIGHT]);
      held = 1;
    }
    control[WORD.CHANGE_COUNT] = held;
    control[WORD.FRAME_FRESH] = 1;
  }

  // Copies the changed parts into `pixels` (words laid out as the canvas) and their rectangles into `rects`
  // (CHANGES_MAX * RECT_WORDS words); returns how many, or -1 when the program's thread is writing
  // them just now (the next refresh takes them).
  function takeChanges(state, pixels, rects) {
    if (!tryHoldFrame(state, FRAME_READING)) return -1;
    const control = state.control;
    const count = control[WORD.FRAME_FRESH] !== 0 ? control[WORD.CHANGE_COUNT] : 0;
    rects.set(state.changes.subarray(0, count * RECT_WORDS));
    for (let at = 0; at < count * RECT_WORDS; at += RECT_WORDS) {
      copyRect(state.canvas, pixels, rects[at], rects[at + 1], rects[at + 2], rects[at + 3]);
    }
    control[WORD.FRAME_FRESH] = 0;
    control[WORD.CHANGE_COUNT] = 0;
    releaseFrame(state);
    return count;
  }

  // Draws the changes the page has not taken yet with `context` (the canvas's, on whichever thread
  // draws it): they are copied into `image`, that thread's own picture (a canvas takes no shared
  // memory), with `words` a view of its pixels, and only their rectangles are drawn.
  function drawChanges(state, context, image, words, rects) {
    if (Atomics.load(state.control, WORD.FRAME_FRESH) === 0) return;
    const count = takeChanges(state, words, rects);
    if (count < 0) return;
    for (let at = 0; at < count * RECT_WORDS; at += RECT_WORDS) {
      context.putImageData(image, 0, 0, rects[at], rects[at + 1], rects[at + 2], rects[at + 3]);
    }
    Atomics.add(state.control, WORD.FRAMES_SHOWN, 1);
  }

  // Wakes a waiting program; harmless where no thread waits.
  function wake(state) {
    Atomics.add(state.control, WORD.WAKE, 1);
    if (state.shared) Atomics.notify(state.control, WORD.WAKE);
  }

  return {
    WORD, FRAME_WRITING, LAYOUT, CHANGES_MAX, RECT_WORDS, AUDIO_RING_FRAMES, AUDIO_CHANNELS,
    views, create, clockMs, setHidden, pushKey, takeKey, keysWaiting,
    tryHoldFrame, releaseFrame, addChanges, drawChanges, wake,
  };
})();
