// A visitor's own keys: Debian's chromium started as a person starts it (no automation switches, only
// a DevTools port to watch the page), on a private Xvfb, keys typed through XTEST (xdotool) into its
// window. Shift first, then Space: Shift leaves the title but is no gesture for the browser, Space
// is, and the sound runs. Then another tab (Ctrl+T) hides the show for 10 s: the page's renderer
// uses at most 5 % of a core over that time, the program's clock stands still across it (less than
// 100 ms), and after Ctrl+W the show goes on with its sound.
//
// The page is watched over a plain DevTools connection: playwright's would count its evaluations as
// user gestures and keep a background tab visible.
//
// Usage: node real_keys_e2e.mjs BUILD_WEB_DIR
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import WebSocket from 'ws';
import {fail, serve, siteOf, step, waitUntil} from './browser_session.mjs';
import {PrivateSound, PrivateXServer} from './engines.mjs';

const [buildDir] = process.argv.slice(2);
const CHROMIUM = '/usr/bin/chromium';
// What a person's start adds to a fresh profile: no first-run dialogs, no sandbox as root.
const CHROMIUM_FLAGS = ['--no-first-run', '--no-default-browser-check', '--window-position=0,0',
  '--window-size=1024,768', '--remote-debugging-port=0'];
const HIDDEN_MS = 10000;
const CPU_SHARE_MAX = 0.05;
const CLOCK_ADVANCE_MAX_MS = 100;
const CLOCK_TICKS = 100;   // /proc's clock ticks per second (USER_HZ)
const PICK_MS = 1000;      // how long the renderers are watched to find the show's busy one

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function xdotool(display, ...args) {
  return execFileSync('xdotool', args, {env: {...process.env, DISPLAY: display}, encoding: 'utf8', timeout: 10000});
}

// Typed as a person types: to the window that has the keyboard focus, the browser's.
function typeKeys(display, window, keys) {
  xdotool(display, 'windowfocus', '--sync', window, 'key', keys);
}

function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / CLOCK_TICKS;   // utime, stime
}

// One DevTools connection (the browser's or a page's): send(method, params) resolves to the result.
class DevTools {
  static async connect(url) {
    const tools = new DevTools();
    tools.socket = new WebSocket(url);
    tools.pending = new Map();
    tools.next = 0;
    tools.socket.on('message', (data) => {
      const message = JSON.parse(data);
      const answer = tools.pending.get(message.id);
      if (!answer) return;
      tools.pending.delete(message.id);
      if (message.error) {
        answer.reject(new Error(`DevTools: ${message.error.message}`));
      } else {
        answer.resolve(message.result);
      }
    });
    await new Promise((resolve, reject) => {
      tools.socket.once('open', resolve);
      tools.socket.once('error', reject);
    });
    return tools;
  }

  send(method, params = {}) {
    const id = ++this.next;
    this.socket.send(JSON.stringify({id, method, params}));
    return new Promise((resolve, reject) => this.pending.set(id, {resolve, reject}));
  }

  close() {
    this.socket.close();
  }
}

// The renderer that runs the show: of the browser's renderers, the one busiest over a second.
async function showRenderer(browserTools) {
  const renderers = async () => (await browserTools.send('SystemInfo.getProcessInfo')).processInfo
    .filter((info) => info.type === 'renderer').map((info) => info.id);
  const before = new Map((await renderers()).map((pid) => [pid, cpuSeconds(pid)]));
  await sleep(PICK_MS);
  let busiest = null;
  for (const [pid, start] of before) {
    const used = cpuSeconds(pid) - start;
    if (!busiest || used > busiest.used) busiest = {pid, used};
  }
  return busiest.pid;
}

async function evaluate(session, expression) {
  const answer = await session.send('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true});
  if (answer.exceptionDetails) fail(`in the page: ${answer.exceptionDetails.text}`);
  return answer.result.value;
}

const status = (session) => evaluate(session, `({audio: FireworksPage.audioStatus().state,
  fullScreen: FireworksPage.fullScreenStatus().shown, exit: document.body.dataset.exitCode || null,
  visible: document.visibilityState, frames: FireworksPage.framesShown(), activated: navigator.userActivation.hasBeenActive,
  titleLeft: document.getElementById('how-to').classList.contains('aside')})`);

async function run(display, address, env) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'fireworks-chromium-'));
  const flags = [...CHROMIUM_FLAGS, `--user-data-dir=${profile}`];
  if (process.getuid() === 0) flags.push('--no-sandbox');
  const browserProcess = spawn(CHROMIUM, [...flags, `${address}index.html`],
                               {env: {...process.env, ...env, DISPLAY: display}, stdio: 'ignore'});
  const connections = [];
  try {
    const portFile = path.join(profile, 'DevToolsActivePort');
    await waitUntil('the DevTools port', () => fs.existsSync(portFile) && /^\d+\n/.test(fs.readFileSync(portFile, 'utf8')));
    const devTools = `http://127.0.0.1:${fs.readFileSync(portFile, 'utf8').split('\n')[0]}`;
    let target = null;
    await waitUntil('the page', async () => {
      const targets = await (await fetch(`${devTools}/json/list`)).json();
      target = targets.find((candidate) => candidate.type === 'page' && candidate.url.startsWith(address));
      return target !== undefined;
    });
    const session = await DevTools.connect(target.webSocketDebuggerUrl);
    connections.push(session);
    const version = await (await fetch(`${devTools}/json/version`)).json();
    const browserTools = await DevTools.connect(version.webSocketDebuggerUrl);
    connections.push(browserTools);
    // The page's document may still be on its way at first.
    await waitUntil('the title', () => evaluate(session, 'document.title').then((title) => title === 'Korvalen 2009',
                                                                              () => false));
    if ((await status(session)).activated) fail('the page counts a gesture before any key');
    const window = xdotool(display, 'search', '--sync', '--onlyvisible', '--name', 'Korvalen 2009').trim().split('\n')[0];

    step('Shift at the title: the show starts; Shift is no gesture, so no sound yet');
    typeKeys(display, window, 'shift');
    await waitUntil('the show', async () => (await status(session)).titleLeft);
    await sleep(PICK_MS);
    const afterShift = await status(session);
    if (afterShift.audio === 'running') fail('sound runs after Shift alone: this browser does not need a gesture, nothing was tested');
    step('Space: the gesture: sound runs, full screen');
    typeKeys(display, window, 'space');
    await waitUntil('sound running', async () => (await status(session)).audio === 'running');
    await waitUntil('full screen', async () => (await status(session)).fullScreen);

    step('Ctrl+T: the show hidden for 10 s rests, its clock stands still');
    const renderer = await showRenderer(browserTools);
    await evaluate(session, `window.hiddenTimes = [];
      document.addEventListener('visibilitychange', () => window.hiddenTimes.push(
        {state: document.visibilityState, clock: FireworksPage.clockMs(), at: performance.now()}));`);
    typeKeys(display, window, 'ctrl+t');
    await waitUntil('the show hidden', async () => (await status(session)).visible === 'hidden');
    const cpuBefore = cpuSeconds(renderer);
    await sleep(HIDDEN_MS);
    const cpuUsed = cpuSeconds(renderer) - cpuBefore;
    typeKeys(display, window, 'ctrl+w');
    await waitUntil('the show visible', async () => (await status(session)).visible === 'visible');
    const times = await evaluate(session, 'window.hiddenTimes');
    const hidden = times.find((t) => t.state === 'hidden');
    const shown = times.find((t) => t.state === 'visible');
    const clockAdvance = shown.clock - hidden.clock;
    console.log(`hidden ${((shown.at - hidden.at) / 1000).toFixed(1)} s: renderer CPU ${(100 * cpuUsed / (HIDDEN_MS / 1000)).toFixed(1)} % of a core, ` +
                `the program's clock advanced ${clockAdvance.toFixed(1)} ms`);
    if (cpuUsed > CPU_SHARE_MAX * HIDDEN_MS / 1000) fail(`the hidden show used ${cpuUsed.toFixed(2)} s of CPU in ${HIDDEN_MS / 1000} s`);
    if (clockAdvance >= CLOCK_ADVANCE_MAX_MS) fail(`the program's clock advanced ${clockAdvance} ms while hidden`);

    step('back: the show goes on with its sound');
    const framesBack = (await status(session)).frames;
    await waitUntil('new frames', async () => (await status(session)).frames > framesBack + 10);
    await waitUntil('sound running again', async () => (await status(session)).audio === 'running');
    if ((await status(session)).exit !== null) fail('the show ended');
  } finally {
    for (const connection of connections) connection.close();
    browserProcess.kill();
    await new Promise((resolve) => (browserProcess.exitCode !== null ? resolve() : browserProcess.on('exit', resolve)));
    fs.rmSync(profile, {recursive: true, force: true});
  }
}

const x = await PrivateXServer.start();
const sound = await PrivateSound.start();
const {server, address} = await serve(siteOf(buildDir), {policy: true});
try {
  await run(x.display, address, sound.env);
} finally {
  server.kill();
  sound.stop();
  x.stop();
}
console.log('real keys: all checks passed');
