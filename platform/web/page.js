// The page side of the browser back end: canvas, keys, clock waits, the error dialog, full screen,
// the audio graph, and loading the program and the samples, with their progress and offline copy.
//
// Where the page is cross-origin isolated the program runs in a Web Worker (program_worker.js) and
// blocks in its waits on memory it shares with this page (shared_state.js), and a second worker
// (display_worker.js) draws its frames on the canvas, handed over as an OffscreenCanvas; this thread
// only passes keys, answers and sound on, and rests in between (where a canvas cannot be handed
// over, it shows the frames itself). Elsewhere the program runs on this thread and each of its
// waits returns here until a timer, animation frame, key or dialog resumes it (web_library.js).
'use strict';

const FireworksPage = (() => {
  // The files the show loads, in the order it loads them; fetched before the program starts.
  const SAMPLE_FILES = ['0c.wav', '0a.wav', '0b.wav', '0d.wav', '0e.wav'];
  const WORKLET_SCRIPT = 'audio_worklet.js';
  const WORKLET_NAME = 'fireworks-output';
  const DISPLAY_WORKER_SCRIPT = 'display_worker.js';
  const ESCAPE_KEY = '\x1b';
  const UNNAMED_KEY = 'key';
  const TAP_KEY = 'tap';
  const WORD = SharedState.WORD;
  // A retrace wait ends after this even when no animation frame comes.
  const RETRACE_PATIENCE_MS = 100;
  // The show's loop hardly ever leaves the thread for long, which keeps some browsers (Firefox,
  // WebKit) from running their animation frames: when the last one is this long ago (a frame at
  // 60 Hz is then overdue), the next sleep waits for the next frame first.
  const FRAME_OVERDUE_MS = 20;
  // Where the program draws "ESC -> END" on the bottom line, in canvas pixels from the right and
  // bottom edges: ten 8×16 cells (show.cpp, DrawBottomLine).
  const ESC_HINT = {fromRight: 100, fromBottom: 16, width: 80, height: 16};
  // A finger's hit area around that text, in CSS pixels, however small the picture is scaled.
  const TOUCH_TARGET_MIN_PX = 48;
  // Without Keyboard Lock an exit from full screen counts as Esc only when the page kept its focus
  // and stayed visible this long around it (a tab or window switch also ends full screen).
  const FULL_SCREEN_EXIT_SETTLE_MS = 300;
  // An Esc key the page saw itself this shortly before the exit is that exit's Esc.
  const ESCAPE_EXIT_PAIR_MS = 1000;
  // Sound that is not running this long after a gesture asked for it will not start.
  const SOUND_START_PATIENCE_MS = 3000;
  // Keys still pressed while the ending runs out do not restart the show at once.
  const WATCH_AGAIN_AFTER_MS = 1000;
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

  // The program in a worker needs shared memory, which needs a cross-origin-isolated page.
  const inWorker = self.crossOriginIsolated === true && typeof SharedArrayBuffer === 'function' &&
                   typeof Worker === 'function';
  const shared = SharedState.create(inWorker);
  const program = {worker: null};
  // The canvas's own worker, once it took the canvas; `starting` until it says it runs, and
  // `settled` then resolved, whoever draws.
  const display = {worker: null, starting: null, settled: null, reads: []};

  const screen = {
    canvas: null,
    context: null,
    width: 0,
    height: 0,
    opened: false,      // the program opened its display
    memory: null,       // on this thread: returns the program's memory (an ArrayBuffer)
    image: null,        // an ImageData over the canvas bytes in that memory, or the worker's frame
    imageMemory: null,
    imageWords: null,   // the worker's frame as words
    rects: new Int32Array(SharedState.CHANGES_MAX * SharedState.RECT_WORDS),
    held: false,
    fresh: false,     // a complete frame the canvas does not show yet
    frameAt: 0,       // performance.now() of the last animation frame
    stopped: false,
  };
  const waits = {retrace: [], key: null, box: null, boxReturnFocus: null};
  const sleeper = {channel: new MessageChannel(), next: null};
  const audio = {context: null, node: null, ready: null, pool: [], mixed: null, closed: false, stats: null,
                 pausedWhileHidden: false, askedAt: 0};
  const screenMode = {entered: false, requested: false, locked: false, leaving: false};
  // The show's progress as the page sees it: the program took its first key (the title is gone,
  // the bottom line is drawn), and when the program ended.
  const progress = {titleLeft: false, endedAt: 0};
  // Waits that came due while hidden; the last moment the page lost the visitor's focus or
  // visibility, and the last Esc key it saw.
  const attention = {parked: [], lostAt: -Infinity, escapeAt: -Infinity};
  let ended = false;
  let refused = false;   // the page said why the program cannot run; a key ends it

  sleeper.channel.port1.onmessage = () => {
    const step = sleeper.next;
    sleeper.next = null;
    if (step) step();
  };

  const hasSimd = () => typeof WebAssembly === 'object' && WebAssembly.validate(SIMD_PROBE);

  // ---- the canvas ----

  // Made only when this thread draws: a canvas with a context can no longer be handed to a worker.
  function canvasContext() {
    if (!screen.context) screen.context = screen.canvas.getContext('2d', {alpha: false});
    return screen.context;
  }

  // The program converts the frame into canvas bytes in its own memory; the image is a view of them,
  // made again only when that memory has grown.
  function present() {
    if (program.worker) {
      presentChanges();
      return;
    }
    const address = window.Module._WebCanvasPixels();
    const memory = screen.memory();
    if (!screen.image || screen.imageMemory !== memory) {
      const bytes = new Uint8ClampedArray(memory, address, screen.width * screen.height * 4);
      screen.image = new ImageData(bytes, screen.width, screen.height);
      screen.imageMemory = memory;
    }
    canvasContext().putImageData(screen.image, 0, 0);
    screen.fresh = false;
    Atomics.add(shared.control, WORD.FRAMES_SHOWN, 1);
  }

  // The worker's frame, where its canvas worker does not draw: only its changed parts.
  function presentChanges() {
    if (!screen.image) {
      screen.image = new ImageData(screen.width, screen.height);
      screen.imageWords = new Uint32Array(screen.image.data.buffer);
    }
    SharedState.drawChanges(shared, canvasContext(), screen.image, screen.imageWords, screen.rects);
  }

  function frameFresh() {
    return program.worker ? Atomics.load(shared.control, WORD.FRAME_FRESH) !== 0 : screen.fresh;
  }

  // Where a worker draws, it draws now what it has not drawn yet.
  function presentIfFresh() {
    if (display.worker) {
      display.worker.postMessage({present: true});
      return;
    }
    if (frameFresh() && !screen.held) present();
  }

  function onAnimationFrame() {
    if (screen.stopped) return;
    screen.frameAt = performance.now();
    presentIfFresh();
    Atomics.add(shared.control, WORD.REFRESHES, 1);
    SharedState.wake(shared);
    const woken = waits.retrace.splice(0);
    for (const wake of woken) wake();
    requestAnimationFrame(onAnimationFrame);
  }

  function openDisplay(memory, width, height) {
    screen.opened = true;
    screen.memory = memory;
    screen.width = width;
    screen.height = height;
    screen.fresh = true;
    screen.frameAt = performance.now();
    if (!display.worker && !display.starting) requestAnimationFrame(onAnimationFrame);
  }

  // Started with the program's worker. Where it cannot run or take the canvas, this thread draws.
  function startDisplayWorker() {
    if (typeof screen.canvas.transferControlToOffscreen !== 'function' || typeof OffscreenCanvas !== 'function') return;
    const worker = new Worker(DISPLAY_WORKER_SCRIPT);
    display.starting = worker;
    let settle = null;
    display.settled = new Promise((resolve) => { settle = resolve; });
    const drawHere = () => {
      if (display.starting !== worker) return;
      display.starting = null;
      worker.terminate();
      if (screen.opened && !screen.stopped) requestAnimationFrame(onAnimationFrame);
      settle();
    };
    worker.addEventListener('error', (event) => {
      event.preventDefault();
      console.error(`${DISPLAY_WORKER_SCRIPT}: ${event.message || 'cannot be loaded'}; the page draws the frames`);
      drawHere();
    });
    worker.addEventListener('message', (event) => {
      if (event.data.ready && display.starting === worker) {
        // This thread drew before the worker ran (a box came first): it keeps the canvas.
        if (screen.context) {
          drawHere();
          return;
        }
        display.starting = null;
        display.worker = worker;
        const canvas = screen.canvas.transferControlToOffscreen();
        worker.postMessage({canvas, shared: shared.buffer}, [canvas]);
        settle();
      } else if (event.data.pixels) {
        const read = display.reads.shift();
        if (read) read(event.data.pixels);
      }
    });
  }

  // The canvas's pixels as R, G, B, A bytes (for tests); a promise of them where a worker draws or
  // may take the canvas yet: reading them here would keep the canvas on this thread.
  function canvasPixels() {
    if (display.starting) return display.settled.then(canvasPixels);
    if (display.worker) {
      return new Promise((resolve) => {
        display.reads.push(resolve);
        display.worker.postMessage({read: true});
      });
    }
    return canvasContext().getImageData(0, 0, screen.canvas.width, screen.canvas.height).data;
  }

  // ---- waits ----

  // A wait that comes due while the page is hidden resumes the program only when it is shown again.
  function wakeWhenVisible(wake) {
    if (document.hidden) {
      attention.parked.push(wake);
    } else {
      wake();
    }
  }

  function frameOverdue() {
    return screen.opened && performance.now() - screen.frameAt > FRAME_OVERDUE_MS;
  }

  // Measured on the program's clock, so time spent hidden does not count.
  function sleep(ms, wake) {
    const until = clockMs() + ms;
    let waitedForFrame = false;
    const step = () => {
      if (document.hidden) {
        attention.parked.push(step);
        return;
      }
      // At most one wait per sleep, and with the retrace wait's patience: a browser that stops
      // sending animation frames to a page it still shows slows the show, never stops it.
      if (frameOverdue() && !waitedForFrame) {
        waitedForFrame = true;
        waitRetrace(step);
        return;
      }
      const left = until - clockMs();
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
      wakeWhenVisible(wake);
    };
    waits.retrace.push(once);
    setTimeout(once, RETRACE_PATIENCE_MS);
  }

  function waitKey(wake) {
    if (SharedState.keysWaiting(shared)) {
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
    SharedState.pushKey(shared, text);
    SharedState.wake(shared);
    const wake = waits.key;
    waits.key = null;
    if (wake) wake();
  }

  // Browser shortcuts (reload, developer tools, function keys) keep working; the show still sees them.
  function isBrowserShortcut(event) {
    return event.ctrlKey || event.metaKey || event.altKey || /^F\d+$/.test(event.key);
  }

  // The program takes its keys through here; the first one taken leaves the title.
  function takeKey() {
    const key = SharedState.takeKey(shared);
    if (key !== null && !progress.titleLeft) leaveTitle();
    return key;
  }

  function onKeyDown(event) {
    if (event.key === 'Escape') attention.escapeAt = performance.now();
    if (waits.box) {
      if (event.key === 'Enter' || event.key === 'Escape') {
        event.preventDefault();
        dismissBox();
      }
      return;
    }
    if (event.repeat) {
      if (!ended && screen.opened && !isBrowserShortcut(event)) event.preventDefault();
      return;
    }
    if (afterEnd(isBrowserShortcut(event))) return;
    if (!screen.opened) return;
    if (!isBrowserShortcut(event)) event.preventDefault();
    onGesture();
    queueKey(keyText(event));
  }

  // A key, tap or click: the user's gesture the browser asks for before sound and full screen. Not
  // every key is one to the browser (Shift, Ctrl and Esc are not), so each gesture asks again
  // until sound runs and full screen was granted.
  function onGesture() {
    startOrResumeAudio();
    if (!screenMode.entered) enterFullScreen();
  }

  // Once the program has ended, or the page refused to run it, a key, tap or click is for the page:
  // the refusal ends, and after an ending the show starts again from the title (not on a browser
  // shortcut such as Ctrl+T, which takes the visitor elsewhere).
  function afterEnd(shortcut = false) {
    if (refused && !ended) {
      ended = true;
      document.body.dataset.exitCode = '0';
      return true;
    }
    if (!ended) return false;
    if (progress.endedAt > 0 && !shortcut && performance.now() - progress.endedAt >= WATCH_AGAIN_AFTER_MS) watchAgain();
    return true;
  }

  // ---- pointer and touch ----

  // A tap or click on the page counts as a key; on the bottom line's "ESC -> END" (once the show
  // has drawn it) as Esc. The whole page listens, so the hit area may reach past the picture.
  function onClick(event) {
    if (event.button !== 0 || waits.box || document.getElementById('box').contains(event.target)) return;
    if (afterEnd()) return;
    if (!screen.opened) return;
    event.preventDefault();
    onGesture();
    queueKey(progress.titleLeft && onEscapeHint(event.clientX, event.clientY) ? ESCAPE_KEY : TAP_KEY);
  }

  // The hint's rectangle in CSS pixels, grown about its centre to a finger's size and kept inside
  // the window.
  function escapeHintArea() {
    const box = screen.canvas.getBoundingClientRect();
    const scale = box.width / screen.width;
    const left = box.left + (screen.width - ESC_HINT.fromRight) * scale;
    const top = box.top + (screen.height - ESC_HINT.fromBottom) * scale;
    const width = Math.max(ESC_HINT.width * scale, TOUCH_TARGET_MIN_PX);
    const height = Math.max(ESC_HINT.height * scale, TOUCH_TARGET_MIN_PX);
    const centreX = left + (ESC_HINT.width * scale) / 2;
    const centreY = top + (ESC_HINT.height * scale) / 2;
    const x = Math.min(Math.max(centreX - width / 2, 0), window.innerWidth - width);
    const y = Math.min(Math.max(centreY - height / 2, 0), window.innerHeight - height);
    return {left: x, top: y, width, height};
  }

  function onEscapeHint(x, y) {
    const area = escapeHintArea();
    return x >= area.left && x < area.left + area.width && y >= area.top && y < area.top + area.height;
  }

  // ---- full screen ----

  function enterFullScreen() {
    const stage = document.getElementById('stage');
    if (!stage.requestFullscreen || screenMode.requested || ended) return;
    screenMode.requested = true;
    stage.requestFullscreen({navigationUI: 'hide'}).then(() => {
      screenMode.entered = true;
      // Phones turn the picture sideways where the browser lets a page ask for it.
      const orientation = window.screen.orientation;
      if (orientation && orientation.lock) orientation.lock('landscape').catch(() => {});
      // Keyboard Lock lets Esc reach the show instead of ending full screen.
      if (navigator.keyboard && navigator.keyboard.lock) {
        return navigator.keyboard.lock(['Escape']).then(() => { screenMode.locked = true; });
      }
      return undefined;
    }).catch(() => {}).finally(() => { screenMode.requested = false; });
  }

  // Without Keyboard Lock the browser takes Esc to leave full screen and the page never sees the key.
  // A switch to another tab or window ends full screen too: the exit counts as Esc only if the page
  // kept its focus and stayed visible around it.
  function onFullScreenChange() {
    if (document.fullscreenElement) return;
    const byBrowser = !screenMode.locked && !screenMode.leaving && !ended;
    screenMode.locked = false;
    if (!byBrowser) return;
    const exitAt = performance.now();
    if (exitAt - attention.escapeAt < ESCAPE_EXIT_PAIR_MS) return;
    setTimeout(() => {
      const kept = !document.hidden && document.hasFocus() && attention.lostAt < exitAt - FULL_SCREEN_EXIT_SETTLE_MS;
      if (!kept || ended || attention.escapeAt >= exitAt - ESCAPE_EXIT_PAIR_MS) return;
      if (waits.box) {
        dismissBox();
      } else {
        queueKey(ESCAPE_KEY);
      }
    }, FULL_SCREEN_EXIT_SETTLE_MS);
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
    waits.boxReturnFocus = document.activeElement;
    document.getElementById('box-ok').focus();
  }

  function dismissBox() {
    const wake = waits.box;
    if (!wake) return;
    waits.box = null;
    document.getElementById('box').hidden = true;
    const before = waits.boxReturnFocus;
    waits.boxReturnFocus = null;
    if (before && before !== document.body && before.focus) before.focus();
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
    try {
      audio.context = new AudioContextType({latencyHint: 'interactive'});
    } catch (error) {
      console.error('no sound: ' + error);
      audio.ready = Promise.resolve(0);
      return;
    }
    audio.context.addEventListener('statechange', showSoundState);
    // WebKit starts a context only from inside the gesture's own handler.
    askForSound();
    audio.ready = audio.context.audioWorklet.addModule(WORKLET_SCRIPT).then(() => {
      audio.node = new AudioWorkletNode(audio.context, WORKLET_NAME,
                                        {numberOfInputs: 0, outputChannelCount: [AUDIO_CHANNELS]});
      audio.node.port.onmessage = onWorkletMessage;
      audio.node.connect(audio.context.destination);
      // The worker mixes into a ring in the shared memory, and the worklet plays from there.
      if (program.worker) audio.node.port.postMessage({ring: audioRing()});
      for (let i = 0; i < AUDIO_BLOCKS; ++i) audio.pool.push(new Float32Array(AUDIO_BLOCK_FRAMES * AUDIO_CHANNELS));
      return audio.context.sampleRate;
    }).catch((error) => {
      console.error('no sound: ' + error);
      return 0;
    });
  }

  function startOrResumeAudio() {
    if (!audio.context) {
      startAudio();
    } else if (audio.context.state !== 'running' && !document.hidden) {
      askForSound();
    }
  }

  function askForSound() {
    const context = audio.context;
    if (context.state === 'closed') return;
    audio.askedAt = performance.now();
    context.resume().catch(() => {});
    setTimeout(showSoundState, SOUND_START_PATIENCE_MS);
  }

  // A quiet line when the show plays without sound: until a gesture the browser counts lets it start
  // (a first Shift, Ctrl or Esc does not), or when it cannot start at all (no output device).
  function showSoundState() {
    const note = document.getElementById('sound-note');
    const context = audio.context;
    let text = '';
    if (context && context.state !== 'running' && context.state !== 'closed' && !ended && !document.hidden) {
      const activated = !navigator.userActivation || navigator.userActivation.hasBeenActive;
      const waited = performance.now() - audio.askedAt >= SOUND_START_PATIENCE_MS - TIMER_SLACK_MS;
      if (!activated) {
        text = 'Sound starts with a key, a tap or a click.';
      } else if (waited) {
        text = 'No sound: the browser found no audio output.';
      }
    }
    note.textContent = text;
    note.hidden = text === '';
  }

  function openAudio(wake) {
    audio.closed = false;
    if (!audio.ready) startAudio();
    audio.ready.then((rate) => {
      wake(rate);
      // The program has made its mixer by now.
      if (rate > 0 && !program.worker) setTimeout(pumpAudio, 0);
    });
  }

  // Where the worklet finds the worker's sound: the ring's samples and the words that count them.
  function audioRing() {
    const layout = SharedState.LAYOUT;
    return {
      buffer: shared.buffer,
      control: layout.control,
      samples: layout.audio,
      frames: SharedState.AUDIO_RING_FRAMES,
      words: {written: WORD.AUDIO_WRITTEN, read: WORD.AUDIO_READ, streaming: WORD.AUDIO_STREAMING,
              underruns: WORD.AUDIO_UNDERRUNS},
    };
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
    const words = shared.control;
    const stats = program.worker
      ? {received: words[WORD.AUDIO_BLOCKS], sounding: words[WORD.AUDIO_SOUNDING], underruns: words[WORD.AUDIO_UNDERRUNS]}
      : audio.stats;
    return {state: context ? context.state : 'none', browserLatency, ...(stats || {})};
  }

  // ---- visibility ----

  // The program's clock: the page's, less the time the page spent hidden. A page nobody looks at
  // pauses: its waits park, its sound stops, and the show goes on where it was when shown again.
  function clockMs() {
    return SharedState.clockMs(shared);
  }

  function onVisibilityChange() {
    const now = performance.now();
    SharedState.setHidden(shared, document.hidden);
    SharedState.wake(shared);
    if (document.hidden) {
      attention.lostAt = now;
      if (audio.context && audio.context.state === 'running' && !ended) {
        audio.pausedWhileHidden = true;
        audio.context.suspend().catch(() => {});
      }
      return;
    }
    if (display.worker) display.worker.postMessage({shown: true});
    if (audio.pausedWhileHidden && audio.context.state !== 'closed') audio.context.resume().catch(() => {});
    audio.pausedWhileHidden = false;
    const parked = attention.parked.splice(0);
    for (const wake of parked) wake();
    showSoundState();
  }

  if (document.hidden) SharedState.setHidden(shared, true);
  document.addEventListener('visibilitychange', onVisibilityChange);
  window.addEventListener('blur', () => { attention.lostAt = performance.now(); });
  window.addEventListener('click', onClick);

  // ---- the end ----

  function showStatus(text) {
    const status = document.getElementById('status');
    status.textContent = text;
    status.hidden = false;
  }

  // The last frame stays on the canvas; nothing runs any more.
  function endProgram(code) {
    presentIfFresh();
    if (display.worker) display.worker.postMessage({end: true});
    if (program.worker) program.worker.terminate();
    ended = true;
    progress.endedAt = performance.now();
    screen.stopped = true;
    if (audio.context) audio.context.close().catch(() => {});
    leaveFullScreen();
    document.body.dataset.exitCode = String(code);
    if (code !== 0) showStatus('The program ended with exit code ' + code + '.');
    showSoundState();
    document.getElementById('how-to').hidden = true;
    const again = document.getElementById('again');
    again.textContent = 'Press any key, tap or click to watch again.';
    again.hidden = false;
  }

  // The program runs once per page: watching again loads the page again, which opens on the title.
  function watchAgain() {
    window.location.reload();
  }

  // The program took the key that leaves the title: the instructions step aside for the show.
  function leaveTitle() {
    progress.titleLeft = true;
    document.getElementById('how-to').classList.add('aside');
  }

  function refuse() {
    const context = canvasContext();
    context.fillStyle = '#000';
    context.fillRect(0, 0, screen.canvas.width, screen.canvas.height);
    context.fillStyle = '#fff';
    context.font = REFUSAL_FONT;
    context.textBaseline = 'top';
    context.fillText(REFUSAL_TEXT, 0, 0);
    document.getElementById('how-to').hidden = true;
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

  // The sizes the build wrote into the page ("name bytes name bytes ...") of the files this page
  // loads (`names`), so that the total is whole from the start; a page without them adds each size
  // as its response comes.
  function knownSizes(names) {
    const sizes = document.querySelector(`meta[name="${SIZES_META}"]`);
    const words = sizes ? sizes.content.split(/\s+/) : [];
    for (let i = 0; i + 1 < words.length; i += 2) {
      const size = Number(words[i + 1]);
      if (names.includes(words[i]) && Number.isInteger(size) && size > 0) loading.files.set(words[i], {arrived: 0, size});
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

  // Each way of running has its own build of the program: NAME.js on this thread, NAME_worker.js in
  // the worker.
  function loadProgram() {
    const pageProgram = document.body.dataset.program;
    const programScript = inWorker ? pageProgram.replace(/\.js$/, '_worker.js') : pageProgram;
    const programBinary = programScript.replace(/\.js$/, '.wasm');
    showLoading();
    knownSizes([programScript, programBinary, ...SAMPLE_FILES]);
    showProgress();
    const binary = fetchFile(programBinary);
    const samples = fetchSamples();
    if (inWorker) {
      startWorker(programScript, programBinary, binary, samples);
    } else {
      runHere(programScript, programBinary, binary, samples);
    }
  }

  // The page's ?arg=... values are the program's command-line arguments (the loop-rate tool's seconds).
  const programArguments = () => new URLSearchParams(window.location.search).getAll('arg');

  // Its bytes cannot be followed as they come; they count when it has come.
  function scriptArrived(name) {
    const file = loading.files.get(name);
    if (!file) return;
    file.arrived = file.size;
    showProgress();
  }

  function programRunning() {
    loading.view.hidden = true;
    keepOffline();
  }

  function runHere(programScript, programBinary, binary, samples) {
    // Reported once the program's script asks for it, which may be after the fetch failed.
    binary.catch(() => {});
    window.Module = {
      arguments: programArguments(),
      instantiateWasm: (imports, receiveInstance) => {
        binary.then((bytes) => WebAssembly.instantiate(bytes, imports))
            .then((result) => receiveInstance(result.instance, result.module))
            .catch((error) => loadFailed(programBinary, error.message));
        return {};
      },
      preRun: [() => {
        const here = window.Module;
        here.addRunDependency(SAMPLES_DEPENDENCY);
        samples.then((loaded) => {
          for (const sample of loaded) here.FS.writeFile(sample.name, sample.bytes);
          here.removeRunDependency(SAMPLES_DEPENDENCY);
        });
      }],
      onRuntimeInitialized: programRunning,
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
    };
    const script = document.createElement('script');
    script.src = programScript;
    script.addEventListener('error', () => scriptFailed(programScript));
    script.addEventListener('load', () => scriptArrived(programScript));
    document.body.appendChild(script);
  }

  // The program's script is the worker's; it loads while the page fetches the .wasm and the samples,
  // and gets those with the shared memory.
  function startWorker(programScript, programBinary, binary, samples) {
    const query = new URLSearchParams();
    for (const arg of programArguments()) query.append('arg', arg);
    const worker = new Worker(`${programScript}?${query}`);
    program.worker = worker;
    startDisplayWorker();
    worker.addEventListener('message', (event) => onWorkerMessage(event.data));
    worker.addEventListener('error', (event) => {
      event.preventDefault();
      workerFailed(programScript, event.message);
    });
    Promise.all([binary, samples]).then(([wasm, loaded]) => {
      const transfer = [wasm.buffer, ...loaded.map((sample) => sample.bytes.buffer)];
      worker.postMessage({shared: shared.buffer, wasm, samples: loaded, simd: hasSimd()}, transfer);
    }, (error) => loadFailed(programBinary, error.message));
  }

  // Before the program runs: its script could not be loaded, and asking for it again tells why.
  // Later: the program stopped.
  function workerFailed(programScript, message) {
    if (screen.opened) {
      console.error(`the program stopped: ${message}`);
      showStatus(`The program stopped: ${message}`);
      return;
    }
    scriptFailed(programScript);
  }

  // What the program in the worker asks of the page.
  function onWorkerMessage(message) {
    if (message.openDisplay) {
      openDisplay(null, message.openDisplay.width, message.openDisplay.height);
    } else if ('title' in message) {
      document.title = message.title;
    } else if (message.tookKey) {
      if (!progress.titleLeft) leaveTitle();
    } else if (message.box) {
      showBox(message.box.caption, message.box.text, () => {
        Atomics.store(shared.control, WORD.BOX_ANSWERED, 1);
        SharedState.wake(shared);
      });
    } else if (message.openAudio) {
      openAudio((rate) => {
        Atomics.store(shared.control, WORD.AUDIO_RATE, rate);
        SharedState.wake(shared);
      });
    } else if ('end' in message) {
      endProgram(message.end);
    } else if (message.loaded) {
      scriptArrived(message.loaded);
    } else if (message.running) {
      programRunning();
    } else if ('print' in message) {
      console.log(message.print);
    } else if ('printError' in message) {
      console.error(message.printError);
    } else if (message.failed) {
      loadFailed(message.failed, message.reason);
    }
  }

  function start() {
    screen.canvas = document.getElementById('screen');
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
    // 'worker' or 'page': where the program runs, and which thread draws the canvas.
    programWay: () => (program.worker ? 'worker' : 'page'),
    canvasWay: () => (display.worker ? 'worker' : 'page'),
    frameHeld: (held) => { screen.held = held; },
    frameComplete: () => { screen.fresh = true; },
    takeKey,
    // Animation frames and frames shown so far, whichever thread draws.
    refreshes: () => Atomics.load(shared.control, WORD.REFRESHES),
    framesShown: () => Atomics.load(shared.control, WORD.FRAMES_SHOWN),
    canvasPixels,
    hasSimd,
    clockMs,
    sleep,
    waitRetrace,
    waitKey,
    showBox,
    endProgram,
    openAudio,
    closeAudio,
    audioStatus,
    fullScreenStatus: () => ({shown: document.fullscreenElement !== null, escapeLocked: screenMode.locked}),
    escapeHintArea: () => (screen.canvas ? escapeHintArea() : null),
  };
})();
