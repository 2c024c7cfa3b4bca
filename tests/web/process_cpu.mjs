// Processor time of the processes this node process started, directly or not (a browser and all its
// helper processes), read from /proc: for the CPU a browser uses while a page runs.
import fs from 'node:fs';

const TICKS_PER_SECOND = 100;   // USER_HZ on Linux
// Started beside the browsers, not part of them: the site's server, the private X and sound servers.
const NOT_THE_BROWSER = new Set(['python3', 'Xvfb', 'pulseaudio']);

function readStat(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const close = text.lastIndexOf(')');
    const name = text.slice(text.indexOf('(') + 1, close);
    const fields = text.slice(close + 2).split(' ');
    // Fields after the name: state, ppid, ..., utime (12th), stime (13th).
    return {pid: Number(pid), name, parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12])};
  } catch {
    return null;   // it ended meanwhile
  }
}

// As one text: chromium's processes rewrite theirs with spaces between the arguments.
function commandLine(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').replaceAll('\0', ' ');
  } catch {
    return '';
  }
}

// Every process below this one, with its CPU ticks so far.
function descendants() {
  const all = fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(readStat).filter(Boolean);
  const children = new Map();
  for (const process of all) {
    if (!children.has(process.parent)) children.set(process.parent, []);
    children.get(process.parent).push(process);
  }
  const found = [];
  const queue = [...(children.get(globalThis.process.pid) || [])];
  while (queue.length > 0) {
    const next = queue.shift();
    found.push(next);
    queue.push(...(children.get(next.pid) || []));
  }
  return found;
}

// CPU seconds so far of the browser's processes; `which`: 'browser' (all of them) or 'renderer'
// (chromium's page processes only).
export function browserCpuSeconds(which = 'browser') {
  let ticks = 0;
  for (const process of descendants()) {
    if (NOT_THE_BROWSER.has(process.name)) continue;
    if (which === 'renderer' && !commandLine(process.pid).includes(' --type=renderer')) continue;
    ticks += process.ticks;
  }
  return ticks / TICKS_PER_SECOND;
}

// Measures from now: cores() gives the CPU used since, in cores (1.0 = one core busy all the time).
export function startCpuWatch(which = 'browser') {
  const cpu = browserCpuSeconds(which);
  const at = performance.now();
  return {cores: () => (browserCpuSeconds(which) - cpu) / ((performance.now() - at) / 1000)};
}

