// The show's whole path in Firefox ESR (WebDriver BiDi) and in WebKitGTK (WebKitWebDriver): the title,
// a key, full screen, sound running with sounding blocks, bursts, Esc, the ending; in Firefox also a
// switch to another tab and back, which leaves full screen without ending the show. Sound goes to
// a private PulseAudio null sink; WebKit runs on a private Xvfb. Firefox without any sound server
// plays the show silently and says so.
//
// Usage: node engines_e2e.mjs BUILD_WEB_DIR REFERENCE_FRAMES_TOOL
import {fail, serve, siteOf, step, waitUntil} from './browser_session.mjs';
import {FirefoxBrowser, PrivateSound, PrivateXServer, WebKitBrowser} from './engines.mjs';
import {
  checkFinalFrame, makeReferences, showHasClosingText, waitForBottomLine, waitForBursts, waitForClosingText,
  pageExitCode, waitForPageExit, waitForSound, waitForTitle,
} from './show_checks.mjs';

const [buildDir, referenceTool] = process.argv.slice(2);

// Now and then (2 of 10 runs on a loaded 2-core machine) headless Firefox stopped answering its remote
// protocol for minutes right after the first key, with no error on the page. Such a run is tried once
// more in a new Firefox, and the log says so; a check that fails fails at once.
async function withFirefoxRetried(run) {
  try {
    await run();
  } catch (error) {
    if (error.name !== 'ProtocolError') throw error;
    console.log(`firefox stopped answering (${error.message.split('.')[0]}); once more in a new Firefox`);
    await run();
  }
}
const AWAY_MS = 3000;   // how long the visitor stays on the other tab

const fullScreenShown = (page) => page.evaluate(() => FireworksPage.fullScreenStatus().shown);

async function wholeShow(engine, page, references, away) {
  step(`${engine}: the title`);
  await waitForTitle(page, references);
  step(`${engine}: a key: the bottom line, full screen, sound running`);
  await page.keyboard.press(' ');
  const startedAt = Date.now();
  await waitForBottomLine(page, references);
  await waitUntil('full screen', () => fullScreenShown(page));
  await waitForSound(page);
  if (away) await away();
  step(`${engine}: bursts`);
  await waitForBursts(page, startedAt);
  console.log(`${engine} audio: ${JSON.stringify(await page.evaluate(() => FireworksPage.audioStatus()))}`);
  // Served cross-origin isolated: where the engine grants the isolation, the program runs in a worker.
  console.log(`${engine}: the program runs in the ${await page.evaluate(() => FireworksPage.programWay())}, ` +
              `the canvas is drawn by the ${await page.evaluate(() => FireworksPage.canvasWay())}`);
  step(`${engine}: Esc: the closing text, the last frame all 0x101010, exit code 0, no full screen`);
  await page.keyboard.press('Escape');
  await waitForClosingText(page, references);
  await waitForPageExit(page, 0);
  await checkFinalFrame(page);
  if (await fullScreenShown(page)) fail('still in full screen at the end');
}

// Another tab takes the window (the page is hidden and leaves full screen), then the visitor comes back.
async function switchTabs(firefox) {
  const {page} = firefox;
  step('firefox: another tab and back: full screen left, the show goes on');
  const other = await firefox.browser.newPage();
  await other.bringToFront();
  await waitUntil('the show hidden', async () => (await page.evaluate(() => document.visibilityState)) === 'hidden');
  await new Promise((resolve) => setTimeout(resolve, AWAY_MS));
  await page.bringToFront();
  await other.close();
  await waitUntil('the show visible', async () => (await page.evaluate(() => document.visibilityState)) === 'visible');
  if (await fullScreenShown(page)) fail('full screen kept through the tab switch, nothing was tested');
  const shownBefore = await page.evaluate(() => FireworksPage.framesShown());
  await waitUntil('new frames after coming back', async () =>
    (await page.evaluate(() => FireworksPage.framesShown())) > shownBefore + 10);
  if (await pageExitCode(page) !== null) fail('the tab switch ended the show');
  if (await showHasClosingText(page, references)) fail('the tab switch ended the show: the closing text');
  await waitUntil('sound running again', async () => (await page.evaluate(() => FireworksPage.audioStatus())).state === 'running');
}

// Without an output device the context never runs: the show goes on and the page says so quietly.
async function noOutputDevice(page, references) {
  step('firefox without an audio output: the show, and a quiet word on the missing sound');
  await waitForTitle(page, references);
  await page.keyboard.press(' ');
  await waitForBottomLine(page, references);
  await waitUntil('the note on the sound', () => page.evaluate(() => {
    const note = document.getElementById('sound-note');
    return !note.hidden && note.textContent.includes('No sound');
  }));
  if ((await page.evaluate(() => FireworksPage.audioStatus())).state === 'running') fail('sound runs without a device');
}

const references = makeReferences(referenceTool);
const {server, address} = await serve(siteOf(buildDir), {policy: true});
const sound = await PrivateSound.start();
let x = null;
try {
  await withFirefoxRetried(async () => {
    const firefox = await FirefoxBrowser.open(`${address}index.html`, sound.env);
    try {
      await wholeShow('firefox', firefox.page, references, () => switchTabs(firefox));
    } finally {
      await firefox.close();
    }
  });
  const silent = await FirefoxBrowser.open(`${address}index.html`, {PULSE_SERVER: 'unix:/nonexistent/pulse'});
  try {
    await noOutputDevice(silent.page, references);
  } finally {
    await silent.close();
  }
  x = await PrivateXServer.start();
  const webkit = await WebKitBrowser.open(`${address}index.html`, x.display, sound.env);
  try {
    await wholeShow('webkit', webkit.page, references, null);
  } finally {
    await webkit.close();
  }
} finally {
  if (x) x.stop();
  sound.stop();
  server.kill();
  references.remove();
}
console.log('all checks in Firefox and WebKit passed');
