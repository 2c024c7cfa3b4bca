// The stages of the show as the page's canvas shows them, checked against the native program's
// frames (the reference_frames tool) where they are exact, for any page object with
// evaluate(fn, arg) and keyboard.press(key): playwright's, puppeteer's, or the WebDriver one.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {canvasPixels, fail, rgbAt, waitUntil} from './browser_session.mjs';

export const WIDTH = 800;
export const HEIGHT = 600;
export const FIRE_TOP = 519;          // the fire band's top row; the title screen above it is still
const BOTTOM_LINE_TOP = 584;   // the bottom line's 16 rows
const TEXT_YELLOW = 0xffff00;
const SHADOW_GREY = 0x808080;
const OUTLINE = 0x101010;
const SKY_ROWS = 300;          // the upper half, where the bursts open
const FIRE_PIXELS_MIN = 5000;
export const SKY_LIT_MIN = 4000;
const BURSTS_AFTER_MS = 9000;  // launches start some 6.5 s into the show

function readFrame(dir, name) {
  const bytes = fs.readFileSync(path.join(dir, name));
  if (bytes.length !== WIDTH * HEIGHT * 4) fail(`reference ${name} has ${bytes.length} bytes`);
  return (x, y) => bytes.readUInt32LE((y * WIDTH + x) * 4) & 0xffffff;
}

// The reference frames, drawn by the show on the scripted back end into a scratch folder.
export function makeReferences(referenceTool) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'fireworks-reference-'));
  execFileSync(referenceTool, [dir], {stdio: 'inherit'});
  return {
    dir,
    title: readFrame(dir, 'title.raw'),
    bottom: readFrame(dir, 'bottom.raw'),
    closing: readFrame(dir, 'closing.raw'),
    final: readFrame(dir, 'final.raw'),
    remove: () => fs.rmSync(dir, {recursive: true, force: true}),
  };
}

// Pixels in the rectangle where `want(colour of reference)` holds and the canvas differs from it.
function mismatches(canvas, reference, x0, y0, w, h, want = () => true) {
  let wrong = 0;
  for (let y = y0; y < y0 + h; ++y) {
    for (let x = x0; x < x0 + w; ++x) {
      const expected = reference(x, y);
      if (want(expected) && rgbAt(canvas, x, y) !== expected) ++wrong;
    }
  }
  return wrong;
}

export function countPixels(canvas, x0, y0, w, h, test) {
  let n = 0;
  for (let y = y0; y < y0 + h; ++y) {
    for (let x = x0; x < x0 + w; ++x) n += test(rgbAt(canvas, x, y)) ? 1 : 0;
  }
  return n;
}

// Fire is red = 2 × heat, blue = heat, no green.
const isFire = (c) => c !== 0 && ((c >> 8) & 0xff) === 0 && (c >> 16) === 2 * (c & 0xff);
export const isLit = (c) => c !== 0;
const isTextPixel = (c) => c === TEXT_YELLOW || c === SHADOW_GREY;

export function waitForTitle(page, references) {
  return waitUntil('the title with its fire', async () => {
    const canvas = await canvasPixels(page);
    const still = mismatches(canvas, references.title, 0, 0, WIDTH, FIRE_TOP);
    const fire = countPixels(canvas, 0, FIRE_TOP, WIDTH, HEIGHT - FIRE_TOP, isFire);
    return still === 0 && fire > FIRE_PIXELS_MIN;
  });
}

export function waitForBottomLine(page, references) {
  return waitUntil('the bottom line', async () => {
    const canvas = await canvasPixels(page);
    return mismatches(canvas, references.bottom, 0, BOTTOM_LINE_TOP, WIDTH, HEIGHT - BOTTOM_LINE_TOP, isTextPixel) === 0;
  });
}

// `startedAt`: Date.now() when the key that left the title was pressed.
export function waitForBursts(page, startedAt) {
  return waitUntil('bursts in the upper part of the sky', async () => {
    if (Date.now() - startedAt < BURSTS_AFTER_MS) return false;
    const canvas = await canvasPixels(page);
    return countPixels(canvas, 0, 0, WIDTH, SKY_ROWS, isLit) > SKY_LIT_MIN;
  });
}

export async function showHasClosingText(page, references) {
  const canvas = await canvasPixels(page);
  return mismatches(canvas, references.closing, 0, 0, WIDTH, HEIGHT, (c) => c === TEXT_YELLOW) === 0;
}

export function waitForClosingText(page, references) {
  return waitUntil('the closing text', () => showHasClosingText(page, references));
}

// The ending's last frame: every pixel 0x101010.
export async function checkFinalFrame(page) {
  const canvas = await canvasPixels(page);
  const outlined = countPixels(canvas, 0, 0, WIDTH, HEIGHT, (c) => c === OUTLINE);
  if (outlined !== WIDTH * HEIGHT) fail(`${WIDTH * HEIGHT - outlined} pixels are not 0x101010 after the ending`);
}

// The page's exit code as text, null while the program runs.
export function pageExitCode(page) {
  return page.evaluate(() => document.body.dataset.exitCode || null);
}

export async function waitForPageExit(page, code) {
  await waitUntil('the program to end', async () => (await pageExitCode(page)) !== null);
  const ended = await pageExitCode(page);
  if (ended !== String(code)) fail(`exit code ${ended}, expected ${code}`);
}

export function waitForSound(page) {
  return waitUntil('audio running with sounding blocks in the worklet', async () => {
    const audio = await page.evaluate(() => FireworksPage.audioStatus());
    return audio.state === 'running' && audio.sounding > 0;
  });
}
