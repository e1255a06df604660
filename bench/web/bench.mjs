// The web page's figures, against the site served on loopback in headless Chromium as a
// phone (tests/web/browser.mjs): bytes transferred before the first frame (compressed,
// videos excluded) and the time to the first frame, cold and from the service worker;
// frames presented per second on each screen (the page's own presents) beside the session's
// frames; the page's memory over MINUTES on the scan screen.
//
//   node bench/web/bench.mjs [MINUTES]      (tools/web-bench.sh builds the site first)
import { cameraArgs, launch, serve, tap, toMenu, waitFor, waitStarted, waitState } from '../../tests/web/browser.mjs';

const minutes = Number(process.argv[2] || 2);
const y4m = process.env.MV_WEB_CAMERA || '';
const server = await serve();

async function firstFrame(page) {
  await waitFor(page, 'the first frame', () => page.evaluate(() => window.mvFrames && window.mvFrames.presents > 0), 30);
  return page.evaluate(() => {
    const first = window.mvFrames.times[0];
    let bytes = 0;
    const nav = performance.getEntriesByType('navigation')[0];
    if (nav) bytes += nav.transferSize;
    for (const r of performance.getEntriesByType('resource'))
      if (r.responseEnd <= first && !/\.(mp4|webm)$/.test(r.name)) bytes += r.transferSize;
    return { ms: first, bytes };
  });
}

// Presents and session frames over `seconds` of the screen as it is, and where a present's
// time went (the renderer's sums: presents, frames painted, camera pictures taken up, then
// milliseconds painting, taking the frame up, taking the camera up, drawing, then pixels taken
// up, session frames and their milliseconds).
const mark = (page) => page.evaluate(() => [window.mvFrames.presents, window.mvProbe('frame'), performance.now(), window.mvFrames.paintMs.length,
  window.mvProbe('present')]);
async function rate(page, seconds, before) {
  before = before || await mark(page);
  await page.waitForTimeout(seconds * 1000);
  const after = await mark(page);
  const paint = await page.evaluate((from) => window.mvFrames.paintMs.slice(from), before[3]);
  const s = (after[2] - before[2]) / 1000;
  const frames = Number(after[1].split(' ')[0]) - Number(before[1].split(' ')[0]);
  const median = paint.length ? paint.sort((a, b) => a - b)[paint.length >> 1] : 0;
  if (after[4].startsWith('error')) return { presents: (after[0] - before[0]) / s, frames: frames / s, paint: median, split: 'no split (an older page)' };
  const [a, b] = [after[4], before[4]].map((x) => x.split(' ').map(Number));
  const d = a.map((v, i) => v - b[i]);
  const per = (v, n) => (n ? v / n : 0).toFixed(1);
  const split = `paint ${per(d[3], d[0])} / frame upload ${per(d[4], d[0])} / camera upload ${per(d[5], d[0])} / draw calls ${per(d[6], d[0])} ms a present; ` +
    `${d[1]} frames painted, ${d[2]} camera pictures, ${(d[1] ? d[7] / d[1] / 1e6 : 0).toFixed(2)} M pixels taken up a painted frame; a session frame ${per(d[9], d[8])} ms`;
  return { presents: (after[0] - before[0]) / s, frames: frames / s, paint: median, split };
}

// What the page holds: the module's memory, and the script's heap once its garbage is
// collected (what is still reachable: a heap read between collections grows with garbage).
let devtools;
const memory = async (page) => {
  devtools ??= await page.context().newCDPSession(page);
  await devtools.send('HeapProfiler.collectGarbage');
  return page.evaluate(() => ({
    wasm: Module.HEAPU8.length, js: performance.memory ? performance.memory.usedJSHeapSize : 0,
  }));
};

// What the canvas itself allows: drawn again every animation frame for two seconds (the
// frame, and the camera's picture where it shows, composed; nothing painted or taken up), as
// many as come.
const redrawRate = (page) => page.evaluate(() => new Promise((done) => {
  if (!Module._mv_redraw) { done(0); return; }
  let n = 0;
  const t0 = performance.now();
  const step = () => {
    Module._mv_redraw();
    n++;
    if (performance.now() - t0 < 2000) requestAnimationFrame(step); else done(n / ((performance.now() - t0) / 1000));
  };
  requestAnimationFrame(step);
}));
const fmtRate = (r) => [r.presents.toFixed(1), r.frames.toFixed(1), r.paint.toFixed(1), r.split];
const rows = [];
const { context } = await launch({ args: ['--enable-precise-memory-info', ...cameraArgs(y4m)] });
let page = context.pages()[0] || await context.newPage();
await page.goto(server.url);
const cold = await firstFrame(page);
rows.push(['first frame, cold', `${cold.ms.toFixed(0)} ms`, `${(cold.bytes / 1e6).toFixed(2)} MB transferred before it (compressed, videos excluded)`]);
await waitStarted(page);
rows.push(['splash (a still picture)', ...fmtRate(await rate(page, 2))]);
await toMenu(page);
await page.waitForTimeout(1500);
rows.push(['menu', ...fmtRate(await rate(page, 3))]);
const menuRedraws = await redrawRate(page);
if (menuRedraws) rows.push(['menu: the canvas drawn again every animation frame (no paint, no upload)', `${menuRedraws.toFixed(1)} presents/s`, 'what the canvas allows on a still screen']);
// Something that moves: the moon's shine, then the cover into a mode.
let from = await mark(page);
await tap(page, 'mainUI.btn[5]');
rows.push(['menu, the moon shining (an animation)', ...fmtRate(await rate(page, 1, from))]);
await page.waitForTimeout(2000);
from = await mark(page);
await tap(page, 'mainUI.btn[2]');
rows.push(['menu into scan (the cover moving)', ...fmtRate(await rate(page, 1, from))]);
await waitState(page, 'Abstract_Scan', 5);
await page.waitForTimeout(1500);
const toReport = () => page.evaluate(() => (window.mvCamera ? window.mvCamera.stats().framesToReport.length : 0));
const reportedFrom = await toReport();
rows.push(['scan', ...fmtRate(await rate(page, 3))]);
// A camera picture's way to the canvas, in the page's animation frames: from the frame it
// came in to the frame that takes up its findings, which draws it and the content posed
// from it (the renderer presents a picture in the frame it is shown).
const frames = await page.evaluate((from) => (window.mvCamera ? window.mvCamera.stats().framesToReport.slice(from) : []), reportedFrom);
if (frames.length)
  rows.push(['scan: a camera picture to the frame showing it and its content', `${(frames.filter((f) => f <= 2).length / frames.length * 100).toFixed(0)} % within 2 frames`,
    `mean ${(frames.reduce((a, b) => a + b, 0) / frames.length).toFixed(2)} frames, ${frames.length} pictures, at most ${Math.max(...frames)}`]);
const redraws = await redrawRate(page);
if (redraws) rows.push(['scan: the canvas drawn again every animation frame (no paint, no upload)', `${redraws.toFixed(1)} presents/s`, 'what the canvas allows beside the scan screen\'s own work']);
await tap(page, 'arScanUI.btn[0]');
await waitState(page, 'Abstract_Main', 5);
await page.waitForTimeout(3500);
await tap(page, 'mainUI.btn[1]');
await waitState(page, 'Abstract_Photo', 5);
await page.waitForTimeout(1800);
rows.push(['photo', ...fmtRate(await rate(page, 3))]);
await tap(page, 'arPhotoUI.btn[0]');
await waitState(page, 'Abstract_Main', 5);
await page.waitForTimeout(3500);
await tap(page, 'mainUI.btn[6]');
await waitState(page, 'Abstract_Upload', 5);
await page.waitForTimeout(1800);
rows.push(['streaming', ...fmtRate(await rate(page, 3))]);

// From the service worker: the same page opened again once the worker holds the shell.
await page.evaluate(() => navigator.serviceWorker.ready);
await page.waitForTimeout(500);
const warmPage = await context.newPage();
await warmPage.goto(server.url);
const warm = await firstFrame(warmPage);
rows.push(['first frame, from the service worker', `${warm.ms.toFixed(0)} ms`, `${(warm.bytes / 1e6).toFixed(2)} MB from the network`]);
await warmPage.close();

// Memory on the scan screen.
await tap(page, 'uploadUI.btn[2]');
await waitState(page, 'Abstract_Main', 5);
await page.waitForTimeout(3500);
await tap(page, 'mainUI.btn[2]');
await waitState(page, 'Abstract_Scan', 5);
const samples = [];
for (let i = 0; i <= minutes * 2; i++) {
  if (i) await page.waitForTimeout(30000);
  samples.push(await memory(page));
}
const mb = (b) => (b / 1048576).toFixed(1);
const most = (key) => Math.max(...samples.map((m) => m[key]));
rows.push([`memory on scan over ${minutes} min`, `wasm ${mb(samples[0].wasm)} -> ${mb(samples.at(-1).wasm)} MB (at most ${mb(most('wasm'))})`,
  `JS heap after a collection ${mb(samples[0].js)} -> ${mb(samples.at(-1).js)} MB (at most ${mb(most('js'))}); every 30 s: ${samples.map((m) => mb(m.js)).join(' ')}`]);

await context.close();
await server.stop();
console.log('| what | figure | beside it |');
console.log('|---|---|---|');
for (const r of rows) {
  if (r.length === 5) console.log(`| ${r[0]} | ${r[1]} presents/s | ${r[2]} session frames/s, a present ${r[3]} ms (median): ${r[4]} |`);
  else console.log(`| ${r.join(' | ')} |`);
}
