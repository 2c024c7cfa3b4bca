// Visitors in headless chromium: phones in portrait and landscape (touch), and a desktop with a
// mouse and keys. Each taps or clicks through the title, the show and the end, and starts the show
// again: the page says how to start beside the picture, a tap or click leaves the title with sound
// and full screen (phones also ask for landscape), a tap elsewhere does not end the show, a tap
// within a finger's reach of "ESC -> END" does, and after the ending a tap, click or key brings
// back the title. Also the page's accessible names: the canvas's name and description, the box's
// German text.
//
// Usage: node visitor_e2e.mjs BUILD_WEB_DIR REFERENCE_FRAMES_TOOL
import {Session, fail, siteOf, step, waitUntil} from './browser_session.mjs';
import {
  HEIGHT, WIDTH, makeReferences, pageExitCode, showHasClosingText, waitForBottomLine, waitForClosingText,
  waitForPageExit, waitForSound, waitForTitle,
} from './show_checks.mjs';

const [buildDir, referenceTool] = process.argv.slice(2);
// "ESC -> END" is the yellow text on the right half of the bottom line's 16 rows.
const BOTTOM_LINE_TOP = HEIGHT - 16;
const TEXT_YELLOW = 0xffff00;
const FINGER_PX = 48;          // the smallest hit area a finger needs, in CSS pixels
// Inside the finger's square about the text, with room for the touch point's rounding to whole pixels.
const REACH_PX = FINGER_PX / 2 - 2;
const QUIET_MS = 1500;         // how long a tap that must not end the show is watched
const KEYS_OUTLAST_ENDING_MS = 1200;   // the page ignores keys and taps this long after the end

const phone = {hasTouch: true, isMobile: true, deviceScaleFactor: 2};
const visitors = [
  {name: 'phone, portrait', options: {...phone, viewport: {width: 412, height: 915}}, input: 'tap', again: 'tap'},
  {name: 'phone, landscape', options: {...phone, viewport: {width: 915, height: 412}}, input: 'tap', again: 'tap'},
  {name: 'desktop', options: {}, input: 'click', again: 'key'},
];

function touch(page, input, x, y) {
  return input === 'tap' ? page.touchscreen.tap(x, y) : page.mouse.click(x, y);
}

const canvasBox = (page) => page.locator('#screen').boundingBox();

// The page's own words and names: the description is outside the canvas, which only shows the
// program's frame (waitForTitle compares it with the native one).
async function checkWords(page) {
  const howTo = page.locator('#how-to');
  if (!(await howTo.isVisible())) fail('the page does not say how to start');
  const words = await howTo.textContent();
  for (const word of ['key', 'tap', 'click', 'Esc']) {
    if (!words.includes(word)) fail(`the instructions do not mention "${word}": ${words}`);
  }
  const named = page.getByRole('img', {name: 'Korvalen 2009', exact: false});
  if ((await named.count()) !== 1) fail('no image named after the show');
  if ((await named.getAttribute('aria-describedby')) !== 'how-to') fail('the canvas is not described by the instructions');
  if ((await page.locator('#box-text').getAttribute('lang')) !== 'de') fail('the box text is not marked German');
  if ((await page.locator('#box').getAttribute('role')) !== 'alertdialog') fail('the box lost its role');
}

// Where the native program draws "ESC -> END": the bounds of its yellow pixels on the bottom line's
// reference frame, in canvas pixels.
function escapeTextBounds(references) {
  const found = {left: WIDTH, right: -1, top: HEIGHT, bottom: -1};
  for (let y = BOTTOM_LINE_TOP; y < HEIGHT; ++y) {
    for (let x = WIDTH / 2; x < WIDTH; ++x) {
      if (references.bottom(x, y) !== TEXT_YELLOW) continue;
      found.left = Math.min(found.left, x);
      found.right = Math.max(found.right, x);
      found.top = Math.min(found.top, y);
      found.bottom = Math.max(found.bottom, y);
    }
  }
  if (found.right < 0) fail('no "ESC -> END" on the reference frame');
  return found;
}

// A point a finger away from the text's centre, in CSS pixels, wherever the picture is scaled.
async function besideEscapeText(page, references) {
  const text = escapeTextBounds(references);
  const box = await canvasBox(page);
  const scale = box.width / WIDTH;
  const x = box.x + ((text.left + text.right + 1) / 2) * scale - REACH_PX;
  const y = box.y + ((text.top + text.bottom + 1) / 2) * scale - REACH_PX;
  const area = await page.evaluate(() => FireworksPage.escapeHintArea());
  if (area.width < FINGER_PX || area.height < FINGER_PX) fail(`the Esc hit area is ${area.width}×${area.height}`);
  return {x, y};
}

// Records what the page asks of the Screen Orientation API (emulated phones do not turn).
function recordOrientationLocks() {
  const lock = ScreenOrientation.prototype.lock;
  window.orientationLocks = [];
  ScreenOrientation.prototype.lock = function lockRecorded(orientation) {
    window.orientationLocks.push(orientation);
    return lock.call(this, orientation);
  };
}

async function visit(visitor, references) {
  const session = await Session.open(siteOf(buildDir), 'index.html', recordOrientationLocks,
                                     {page: visitor.options, policy: true});
  const {page} = session;
  try {
    step(`${visitor.name}: the title, the words beside it`);
    await waitForTitle(page, references);
    await checkWords(page);

    step(`${visitor.name}: a ${visitor.input} leaves the title, with sound and full screen`);
    const box = await canvasBox(page);
    await touch(page, visitor.input, box.x + box.width / 2, box.y + box.height / 2);
    await waitForBottomLine(page, references);
    await waitForSound(page);
    await waitUntil('full screen', () => page.evaluate(() => FireworksPage.fullScreenStatus().shown));
    if (visitor.options.isMobile) {
      await waitUntil('landscape asked for', async () => (await page.evaluate(() => window.orientationLocks)).includes('landscape'));
    }
    const howTo = await page.locator('#how-to').boundingBox();
    if (howTo && howTo.width * howTo.height > 1) fail('the instructions still cover the show');

    step(`${visitor.name}: a ${visitor.input} in the sky does not end the show`);
    await touch(page, visitor.input, box.x + box.width / 2, box.y + box.height / 4);
    await new Promise((resolve) => setTimeout(resolve, QUIET_MS));
    if (await showHasClosingText(page, references) || await pageExitCode(page) !== null) fail('the show ended');

    step(`${visitor.name}: a ${visitor.input} a finger away from "ESC -> END" ends it`);
    const beside = await besideEscapeText(page, references);
    await touch(page, visitor.input, beside.x, beside.y);
    await waitForClosingText(page, references);
    await waitForPageExit(page, 0);
    if (!(await page.locator('#again').isVisible())) fail('the page does not offer to watch again');

    step(`${visitor.name}: a ${visitor.again} after the ending: the title again`);
    await new Promise((resolve) => setTimeout(resolve, KEYS_OUTLAST_ENDING_MS));
    const again = visitor.again === 'key' ? page.keyboard.press('Enter')
                                          : touch(page, visitor.input, box.x + box.width / 2, box.y + box.height / 2);
    await Promise.all([page.waitForEvent('load'), again]);
    await waitForTitle(page, references);
    if (await pageExitCode(page) !== null) fail('the program ended again');
    if (!(await page.locator('#how-to').isVisible())) fail('the title again without its instructions');
  } finally {
    await session.close();
  }
}

const references = makeReferences(referenceTool);
try {
  for (const visitor of visitors) await visit(visitor, references);
} finally {
  references.remove();
}
console.log(`all visitor checks passed (${WIDTH}×${HEIGHT} picture)`);
