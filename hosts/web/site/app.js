// The page around the app's module (moonvale.js): the store and the album in IndexedDB, the
// canvas at the device's pixel size, pointers and the back key (through history, one entry a
// screen), fetch for the app's HTTP, the notice line, the service worker. The module calls in
// through Module.mvHost (hosts/web/WebBridge.cpp); the page calls the module's mv_* functions.
'use strict';
window.Module = window.Module || {};
(function () {
  const canvas = document.getElementById('screen');
  const noticeLine = document.getElementById('notice');
  const albumButton = document.getElementById('album');
  const closedPage = document.getElementById('closed');
  const query = new URLSearchParams(location.search);
  const trace = [];         // every effect and log line of the app, for tests and the bench
  const frames = { presents: 0, times: [], paintMs: [] };
  window.mvTrace = trace;
  window.mvFrames = frames;
  window.mvStarted = performance.now();

  // ---- IndexedDB: one database, a store of the data folder's files and the album --------
  const DB = 'moonvale-ar', FILES = 'files', ALBUM = 'album';
  function openDb() {
    return new Promise((resolve, reject) => {
      let r;
      try { r = indexedDB.open(DB, 1); } catch (e) { reject(e); return; }
      r.onupgradeneeded = () => {
        r.result.createObjectStore(FILES);
        r.result.createObjectStore(ALBUM, { keyPath: 'name' });
      };
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
  }
  let db = null;
  function allFiles() {
    return new Promise((resolve, reject) => {
      const out = {}, t = db.transaction(FILES, 'readonly'), s = t.objectStore(FILES);
      const c = s.openCursor();
      c.onsuccess = () => { const k = c.result; if (k) { out[k.key] = k.value; k.continue(); } };
      t.oncomplete = () => resolve(out);
      t.onerror = () => reject(t.error);
    });
  }

  function setNotice(line) { noticeLine.textContent = line; }

  // ---- the canvas at the device's pixel size --------------------------------------------
  function canvasPixels() {
    const ratio = window.devicePixelRatio || 1;
    const r = canvas.getBoundingClientRect();
    return [Math.max(1, Math.round(r.width * ratio)), Math.max(1, Math.round(r.height * ratio))];
  }
  function fitCanvas() {
    const [w, h] = canvasPixels();
    if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
  }
  fitCanvas();

  // ---- history: one entry a screen --------------------------------------------------------
  const screens = [];      // the screens the history entries stand for, oldest first
  let ignorePops = 0;      // pops the page made itself
  // The streaming screen says when the page is offline (the show needs the network).
  const OFFLINE = 'You are offline: the show plays once the network is back.';
  function offlineLine() {
    const streaming = screens[screens.length - 1] === 'Abstract_Upload';
    if (streaming && !navigator.onLine) setNotice(OFFLINE);
    else if (noticeLine.textContent === OFFLINE) setNotice('');
  }
  function screenEntered(name) {
    screenChanged(name);
    offlineLine();
  }
  function screenChanged(name) {
    if (screens.length && screens[screens.length - 1] === name) return;
    if (screens.length >= 2 && screens[screens.length - 2] === name) {
      // The app went back itself: so does the history.
      screens.pop();
      ignorePops++;
      history.back();
      return;
    }
    screens.push(name);
    if (screens.length === 1) history.replaceState({ screen: name, depth: 0 }, '');
    else history.pushState({ screen: name, depth: screens.length - 1 }, '');
  }
  window.addEventListener('popstate', () => {
    if (ignorePops > 0) { ignorePops--; host.trace('history back (the app\'s)'); return; }
    host.trace('history back');
    // The phone's back button, which the app answers on its screen (with the exit pop-up):
    // the entry comes back, so the page is never left by it; a screen the app then changes
    // to makes its own entry.
    history.pushState({ screen: screens[screens.length - 1], depth: screens.length - 1 }, '');
    pressBack();
  });
  function pressBack() {
    if (!Module.calledRun) return;
    Module._mv_back(1);
    requestAnimationFrame(() => Module._mv_back(0));
  }

  // ---- the module's host object ------------------------------------------------------------
  const encoder = new TextEncoder();
  function toModule(bytes) {
    const p = Module._malloc(bytes.length + 1);
    HEAPU8().set(bytes, p);
    HEAPU8()[p + bytes.length] = 0;
    return p;
  }
  function HEAPU8() { return Module.HEAPU8; }
  function callString(fn, text, ...rest) {
    const p = toModule(encoder.encode(text));
    try { return fn(p, ...rest); } finally { Module._free(p); }
  }

  const host = {
    canvasPixels() { fitCanvas(); return [canvas.width, canvas.height]; },
    screenEntered,
    trace(line) { trace.push(line); if (query.has('trace')) console.log('mv: ' + line); },
    notice: setNotice,
    presented(frame, presents, ms) {
      frames.presents = presents;
      frames.times.push(performance.now());
      frames.paintMs.push(ms);
      if (frames.times.length > 4000) { frames.times.splice(1, 2000); frames.paintMs.splice(1, 2000); }
    },
    persistData(folder) {
      if (!db) return;
      // The folder's files whole, in one transaction: IndexedDB keeps all or nothing.
      const t = db.transaction(FILES, 'readwrite'), s = t.objectStore(FILES);
      for (const name of Module.FS.readdir(folder)) {
        if (name === '.' || name === '..') continue;
        const path = folder + '/' + name;
        if (Module.FS.isFile(Module.FS.stat(path).mode)) s.put(Module.FS.readFile(path), name);
      }
      t.onerror = () => setNotice('Settings could not be kept: ' + (t.error && t.error.message));
    },
    fetch(id, url) {
      fetch(url, { cache: 'no-cache' }).then(async (r) => {
        const body = new Uint8Array(await r.arrayBuffer());
        const b = toModule(body);
        const e = toModule(new Uint8Array(1));
        Module._mv_http_done(id, r.status, b, body.length, e);
        Module._free(b); Module._free(e);
      }).catch((err) => {
        const e = toModule(encoder.encode('fetch failed: ' + (err && err.message || err)));
        Module._mv_http_done(id, 0, 0, 0, e);
        Module._free(e);
      });
    },
    galleryPut(album, name, bytes) {
      const picture = { name: album + '/' + name, album, file: name, saved: Date.now(), png: new Blob([bytes], { type: 'image/png' }) };
      const fail = (why) => callString(Module._mv_notice_gallery_failed, String(why));
      if (!db) { fail('no storage in this browser'); return; }
      const t = db.transaction(ALBUM, 'readwrite');
      t.objectStore(ALBUM).add(picture);
      t.oncomplete = () => { host.trace('album kept ' + picture.name); offer(picture); };
      t.onerror = () => fail(t.error && t.error.message);
    },
    openTab(url) { window.open(url, '_blank', 'noopener'); },
    closed() { closedPage.hidden = false; host.trace('closed'); },
  };
  Module.mvHost = host;

  // A kept picture, offered to the phone: the share sheet with the file where the browser
  // shares files, else a download.
  let offerTimer = 0;
  function offer(picture) {
    const file = new File([picture.png], picture.file, { type: 'image/png' });
    const canShare = navigator.canShare && navigator.canShare({ files: [file] });
    albumButton.textContent = canShare ? 'Saved \u2014 Share' : 'Saved \u2014 Download';
    albumButton.hidden = false;
    albumButton.onclick = () => {
      albumButton.hidden = true;
      if (canShare) { navigator.share({ files: [file], title: 'Moonvale AR' }).catch(() => {}); return; }
      const a = document.createElement('a');
      a.href = URL.createObjectURL(picture.png);
      a.download = picture.file;
      a.click();
      setTimeout(() => URL.revokeObjectURL(a.href), 10000);
    };
    clearTimeout(offerTimer);
    offerTimer = setTimeout(() => { albumButton.hidden = true; }, 6000);
  }
  // What the tests ask of the app, by the names scenario scripts use (hosts/web/WebProbe.cpp).
  window.mvProbe = (question) => {
    if (!Module.calledRun) return 'error not started';
    return callString((p) => Module.UTF8ToString(Module._mv_probe(p)), question);
  };
  window.mvAlbum = () => new Promise((resolve) => {
    if (!db) { resolve([]); return; }
    const r = db.transaction(ALBUM, 'readonly').objectStore(ALBUM).getAll();
    r.onsuccess = () => resolve(r.result.map((p) => ({ name: p.name, size: p.png.size })));
    r.onerror = () => resolve([]);
  });

  // ---- pointers, keys, the page's life -----------------------------------------------------
  const kinds = { pointerdown: 0, pointermove: 1, pointerup: 2, pointercancel: 2 };
  for (const type of Object.keys(kinds)) {
    canvas.addEventListener(type, (e) => {
      if (!Module.calledRun) return;
      if (type === 'pointerdown') canvas.setPointerCapture(e.pointerId);
      const r = canvas.getBoundingClientRect();
      Module._mv_pointer(kinds[type], e.pointerId, e.clientX - r.left, e.clientY - r.top);
      e.preventDefault();
    }, { passive: false });
  }
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  window.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && !e.repeat && Module.calledRun) { Module._mv_back(1); e.preventDefault(); }
  });
  window.addEventListener('keyup', (e) => { if (e.key === 'Escape' && Module.calledRun) Module._mv_back(0); });
  document.addEventListener('visibilitychange', () => { if (Module.calledRun) Module._mv_visibility(document.hidden ? 1 : 0); });
  window.addEventListener('online', () => { if (Module.calledRun) Module._mv_online(1); offlineLine(); });
  window.addEventListener('offline', () => { if (Module.calledRun) Module._mv_online(0); offlineLine(); });
  const resized = () => { fitCanvas(); if (Module.calledRun) Module._mv_resized(); };
  window.addEventListener('resize', resized);
  if (screen.orientation) screen.orientation.addEventListener('change', resized);
  closedPage.addEventListener('click', () => { closedPage.hidden = true; screens.length = 0; Module._mv_relaunch(); });

  // ---- start: the store's files into the module, then the app -------------------------------
  // The settings to the module as (where given, key, value) words, settings.js first and the
  // page's address after it, so that the address wins; the module checks each (WebMain.cpp).
  const SETTINGS = ['content-url', 'fov', 'camera-calibration', 'marker-width', 'floor-height'];
  const given = { 'content-url': new URL('content', location.href).href };
  const args = ['the site', 'content-url', given['content-url']];
  for (const [from, get] of [['settings.js', (k) => window.mvSettings && window.mvSettings[k]], ["the page's address", (k) => query.get(k)]]) {
    for (const key of SETTINGS) {
      const v = get(key);
      if (v === undefined || v === null || v === '') continue;
      given[key] = String(v);
      args.push(from, key, String(v));
    }
  }
  Module.arguments = args;
  Module.canvas = canvas;
  Module.print = (t) => host.trace('out ' + t);
  Module.printErr = (t) => host.trace('err ' + t);
  Module.preRun = [() => {
    Module.addRunDependency('store');
    Module.FS.mkdir('/data');
    openDb().then(async (d) => {
      db = d;
      const files = await allFiles();
      for (const [name, bytes] of Object.entries(files)) Module.FS.writeFile('/data/' + name, bytes);
    }).catch((e) => {
      db = null;
      setNotice('This browser keeps no settings here (' + (e && e.message || e) + ').');
    }).finally(() => Module.removeRunDependency('store'));
  }];
  // The page's media and camera scripts load while the module compiles, not after it.
  const services = Promise.all([import('./media.js'), import('./camera.js')]);
  Module.onRuntimeInitialized = () => services.then(([media, camera]) => {
    media.createMediaService(Module);
    const cam = camera.createCameraService(Module, { onNotice: setNotice, floorBelow: Number(given['floor-height'] || 1.4) }); // its page calls are set before main
    camera.createOrientationService(Module);
    Module.callMain(Module.arguments);
    host.trace('started ' + Math.round(performance.now()));
    cam.then((c) => { window.mvCamera = c; if (c.failure) setNotice(c.failure); });
  });

  const module = document.createElement('script');
  module.src = 'moonvale.js';
  module.onerror = () => setNotice('The app could not be loaded.');
  document.body.appendChild(module);

  if ('serviceWorker' in navigator && !query.has('no-sw'))
    navigator.serviceWorker.register('sw.js').catch((e) => host.trace('log service worker: ' + e.message));
})();
