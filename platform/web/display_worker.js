// The canvas's own thread where the program runs in a worker: the page hands this worker its canvas
// (as an OffscreenCanvas) and the shared memory, and from then on this worker draws the program's
// frames at the browser's animation frames and counts them into the shared memory, where the
// program's retrace waits see them. The page's thread then has nothing to do per frame: a canvas
// drawn from a worker reaches the screen without the page's rendering steps, which cost more than
// the drawing itself.
//
// The build puts shared_state.js in front of this file, so that starting the worker is one request.
// It says {ready} once it runs; then the page sends {canvas, shared} to start it, {present} to draw
// at once what it has not drawn yet (before a box, at the end), {shown} when the page is shown again
// after it was hidden, {read} for the canvas's pixels (answered with {pixels}), and {end} to stop.

const DisplayThread = (() => {
  const WORD = SharedState.WORD;
  // Where a worker has no animation frames, a timer at about 60 Hz stands in for them.
  const FRAME_FALLBACK_MS = 16;

  let state = null;
  let context = null;
  let image = null;
  let imageWords = null;
  let stopped = false;
  let parked = false;
  const rects = new Int32Array(SharedState.CHANGES_MAX * SharedState.RECT_WORDS);

  const nextFrame = typeof self.requestAnimationFrame === 'function'
    ? (step) => self.requestAnimationFrame(step)
    : (step) => setTimeout(step, FRAME_FALLBACK_MS);

  const presentChanges = () => SharedState.drawChanges(state, context, image, imageWords, rects);

  // While the page is hidden the program's waits park and need no frames: this worker parks too,
  // until the page says it is shown again.
  function onAnimationFrame() {
    if (stopped) return;
    if (Atomics.load(state.control, WORD.HIDDEN) !== 0) {
      parked = true;
      return;
    }
    presentChanges();
    Atomics.add(state.control, WORD.REFRESHES, 1);
    SharedState.wake(state);
    nextFrame(onAnimationFrame);
  }

  function start(canvas, buffer) {
    state = SharedState.views(buffer);
    context = canvas.getContext('2d', {alpha: false});
    image = new ImageData(canvas.width, canvas.height);
    imageWords = new Uint32Array(image.data.buffer);
    nextFrame(onAnimationFrame);
  }

  self.onmessage = (event) => {
    const message = event.data;
    if (message.canvas) {
      start(message.canvas, message.shared);
    } else if (message.read) {
      const pixels = context.getImageData(0, 0, image.width, image.height).data;
      self.postMessage({pixels}, [pixels.buffer]);
    } else if (message.present) {
      presentChanges();
    } else if (message.shown) {
      if (parked && !stopped) nextFrame(onAnimationFrame);
      parked = false;
    } else if (message.end) {
      stopped = true;
    }
  };

  self.postMessage({ready: true});
  return {};
})();
