// One page of the browser build in Debian's headless chromium, served from a folder by the project's
// site server (tools/serve_site.py) on 127.0.0.1, with the helpers the browser tests share. Only what
// it started is stopped.
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {createInterface} from 'node:readline';
import {fileURLToPath} from 'node:url';
import {chromium} from 'playwright-core';

const SITE_SERVER = fileURLToPath(new URL('../../tools/serve_site.py', import.meta.url));
const SITE_SUBFOLDER = 'site';   // of the web build: exactly the files of the web site

const CHROMIUM = '/usr/bin/chromium';
const CHROMIUM_FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];
const TIMEOUT_MS = 30000;   // for any one thing to appear; the machine may be busy
const POLL_MS = 200;
const WIDTH = 800;

export function fail(message) {
  throw new Error(`FAILED: ${message}`);
}

export function step(text) {
  console.log(`--- ${text}`);
}

export async function waitUntil(what, condition, timeoutMs = TIMEOUT_MS) {
  const deadline = Date.now() + timeoutMs;
  while (!(await condition())) {
    if (Date.now() > deadline) fail(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, POLL_MS));
  }
}

// The canvas as R, G, B, A bytes, read by the page (from the canvas's worker, where one draws).
export async function canvasPixels(page) {
  const encoded = await page.evaluate(async () => {
    const bytes = await FireworksPage.canvasPixels();
    const CHUNK = 0x8000;
    let text = '';
    for (let i = 0; i < bytes.length; i += CHUNK) text += String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK));
    return btoa(text);
  });
  return Buffer.from(encoded, 'base64');
}

// Where the page runs the program: 'worker' (cross-origin isolated) or 'page' (on its own thread).
export const WAYS = ['worker', 'page'];

// In chromium the canvas is drawn on the same side: by a worker of its own where the program runs
// in one, by the page's thread otherwise.
export async function checkProgramWay(page, way) {
  const ran = await page.evaluate(() => FireworksPage.programWay());
  if (ran !== way) fail(`the program ran on the ${ran === 'page' ? "page's thread" : ran}, expected the ${way}`);
  const drawn = await page.evaluate(() => FireworksPage.canvasWay());
  if (drawn !== way) fail(`the canvas was drawn by the ${drawn === 'page' ? "page's thread" : drawn}, expected the ${way}`);
}

export function rgbAt(canvas, x, y) {
  const i = (y * WIDTH + x) * 4;
  return (canvas[i] << 16) | (canvas[i + 1] << 8) | canvas[i + 2];
}

// The web build's site folder.
export function siteOf(buildDir) {
  const dir = path.join(buildDir, SITE_SUBFOLDER);
  if (!fs.existsSync(path.join(dir, 'index.html'))) fail(`${dir} holds no site: build the web preset first`);
  return dir;
}

// A copy of the web build's site to serve on its own, with changes for one run; the caller removes it.
export function siteFolder(buildDir, change = null) {
  const source = siteOf(buildDir);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'fireworks-site-'));
  for (const name of fs.readdirSync(source)) fs.copyFileSync(path.join(source, name), path.join(dir, name));
  if (change) change(dir);
  return dir;
}

// Serves `dir` on `port` (0: one the system picks); resolves to the server process and its address.
// `policy`: the server sends the strict Content-Security-Policy the page is written for;
// `isolation`: the headers that make the page cross-origin isolated, under which it runs the show in
// a Web Worker (without them, on the page's thread).
export function serve(dir, {policy = false, port = 0, isolation = true} = {}) {
  const args = [SITE_SERVER, dir, '--port', String(port), '--quiet', ...(policy ? ['--policy'] : []),
                ...(isolation ? [] : ['--no-isolation'])];
  const server = spawn('python3', ['-u', ...args], {stdio: ['ignore', 'pipe', 'ignore']});
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('FAILED: the web server did not start')), TIMEOUT_MS);
    server.on('error', reject);
    createInterface({input: server.stdout}).on('line', (line) => {
      const port = /port (\d+)/.exec(line);
      if (!port) return;
      clearTimeout(timer);
      resolve({server, address: `http://127.0.0.1:${port[1]}/`});
    });
  });
}

export class Session {
  // `initScript`, when given, runs in the page before its own scripts (to take browser features away).
  // options.policy and options.isolation go to serve(); options.prepare(page), when given, runs before the page is opened
  // (to slow the network down, say); options.profile: a profile on disk instead of an incognito one;
  // options.page: playwright's page options over the default viewport (a touch device, say).
  static async open(dir, pageName = 'index.html', initScript = null, options = {}) {
    if (!fs.existsSync(CHROMIUM)) fail(`${CHROMIUM} is missing (apt-get install chromium)`);
    const session = new Session();
    const {server, address} = await serve(dir, {policy: options.policy, isolation: options.isolation});
    session.server = server;
    session.address = address;
    try {
      const launch = {executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS};
      const pageOptions = {viewport: {width: 800, height: 600}, ...(options.page || {})};
      if (options.profile) {
        // A browser profile on disk, as a person's: chromium installs web apps only there.
        session.profileDir = fs.mkdtempSync(path.join(os.tmpdir(), 'fireworks-profile-'));
        session.browser = await chromium.launchPersistentContext(session.profileDir, {...launch, ...pageOptions});
        session.page = session.browser.pages()[0] || await session.browser.newPage();
      } else {
        session.browser = await chromium.launch(launch);
        session.page = await session.browser.newPage(pageOptions);
      }
      session.errors = [];
      session.page.on('pageerror', (error) => session.errors.push(error.message));
      session.page.on('console', (message) => {
        if (message.type() === 'log') session.log.push(message.text());
      });
      if (initScript) await session.page.addInitScript(initScript);
      if (options.prepare) await options.prepare(session.page);
      await session.page.goto(address + pageName);
    } catch (error) {
      await session.close();
      throw error;
    }
    return session;
  }

  constructor() {
    this.log = [];
  }

  async waitForExit(code) {
    await waitUntil('the program to end', async () => (await this.exitCode()) !== undefined);
    const ended = await this.exitCode();
    if (ended !== String(code)) fail(`exit code ${ended}, expected ${code}`);
  }

  exitCode() {
    return this.page.evaluate(() => document.body.dataset.exitCode);
  }

  async saveScreenshot(name) {
    const dir = process.env.E2E_SCREENSHOT_DIR;
    if (!dir) return;
    fs.mkdirSync(dir, {recursive: true});
    await this.page.screenshot({path: path.join(dir, name)});
  }

  // The browser stays; the address no longer answers.
  async stopServer() {
    const server = this.server;
    this.server = null;
    if (!server || server.exitCode !== null || server.signalCode !== null) return;
    const stopped = new Promise((resolve) => server.once('exit', resolve));
    server.kill();
    await stopped;
  }

  async close() {
    if (this.browser) await this.browser.close();
    await this.stopServer();
    if (this.profileDir) fs.rmSync(this.profileDir, {recursive: true, force: true});
    if (this.errors && this.errors.length > 0) fail(`errors on the page: ${this.errors.join('; ')}`);
  }
}
