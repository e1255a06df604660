// The browser test's failure cases, one table: each case opens the site in a fresh phone
// browser set up to fail one way and checks that the page says so in one line (where the
// page has something to say) and that what does not need the failed part still works.
//
//   node tests/web/failures.mjs CAMERA.y4m OUT
import fs from 'node:fs';
import path from 'node:path';
import { cameraArgs, launch, serve, shown, tap, toMenu, trace, waitFor, waitStarted, waitState } from './browser.mjs';

const [y4m, out] = process.argv.slice(2);
fs.mkdirSync(out, { recursive: true });
const notice = (page) => page.evaluate(() => document.getElementById('notice').textContent);
const ticks = async (page, n) => { for (let i = 0; i < n; i++) await page.evaluate(() => new Promise((r) => requestAnimationFrame(r))); };

const cases = [
  {
    name: 'camera denied',
    // No fake-UI switch: the camera prompt is refused, as a person saying no would.
    args: ['--use-fake-device-for-media-stream'], permissions: [],
    async check(page) {
      await toMenu(page);
      await page.waitForTimeout(1500);
      await tap(page, 'mainUI.btn[2]');
      await waitState(page, 'Abstract_Scan', 5);
      await ticks(page, 30);
      const line = await notice(page);
      if (line !== 'Camera access was denied: scanning is off.') throw new Error(`the notice says "${line}"`);
      return `the scan opens, the line: "${line}"`;
    },
  },
  {
    name: 'no WebGL2',
    args: ['--disable-webgl2', ...cameraArgs(y4m)],
    async check(page) {
      await waitFor(page, 'the notice', () => notice(page), 10);
      const line = await notice(page);
      if (!/WebGL2/.test(line)) throw new Error(`the notice says "${line}"`);
      return `the line: "${line}"`;
    },
  },
  {
    name: 'a damaged store',
    args: cameraArgs(y4m),
    // The store as a tab closed mid-change on another device might leave it: a good entry, a
    // line that does not read.
    damage: 'moonvale-store 1\nApp_Input\t1\nMain_Input\tforty\n',
    async check(page) {
      await waitState(page, 'Abstract_Main', 25); // the terms were agreed to: kept
      const kept = await page.evaluate(() => new Promise((resolve) => {
        indexedDB.open('moonvale-ar', 1).onsuccess = (e) => {
          const r = e.target.result.transaction('files').objectStore('files').getAllKeys();
          r.onsuccess = () => resolve(r.result);
        };
      }));
      if (!kept.some((k) => /^store\.txt\.damaged-/.test(k))) throw new Error(`no copy of the damaged store, only ${kept}`);
      const t = await trace(page);
      if (!t.some((l) => /damaged: .*line 3/.test(l))) throw new Error('the damaged line is not named');
      return `the entries that read kept, the original kept as ${kept.find((k) => k.includes('damaged'))}`;
    },
  },
  {
    name: 'the content server down',
    query: '?content-url=http://127.0.0.1:9/content', args: cameraArgs(y4m),
    async check(page) {
      await toMenu(page);
      await waitFor(page, 'the failed request', async () => (await trace(page)).some((l) => /^http GET http:\/\/127\.0\.0\.1:9\/.* error$/.test(l)), 10);
      await ticks(page, 30);
      if (await shown(page, 'mainUI.btn[6]')) throw new Error('the streaming button shows with the web switch unread');
      return 'the menu works, the web switch stays closed';
    },
  },
  {
    name: 'a bad camera setting in the address',
    query: '?marker-width=0', args: cameraArgs(y4m),
    async check(page) {
      await waitFor(page, 'the notice', () => notice(page), 10);
      const line = await notice(page);
      if (!/the page's address.*marker-width/.test(line)) throw new Error(`the notice says "${line}"`);
      if ((await trace(page)).some((l) => l.startsWith('screen '))) throw new Error('the app started');
      return `the line: "${line}"`;
    },
  },
  {
    name: 'the camera settings in the address',
    // Not a failure: the good values reach the camera (its intrinsics, which the worker's
    // tracker is told) past settings.js's empty ones.
    query: '?fov=45&floor-height=1.1&marker-width=0.1', args: cameraArgs(y4m),
    async check(page) {
      await toMenu(page);
      const fy = await page.evaluate(() => Module.HEAPF64[(Module._mv_camera_intrinsics(1280, 720) >> 3) + 1]);
      const want = 360 / Math.tan(22.5 * Math.PI / 180);
      if (Math.abs(fy - want) > 1e-6) throw new Error(`the camera's focal length is ${fy}, not ${want}`);
      if (await notice(page)) throw new Error(`the notice says "${await notice(page)}"`);
      return `fy ${fy.toFixed(1)} px at 720 rows`;
    },
  },
];

const server = await serve();
let failed = 0;
for (const c of cases) {
  const { context } = await launch({ args: c.args });
  if (c.permissions) await context.grantPermissions(c.permissions);
  const page = context.pages()[0] || await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  try {
    if (c.damage) {
      // The page's database made first, then the damaged store put in it before the app reads it.
      await page.goto(server.url + '?no-sw');
      await waitStarted(page);
      await page.evaluate((text) => new Promise((resolve, reject) => {
        indexedDB.open('moonvale-ar', 1).onsuccess = (e) => {
          const t = e.target.result.transaction('files', 'readwrite');
          t.objectStore('files').put(new TextEncoder().encode(text), 'store.txt');
          t.oncomplete = resolve;
          t.onerror = () => reject(t.error);
        };
      }), c.damage);
    }
    await page.goto(server.url + (c.query || '') + ((c.query ? '&' : '?') + 'no-sw'));
    if (c.name !== 'no WebGL2') await waitStarted(page);
    const said = await c.check(page);
    if (errors.length) throw new Error('script errors: ' + errors.join(' | '));
    console.log(`ok   ${c.name}: ${said}`);
  } catch (e) {
    failed++;
    console.error(`FAIL ${c.name}: ${e.message}`);
  }
  await page.screenshot({ path: path.join(out, `failure-${c.name.replace(/\W+/g, '-')}.png`) }).catch(() => {});
  await context.close();
}
await server.stop();
console.log(`web failures: ${cases.length - failed} of ${cases.length} cases passed`);
process.exit(failed ? 1 : 0);
