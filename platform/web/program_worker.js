// The program's own thread where the page is cross-origin isolated: a Web Worker that runs the
// program and blocks in each of its waits (Atomics.wait) on the memory it shares with the page
// (shared_state.js), so a sleep costs no processor time and the page's thread stays free for the
// canvas, the keys and the sound.
//
// The build puts this file, after shared_state.js, in front of the program's own script
// (NAME_worker.js), which is the worker's script: the page starts it as NAME_worker.js?arg=..., and
// it waits for the page's start message with the shared memory, the program's .wasm and the
// samples. It tells the page by messages what only the page can do: the title, the error box, the
// audio graph, the end.

const ProgramThread = (() => {
  const WORD = SharedState.WORD;
  // Sound is mixed ahead whenever the program waits; a long wait wakes this often for it.
  const MIX_AHEAD_MS = 8;
  // A retrace wait ends after this even when no animation frame comes.
  const RETRACE_PATIENCE_MS = 100;
  // Stereo frames the ring holds at most: six blocks of 512, as many as the page's own way keeps.
  const AUDIO_BLOCK_FRAMES = 512;
  const AUDIO_AHEAD_FRAMES = 6 * AUDIO_BLOCK_FRAMES;
  const AUDIO_RING_MASK = SharedState.AUDIO_RING_FRAMES - 1;
  // Counts a block as sounding when any sample reaches one step of 16-bit audio.
  const QUIET_LIMIT = 1 / 32768;
  // While the page is taking a frame, the next try comes after this.
  const FRAME_RETRY_MS = 0.1;

  let state = null;
  let memory = null;   // returns the program's memory (an ArrayBuffer)
  let simd = false;
  let title = '';
  let tookKey = false;
  let framePending = false;
  // Views of the program's memory, made again only when it has grown: the changed rectangles, the
  // converted pixels and the mixed block, whose addresses stay fixed.
  const views = {heap: null, rects: null, pixels: null, block: null};
  const audio = {streaming: false, closed: false};

  const control = () => state.control;
  const post = (message) => self.postMessage(message);

  function start(shared, hasSimd) {
    state = SharedState.views(shared);
    simd = hasSimd;
  }

  function clockMs() {
    return SharedState.clockMs(state);
  }

  // Returns once ready() holds, or after patienceMs on the program's clock. Every round hands over
  // a frame the page could not take yet and mixes sound ahead; while the page is hidden nothing
  // runs and the clock stands still.
  function waitFor(ready, patienceMs = Infinity) {
    const until = clockMs() + patienceMs;
    for (;;) {
      publishFrame();
      mixAhead();
      const seen = Atomics.load(control(), WORD.WAKE);
      if (ready()) return;
      if (Atomics.load(control(), WORD.HIDDEN) !== 0) {
        Atomics.wait(control(), WORD.WAKE, seen);
        continue;
      }
      const left = until - clockMs();
      if (left <= 0) return;
      Atomics.wait(control(), WORD.WAKE, seen, Math.min(left, audio.streaming ? MIX_AHEAD_MS : Infinity));
    }
  }

  const never = () => false;

  function sleep(ms) {
    waitFor(never, ms);
  }

  function waitRetrace() {
    const seen = refreshes();
    waitFor(() => refreshes() !== seen, RETRACE_PATIENCE_MS);
  }

  function waitKey() {
    waitFor(() => SharedState.keysWaiting(state));
  }

  function refreshes() {
    return Atomics.load(control(), WORD.REFRESHES);
  }

  // ---- the frame ----

  function openDisplay(programMemory, width, height) {
    memory = programMemory;
    framePending = true;
    post({openDisplay: {width, height}});
  }

  function frameComplete() {
    framePending = true;
    publishFrame();
  }

  // The frame's changed parts, converted to canvas pixels by the program, go into the shared canvas
  // once the page has taken the last ones: the show makes about ten frames per refresh, and only
  // one of them can be shown. `always`: also when the page has not taken the last ones yet.
  function publishFrame(always = false) {
    if (!framePending || (!always && Atomics.load(control(), WORD.FRAME_FRESH) !== 0)) return;
    if (!SharedState.tryHoldFrame(state, SharedState.FRAME_WRITING)) return;
    const program = Module;
    const count = program._WebConvertFrameChanges();
    viewProgramMemory();
    SharedState.addChanges(state, views.rects, count, views.pixels);
    SharedState.releaseFrame(state);
    framePending = false;
  }

  function viewProgramMemory() {
    const heap = memory();
    if (views.heap === heap) return;
    const program = self.Module;
    views.heap = heap;
    views.rects = new Int32Array(heap, program._WebFrameChangeRects(), SharedState.CHANGES_MAX * SharedState.RECT_WORDS);
    views.pixels = new Uint32Array(heap, program._WebCanvasAddress(), state.canvas.length);
    views.block = null;
  }

  // Before a box or the end: the page shows the last frame first.
  function publishFrameNow() {
    for (publishFrame(true); framePending; publishFrame(true)) Atomics.wait(control(), WORD.NAP, 0, FRAME_RETRY_MS);
  }

  // ---- keys, title, box, end ----

  function takeKey() {
    const key = SharedState.takeKey(state);
    if (key !== null && !tookKey) {
      tookKey = true;
      post({tookKey: true});
    }
    return key;
  }

  function setTitle(text) {
    title = text;
    post({title: text});
  }

  function showBox(caption, text) {
    publishFrameNow();
    Atomics.store(control(), WORD.BOX_ANSWERED, 0);
    post({box: {caption, text}});
    waitFor(() => Atomics.load(control(), WORD.BOX_ANSWERED) !== 0);
  }

  // The page shows the last frame and stops the worker.
  function endProgram(code) {
    publishFrameNow();
    post({end: code});
    for (;;) Atomics.wait(control(), WORD.NAP, 0);
  }

  // ---- sound ----

  // The page makes the audio graph; its rate, 0 without sound.
  function openAudio() {
    Atomics.store(control(), WORD.AUDIO_RATE, -1);
    post({openAudio: true});
    waitFor(() => Atomics.load(control(), WORD.AUDIO_RATE) >= 0);
    const rate = Atomics.load(control(), WORD.AUDIO_RATE);
    audio.closed = false;
    audio.streaming = rate > 0;
    Atomics.store(control(), WORD.AUDIO_STREAMING, audio.streaming ? 1 : 0);
    return rate;
  }

  // The fades that closing started still play: the ring is fed until the mixer is silent.
  function closeAudio() {
    audio.closed = true;
  }

  function isSounding(block) {
    for (let i = 0; i < block.length; ++i) {
      if (block[i] >= QUIET_LIMIT || block[i] <= -QUIET_LIMIT) return true;
    }
    return false;
  }

  // Keeps the ring AUDIO_AHEAD_FRAMES ahead of the worklet.
  function mixAhead() {
    if (!audio.streaming) return;
    const program = Module;
    const words = control();
    for (;;) {
      const written = Atomics.load(words, WORD.AUDIO_WRITTEN);
      if (((written - Atomics.load(words, WORD.AUDIO_READ)) | 0) > AUDIO_AHEAD_FRAMES - AUDIO_BLOCK_FRAMES) return;
      if (audio.closed && !program._WebAudioSounding()) {
        program._WebAudioStopStreaming();
        audio.streaming = false;
        Atomics.store(words, WORD.AUDIO_STREAMING, 0);
        return;
      }
      const address = program._WebMixAudioBlock();
      if (!address) return;
      viewProgramMemory();
      if (!views.block) views.block = new Float32Array(views.heap, address, AUDIO_BLOCK_FRAMES * SharedState.AUDIO_CHANNELS);
      const block = views.block;
      state.audio.set(block, (written & AUDIO_RING_MASK) * SharedState.AUDIO_CHANNELS);
      Atomics.add(words, WORD.AUDIO_BLOCKS, 1);
      if (isSounding(block)) Atomics.add(words, WORD.AUDIO_SOUNDING, 1);
      Atomics.store(words, WORD.AUDIO_WRITTEN, (written + AUDIO_BLOCK_FRAMES) | 0);
    }
  }

  return {
    start, clockMs, sleep, waitRetrace, waitKey, refreshes, openDisplay, frameComplete, takeKey,
    setTitle, titleIs: (text) => text === title, hasSimd: () => simd, showBox, endProgram, openAudio, closeAudio,
  };
})();

// ---- start-up ----

const startup = new URLSearchParams(self.location.search);
const programScript = self.location.pathname.slice(self.location.pathname.lastIndexOf('/') + 1);
const startMessage = new Promise((resolve) => {
  self.onmessage = (event) => {
    const start = event.data;
    ProgramThread.start(start.shared, start.simd);
    resolve(start);
  };
});

// The program's script goes on from here and takes these settings.
Object.assign(Module, {
  arguments: startup.getAll('arg'),
  instantiateWasm: (imports, receiveInstance) => {
    startMessage.then((start) => WebAssembly.instantiate(start.wasm, imports))
        .then((result) => receiveInstance(result.instance, result.module))
        .catch((error) => self.postMessage({failed: programScript.replace(/\.js$/, '.wasm'), reason: error.message}));
    return {};
  },
  preRun: [() => {
    const program = Module;
    program.addRunDependency('samples');
    startMessage.then((start) => {
      for (const sample of start.samples) program.FS.writeFile(sample.name, sample.bytes);
      program.removeRunDependency('samples');
    });
  }],
  onRuntimeInitialized: () => self.postMessage({running: true}),
  print: (text) => self.postMessage({print: text}),
  printErr: (text) => self.postMessage({printError: text}),
});

self.postMessage({loaded: programScript});
