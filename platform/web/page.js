// The page side of the browser back end: canvas, keys, clock waits, the error dialog, full screen,
// the audio graph, and loading the program and the samples, with their progress and offline copy.
'use strict';

const FireworksPage = (() => {
  // The files the show loads, in the order it loads them; fetched before the program starts.
  const SAMPLE_FILES = ['0c.wav', '0a.wav', '0b.wav', '0d.wav', '0e.wav'];
  const WORKLET_SCRIPT = 'audio_worklet.js';
  const WORKLET_NAME = 'fireworks-output';
  const ESCAPE_KEY = '\x1b';
  const UNNAMED_KEY = 'key';
  const KEY_QUEUE_MAX = 32;
  // A retrace wait ends after this even when no animation frame comes (a hidden tab).
  const RETRACE_PATIENCE_MS = 100;
  // Timers may fire late by a few ms; the rest of a sleep is waited out with prompt messages.
  const TIMER_SLACK_MS = 4;
  // Blocks circulating between the page and the worklet; each is SOUND_DEVICE_BLOCK_FRAMES frames.
  // Six (64 ms at 48 kHz) ride out longer stalls of the page's thread on a busy machine than four.
  const AUDIO_BLOCKS = 6;
  const AUDIO_BLOCK_FRAMES = 512;
  const AUDIO_CHANNELS = 2;
  const REFUSAL_TEXT = 'Error: only MMX-CPU and true Color!';
  const REFUSAL_FONT = '16px monospace';
  // A function computing i8x16.popcnt(i8x16.splat(0)): valid only where WebAssembly SIMD is supported.
  const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10,
                                     1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);

  const screen = {
    canvas: null,
    context: null,
    width: 0,
    height: 0,
    memory: null,       // returns the program's memory (an ArrayBuffer)
    image: null,        // an ImageData over the canvas bytes in that memory
    imageMemory: null,
    held: false,
    fresh: false,     // a complete frame the canvas does not show yet
    refreshes: 0,
    shown: 0,
    stopped: false,
  };
  const keys = [];
  const waits = {retrace: [], key: null, box: null};
  const sleeper = {channel: new MessageChannel(), next: null};
  const audio = {context: null, node: null, ready: null, pool: [], mixed: null, closed: false, stats: null};
  const screenMode = {entered: false, locked: false, leaving: false};
  let ended = false;
  let refused = false;   // the page said why the program cannot run; a key ends it

  sleeper.channel.port1.onmessage = () => {
    const step = sleeper.next;
    sleeper.next = null;
    if (step) step();
  };

  const hasSimd = () => typeof WebAssembly === 'object' && WebAssembly.validate(SIMD_PROBE);

  // ---- the canvas ----

  // The program converts the frame into canvas bytes in its own memory; the image is a view of them,
  // made again only when that memory has grown.
  function present() {
    const address = window.Module._WebCanvasPixels();
    const memory = screen.memory();
    if (!screen.image || screen.imageMemory !== memory) {
      const bytes = new Uint8ClampedArray(memory, address, screen.width * screen.height * 4);
      screen.image = new ImageData(bytes, screen.width, screen.height);
      screen.imageMemory = memory;
    }
    screen.context.putImageData(screen.image, 0, 0);
    screen.fresh = false;
    ++screen.shown;
  }

  function presentIfFresh() {
    if (screen.fresh && !screen.held) present();
  }

  function onAnimationFrame() {
    if (screen.stopped) return;
    ++screen.refreshes;
    presentIfFresh();
    const woken = waits.retrace.splice(0);
    for (const wake of woken) wake();
    requestAnimationFrame(onAnimationFrame);
  }

  function openDisplay(memory, width, height) {
    screen.memory = memory;
    screen.width = width;
    screen.height = height;
    screen.fresh = true;
    requestAnimationFrame(onAnimationFrame);
  }

  // ---- waits ----

  function sleep(ms, wake) {
    const until = performance.now() + ms;
    const step = () => {
      const left = until - performance.now();
      if (left <= 0) {
        wake();
      } else if (left > TIMER_SLACK_MS) {
        setTimeout(step, left - TIMER_SLACK_MS);
      } else {
        sleeper.next = step;
        sleeper.channel.port2.postMessage(0);
      }
    };
    step();
  }

  function waitRetrace(wake) {
    let done = false;
    const once = () => {
      if (done) return;
      done = true;
      wake();
    };
    waits.retrace.push(once);
    setTimeout(once, RETRACE_PATIENCE_MS);
  }

  function waitKey(wake) {
    if (keys.length > 0) {
      wake();
      return;
    }
    waits.key = wake;
  }

  // ---- keys ----

  function keyText(event) {
    if (event.key === 'Escape') return ESCAPE_KEY;
    return event.key && event.key.length > 0 ? event.key : UNNAMED_KEY;
  }

  // Bounded, but an Esc is never dropped: when the queue is full it takes the place of the newest
  // other key, as the program's own key queue does.
  function queueKey(text) {
    if (ended) return;
    if (keys.length >= KEY_QUEUE_MAX) {
      let other = text === ESCAPE_KEY ? keys.length - 1 : -1;
      while (other >= 0 && keys[other] === ESCAPE_KEY) --other;
      if (other < 0) return;
      keys.splice(other, 1);
    }
    keys.push(text);
    const wake = waits.key;
    waits.key = null;
    if (wake) wake();
  }

  // Browser shortcuts (reload, developer tools, function keys) keep working; the show still sees them.
  function isBrowserShortcut(event) {
    return event.ctrlKey || event.metaKey || event.altKey || /^F\d+$/.test(event.key);
  }

  function onKeyDown(event) {
    if (waits.box) {
      if (event.key === 'Enter' || event.key === 'Escape') {
        event.preventDefault();
        dismissBox();
      }
      return;
    }
    if (refused && !ended) {
      ended = true;
      document.body.dataset.exitCode = '0';
    }
    if (ended || !screen.memory) return;
    if (!isBrowserShortcut(event)) event.preventDefault();
    if (event.repeat) return;
    // The first key is the user's gesture the browser asks for before sound and full screen.
    if (!audio.context) startAudio();
    if (!screenMode.entered) enterFullScreen();
    queueKey(keyText(event));
  }

  // ---- full screen ----

  function enterFullScreen() {
    const stage = document.getElementById('stage');
    screenMode.entered = true;
    if (!stage.requestFullscreen) return;
    stage.requestFullscreen({navigationUI: 'hide'}).then(() => {
      // Keyboard Lock lets Esc reach the show instead of ending full screen.
      if (navigator.keyboard && navigator.keyboard.lock) {
        return navigator.keyboard.lock(['Escape']).then(() => { screenMode.locked = true; });
      }
      return undefined;
    }).catch(() => {});
  }

  // Without Keyboard Lock the browser takes Esc to leave full screen and the page never sees the key.
  function onFullScreenChange() {
    if (document.fullscreenElement) return;
    const byEscape = !screenMode.locked && !screenMode.leaving && !ended;
    screenMode.locked = false;
    if (!byEscape) return;
    if (waits.box) {
      dismissBox();
    } else {
      queueKey(ESCAPE_KEY);
    }
  }

  function leaveFullScreen() {
    if (navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
    if (!document.fullscreenElement) return;
    screenMode.leaving = true;
    document.exitFullscreen().catch(() => {});
  }

  // ---- the error dialog ----

  function showBox(caption, text, wake) {
    presentIfFresh();
    document.getElementById('box-caption').textContent = caption;
    document.getElementById('box-text').textContent = text;
    const box = document.getElementById('box');
    box.hidden = false;
    waits.box = wake;
    document.getElementById('box-ok').focus();
  }

  function dismissBox() {
    const wake = waits.box;
    if (!wake) return;
    waits.box = null;
    document.getElementById('box').hidden = true;
    wake();
  }

  // ---- sound ----

  function onWorkletMessage(event) {
    audio.stats = event.data.stats;
    if (event.data.block) {
      audio.pool.push(event.data.block);
      pumpAudio();
    }
  }

  function startAudio() {
    const AudioContextType = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextType || !window.AudioWorkletNode) {
      audio.ready = Promise.resolve(0);
      return;
    }
    audio.context = new AudioContextType({latencyHint: 'interactive'});
    audio.ready = audio.context.audioWorklet.addModule(WORKLET_SCRIPT).then(() => {
      audio.node = new AudioWorkletNode(audio.context, WORKLET_NAME,
                                        {numberOfInputs: 0, outputChannelCount: [AUDIO_CHANNELS]});
      audio.node.port.onmessage = onWorkletMessage;
      audio.node.connect(audio.context.destination);
      audio.context.resume();
      for (let i = 0; i < AUDIO_BLOCKS; ++i) audio.pool.push(new Float32Array(AUDIO_BLOCK_FRAMES * AUDIO_CHANNELS));
      return audio.context.sampleRate;
    }).catch((error) => {
      console.error('no sound: ' + error);
      return 0;
    });
  }

  function openAudio(wake) {
    audio.closed = false;
    if (!audio.ready) startAudio();
    audio.ready.then((rate) => {
      wake(rate);
      // The program has made its mixer by now.
      if (rate > 0) setTimeout(pumpAudio, 0);
    });
  }

  // Refills the blocks the worklet has handed back; after the device is released only until the
  // last fades are out.
  function pumpAudio() {
    const program = window.Module;
    while (audio.pool.length > 0 && !ended) {
      if (audio.closed && !program._WebAudioSounding()) {
        program._WebAudioStopStreaming();
        audio.node.port.postMessage({end: true});
        return;
      }
      const address = program._WebMixAudioBlock();
      if (!address) return;
      const block = audio.pool.pop();
      block.set(mixedBlockView(address, block.length));
      audio.node.port.postMessage({block}, [block.buffer]);
    }
  }

  // The mixed block in the program's memory; the view is made again only when that memory has grown.
  function mixedBlockView(address, length) {
    const memory = screen.memory();
    if (!audio.mixed || audio.mixed.buffer !== memory || audio.mixed.byteOffset !== address) {
      audio.mixed = new Float32Array(memory, address, length);
    }
    return audio.mixed;
  }

  function closeAudio() {
    audio.closed = true;
    if (audio.node) pumpAudio();
  }

  // The context's state, the worklet's block counts, and the seconds the browser adds after the worklet.
  function audioStatus() {
    const context = audio.context;
    const browserLatency = context ? (context.baseLatency || 0) + (context.outputLatency || 0) : 0;
    return {state: context ? context.state : 'none', browserLatency, ...(audio.stats || {})};
  }

  // ---- the end ----

  function showStatus(text) {
    const status = document.getElementById('status');
    status.textContent = text;
    status.hidden = false;
  }

  // The last frame stays on the canvas; nothing runs any more.
  function endProgram(code) {
    presentIfFresh();
    ended = true;
    screen.stopped = true;
    if (audio.context) audio.context.close().catch(() => {});
    leaveFullScreen();
    document.body.dataset.exitCode = String(code);
    if (code !== 0) showStatus('The program ended with exit code ' + code + '.');
  }

  function refuse() {
    const context = screen.context;
    context.fillStyle = '#000';
    context.fillRect(0, 0, screen.canvas.width, screen.canvas.height);
    context.fillStyle = '#fff';
    context.font = REFUSAL_FONT;
    context.textBaseline = 'top';
    context.fillText(REFUSAL_TEXT, 0, 0);
    refused = true;
  }

  // ---- start-up ----

  // Everything the show needs is asked for at once: the program's script and .wasm (the page's head
  // preloads both) and the samples. Until the program runs the page shows the bytes so far of the
  // total; a file that cannot be loaded is named with the reason.

  const SAMPLES_DEPENDENCY = 'samples';   // the program waits for them before it starts
  const SERVICE_WORKER_SCRIPT = 'service_worker.js';
  const LOADING_TEXT = 'Loading';
  const SIZES_META = 'site-file-sizes';
  const KILOBYTE = 1024;
  const loading = {view: null, bar: null, text: null, files: new Map(), failed: false};

  function showLoading() {
    loading.view = document.createElement('div');
    loading.view.id = 'loading';
    loading.bar = document.createElement('progress');
    loading.text = document.createElement('p');
    loading.text.setAttribute('role', 'status');
    loading.text.textContent = LOADING_TEXT;
    loading.view.append(loading.bar, loading.text);
    document.getElementById('stage').appendChild(loading.view);
  }

  const kilobytes = (bytes) => Math.round(bytes / KILOBYTE);

  // A file whose size is not known yet (or is not told, as for a compressed response) adds what has
  // arrived so far to the total.
  function showProgress() {
    if (loading.failed) return;
    let arrived = 0;
    let total = 0;
    for (const file of loading.files.values()) {
      arrived += file.arrived;
      total += Math.max(file.size, file.arrived);
    }
    if (total === 0) return;
    loading.bar.max = total;
    loading.bar.value = arrived;
    loading.text.textContent = `Loading ${kilobytes(arrived)} of ${kilobytes(total)} KB`;
  }

  function loadFailed(name, reason) {
    const message = `Cannot load ${name}: ${reason}`;
    console.error(message);
    loading.failed = true;
    loading.view.classList.add('failed');
    loading.bar.hidden = true;
    loading.text.textContent = message;
  }

  const httpFailure = (response) => `HTTP ${response.status} ${response.statusText}`.trim();

  // The sizes the build wrote into the page ("name bytes name bytes ..."), so that the total is whole
  // from the start; a page without them adds each size as its response comes.
  function knownSizes() {
    const sizes = document.querySelector(`meta[name="${SIZES_META}"]`);
    const words = sizes ? sizes.content.split(/\s+/) : [];
    for (let i = 0; i + 1 < words.length; i += 2) {
      const size = Number(words[i + 1]);
      if (Number.isInteger(size) && size > 0) loading.files.set(words[i], {arrived: 0, size});
    }
  }

  // Resolves to the file's bytes; rejects with the reason (an HTTP status or the network's error),
  // and the file no longer counts in the total.
  async function fetchFile(name) {
    const file = loading.files.get(name) || {arrived: 0, size: 0};
    loading.files.set(name, file);
    try {
      return await readWithProgress(name, file);
    } catch (error) {
      file.size = 0;
      showProgress();
      throw error;
    }
  }

  async function readWithProgress(name, file) {
    const response = await fetch(name);
    if (!response.ok) throw new Error(httpFailure(response));
    if (file.size === 0 && !response.headers.get('Content-Encoding')) {
      file.size = Number(response.headers.get('Content-Length')) || 0;
    }
    showProgress();
    const reader = response.body.getReader();
    const chunks = [];
    for (let part = await reader.read(); !part.done; part = await reader.read()) {
      chunks.push(part.value);
      file.arrived += part.value.length;
      showProgress();
    }
    const bytes = new Uint8Array(file.arrived);
    let offset = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, offset);
      offset += chunk.length;
    }
    return bytes;
  }

  // All at once, handed over in the show's order; a sample that cannot be fetched is left out and
  // the program reports it, as it does a missing file.
  async function fetchSamples() {
    const results = await Promise.all(SAMPLE_FILES.map((name) => fetchFile(name).then(
        (bytes) => ({name, bytes}),
        (error) => {
          console.error(`cannot fetch ${name}: ${error.message}`);
          return null;
        })));
    return results.filter((sample) => sample !== null);
  }

  // A script element tells only that it failed; asking for the file again tells why.
  function scriptFailed(name) {
    fetch(name, {method: 'HEAD', cache: 'no-store'})
        .then((response) => (response.ok ? 'it does not run' : httpFailure(response)), (error) => error.message)
        .then((reason) => loadFailed(name, reason));
  }

  // Once the program runs, so that filling the offline copy does not slow the first load. Only the
  // show's own page, the one with a web app manifest, is kept.
  function keepOffline() {
    if (!('serviceWorker' in navigator) || !document.querySelector('link[rel="manifest"]')) return;
    navigator.serviceWorker.register(SERVICE_WORKER_SCRIPT).catch((error) => {
      console.error(`the show is not kept for offline use: ${error.message}`);
    });
  }

  function loadProgram() {
    const programScript = document.body.dataset.program;
    const programBinary = programScript.replace(/\.js$/, '.wasm');
    showLoading();
    knownSizes();
    showProgress();
    const binary = fetchFile(programBinary);
    const samples = fetchSamples();
    window.Module = {
      // The page's ?arg=... values are the program's command-line arguments (the loop-rate tool's seconds).
      arguments: new URLSearchParams(window.location.search).getAll('arg'),
      instantiateWasm: (imports, receiveInstance) => {
        binary.then((bytes) => WebAssembly.instantiate(bytes, imports))
            .then((result) => receiveInstance(result.instance, result.module))
            .catch((error) => loadFailed(programBinary, error.message));
        return {};
      },
      preRun: [() => {
        const program = window.Module;
        program.addRunDependency(SAMPLES_DEPENDENCY);
        samples.then((loaded) => {
          for (const sample of loaded) program.FS.writeFile(sample.name, sample.bytes);
          program.removeRunDependency(SAMPLES_DEPENDENCY);
        });
      }],
      onRuntimeInitialized: () => {
        loading.view.hidden = true;
        keepOffline();
      },
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
    };
    const script = document.createElement('script');
    script.src = programScript;
    script.addEventListener('error', () => scriptFailed(programScript));
    // Its bytes cannot be followed as they come; they count when it has come.
    script.addEventListener('load', () => {
      const file = loading.files.get(programScript);
      if (!file) return;
      file.arrived = file.size;
      showProgress();
    });
    document.body.appendChild(script);
  }

  function start() {
    screen.canvas = document.getElementById('screen');
    screen.context = screen.canvas.getContext('2d', {alpha: false});
    document.getElementById('box-ok').addEventListener('click', dismissBox);
    window.addEventListener('keydown', onKeyDown);
    document.addEventListener('fullscreenchange', onFullScreenChange);
    // The program is built for WebAssembly SIMD and would not even compile without it.
    if (!hasSimd()) {
      refuse();
      return;
    }
    loadProgram();
  }

  document.addEventListener('DOMContentLoaded', start);

  return {
    openDisplay,
    frameHeld: (held) => { screen.held = held; },
    frameComplete: () => { screen.fresh = true; },
    takeKey: () => (keys.length > 0 ? keys.shift() : null),
    refreshes: () => screen.refreshes,
    framesShown: () => screen.shown,
    hasSimd,
    sleep,
    waitRetrace,
    waitKey,
    showBox,
    endProgram,
    openAudio,
    closeAudio,
    audioStatus,
    fullScreenStatus: () => ({shown: document.fullscreenElement !== null, escapeLocked: screenMode.locked}),
  };
})();
