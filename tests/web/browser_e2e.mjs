// The browser build in Debian's headless chromium, served on 127.0.0.1: what the canvas shows at each
// stage of the show (compared with the native program's frames where they are exact), the sound,
// the end, and the error dialog for a missing sample and for a sample of another format; in one of
// the page's two ways of running the program, and with the processor time the page takes while the
// show runs in front.
//
// Usage: node browser_e2e.mjs BUILD_WEB_DIR REFERENCE_FRAMES_TOOL [WAY]
// WAY: worker (the default: served cross-origin isolated, the program in a Web Worker) or page
// (served without the isolation headers, the program on the page's thread).
// E2E_SCREENSHOT_DIR: when set, web.png (the show in the browser) and web-box.png (the error dialog)
// are saved there.
import fs from 'node:fs';
import path from 'node:path';
import {Session, WAYS, canvasPixels, checkProgramWay, fail, siteFolder, step, waitUntil} from './browser_session.mjs';
import {startCpuWatch} from './process_cpu.mjs';
import {FIRE_TOP, SKY_LIT_MIN, WIDTH, checkFinalFrame, countPixels, isLit, makeReferences, waitForBottomLine,
  waitForBursts, waitForClosingText, waitForSound, waitForTitle} from './show_checks.mjs';

const [buildDir, referenceTool, way = 'worker'] = process.argv.slice(2);
if (!WAYS.includes(way)) fail(`unknown way ${way}: ${WAYS.join(' or ')}`);
const CPU_SECONDS = 5;
const GLYPH_HEIGHT = 16;
const CONSOLE_WHITE = 0xffffff;
const NO_SOUND_PIXELS_MIN = 570;   // of the 634 glyph pixels of "Error: no Sound available!"
// A mono 8-bit 11025 Hz WAVE of 100 silent samples: a format the show refuses.
const MONO_WAVE = Buffer.concat([
  Buffer.from('RIFF\x88\x00\x00\x00WAVEfmt \x10\x00\x00\x00', 'latin1'),
  Buffer.from('\x01\x00\x01\x00\x11\x2b\x00\x00\x11\x2b\x00\x00\x01\x00\x08\x00', 'latin1'),
  Buffer.from('data\x64\x00\x00\x00', 'latin1'),
  Buffer.alloc(100, 0x80),
]);

async function wholeShow(session, references) {
  const {page} = session;
  step('title screen: the title exactly as natively, the fire band below');
  await waitForTitle(page, references);
  if (await page.title() !== 'Korvalen 2009') fail(`page title "${await page.title()}"`);

  step('a key: the bottom line exactly as natively, sound running');
  await page.keyboard.press('Space');
  const started = Date.now();
  await waitForBottomLine(page, references);
  await waitUntil('full screen, Esc kept for the show', async () => {
    const screen = await page.evaluate(() => FireworksPage.fullScreenStatus());
    return screen.shown && screen.escapeLocked;
  });
  await waitForSound(page);

  step('bursts in the upper part of the sky');
  await waitForBursts(page, started);
  await checkProgramWay(page, way);
  await session.saveScreenshot('web.png');
  await reportCpu(page);
  const audio = await page.evaluate(() => FireworksPage.audioStatus());
  console.log(`audio: ${JSON.stringify(audio)}`);

  step('Esc: the closing text, then every pixel 0x101010, exit code 0');
  await page.keyboard.press('Escape');
  await waitForClosingText(page, references);
  await keysDuringEnding(page);
  await session.waitForExit(0);
  await checkFinalFrame(page);
  if ((await page.evaluate(() => FireworksPage.fullScreenStatus())).shown) fail('still in full screen at the end');
}

// Printed, not checked: the machine's load decides much of it (bench/web_cpu.sh checks the limits).
async function reportCpu(page) {
  const page_ = startCpuWatch('renderer');
  const browser = startCpuWatch('browser');
  const shownBefore = await page.evaluate(() => FireworksPage.framesShown());
  await new Promise((resolve) => setTimeout(resolve, CPU_SECONDS * 1000));
  const shown = (await page.evaluate(() => FireworksPage.framesShown())) - shownBefore;
  console.log(`processor time while the show runs in front, the program in the ${way}: page's renderer ` +
              `${page_.cores().toFixed(3)} cores, whole browser ${browser.cores().toFixed(3)} cores; ` +
              `${(shown / CPU_SECONDS).toFixed(1)} canvas frames shown per second`);
}

// The ending reads no keys, so the page's queue shows what the program would take, in order: Esc as
// the one character 27, other keys as non-empty texts, a held key once.
async function keysDuringEnding(page) {
  for (const key of ['a', 'ArrowUp', 'Escape', 'Shift', 'Z']) await page.keyboard.press(key);
  await page.keyboard.down('b');
  await page.keyboard.down('b');
  await page.keyboard.up('b');
  const takeAll = () => page.evaluate(() => {
    const all = [];
    for (let key = FireworksPage.takeKey(); key !== null; key = FireworksPage.takeKey()) all.push(key);
    return all;
  });
  const taken = await takeAll();
  const expected = ['a', 'ArrowUp', '\x1b', 'Shift', 'Z', 'b'];
  if (JSON.stringify(taken) !== JSON.stringify(expected)) fail(`keys taken: ${JSON.stringify(taken)}`);
  // A burst longer than the queue, then Esc: the queue stays bounded and the Esc is kept.
  for (let i = 0; i < 40; ++i) await page.keyboard.press('q');
  await page.keyboard.press('Escape');
  const burst = await takeAll();
  if (burst.length > 40 || burst[burst.length - 1] !== '\x1b' || burst.slice(0, -1).some((key) => key !== 'q')) {
    fail(`after a burst of 40 keys and Esc the queue held ${burst.length} keys ending in ${JSON.stringify(burst.at(-1))}`);
  }
  if (burst.length === 41) fail('the page\'s key queue is unbounded');
}

async function dismissBox(session, text, how) {
  const {page} = session;
  await page.locator('#box').waitFor({state: 'visible', timeout: 30000});
  await session.saveScreenshot('web-box.png');
  const caption = await page.locator('#box-caption').textContent();
  const shown = await page.locator('#box-text').textContent();
  if (caption !== 'Sonobox' || shown !== text) fail(`the box says "${caption}": "${shown}"`);
  if (!(await page.locator('.box-mark').isVisible())) fail('the box has no error mark');
  if (how === 'click') {
    await page.locator('#box-ok').click();
  } else {
    await page.keyboard.press(how);
  }
  await page.locator('#box').waitFor({state: 'hidden', timeout: 30000});
}

async function missingSample(session) {
  const {page} = session;
  step('a missing sample: the box, dismissed, then the show');
  await waitUntil('the title', async () => (await page.title()) === 'Korvalen 2009');
  await page.keyboard.press('Space');
  await dismissBox(session, 'Fehler \n\nbeim laden von 0c.wav.', 'Enter');
  await waitUntil('the show', async () => {
    const canvas = await canvasPixels(page);
    return countPixels(canvas, 0, 0, WIDTH, FIRE_TOP, isLit) > SKY_LIT_MIN;
  });
  if (await page.evaluate(() => document.body.dataset.exitCode) !== undefined) fail('the program ended');
}

async function wrongFormat(session) {
  const {page} = session;
  step('a sample of another format: the box, then exit code 1 on the page');
  await waitUntil('the title', async () => (await page.title()) === 'Korvalen 2009');
  await page.keyboard.press('Space');
  await dismissBox(session, 'Fehler \n\n0b.wav Channels?.', 'click');
  await session.waitForExit(1);
  const status = await page.locator('#status').textContent();
  if (!status.includes('exit code 1')) fail(`the page says "${status}"`);
}

// Without Keyboard Lock the browser itself leaves full screen on Esc; the page takes that as the key.
async function escapeWithoutKeyboardLock(session, references) {
  const {page} = session;
  step('no Keyboard Lock: leaving full screen counts as Esc');
  await waitUntil('the title', async () => (await page.title()) === 'Korvalen 2009');
  await page.keyboard.press('Space');
  await waitUntil('full screen', async () => (await page.evaluate(() => FireworksPage.fullScreenStatus())).shown);
  if ((await page.evaluate(() => FireworksPage.fullScreenStatus())).escapeLocked) fail('Esc locked without the API');
  await page.evaluate(() => document.exitFullscreen());
  await waitForClosingText(page, references);
}

async function noWebAudio(session) {
  const {page} = session;
  step('no WebAudio: the box, "Error: no Sound available!", a key, exit code 0');
  await waitUntil('the title', async () => (await page.title()) === 'Korvalen 2009');
  await page.keyboard.press('Space');
  await dismissBox(session, 'Fehler \n\nbei Create DirectSound-Objekt.', 'Escape');
  await waitUntil('the message at the top left', async () => {
    const canvas = await canvasPixels(page);
    return countPixels(canvas, 0, 0, WIDTH, GLYPH_HEIGHT, (c) => c === CONSOLE_WHITE) > NO_SOUND_PIXELS_MIN;
  });
  if (await session.exitCode() !== undefined) fail('the program ended without waiting for a key');
  await page.keyboard.press('q');
  await session.waitForExit(0);
}

// The program is built for WebAssembly SIMD; without it the page itself refuses.
async function noSimd(session) {
  const {page} = session;
  step('no WebAssembly SIMD: the refusal on the canvas, the program not loaded, a key, exit code 0');
  await waitUntil('the refusal', async () => {
    const canvas = await canvasPixels(page);
    return countPixels(canvas, 0, 0, WIDTH, GLYPH_HEIGHT, (c) => c !== 0) > 0;
  });
  if (await page.evaluate(() => typeof window.Module) !== 'undefined') fail('the program was loaded');
  if (await session.exitCode() !== undefined) fail('the page ended without waiting for a key');
  await page.keyboard.press('Space');
  await session.waitForExit(0);
}

const references = makeReferences(referenceTool);
const runs = [
  {test: wholeShow, site: siteFolder(buildDir)},
  {test: missingSample, site: siteFolder(buildDir, (dir) => fs.rmSync(path.join(dir, '0c.wav')))},
  {test: wrongFormat, site: siteFolder(buildDir, (dir) => fs.writeFileSync(path.join(dir, '0b.wav'), MONO_WAVE))},
  {test: escapeWithoutKeyboardLock, site: siteFolder(buildDir), initScript: () => { delete Keyboard.prototype.lock; }},
  {test: noWebAudio, site: siteFolder(buildDir), initScript: () => { delete window.AudioContext; delete window.webkitAudioContext; }},
  {test: noSimd, site: siteFolder(buildDir), initScript: () => { WebAssembly.validate = () => false; }},
];
try {
  for (const run of runs) {
    const session = await Session.open(run.site, 'index.html', run.initScript, {isolation: way === 'worker'});
    try {
      await run.test(session, references);
    } finally {
      await session.close();
    }
  }
} finally {
  references.remove();
  for (const dir of runs.map((run) => run.site)) fs.rmSync(dir, {recursive: true, force: true});
}
console.log('all browser checks passed');
