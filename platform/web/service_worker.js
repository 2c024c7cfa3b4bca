// Keeps the site's files so that the show opens without a network after one visit. The build writes
// the cache's name from a hash of every file, so each build has its own cache. A new build's worker
// fills its cache while the old one still serves, and takes over only when no page of the old build
// is open (no skipWaiting, no claim): a page is never served files of two builds.
'use strict';

const CACHE_PREFIX = 'korvalen-';
const CACHE_NAME = CACHE_PREFIX + '@SITE_VERSION@';
const SITE_FILES = '@SITE_FILES@'.split(' ');
const PAGE = 'index.html';

// Revalidated with the server, so a copy in the browser's own cache from an older build is not kept.
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE_NAME).then(
      (cache) => cache.addAll(SITE_FILES.map((name) => new Request(name, {cache: 'no-cache'})))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
      names.filter((name) => name.startsWith(CACHE_PREFIX) && name !== CACHE_NAME)
           .map((name) => caches.delete(name)))));
});

// The site's own files come from the cache (the page also for its folder's address, with any query);
// anything else goes to the network as usual.
function keptName(request) {
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
  const name = url.pathname.slice(scope.pathname.length) || PAGE;
  return SITE_FILES.includes(name) ? name : null;
}

// The headers that make the page cross-origin isolated, so that the show can run in a worker with
// shared memory, also where the site's server cannot send them.
const ISOLATION_HEADERS = {'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp'};

function isolated(response) {
  if (response.type !== 'basic' && response.type !== 'default') return response;
  const headers = new Headers(response.headers);
  for (const [name, value] of Object.entries(ISOLATION_HEADERS)) headers.set(name, value);
  return new Response(response.body, {status: response.status, statusText: response.statusText, headers});
}

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  const name = keptName(event.request);
  if (!name) return;
  event.respondWith(caches.open(CACHE_NAME)
      .then((cache) => cache.match(name))
      .then((kept) => kept || fetch(event.request))
      .then(isolated));
});
