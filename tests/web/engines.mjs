// The other browser engines for the browser tests, and the private services they need: Firefox ESR
// driven over WebDriver BiDi (puppeteer-core), WebKitGTK through Debian's WebKitWebDriver (plain
// WebDriver over HTTP) on a private Xvfb, and a private PulseAudio server with a null sink so an
// AudioContext has an output device. Each object stops only the processes it started.
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import {fail, waitUntil} from './browser_session.mjs';

const FIREFOX = '/usr/bin/firefox-esr';
// Any one call to Firefox; a waiting check polls with short calls, so only a Firefox that stopped
// answering takes this long.
const FIREFOX_PROTOCOL_TIMEOUT_MS = 60000;
const FIREFOX_CLOSE_MS = 10000;
const WEBKIT_DRIVER = '/usr/bin/WebKitWebDriver';
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const VIEWPORT = {width: 800, height: 600};
const WEBDRIVER_KEYS = {Escape: '\uE00C', Enter: '\uE007', Shift: '\uE008', Control: '\uE009'};

function scratchDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

function stop(child) {
  if (child && child.exitCode === null && child.signalCode === null) child.kill();
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

// An X server of its own; `display` is ":N".
export class PrivateXServer {
  static async start(size = '1024x768') {
    const x = new PrivateXServer();
    x.dir = scratchDir('fireworks-xvfb-');
    const displayFile = path.join(x.dir, 'display');
    const fd = fs.openSync(displayFile, 'w');
    x.process = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${size}x24`, '-nolisten', 'tcp', '-noreset'],
                      {stdio: ['ignore', 'ignore', 'ignore', fd]});
    fs.closeSync(fd);
    await waitUntil('Xvfb to choose a display', () => /^\d+/.test(fs.readFileSync(displayFile, 'utf8')));
    x.display = `:${fs.readFileSync(displayFile, 'utf8').trim()}`;
    return x;
  }

  stop() {
    stop(this.process);
    fs.rmSync(this.dir, {recursive: true, force: true});
  }
}

// A PulseAudio server of its own with one null sink; `env` points clients at it.
export class PrivateSound {
  static async start() {
    const sound = new PrivateSound();
    sound.dir = scratchDir('fireworks-pulse-');
    const socket = path.join(sound.dir, 'native');
    sound.process = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
      '--load=module-null-sink', `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`],
    {env: {...process.env, HOME: sound.dir, XDG_RUNTIME_DIR: sound.dir}, stdio: 'ignore'});
    await waitUntil('PulseAudio to listen', () => fs.existsSync(socket));
    sound.env = {PULSE_SERVER: `unix:${socket}`};
    return sound;
  }

  stop() {
    stop(this.process);
    fs.rmSync(this.dir, {recursive: true, force: true});
  }
}

// Firefox ESR, headless, over WebDriver BiDi. `page` has evaluate(fn, arg) and keyboard.press(key)
// as the chromium tests' pages do.
export class FirefoxBrowser {
  static async open(address, env = {}) {
    if (!fs.existsSync(FIREFOX)) fail(`${FIREFOX} is missing (apt-get install firefox-esr)`);
    const firefox = new FirefoxBrowser();
    firefox.errors = [];
    firefox.browser = await puppeteer.launch({browser: 'firefox', executablePath: FIREFOX, headless: true,
      protocol: 'webDriverBiDi', protocolTimeout: FIREFOX_PROTOCOL_TIMEOUT_MS, env: {...process.env, ...env}});
    try {
      firefox.page = await firefox.browser.newPage();
      await firefox.page.setViewport(VIEWPORT);
      firefox.page.on('pageerror', (error) => firefox.errors.push(error.message));
      await firefox.page.goto(address);
    } catch (error) {
      await firefox.close();
      throw error;
    }
    return firefox;
  }

  async press(key) {
    await this.page.keyboard.press(key === 'Space' ? ' ' : key);
  }

  // A Firefox that no longer answers is killed rather than waited for.
  async close() {
    if (this.browser) {
      const closed = this.browser.close().then(() => true, () => false);
      const answered = await Promise.race([closed, new Promise((resolve) => setTimeout(() => resolve(false), FIREFOX_CLOSE_MS))]);
      if (!answered) this.browser.process()?.kill('SIGKILL');
    }
    if (this.errors.length > 0) fail(`errors on the page: ${this.errors.join('; ')}`);
  }
}

// MiniBrowser of WebKitGTK on the given X display, through WebKitWebDriver.
export class WebKitBrowser {
  static async open(address, display, env = {}) {
    if (!fs.existsSync(WEBKIT_DRIVER)) fail(`${WEBKIT_DRIVER} is missing (apt-get install webkit2gtk-driver)`);
    const webkit = new WebKitBrowser();
    const port = await freePort();
    webkit.base = `http://127.0.0.1:${port}`;
    webkit.driver = spawn(WEBKIT_DRIVER, [`--port=${port}`], {env: {...process.env, ...env, DISPLAY: display},
                                                               stdio: 'ignore'});
    try {
      await waitUntil('WebKitWebDriver to listen', async () => {
        try {
          return (await fetch(`${webkit.base}/status`)).ok;
        } catch {
          return false;
        }
      });
      const session = await webkit.command('POST', '/session', {capabilities: {alwaysMatch: {
        'webkitgtk:browserOptions': {binary: MINIBROWSER, args: ['--automation']}}}});
      webkit.session = `/session/${session.sessionId}`;
      await webkit.command('POST', `${webkit.session}/window/rect`, VIEWPORT);
      await webkit.command('POST', `${webkit.session}/url`, {url: address});
    } catch (error) {
      await webkit.close();
      throw error;
    }
    webkit.page = {
      evaluate: (fn, arg) => webkit.evaluate(fn, arg),
      keyboard: {press: (key) => webkit.press(key)},
    };
    return webkit;
  }

  async command(method, route, body) {
    const response = await fetch(this.base + route, {method, headers: {'content-type': 'application/json'},
      body: body === undefined ? undefined : JSON.stringify(body)});
    const answer = await response.json();
    if (answer.value && answer.value.error) fail(`WebDriver ${route}: ${answer.value.error}: ${answer.value.message}`);
    return answer.value;
  }

  // `fn` runs in the page with `arg`; a promise it returns is awaited.
  evaluate(fn, arg = null) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve((${fn})(arguments[0])).then(done, (error) => done({evaluateError: String(error)}));`;
    return this.command('POST', `${this.session}/execute/async`, {script, args: [arg]}).then((value) => {
      if (value && value.evaluateError) fail(`in the page: ${value.evaluateError}`);
      return value;
    });
  }

  async press(key) {
    const value = WEBDRIVER_KEYS[key] || (key === 'Space' ? ' ' : key);
    await this.command('POST', `${this.session}/actions`, {actions: [{type: 'key', id: 'keyboard', actions: [
      {type: 'keyDown', value}, {type: 'keyUp', value}]}]});
  }

  async close() {
    try {
      if (this.session) await this.command('DELETE', this.session);
    } finally {
      stop(this.driver);
    }
  }
}
