// Keeps the game's files so that a second visit plays offline. The build writes the
// version (a hash of the files) and the file list in; a new build replaces the cache.
const VERSION = '@VERSION@';
const FILES = @FILES@;
const CACHE = 'relayhaul-' + VERSION;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('relayhaul-') && k !== CACHE)
      .map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // The page's options live in its query: the cached page serves them all.
  event.respondWith(caches.open(CACHE)
    .then((c) => c.match(request, {ignoreSearch: true}))
    .then((hit) => hit || fetch(request)));
});
