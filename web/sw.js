// The page's service worker: keeps every file of one build in a cache of its own, so a
// second visit starts from it with or without a network. The page puts the program's files
// in that cache itself as it downloads them (web/index.html), so installing fetches only
// what is missing; a new build (a new version below) installs beside the old one, takes
// over, and drops the old cache.
'use strict';

// Written by the build (web/pack-site.mjs): the build's version and every file a visit needs.
const SITE = { version: 'unbuilt', files: [] };
const CACHE = `quaverly-${SITE.version}`;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    for (const file of SITE.files) {
      if (await cache.match(file)) continue;
      const response = await fetch(file, { cache: 'no-cache' });
      if (!response.ok) throw new Error(`${file}: HTTP ${response.status}`);
      await cache.put(file, response);
    }
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('quaverly-') && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// The page is one file whatever its query (?seed=, ?language=) says.
function cacheKey(request) {
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (request.mode === 'navigate' && (url.pathname === scope.pathname || url.pathname === `${scope.pathname}index.html`))
    return './';
  return request;
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const hit = await cache.match(cacheKey(request));
    return hit ?? fetch(request);
  })());
});
