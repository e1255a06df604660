// The browser's media backends in headless Chromium: a committed H.264 clip plays in a video
// element as the engine's medium, its pictures handed over as they change and held to the
// player's clock; from another origin it plays only when that server sends CORS. Sound stays
// off until the first touch, which unlocks it. Run as the camera's test is (MV_WASM_BUILD,
// MV_PLAYWRIGHT):  node --test tests/web/media/media_test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from '../camera/serve.mjs';
import { build, chromium, source } from '../camera/site.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const files = {
    '/page.html': path.join(here, 'page.html'),
    '/media.js': path.join(source, 'hosts/web/media/media.js'),
    '/mv-media-probe.js': path.join(build, 'mv-media-probe.js'),
    '/mv-media-probe.wasm': path.join(build, 'mv-media-probe.wasm'),
    '/marker03.mp4': path.join(source, 'scene/assets/videos/marker03.mp4'),
    '/chime.wav': path.join(source, 'scene/assets/sounds/chime.wav'),
};

async function withPage(videoUrl, fn, contentHeaders) {
    const site = await serve(files);
    const content = await serve(files, contentHeaders); // a content server on another origin (another port)
    const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
        args: ['--no-sandbox', '--autoplay-policy=user-gesture-required'] });
    try {
        const page = await browser.newPage();
        const url = videoUrl.replace('CONTENT', `http://127.0.0.1:${content.port}`);
        await page.goto(`http://127.0.0.1:${site.port}/page.html?video=${encodeURIComponent(url)}`);
        await page.waitForFunction(() => window.ready, null, { timeout: 20000 });
        await fn(page);
    } finally {
        await browser.close();
        site.server.close();
        content.server.close();
    }
}

const playing = (page) => page.waitForFunction(() => window.log.pictures.length >= 20, null, { timeout: 30000 })
    .then(() => page.evaluate(() => window.log));

test('a committed H.264 clip plays as the engine medium, its pictures following the player', async () => {
    await withPage('/marker03.mp4', async (page) => {
        const log = await playing(page);
        const p = log.pictures;
        assert.equal(p[0].w, 720);
        assert.equal(p[0].h, 1280);
        assert.ok(p.some((x) => x.centre !== 0), 'pictures are not black');
        // The element's picture times move with the player's clock, within the drift it allows.
        const last = p[p.length - 1];
        assert.ok(last.time > p[0].time, 'the pictures move on');
        assert.ok(Math.abs(last.time - last.t) < 0.3, `picture ${last.time} s at player ${last.t} s`);
        assert.ok(p.length > 10);
    });
});

test('from another origin the clip is read with CORS, and fails to read without it', async () => {
    await withPage('CONTENT/marker03.mp4', async (page) => {
        const log = await playing(page);
        assert.equal(log.pictures[0].w, 720);
    }, { 'Access-Control-Allow-Origin': '*' });
    await withPage('CONTENT/marker03.mp4', async (page) => {
        await page.waitForFunction(() => window.log.status.includes(3), null, { timeout: 20000 });
    });
});

test('sound waits for the first touch', async () => {
    await withPage('/marker03.mp4', async (page) => {
        assert.equal(await page.evaluate(() => window.probe.mvMedia.unlocked), false);
        await page.evaluate(() => window.probe.ccall('probe_sound', null, ['string'], ['chime.wav']));
        await page.mouse.click(10, 10);
        assert.equal(await page.evaluate(() => window.probe.mvMedia.unlocked), true);
        assert.equal(await page.evaluate(() => window.probe.mvMedia.soundsStarted), 0); // the one asked before was not kept
        await page.evaluate(() => window.probe.ccall('probe_sound', null, ['string'], ['chime.wav']));
        await page.waitForFunction(() => window.probe.mvMedia.soundsStarted === 1, null, { timeout: 10000 });
    });
});
