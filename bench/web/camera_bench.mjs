// The browser camera's figures, against the served camera page in headless Chromium with a fake
// camera playing a clip of Marker03 (1280 x 720): the tracker's time per picture in the page's
// worker against the native build's on the same clip in the same run, given its pictures at the
// same 30 a second (target at most 1.5x; back to back beside it),
// the copy of a picture out of the camera (VideoFrame.copyTo), and the animation frames from
// a camera picture's arrival to the frame that takes its findings up (target at most 2).
// Prints one JSON object.
//   node bench/web/camera_bench.mjs [NATIVE_BUILD] [SECONDS]   (MV_WASM_BUILD, MV_PLAYWRIGHT)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { markerClip, open, source } from '../../tests/web/camera/site.mjs';

const nativeBuild = process.argv[2] || path.join(source, 'build');
const seconds = Number(process.argv[3] || 10);
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mv-camera-bench-'));
const clip = markerClip(dir);

const summary = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return { n: s.length, mean: +(s.reduce((a, b) => a + b, 0) / s.length).toFixed(3), median: +s[s.length >> 1].toFixed(3),
        p95: +s[Math.floor(s.length * 0.95)].toFixed(3), max: +s[s.length - 1].toFixed(3) };
};

// The native twin both ways: its pictures back to back, and paced at the clip's 30 a second as
// the fake camera gives them to the worker, which is the fair match (a tracker idle between
// pictures meets each with colder caches, natively as in the page).
const twin = (...args) => JSON.parse(execFileSync(path.join(nativeBuild, 'bench/mv_web_tracker_native'),
    [clip, path.join(source, 'scene/assets/markers'), ...args]).toString());
const backToBack = twin('10');
const native = twin('5', '--paced');
const { page, close } = await open(['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
    `--use-file-for-fake-video-capture=${clip}`]);
try {
    await page.waitForFunction(() => window.ready && window.camera.stats().pictures > 0, null, { timeout: 30000 });
    await page.waitForTimeout(seconds * 1000);
    const s = await page.evaluate(() => window.camera.stats());
    // Past the first pictures (the module compiling); the ratio is of the means, since the
    // worker's clock (not cross-origin isolated) is coarse for the pictures followed by flow.
    const tracker = summary(s.trackerMs.slice(5));
    const frames = summary(s.framesToReport);
    console.log(JSON.stringify({
        picture: '1280x720',
        trackerPageMs: tracker, trackerNativeMs: { mean: native.meanMs, median: native.medianMs, n: native.pictures },
        trackerNativeBackToBackMs: { mean: backToBack.meanMs, median: backToBack.medianMs, n: backToBack.pictures },
        pageOverNative: +(tracker.mean / native.meanMs).toFixed(2),
        pageOverNativeBackToBack: +(tracker.mean / backToBack.meanMs).toFixed(2),
        copyMs: summary(s.copyMs.slice(5)),
        // Counted from the animation frame the picture came in: 2 is the next frame's drawing.
        framesPictureToReport: frames,
        withinTwoFrames: +(s.framesToReport.filter((f) => f <= 2).length / s.framesToReport.length).toFixed(3),
    }, null, 1));
} finally {
    await close();
    fs.rmSync(dir, { recursive: true, force: true });
}
