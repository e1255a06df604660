// The browser's camera in headless Chromium: a fake camera plays a clip made now from a
// marker's picture, camera.js copies each picture and the tracker's worker (its own
// WebAssembly module) finds Marker03 in it; and a page that cannot have the camera says why
// in one line. Run by ctest with the WebAssembly build's folder and Playwright's folder:
//   node --test tests/web/camera/camera_test.mjs  (MV_WASM_BUILD, MV_PLAYWRIGHT set)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { markerClip, open } from './site.mjs';

test('the fake camera shows Marker03 and the worker finds it, the page never waiting', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mv-camera-'));
    const { page, close } = await open(['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
        `--use-file-for-fake-video-capture=${markerClip(dir)}`]);
    try {
        await page.waitForFunction(() => window.seen && window.seen.some((s) => s.found.some((f) => f.name === 'Marker03' && f.state === 'tracking')),
            null, { timeout: 30000 });
        await page.waitForFunction(() => window.seen.length >= 40, null, { timeout: 30000 });
        const r = await page.evaluate(() => ({ seen: window.seen.slice(-1)[0], failure: window.camera.failure,
            states: window.seen.map((s) => s.found.map((f) => f.state).join()) }));
        // Once found, held: every later picture has it tracking (the clip does not move).
        const first = r.states.indexOf('tracking');
        assert.deepEqual(r.states.slice(first).filter((s) => s !== 'tracking'), []);
        assert.equal(r.failure, '');
        assert.equal(r.seen.width, 1280);
        assert.equal(r.seen.height, 720);
        const m = r.seen.found.find((f) => f.name === 'Marker03');
        assert.ok(m, 'Marker03 in the newest picture');
        // Its corners where the clip has it (490..790 x 210..510), within a few pixels.
        const [x0, y0, , , x2, y2] = m.corners;
        for (const [got, want] of [[x0, 490], [y0, 210], [x2, 790], [y2, 510]])
            assert.ok(Math.abs(got - want) < 4, `corner ${got} near ${want}`);
        assert.deepEqual(r.seen.found.map((f) => f.name), ['Marker03']);
    } finally {
        await close();
        fs.rmSync(dir, { recursive: true, force: true });
    }
});

// Each way of having no camera, and the one line the page shows for it.
for (const [what, args, host, line] of [
    ['denied', ['--use-fake-device-for-media-stream', '--deny-permission-prompts'], '127.0.0.1', 'Camera access was denied: scanning is off.'],
    ['an insecure page', ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream'], 'insecure.test',
        'The camera needs a secure page (https): scanning is off.'],
]) {
    test(`no camera: ${what}`, async () => {
        const { page, close } = await open(args, host);
        try {
            await page.waitForFunction(() => window.ready, null, { timeout: 20000 });
            assert.equal(await page.textContent('#line'), line);
        } finally {
            await close();
        }
    });
}
