// The site's service worker. The app shell (the page, its script, the module and its bundle,
// the icons) is served from the cache first, so the app opens offline after one visit; the
// content server's documents and the streams go to the network first (a stale web switch
// would say the wrong thing) and fall back to what was cached. A new site comes with a new
// version, whose install caches the new shell and whose activation drops the old caches.
'use strict';
const VERSION = '@VERSION@';
const SHELL = 'shell-' + VERSION, CONTENT = 'content-' + VERSION;
const SHELL_FILES = [@SHELL_FILES@];

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(SHELL).then((c) => c.addAll(SHELL_FILES)).then(() => self.skipWaiting()));
});
self.addEventListener('activate', (e) => {
  e.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k !== SHELL && k !== CONTENT).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

function isContent(url) {
  return url.origin !== self.location.origin || url.pathname.includes('/content/');
}

self.addEventListener('fetch', (e) => {
  const request = e.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  // Videos are asked for in ranges, which the cache does not answer: the network's alone.
  if (request.headers.has('range') || /\.(mp4|webm)$/.test(url.pathname)) return;
  if (isContent(url)) {
    e.respondWith(fetch(request).then((r) => {
      if (r.ok) { const copy = r.clone(); caches.open(CONTENT).then((c) => c.put(request, copy)); }
      return r;
    }).catch(() => caches.match(request).then((r) => r || Response.error())));
    return;
  }
  e.respondWith(caches.match(request, { ignoreSearch: true }).then((r) => r || fetch(request)));
});
