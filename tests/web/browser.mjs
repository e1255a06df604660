// What the browser tests and the bench share: Debian's Chromium driven by playwright-core
// (never a browser of Playwright's own), a phone's viewport, touch and pixel ratio, the
// fake camera, the site served by tools/web_serve.py, and the app asked by the names
// scenario scripts use (window.mvProbe).
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const nodeDir = process.env.MV_WEB_NODE || 'build-web/node';
export const { chromium } = createRequire(path.resolve(nodeDir, 'package.json'))('playwright-core');
export const site = process.env.MV_WEB_SITE || 'build-web/site';

// A Pixel-class phone.
export const phone = { viewport: { width: 412, height: 839 }, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true };

export function chromiumPath() {
  for (const dir of (process.env.PATH || '').split(':')) {
    const p = path.join(dir, 'chromium');
    if (fs.existsSync(p)) return p;
  }
  throw new Error('no chromium in PATH (apt-get install chromium)');
}

// The site on a loopback port; stop() ends the server (the content server down, offline).
export async function serve(dir = site) {
  const portFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'mv-web-')), 'port');
  const child = spawn('python3', ['tools/web_serve.py', dir, '--port-file', portFile], { stdio: ['ignore', 'ignore', 'inherit'] });
  for (let i = 0; i < 200 && !fs.existsSync(portFile); i++) await new Promise((r) => setTimeout(r, 25));
  if (!fs.existsSync(portFile)) throw new Error('the web server did not start');
  const port = fs.readFileSync(portFile, 'utf8').trim();
  return {
    url: `http://127.0.0.1:${port}/`,
    stop: () => new Promise((r) => { if (child.exitCode !== null) r(); else { child.once('exit', r); child.kill(); } }),
  };
}

// Chromium's switches for a camera that films `y4m` (none: no camera switches at all).
export function cameraArgs(y4m) {
  return y4m ? ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream', `--use-file-for-fake-video-capture=${y4m}`] : [];
}

// A browser with a profile of its own (the service worker and installability need one).
export async function launch({ args = [], profile } = {}) {
  const dir = profile || fs.mkdtempSync(path.join(os.tmpdir(), 'mv-profile-'));
  const context = await chromium.launchPersistentContext(dir, {
    executablePath: chromiumPath(), headless: true, ...phone,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', ...args],
  });
  return { context, profile: dir };
}

// The app, asked (see hosts/web/WebProbe.cpp).
export const probe = (page, question) => page.evaluate((q) => window.mvProbe(q), question);
export const trace = (page) => page.evaluate(() => window.mvTrace.slice());

export async function waitFor(page, what, test, seconds = 20) {
  const until = Date.now() + seconds * 1000;
  for (;;) {
    const got = await test();
    if (got) return got;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await page.waitForTimeout(50);
  }
}

export async function waitState(page, name, seconds) {
  return waitFor(page, `state ${name}`, async () => {
    const t = await page.evaluate(() => window.mvTrace ? window.mvTrace.filter((l) => l.startsWith('state ')).pop() : null);
    return t === `state ${name}`;
  }, seconds);
}

export async function waitStarted(page, seconds = 20) {
  return waitFor(page, 'the app to start', () => page.evaluate(() => !!(window.mvTrace && window.mvTrace.some((l) => l.startsWith('started')))), seconds);
}

// A finger's tap on a UI element by its scenario name, once it stands still (a view's way in
// slides its buttons into place).
export async function tap(page, target) {
  let at = await probe(page, `rect ${target}`);
  for (let i = 0; i < 60; i++) {
    if (at.startsWith('error')) throw new Error(`${target}: ${at}`);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const again = await probe(page, `rect ${target}`);
    if (again === at) break;
    at = again;
  }
  const [x, y] = at.split(' ').map(Number);
  await page.touchscreen.tap(x, y);
  await page.waitForTimeout(120);
}

export async function shown(page, target) { return (await probe(page, `shown ${target}`)) === '1'; }

// The canvas's picture (RGBA, device pixels) and a pixel of it.
export async function canvasPicture(page) {
  return page.evaluate(() => {
    const c = document.getElementById('screen');
    if (window.Module && Module._mv_redraw) Module._mv_redraw(); // the canvas keeps no copy once shown
    const o = document.createElement('canvas');
    o.width = c.width; o.height = c.height;
    const g = o.getContext('2d');
    g.drawImage(c, 0, 0);
    const d = g.getImageData(0, 0, o.width, o.height).data;
    let lit = 0;
    for (let i = 0; i < d.length; i += 4 * 97) if (d[i] + d[i + 1] + d[i + 2] > 60) lit++;
    const at = (x, y) => { const i = (y * o.width + x) * 4; return d[i] + d[i + 1] + d[i + 2]; };
    const mid = o.height >> 1;
    return { width: o.width, height: o.height, litShare: lit / (d.length / (4 * 97)),
             leftDark: at(4, mid) === 0, centreLit: at(o.width >> 1, mid) > 30 };
  });
}

// A first launch through the terms to the menu.
export async function toMenu(page) {
  await waitState(page, 'Abstract_Terms', 25);
  await tap(page, 'userTermUI.btn[1]');
  await waitState(page, 'Abstract_Main', 5);
}
