// What the camera's browser test and bench share: the site's files (the camera's scripts,
// the tracker's module from the WebAssembly build, the marker pictures), the fake camera's
// clip made from a marker picture, and Playwright's Chromium (Debian's, never a download).
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { serve } from './serve.mjs';

export const here = path.dirname(fileURLToPath(import.meta.url));
export const source = path.resolve(here, '../../..');
export const build = process.env.MV_WASM_BUILD || path.join(source, 'build-wasm');
const require = createRequire(process.env.MV_PLAYWRIGHT ? path.resolve(process.env.MV_PLAYWRIGHT, 'x.js') : import.meta.url);
export const { chromium } = require('playwright-core');
export const markers = Array.from({ length: 9 }, (_, i) => `Marker0${i + 1}`);

// A 1280 x 720 clip of Marker03, 300 px wide on grey, with a camera's sensor noise (a
// noise-free still picture is not what a camera gives: the tracker then wavers between
// tracking and limited).
export function markerClip(dir, marker = 'Marker03') {
    const clip = path.join(dir, `${marker}.y4m`);
    execFileSync('ffmpeg', ['-y', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=0x808080:s=1280x720:r=30',
        '-i', path.join(source, 'scene/assets/markers', `${marker}.png`), '-filter_complex', '[1]scale=300:300[m];[0][m]overlay=490:210,noise=alls=6:allf=t',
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


// The camera's page in headless Chromium with `args`, served from a loopback port; `host`
// insecure.test makes it an insecure page.
export async function open(args, host = '127.0.0.1') {
    const { server, port } = await serve(siteFiles());
    const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
        args: ['--no-sandbox', '--host-resolver-rules=MAP insecure.test 127.0.0.1', ...args] });
    const page = await browser.newPage();
    await page.goto(`http://${host}:${port}/page.html?markers=${encodeURIComponent(JSON.stringify(markers))}`);
    return { page, close: async () => { await browser.close(); server.close(); } };
}

