// The browser's camera in headless Chromium: a fake camera plays a clip made now from a
// marker's picture, camera.js copies each picture and the tracker's worker (its own
// WebAssembly module) finds Marker03 in it; and a page that cannot have the camera says why
// in one line. Run by ctest with the WebAssembly build's folder and Playwright's folder:
//   node --test tests/web/camera/camera_test.mjs  (MV_WASM_BUILD, MV_PLAYWRIGHT set)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { serve } from './serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const source = path.resolve(here, '../../..');
const build = process.env.MV_WASM_BUILD || path.join(source, 'build-wasm');
const require = createRequire(process.env.MV_PLAYWRIGHT ? path.resolve(process.env.MV_PLAYWRIGHT, 'x.js') : import.meta.url);
const { chromium } = require('playwright-core');
const markers = Array.from({ length: 9 }, (_, i) => `Marker0${i + 1}`);

// A 1280 x 720 clip of Marker03, 300 px wide on grey, as a phone's camera gives it.
export function markerClip(dir, marker = 'Marker03') {
    const clip = path.join(dir, `${marker}.y4m`);
    execFileSync('ffmpeg', ['-y', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=0x808080:s=1280x720:r=30',
        '-i', path.join(source, 'scene/assets/markers', `${marker}.png`), '-filter_complex', '[1]scale=300:300[m];[0][m]overlay=490:210',
        '-t', '2', '-pix_fmt', 'yuv420p', clip]);
    return clip;
}

export function siteFiles() {
    const files = { '/page.html': path.join(here, 'page.html') };
    for (const f of ['camera.js', 'tracker-worker.js']) files['/' + f] = path.join(source, 'hosts/web/camera', f);
    for (const f of ['mv-tracker.js', 'mv-tracker.wasm']) files['/' + f] = path.join(build, f);
    for (const m of markers) files[`/markers/${m}.png`] = path.join(source, 'scene/assets/markers', `${m}.png`);
    return files;
}

async function open(args, host = '127.0.0.1') {
    const { server, port } = await serve(siteFiles());
    const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
        args: ['--no-sandbox', '--host-resolver-rules=MAP insecure.test 127.0.0.1', ...args] });
    const page = await browser.newPage();
    await page.goto(`http://${host}:${port}/page.html?markers=${encodeURIComponent(JSON.stringify(markers))}`);
    return { page, close: async () => { await browser.close(); server.close(); } };
}

test('the fake camera shows Marker03 and the worker finds it, the page never waiting', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mv-camera-'));
    const { page, close } = await open(['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
        `--use-file-for-fake-video-capture=${markerClip(dir)}`]);
    try {
        await page.waitForFunction(() => window.seen && window.seen.some((s) => s.found.some((f) => f.name === 'Marker03' && f.state === 'tracking')),
            null, { timeout: 30000 });
        const r = await page.evaluate(() => ({ seen: window.seen.slice(-1)[0], failure: window.camera.failure }));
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
