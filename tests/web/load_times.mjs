// Prints how long two builds of the page take to show the title on emulated mobile networks (DevTools'
// Fast 3G and Slow 3G), side by side in one run, each run in a fresh browser profile; and the bytes of
// a first visit to the second folder's site and of a second visit with the server stopped.
//
// Usage: node load_times.mjs BEFORE_FOLDER AFTER_FOLDER [RUNS]
//   e.g. an older build's build-web/ against build-web/site/; RUNS per network and build (3).
import {Session, waitUntil} from './browser_session.mjs';

const [beforeDir, afterDir, runsText = '3'] = process.argv.slice(2);
const RUNS = Number(runsText);
const TIMEOUT_MS = 180000;
const SETTLE_MS = 1000;   // for the last requests' sizes to come in
// DevTools' presets: latency in ms, throughput in bytes per second.
const NETWORKS = {
  'Fast 3G': {offline: false, latency: 562.5, downloadThroughput: 180000, uploadThroughput: 84375},
  'Slow 3G': {offline: false, latency: 2000, downloadThroughput: 50000, uploadThroughput: 50000},
};

// Records when the page's title becomes the show's, in ms from the start of navigation (runs in the
// page, so it names its values itself).
function watchTitle() {
  const timer = setInterval(() => {
    if (document.title !== 'Korvalen 2009') return;
    window.titleShownAt = performance.now();
    clearInterval(timer);
  }, 5);
}

const throttle = (conditions) => async (page) => {
  const devtools = await page.context().newCDPSession(page);
  await devtools.send('Network.enable');
  await devtools.send('Network.emulateNetworkConditions', conditions);
};

async function timeToTitle(dir, conditions) {
  const session = await Session.open(dir, 'index.html', watchTitle, {prepare: throttle(conditions)});
  try {
    await waitUntil('the title', () => session.page.evaluate(() => window.titleShownAt !== undefined), TIMEOUT_MS);
    return await session.page.evaluate(() => window.titleShownAt);
  } finally {
    await session.close();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function loadTimes() {
  for (const [network, conditions] of Object.entries(NETWORKS)) {
    const times = {before: [], after: []};
    for (let run = 0; run < RUNS; ++run) {
      times.before.push(await timeToTitle(beforeDir, conditions));
      times.after.push(await timeToTitle(afterDir, conditions));
    }
    const before = median(times.before);
    const after = median(times.after);
    console.log(`${network}: time to the title, median of ${RUNS}: before ${(before / 1000).toFixed(2)} s, ` +
                `after ${(after / 1000).toFixed(2)} s, ratio ${(after / before).toFixed(2)} ` +
                `(before ${times.before.map((t) => (t / 1000).toFixed(2)).join(' ')}; ` +
                `after ${times.after.map((t) => (t / 1000).toFixed(2)).join(' ')})`);
  }
}

// Bytes that crossed the network for the page and its service worker (headers included); requests
// answered by the service worker cost none.
function countBytes(context, tally) {
  context.on('requestfinished', async (request) => {
    const response = await request.response();
    if (response && response.fromServiceWorker()) {
      ++tally.fromWorker;
      return;
    }
    const sizes = await request.sizes();
    tally.bytes += sizes.requestHeadersSize + sizes.responseHeadersSize + sizes.responseBodySize;
    ++tally.requests;
  });
}

async function visitBytes() {
  const first = {bytes: 0, requests: 0, fromWorker: 0};
  const second = {bytes: 0, requests: 0, fromWorker: 0};
  const titleShown = (page) => page.evaluate(() => window.titleShownAt !== undefined);
  const session = await Session.open(afterDir, 'index.html', watchTitle,
                                     {profile: true, prepare: (page) => countBytes(page.context(), first)});
  try {
    const {page} = session;
    await waitUntil('the title', () => titleShown(page));
    await page.evaluate(() => navigator.serviceWorker.ready);
    await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
    page.context().removeAllListeners('requestfinished');
    await session.stopServer();
    countBytes(page.context(), second);
    await page.reload();
    await waitUntil('the title offline', () => titleShown(page));
    await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
  } finally {
    await session.close();
  }
  const kilobytes = (n) => (n / 1024).toFixed(1);
  console.log(`first visit: ${kilobytes(first.bytes)} KiB in ${first.requests} requests over the network`);
  console.log(`second visit, server stopped: ${kilobytes(second.bytes)} KiB in ${second.requests} requests over ` +
              `the network, ${second.fromWorker} answered by the service worker`);
}

await loadTimes();
await visitBytes();
