// The browser version as a web site, in Debian's headless chromium: the site folder holds exactly its
// files; under the strict security policy nothing is blocked and the title and the dialog are laid out
// as without it; after one visit the show opens with the server stopped; chromium finds it
// installable and loads its icons; on a slow network the page shows its progress and asks for the
// samples at once; a new build replaces the kept files whole; a file that cannot be loaded is named
// with the reason.
//
// Usage: node site_checks.mjs BUILD_WEB_DIR
import fs from 'node:fs';
import path from 'node:path';
import {Session, canvasPixels, checkProgramWay, fail, rgbAt, siteFolder, siteOf, step, waitUntil} from './browser_session.mjs';

const [buildDir] = process.argv.slice(2);
const SITE_FILES = [
  '0a.wav', '0b.wav', '0c.wav', '0d.wav', '0e.wav', 'audio_worklet.js', 'display_worker.js', 'fireworks.js', 'fireworks.wasm',
  'fireworks_worker.js', 'fireworks_worker.wasm', 'icon-192.png', 'icon-48.png', 'icon-512.png', 'index.html',
  'manifest.webmanifest', 'page.css', 'page.js', 'service_worker.js', 'shared_state.js',
];
// The program's files in each of the page's ways of running it: in a Web Worker (where the page is
// cross-origin isolated) and on the page's own thread.
const PROGRAM_FILES = {worker: ['fireworks_worker.js', 'fireworks_worker.wasm'], page: ['fireworks.js', 'fireworks.wasm']};
const SAMPLES = ['0a.wav', '0b.wav', '0c.wav', '0d.wav', '0e.wav'];
const TITLE = 'Korvalen 2009';
const INSTALL_ICON_SIZES = [192, 512];   // what chromium asks for to install
const WIDTH = 800;
const SKY_ROWS = 519;                    // above the title's fire band
const SHOW_LIT_MIN = 4000;               // pixels of the greeting and the first bursts
// A slow mobile network: the page's 0.5 MB take some 4 s.
const SLOW_NETWORK = {offline: false, latency: 200, downloadThroughput: 120 * 1024, uploadThroughput: 64 * 1024};
const PROGRESS_PATTERN = /^Loading (\d+) of (\d+) KB$/;
const TAKE_OVER_PATIENCE_MS = 5000;       // for one new page to be served by the new build
const POLL_MS = 50;
const BOX_PARTS = ['#stage', '#screen', '#box .box-window', '#box-caption', '.box-mark', '#box-text', '#box-ok'];

// Collects the page's policy violations, from its first script on.
function watchViolations() {
  window.policyViolations = [];
  document.addEventListener('securitypolicyviolation', (event) => {
    window.policyViolations.push(`${event.violatedDirective} ${event.blockedURI}`);
  });
}

const violations = (page) => page.evaluate(() => window.policyViolations);

async function waitForTitle(page) {
  await waitUntil('the title', async () => (await page.title()) === TITLE);
}

async function showRuns(page) {
  await page.keyboard.press('Space');
  await waitUntil('the show', async () => {
    const canvas = await canvasPixels(page);
    let lit = 0;
    for (let y = 0; y < SKY_ROWS; ++y) for (let x = 0; x < WIDTH; ++x) lit += rgbAt(canvas, x, y) !== 0 ? 1 : 0;
    return lit > SHOW_LIT_MIN;
  });
}

// Where each part of the title screen and of the dialog is, and how it looks.
function layout(page) {
  return page.evaluate((selectors) => selectors.map((selector) => {
    const element = document.querySelector(selector);
    const box = element.getBoundingClientRect();
    const style = getComputedStyle(element);
    return {selector, box: [box.x, box.y, box.width, box.height].map(Math.round), background: style.backgroundColor,
      colour: style.color, font: style.font};
  }), BOX_PARTS);
}

async function withSession(dir, options, run) {
  const session = await Session.open(dir, 'index.html', watchViolations, options);
  try {
    return await run(session);
  } finally {
    await session.close();
  }
}

function siteFiles() {
  step('the site folder holds exactly the site');
  const present = fs.readdirSync(siteOf(buildDir)).sort();
  if (JSON.stringify(present) !== JSON.stringify([...SITE_FILES].sort())) {
    fail(`the site folder holds ${JSON.stringify(present)}`);
  }
}

// The dialog comes from a missing sample; the same run with and without the policy.
async function strictPolicy() {
  step('strict security policy: nothing blocked, the title and the dialog laid out as without it');
  const site = siteFolder(buildDir, (dir) => fs.rmSync(path.join(dir, '0c.wav')));
  try {
    const looks = {};
    for (const policy of [false, true]) {
      looks[policy] = await withSession(site, {policy}, async ({page}) => {
        await waitForTitle(page);
        const title = await layout(page);
        await page.keyboard.press('Space');
        await page.locator('#box').waitFor({state: 'visible', timeout: 30000});
        const box = await layout(page);
        const seen = await violations(page);
        if (seen.length > 0) fail(`policy violations: ${seen.join('; ')}`);
        if (policy) {
          // The policy is in force: an inline style is refused and reported.
          await page.evaluate(() => document.head.appendChild(document.createElement('style')).append('p {}'));
          await waitUntil('the inline style reported', async () => (await violations(page)).length > 0);
        }
        return JSON.stringify({title, box});
      });
    }
    if (looks[true] !== looks[false]) fail(`layout under the policy ${looks[true]}\nwithout it ${looks[false]}`);
  } finally {
    fs.rmSync(site, {recursive: true, force: true});
  }
}

async function offline(site) {
  step('offline: one visit, the server stopped, the page again: the title, a key, the show with sound');
  await withSession(site, {policy: true}, async (session) => {
    const {page} = session;
    await waitForTitle(page);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await session.stopServer();
    const fromNetwork = [];
    page.on('response', (response) => {
      if (!response.fromServiceWorker()) fromNetwork.push(response.url());
    });
    await page.reload();
    await waitForTitle(page);
    await showRuns(page);
    if (await page.locator('#box').isVisible()) fail(`offline: ${await page.locator('#box-text').textContent()}`);
    // The audio worklet's script is one of the kept files too.
    await waitUntil('the sound offline', async () => {
      const audio = await page.evaluate(() => FireworksPage.audioStatus());
      return audio.state === 'running' && audio.sounding > 0;
    });
    if (fromNetwork.length > 0) fail(`offline, yet from the network: ${fromNetwork.join(', ')}`);
  });
}

// A new build on the server: while a page of the old one is open, pages get the old build's files
// only; with none open, the new build's files replace them all and the old cache is gone.
async function newBuild(site) {
  step('a new build: the open page keeps the old build whole, the next visit gets the new one');
  const NEW_STYLE = '\n/* the new build */\n';
  const styleIsNew = (page) => page.evaluate(async (mark) => (await (await fetch('page.css')).text()).includes(mark),
                                              NEW_STYLE);
  const cacheNames = (page) => page.evaluate(() => caches.keys());
  // A profile whose pages can all be closed while the browser stays.
  await withSession(site, {policy: true, profile: true}, async (session) => {
    let page = session.page;
    await waitForTitle(page);
    await page.evaluate(() => navigator.serviceWorker.ready);
    // The first visit's page was loaded from the network; from now on the kept build serves it.
    await page.reload();
    await waitForTitle(page);
    if (!(await page.evaluate(() => navigator.serviceWorker.controller !== null))) fail('the page is not served by the worker');
    const [oldCache] = await cacheNames(page);
    fs.appendFileSync(path.join(site, 'page.css'), NEW_STYLE);
    const worker = path.join(site, 'service_worker.js');
    const oldWorker = fs.readFileSync(worker, 'utf8');
    const newWorker = oldWorker.replace(/'[0-9a-f]{16}'/, '\'0123456789abcdef\'');
    if (newWorker === oldWorker) fail('no build version in the service worker');
    fs.writeFileSync(worker, newWorker);
    await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
    await waitUntil('the new build\'s worker to be installed', async () =>
      (await cacheNames(page)).some((name) => name !== oldCache) &&
      page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.installing === null)));
    await page.reload();
    await waitForTitle(page);
    if (await styleIsNew(page)) fail('a page of the old build got a file of the new one');
    // The new build takes over once no page of the old one is left. A page opened while the browser
    // has not yet let go of the closed one is still the old build's: close it and open another.
    const context = page.context();
    const tookOver = async () => {
      const names = await cacheNames(page);
      return names.length === 1 && names[0] !== oldCache;
    };
    await waitUntil('the new build to take over', async () => {
      await page.close();
      page = await context.newPage();
      await page.goto(session.address);
      const until = Date.now() + TAKE_OVER_PATIENCE_MS;
      while (Date.now() < until) {
        if (await tookOver()) return true;
        await new Promise((resolve) => setTimeout(resolve, POLL_MS));
      }
      return false;
    });
    await page.reload();
    await waitForTitle(page);
    if (!(await styleIsNew(page))) fail('the new build\'s page.css is not served');
    session.page = page;
  });
}

async function installable(site) {
  step('installable: no installability errors, the manifest\'s icons load at their sizes');
  await withSession(site, {policy: true, profile: true}, async ({page}) => {
    await waitForTitle(page);
    const devtools = await page.context().newCDPSession(page);
    const {installabilityErrors} = await devtools.send('Page.getInstallabilityErrors');
    if (installabilityErrors.length > 0) fail(`installability errors: ${JSON.stringify(installabilityErrors)}`);
    const {url, data} = await devtools.send('Page.getAppManifest');
    const manifest = JSON.parse(data);
    if (manifest.display !== 'fullscreen' || manifest.orientation !== 'landscape') fail(`manifest ${data}`);
    const icons = await page.evaluate(async ({base, list}) => Promise.all(list.map(async (icon) => {
      const bitmap = await createImageBitmap(await (await fetch(new URL(icon.src, base))).blob());
      return {sizes: icon.sizes, loaded: `${bitmap.width}x${bitmap.height}`};
    })), {base: url, list: manifest.icons});
    for (const icon of icons) if (icon.loaded !== icon.sizes) fail(`icon of ${icon.sizes} loads as ${icon.loaded}`);
    for (const size of INSTALL_ICON_SIZES) {
      if (!icons.some((icon) => icon.sizes === `${size}x${size}`)) fail(`no icon of ${size} pixels`);
    }
  });
}

// Polls the page's progress text until the title; resolves to the texts seen before it.
async function progressBeforeTitle(page) {
  const seen = [];
  await waitUntil('the title on the slow network', async () => {
    const now = await page.evaluate(() => ({title: document.title, text: document.querySelector('#loading p')?.textContent}));
    if (now.title === TITLE) return true;
    if (now.text && seen.at(-1) !== now.text) seen.push(now.text);
    await new Promise((resolve) => setTimeout(resolve, POLL_MS));
    return false;
  }, 120000);
  return seen;
}

// On a host that cannot send the isolation headers the first visit runs the program on the page's
// thread; from the next one the service worker adds the headers and the program runs in its worker.
async function isolationFromServiceWorker(site) {
  step('no isolation headers from the server: the page\'s thread first, then the worker');
  await withSession(site, {policy: true, isolation: false}, async (session) => {
    const {page} = session;
    await waitForTitle(page);
    await checkProgramWay(page, 'page');
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();
    await waitForTitle(page);
    await checkProgramWay(page, 'worker');
    await showRuns(page);
  });
}

async function slowNetwork(site) {
  step('slow network: progress of one total before the title, the samples asked for at once, each file once');
  const asked = new Map();
  const slowDown = async (page) => {
    const devtools = await page.context().newCDPSession(page);
    await devtools.send('Network.enable');
    await devtools.send('Network.emulateNetworkConditions', SLOW_NETWORK);
    page.on('request', (request) => {
      const name = path.basename(new URL(request.url()).pathname);
      asked.set(name, (asked.get(name) || 0) + 1);
    });
  };
  await withSession(site, {policy: true, prepare: slowDown}, async ({page}) => {
    const seen = await progressBeforeTitle(page);
    const partway = seen.map((text) => PROGRESS_PATTERN.exec(text)).filter((m) => m && +m[1] > 0 && +m[1] < +m[2]);
    if (partway.length === 0) fail(`no progress shown before the title: ${JSON.stringify(seen)}`);
    // The whole total from the start, the bytes so far only growing.
    const arrived = partway.map((m) => +m[1]);
    if (new Set(partway.map((m) => m[2])).size !== 1 || arrived.some((n, i) => i > 0 && n < arrived[i - 1])) {
      fail(`progress: ${JSON.stringify(seen)}`);
    }
    console.log(`progress shown: ${seen[0]} ... ${seen.at(-1)} (${seen.length} steps)`);
    const timings = await page.evaluate((names) => names.map((name) => {
      const entry = performance.getEntriesByType('resource').find((e) => e.name.endsWith(`/${name}`));
      return entry ? [entry.startTime, entry.responseEnd] : null;
    }), SAMPLES);
    if (timings.includes(null)) fail(`samples without timings: ${JSON.stringify(timings)}`);
    const lastStart = Math.max(...timings.map((t) => t[0]));
    const firstEnd = Math.min(...timings.map((t) => t[1]));
    if (lastStart >= firstEnd) fail(`the samples came one after another: ${JSON.stringify(timings)}`);
    for (const name of [...PROGRAM_FILES.worker, ...SAMPLES]) {
      if (asked.get(name) !== 1) fail(`${name} asked for ${asked.get(name) || 0} times`);
    }
    for (const name of PROGRAM_FILES.page) {
      if (asked.has(name)) fail(`${name}, which the page does not run, asked for ${asked.get(name)} times`);
    }
  });
}

// A program file missing from the site: the page names it and says why, instead of staying black;
// in each way of running the program.
async function failedLoads() {
  const cases = [...PROGRAM_FILES.worker.map((name) => ({name, isolation: true})),
                 ...PROGRAM_FILES.page.map((name) => ({name, isolation: false}))];
  for (const {name, isolation} of cases) {
    step(`${name} missing: the page names it and the reason`);
    const site = siteFolder(buildDir, (dir) => fs.rmSync(path.join(dir, name)));
    try {
      await withSession(site, {policy: true, isolation}, async ({page}) => {
        const text = page.locator('#loading.failed p');
        await text.waitFor({state: 'visible', timeout: 30000});
        const said = await text.textContent();
        if (!said.includes(name) || !said.includes('404')) fail(`the page says "${said}"`);
      });
    } finally {
      fs.rmSync(site, {recursive: true, force: true});
    }
  }
}

siteFiles();
await strictPolicy();
const site = siteFolder(buildDir);
try {
  await offline(site);
  await isolationFromServiceWorker(site);
  await installable(site);
  await slowNetwork(site);
  await newBuild(site);
} finally {
  fs.rmSync(site, {recursive: true, force: true});
}
await failedLoads();
console.log('all site checks passed');
