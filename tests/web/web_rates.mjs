// Prints the browser figures of the show loop: loop passes per second and canvas frames shown per
// second in Debian's headless chromium, from loop_rate.html of the web build (the loop_rate tool).
//
// Usage: node web_rates.mjs BUILD_WEB_DIR [SECONDS]
import {Session, waitUntil} from './browser_session.mjs';

const RUN_TIMEOUT_MS = 60000;
const [buildDir, seconds = '10'] = process.argv.slice(2);

const session = await Session.open(buildDir, `loop_rate.html?arg=${encodeURIComponent(seconds)}`);
try {
  const {page} = session;
  const shownAtStart = await page.evaluate(() => ({frames: FireworksPage.framesShown(), at: performance.now()}));
  await waitUntil('the loop-rate report', async () => session.log.some((line) => line.includes('passes per second')),
                  RUN_TIMEOUT_MS);
  const shownAtEnd = await page.evaluate(() => ({frames: FireworksPage.framesShown(), at: performance.now()}));
  const report = session.log.find((line) => line.includes('passes per second'));
  const framesPerSecond = (shownAtEnd.frames - shownAtStart.frames) / ((shownAtEnd.at - shownAtStart.at) / 1000);
  console.log(`chromium: ${report}; ${framesPerSecond.toFixed(1)} canvas frames shown per second`);
} finally {
  await session.close();
}
