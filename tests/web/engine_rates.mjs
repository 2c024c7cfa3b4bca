// Prints the show loop's passes per second, the canvas frames shown per second and the processor
// time of the whole browser (all its processes, in cores) in one engine (chromium, firefox or
// webkit), from loop_rate.html of a web build (the loop_rate tool), and which way the program ran
// (in the page's worker, or on the page's thread).
//
// Usage: node engine_rates.mjs ENGINE BUILD_WEB_DIR [SECONDS] [page]
// The frames and the CPU are measured from 3 s after the first frame, the passes over the whole run.
// With "page" the site is served without the cross-origin isolation headers, so the page runs the
// program on its own thread.
import {Session, fail, serve, waitUntil} from './browser_session.mjs';
import {FirefoxBrowser, PrivateSound, PrivateXServer, WebKitBrowser} from './engines.mjs';
import {startCpuWatch} from './process_cpu.mjs';

const [engine, buildDir, seconds = '10', way = 'worker'] = process.argv.slice(2);
const isolation = way !== 'page';
const RUN_TIMEOUT_MS = 120000;
const SETTLE_MS = 3000;
const pageName = `loop_rate.html?arg=${encodeURIComponent(seconds)}`;

// The tool prints its report at the end; the page's console is read the same way in every engine.
async function measure(page) {
  await waitUntil('the program', () => page.evaluate(() => typeof FireworksPage === 'object' && FireworksPage.framesShown() > 0));
  await page.evaluate(() => {
    window.reportLines = [];
    const log = console.log;
    console.log = (...parts) => {
      window.reportLines.push(parts.join(' '));
      log(...parts);
    };
  });
  const read = () => page.evaluate(() => ({frames: FireworksPage.framesShown(), at: performance.now(),
    report: window.reportLines.find((line) => line.includes('passes per second')) || null}));
  // The first seconds compile the program's hot code in the background: the CPU is measured after.
  await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
  const first = await read();
  const cpu = startCpuWatch();
  let last = first;
  let cores = 0;
  await waitUntil('the loop-rate report', async () => {
    const now = await read();
    if (now.report) return true;
    last = now;
    cores = cpu.cores();
    return false;
  }, RUN_TIMEOUT_MS);
  const {report} = await read();
  // An older build (measured beside this one by bench/web_cpu.sh) may not say who draws.
  const way = await page.evaluate(() => `${FireworksPage.programWay()}, canvas in the ` +
                                        `${FireworksPage.canvasWay ? FireworksPage.canvasWay() : 'page'}`);
  const framesPerSecond = (last.frames - first.frames) / ((last.at - first.at) / 1000);
  console.log(`${engine} (${way}): ${report}; ${framesPerSecond.toFixed(1)} canvas frames shown per second; ` +
              `browser ${cores.toFixed(3)} cores`);
}

const services = [];
try {
  if (engine === 'chromium') {
    const session = await Session.open(buildDir, pageName, null, {isolation});
    try {
      await measure(session.page);
    } finally {
      await session.close();
    }
  } else if (engine === 'firefox' || engine === 'webkit') {
    const {server, address} = await serve(buildDir, {isolation});
    services.push({stop: () => server.kill()});
    const sound = await PrivateSound.start();
    services.push(sound);
    let browser = null;
    if (engine === 'firefox') {
      browser = await FirefoxBrowser.open(address + pageName, sound.env);
    } else {
      const x = await PrivateXServer.start();
      services.push(x);
      browser = await WebKitBrowser.open(address + pageName, x.display, sound.env);
    }
    try {
      await measure(browser.page);
    } finally {
      await browser.close();
    }
  } else {
    fail(`unknown engine ${engine}: chromium, firefox or webkit`);
  }
} finally {
  for (const service of services.reverse()) service.stop();
}
