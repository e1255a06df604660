// The browser test's walk through every screen of the app in headless Chromium, as a phone
// with touch and a fake camera: splash, terms, menu, settings, scan, the ticket, photo,
// streaming, back through history, the exit pop-up; the store and the album kept over a
// reload; then the server gone and the app still opening from the service worker, and the
// installability check. Prints one line a step; a picture of each goes to OUT.
//
//   node tests/web/walk.mjs MARKER03.y4m MARKER09.y4m WALL.y4m OUT
//
// The fake camera films OUT/camera.y4m: Marker03's clip first, then Marker09's, then the bare
// wall's, put in its place as the walk goes.
import fs from 'node:fs';
import path from 'node:path';
import { cameraArgs, canvasPicture, launch, probe, serve, shown, tap, trace, waitFor, waitStarted, waitState } from './browser.mjs';

const [markerClip, ticketClip, wallClip, out] = process.argv.slice(2);
fs.mkdirSync(out, { recursive: true });
const y4m = path.join(out, 'camera.y4m');
let stepNo = 0, page;
async function step(name, body) {
  stepNo++;
  try {
    await body();
  } catch (e) {
    if (page) await page.screenshot({ path: path.join(out, `step-${String(stepNo).padStart(2, '0')}-failed.png`) }).catch(() => {});
    console.error(`FAIL ${name}: ${e.message}`);
    if (page) console.error('trace: ' + (await trace(page).catch(() => [])).slice(-25).join(' | '));
    await server.stop();
    process.exit(1);
  }
  await page.screenshot({ path: path.join(out, `step-${String(stepNo).padStart(2, '0')}.png`) });
  console.log(`ok   ${name}`);
}
function expect(what, ok, got) { if (!ok) throw new Error(`expected ${what}${got === undefined ? '' : `, got ${got}`}`); }

film(markerClip);
const server = await serve();
const { context } = await launch({ args: cameraArgs(y4m) });
page = context.pages()[0] || await context.newPage();
const errors = [];
page.on('pageerror', (e) => errors.push(e.message));

await step('splash', async () => {
  await page.goto(server.url);
  await waitStarted(page);
  await waitState(page, 'Abstract_Splash');
  const pic = await canvasPicture(page);
  expect('a canvas at the device pixel size', pic.width === Math.round(412 * 2.625) && pic.height === Math.round(839 * 2.625), `${pic.width}x${pic.height}`);
  expect('the splash drawn', pic.litShare > 0.05, pic.litShare);
});
await step('terms', async () => {
  await waitState(page, 'Abstract_Terms', 20);
  expect('App_Input stored', (await probe(page, 'store App_Input')) === '1', await probe(page, 'store App_Input'));
  await tap(page, 'userTermUI.btn[0]'); // Decline
  expect('the decline pop-up', await shown(page, 'popupUI'));
  await tap(page, 'popupUI.btn[0]');
  await tap(page, 'userTermUI.btn[1]'); // Agree
  await waitState(page, 'Abstract_Main', 5);
});
await step('menu', async () => {
  // The first visit's welcome shows while the web switch is closed (the site's says open).
  await page.waitForTimeout(1200);
  if (await shown(page, 'mainUI.obj[6]')) await tap(page, '/Canvas/Main/First Visit/Close');
  await waitFor(page, 'the web switch', () => page.evaluate(() => window.mvTrace.some((l) => /^http GET .*HarbellHideDate\.txt 200$/.test(l))), 10);
  await waitFor(page, 'the streaming button', () => shown(page, 'mainUI.btn[6]'), 5);
});
await step('settings', async () => {
  await tap(page, 'mainUI.btn[4]');
  await page.waitForTimeout(400);
  await tap(page, 'settingsUI.img[0]'); // sound off
  await page.waitForTimeout(300);
  await tap(page, 'settingsUI.img[0]');
});
await step('settings kept after a reload', async () => {
  await page.reload();
  await waitStarted(page);
  await waitState(page, 'Abstract_Splash');
  expect('the store read back', (await probe(page, 'store Main_Input')) === '1' && (await probe(page, 'store App_Input')) === '1');
  // A later launch skips the terms and the first visit.
  await waitState(page, 'Abstract_Main', 20);
  await page.waitForTimeout(1200);
  expect('no first visit again', !(await shown(page, 'mainUI.obj[6]')));
});
// The app's value of TARGET as scenario expectations print it, and numbers out of it.
const value = (target) => probe(page, `value ${target}`);
const numbers = async (target) => (await value(target)).split(/[ ,]+/).map(Number);
const at = async (question) => (await probe(page, question)).split(' ').map(Number);
// A grid of the canvas's pixels (RGB, device pixels) around a CSS point, half a side away.
const grid = (x, y, half) => page.evaluate(([x, y, half]) => {
  const c = document.getElementById('screen'), k = window.devicePixelRatio;
  if (Module._mv_redraw) Module._mv_redraw(); // the canvas keeps no copy once shown
  const o = new OffscreenCanvas(c.width, c.height), g = o.getContext('2d');
  g.drawImage(c, 0, 0);
  const out = [];
  for (let j = -4; j <= 4; j++)
    for (let i = -4; i <= 4; i++) {
      const d = g.getImageData(Math.round((x + i * half / 4) * k), Math.round((y + j * half / 4) * k), 1, 1).data;
      out.push(d[0], d[1], d[2]);
    }
  return out;
}, [x, y, half]);
const meanDiff = (a, b) => a.reduce((sum, v, i) => sum + Math.abs(v - b[i]), 0) / a.length;
const logged = async (re) => (await trace(page)).some((l) => re.test(l));
// The fake camera's clip is read when the page asks for the camera: a new clip shows from
// the next load on (put in place whole, so the browser never reads half of one).
function film(clip) {
  fs.copyFileSync(clip, y4m + '.new');
  fs.renameSync(y4m + '.new', y4m);
}
// Touches through the DevTools protocol, each a list of [id, x, y] (CSS pixels).
let cdp;
const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map(([id, x, y]) => ({ id, x, y })) });
const frames = (n) => page.evaluate((n) => new Promise((r) => { const f = () => (--n <= 0 ? r() : requestAnimationFrame(f)); requestAnimationFrame(f); }), n);

await step('scan: Marker03 found from the camera, its video over it', async () => {
  await tap(page, 'mainUI.btn[2]');
  await waitState(page, 'Abstract_Scan', 5);
  await waitFor(page, 'Marker03 picked up', () => logged(/^log \d+ : Marker03 - Tracking$/), 15);
  const copy = 'DynamicImageLibrary.m_PrefabDictionary["Marker03"]';
  await waitFor(page, 'its video playing', async () => (await shown(page, copy)) && (await value('host.markerCameras[2].child[1].VideoPlayer.playing')) === 'true', 10);
  expect('the scan prompt gone', !(await shown(page, 'arScanUI.obj[0]')));
  // The clip stands still (only a sensor's noise moves in it): what moves over the marker is
  // its video, drawn on the content copy.
  const [x, y] = await at(`at ${copy}`);
  await waitFor(page, 'the video moving over the marker', async () => {
    const a = await grid(x, y, 120);
    await frames(20);
    return meanDiff(a, await grid(x, y, 120)) > 12;
  }, 10);
  await tap(page, 'arScanUI.btn[0]');
  await waitState(page, 'Abstract_Main', 5);
});
await step('photo: a frame on the marker\'s plane, turned by a finger with a second one down, Snap', async () => {
  await page.waitForTimeout(3500); // the menu's cover animation after a mode
  await tap(page, 'mainUI.btn[1]');
  await waitState(page, 'Abstract_Photo', 5);
  // The marker the camera sees lies flat: its plane is under the middle of the screen.
  await waitFor(page, 'the indicator on the marker\'s plane', () => shown(page, 'host.m_Indicator'), 10);
  expect('no instant floor (no orientation given)', !(await page.evaluate(() => window.mvCamera.floorEstimated)));
  // The marker's plane is where the marker lies: the camera about 0.3 m above it (the 15 cm
  // print fills 300 of the picture's 720 rows), not the instant floor's 1.4 m.
  const above = (await numbers('/AR Session Origin/AR Camera.position'))[1] - (await numbers('host.m_Indicator.position'))[1];
  expect('the indicator on the marker\'s plane, 0.2 to 0.6 m below the camera', above > 0.2 && above < 0.6, above);
  await waitFor(page, 'the way in over', async () => !(await shown(page, 'host.m_EnterAnim')), 5);
  // The same camera picture without a video over it: only its noise moves (the scan's check
  // above tells the two apart).
  const alone = await grid(206, 420, 120);
  await frames(20);
  const noise = meanDiff(alone, await grid(206, 420, 120));
  expect('the camera picture alone standing still', noise < 8, noise);
  await page.touchscreen.tap(206, 420);
  await waitFor(page, 'the frame placed', async () => (await value('Abstract_Photo.m_IsPanel')) === 'true', 3);
  expect('the placed controls', await shown(page, 'arPhotoUI.obj[7]'));
  expect('frame 0 shown', await shown(page, 'host.m_PlanePrefab.child[0].child[0]'));
  // Held to turn: the first finger, 100 px right of where it went down, turns the frame while
  // a second finger rests on the picture; a finger that goes down and stays turns nothing.
  cdp = await context.newCDPSession(page);
  // The frame's yaw and the app's time read in one go (between two of its frames).
  const yawAt = () => page.evaluate(() => [Number(window.mvProbe('value host.m_PlanePrefab.euler').split(',')[1]),
    Number(window.mvProbe('frame').split(' ')[1])]);
  const yaw = async () => (await yawAt())[0];
  await touch('touchStart', [[1, 120, 560]]);
  await frames(3);
  await touch('touchStart', [[1, 120, 560], [2, 300, 400]]);
  await touch('touchMove', [[1, 220, 560], [2, 300, 400]]);
  await frames(3);
  const [y0, t0] = await yawAt();
  await frames(10);
  const [y1, t1] = await yawAt();
  const rate = -((y1 - y0 + 540) % 360 - 180) / (t1 - t0); // degrees a second, to the right
  expect('the frame turning at 150 degrees a second by the first finger', Math.abs(rate - 150) < 15, `${rate.toFixed(1)} (${y0} -> ${y1} in ${(t1 - t0).toFixed(3)} s)`);
  await touch('touchEnd', [[2, 300, 400]]);
  await frames(5);
  await touch('touchEnd', []);
  await frames(3);
  const still = await yaw();
  await touch('touchStart', [[3, 300, 400]]);
  await frames(10);
  await touch('touchEnd', []);
  await frames(3);
  expect('a press that does not move turns nothing', Math.abs((await yaw()) - still) < 0.5, `${still} -> ${await yaw()}`);
  const kept = (await trace(page)).filter((l) => l.startsWith('album kept ')).length;
  await tap(page, '/Canvas/Photo/Placed Controls/Capture');
  await waitFor(page, 'the picture kept in the album', async () => (await trace(page)).filter((l) => l.startsWith('album kept ')).length > kept, 10);
  await tap(page, 'arPhotoUI.btn[0]');
  await waitState(page, 'Abstract_Main', 5);
});
await step('the album after a reload; Marker09 hands over to the ticket', async () => {
  film(ticketClip);
  await page.reload();
  await waitStarted(page);
  const album = await page.evaluate(() => window.mvAlbum());
  expect('the picture in the album', album.length === 1 && album[0].size > 10000 && /^Moonvale AR\/.*\.png$/.test(album[0].name), JSON.stringify(album));
  await waitState(page, 'Abstract_Main', 20);
  await page.waitForTimeout(1200);
  await tap(page, 'mainUI.btn[2]');
  await waitState(page, 'Abstract_Scan', 5);
  await waitFor(page, 'the ticket view', async () => (await shown(page, 'tiketUI')) && (await shown(page, 'host.tiketVideo')), 15);
  expect('Marker09 picked up', await logged(/^log \d+ : Marker09 - Tracking$/));
  expect('the marker content off', !(await shown(page, 'DynamicImageLibrary')));
  // The ticket can come before the way into the scan is over; its cover takes taps till then.
  await waitFor(page, 'the way in over', async () => !(await shown(page, 'host.m_EnterAnim')), 5);
  await tap(page, '/Canvas/Ticket/Close');
  await waitState(page, 'Abstract_Main', 5);
  expect('the ticket view closed', !(await shown(page, 'tiketUI')));
});
await step('photo on the instant floor: no marker, the phone\'s orientation from the DevTools protocol', async () => {
  film(wallClip);
  await page.reload();
  await waitStarted(page);
  await waitState(page, 'Abstract_Main', 20);
  cdp = await context.newCDPSession(page);
  // Held upright and tipped 40 degrees down towards the floor.
  await cdp.send('DeviceOrientation.setDeviceOrientationOverride', { alpha: 0, beta: 50, gamma: 0 });
  await page.waitForTimeout(3500);
  await tap(page, 'mainUI.btn[1]');
  await waitState(page, 'Abstract_Photo', 5);
  await waitFor(page, 'the indicator on the instant floor', () => shown(page, 'host.m_Indicator'), 10);
  expect('the floor said to be an estimate', await page.evaluate(() => /floor is an estimate/.test(document.getElementById('notice').textContent)));
  const cam = await numbers('/AR Session Origin/AR Camera.position');
  const spot = await numbers('host.m_Indicator.position');
  expect('the indicator 1.4 m below the phone', Math.abs(cam[1] - 1.4 - spot[1]) < 0.01, `${cam} / ${spot}`);
  // 40 degrees down from 1.4 m: the floor 1.67 m ahead.
  expect('the indicator ahead', Math.abs(Math.hypot(spot[0] - cam[0], spot[2] - cam[2]) - 1.4 / Math.tan(40 * Math.PI / 180)) < 0.05, `${cam} / ${spot}`);
  await waitFor(page, 'the way in over', async () => !(await shown(page, 'host.m_EnterAnim')), 5);
  await page.touchscreen.tap(206, 420);
  await waitFor(page, 'the frame placed', async () => (await value('Abstract_Photo.m_IsPanel')) === 'true', 3);
  await cdp.send('DeviceOrientation.clearDeviceOrientationOverride');
  await tap(page, 'arPhotoUI.btn[0]');
  await waitState(page, 'Abstract_Main', 5);
});
await step('streaming: plays, seeks', async () => {
  await page.waitForTimeout(3500); // the menu's cover animation after a mode
  await tap(page, 'mainUI.btn[6]');
  await waitState(page, 'Abstract_Upload', 5);
  await waitFor(page, 'the show playing', async () => (await value('host.uploadVideo.playing')) === 'true', 10);
  const t0 = Number(await value('host.uploadVideo.time'));
  await waitFor(page, 'its time going on', async () => Number(await value('host.uploadVideo.time')) > t0 + 0.5, 5);
  // The seek bar dragged by a finger from its handle to the middle.
  const from = await at(`bar uploadUI.scrollView[0] ${await value('uploadUI.scrollView[0].Scrollbar.value')}`);
  const to = await at('bar uploadUI.scrollView[0] 0.5');
  cdp = await context.newCDPSession(page);
  await touch('touchStart', [[1, from[0], from[1]]]);
  await frames(2);
  await touch('touchMove', [[1, to[0], to[1]]]);
  await frames(2);
  await touch('touchEnd', []);
  const length = Number(await value('host.uploadVideo.length'));
  await waitFor(page, 'the seek landing in the middle', async () => Math.abs(Number(await value('host.uploadVideo.time')) - length / 2) < 1.5, 5);
  await waitFor(page, 'the browser\'s player there, playing', () => page.evaluate((half) =>
    [...document.querySelectorAll('video')].some((v) => /stream\.mp4$/.test(v.currentSrc) && Math.abs(v.currentTime - half) < 1.5 && !v.paused), length / 2), 5);
  await context.setOffline(true);
  await waitFor(page, 'the offline line', () => page.evaluate(() => /offline/.test(document.getElementById('notice').textContent)), 3);
  await page.screenshot({ path: path.join(out, 'streaming-offline.png') });
  await context.setOffline(false);
  await waitFor(page, 'the offline line gone', () => page.evaluate(() => !document.getElementById('notice').textContent), 3);
  await tap(page, 'uploadUI.btn[2]');
  await waitState(page, 'Abstract_Main', 5);
});
await step('turned sideways: the picture letterboxed, taps still land', async () => {
  await page.waitForTimeout(3500);
  await page.setViewportSize({ width: 839, height: 412 });
  await page.waitForTimeout(300);
  const pic = await canvasPicture(page);
  expect('the canvas at the new size', pic.width === Math.round(839 * 2.625) && pic.height === Math.round(412 * 2.625), `${pic.width}x${pic.height}`);
  expect('black beside the picture', pic.leftDark && pic.centreLit);
  await page.keyboard.press('Escape'); // a desktop browser's back key
  await waitFor(page, 'the exit pop-up', () => shown(page, '/Canvas/Main/Exit Popup'), 3);
  await tap(page, '/Canvas/Main/Exit Popup/Box/Cancel');
  await page.waitForTimeout(300);
  expect('the pop-up gone', !(await shown(page, '/Canvas/Main/Exit Popup')));
  await page.setViewportSize({ width: 412, height: 839 });
  await page.waitForTimeout(300);
});
await step('back through history: the exit pop-up', async () => {
  await page.goBack();
  await waitFor(page, 'the exit pop-up', () => shown(page, '/Canvas/Main/Exit Popup'), 3);
  await tap(page, '/Canvas/Main/Exit Popup/Box/Cancel');
  await page.waitForTimeout(300);
  expect('the pop-up gone', !(await shown(page, '/Canvas/Main/Exit Popup')));
  await page.goBack();
  await waitFor(page, 'the exit pop-up', () => shown(page, '/Canvas/Main/Exit Popup'), 3);
  await tap(page, '/Canvas/Main/Exit Popup/Box/Quit');
  await waitFor(page, 'the closed page', () => page.evaluate(() => !document.getElementById('closed').hidden), 3);
});
await step('offline: the server gone, the app opens from the service worker', async () => {
  await page.evaluate(() => navigator.serviceWorker.ready);
  await server.stop();
  await context.setOffline(true);
  await page.reload();
  await waitStarted(page);
  await waitState(page, 'Abstract_Splash');
  await waitState(page, 'Abstract_Main', 20);
  await context.setOffline(false);
});
await step('installable', async () => {
  const cdp = await context.newCDPSession(page);
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  expect('no installability errors', installabilityErrors.length === 0, JSON.stringify(installabilityErrors));
});
if (errors.length) { console.error('FAIL script errors on the page: ' + errors.join(' | ')); process.exit(1); }
await context.close();
console.log(`web walk: ${stepNo} steps passed`);
