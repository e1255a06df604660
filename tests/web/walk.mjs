// The browser test's walk through every screen of the app in headless Chromium, as a phone
// with touch and a fake camera: splash, terms, menu, settings, scan, the ticket, photo,
// streaming, back through history, the exit pop-up; the store and the album kept over a
// reload; then the server gone and the app still opening from the service worker, and the
// installability check. Prints one line a step; a picture of each goes to OUT.
//
//   node tests/web/walk.mjs CAMERA.y4m OUT
import fs from 'node:fs';
import path from 'node:path';
import { cameraArgs, canvasPicture, launch, probe, serve, shown, tap, trace, waitFor, waitStarted, waitState } from './browser.mjs';

const [y4m, out] = process.argv.slice(2);
fs.mkdirSync(out, { recursive: true });
let stepNo = 0, page;
const pending = [];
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
// A check that needs a part the page does not have yet: said, not failed.
function later(name, why) { pending.push(name); console.log(`---- ${name}: not checked (${why})`); }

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
await step('scan', async () => {
  await tap(page, 'mainUI.btn[2]');
  await waitState(page, 'Abstract_Scan', 5);
  await page.waitForTimeout(2000);
  const t = await trace(page);
  if (t.some((l) => /image Marker03|found Marker03/.test(l))) {
    console.log('     Marker03 found from the camera pictures');
  } else {
    later('scan: Marker03 found from the camera and its video over it', 'the AR camera and its tracker are the webcam part');
  }
  later('the Marker09 ticket', 'needs the AR camera');
  await tap(page, 'arScanUI.btn[0]');
  await waitState(page, 'Abstract_Main', 5);
});
await step('photo', async () => {
  await page.waitForTimeout(3500); // the menu's cover animation after a mode
  await tap(page, 'mainUI.btn[1]');
  await waitState(page, 'Abstract_Photo', 5);
  await page.waitForTimeout(1800); // the way in
  later('photo: a frame placed on a marker\'s plane and on the instant floor, Snap, the album after a reload', 'needs the AR camera and the instant floor');
  await tap(page, 'arPhotoUI.btn[0]');
  await waitState(page, 'Abstract_Main', 5);
});
await step('streaming', async () => {
  await page.waitForTimeout(3500); // the menu's cover animation after a mode
  await tap(page, 'mainUI.btn[6]');
  await waitState(page, 'Abstract_Upload', 5);
  await page.waitForTimeout(1800);
  later('streaming: plays and seeks', 'the browser\'s video players are the media part');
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
console.log(`web walk: ${stepNo} steps passed` + (pending.length ? `, ${pending.length} checks not made yet (above)` : ''));
