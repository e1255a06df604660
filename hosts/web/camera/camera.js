// The phone's rear camera for the page's module: getUserMedia, each picture copied once with
// VideoFrame.copyTo (a 2D canvas read where the browser has no VideoFrame), its grey plane
// handed to the tracker's worker, and the picture with what the worker found handed to the
// module (WebCamera), which reports it in its next frame. One picture is with the worker or
// waiting for the module at a time: the camera's newer pictures are skipped meanwhile, so the
// tracker never falls behind and a frame never waits. A page that cannot have the camera says
// why in one line (`failure`), and the rest of the app goes on without it.
//
//   const camera = await createCameraService(Module, { workerUrl });
//   camera.failure   // '' or the one line to show
//   camera.stats()   // pictures, the tracker's ms, frames from a picture to its report
//   options.onNotice(line) is told floorHelp() when the instant floor is first used
'use strict';

const FORMAT = { I420: 0, NV12: 1, RGBA: 2 };

// For the app's help, and shown once when the instant floor is first used.
export function floorHelp(metres = 1.4) {
    return `Without a marker lying flat, the floor is an estimate: it is taken as ${metres} m below the phone `
        + '(the floor-height setting). Lay a marker on the floor or a table to place frames exactly.';
}

// Why the camera cannot be had, in one line; '' when it can be asked for.
export function cameraUnavailable() {
    if (!globalThis.isSecureContext) return 'The camera needs a secure page (https): scanning is off.';
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) return 'This browser gives no camera: scanning is off.';
    return '';
}

function failureLine(err) {
    const name = err && err.name;
    if (name === 'NotAllowedError' || name === 'SecurityError') return 'Camera access was denied: scanning is off.';
    if (name === 'NotFoundError' || name === 'OverconstrainedError') return 'No camera was found: scanning is off.';
    if (name === 'NotReadableError') return 'The camera is in use by another app: scanning is off.';
    return 'The camera could not be started: scanning is off.';
}

export async function createCameraService(Module, options = {}) {
    const workerUrl = options.workerUrl || new URL('tracker-worker.js', import.meta.url).href;
    // The worker, and the tracker's module it fetches and compiles (a few MB), start once the
    // page has drawn its first frame, which they would otherwise slow; what the module says
    // to it before then waits here.
    let worker = null;
    const early = [];
    const toWorker = (message, transfer = []) => (worker ? worker.postMessage(message, transfer) : early.push([message, transfer]));
    requestAnimationFrame(() => requestAnimationFrame(() => {
        worker = new Worker(workerUrl);
        worker.onmessage = fromWorker;
        service.worker = worker;
        for (const [message, transfer] of early.splice(0)) worker.postMessage(message, transfer);
    }));
    const pictures = new Map(); // id -> { bytes, format, width, height, arrivedFrame }
    const spareGrey = [];
    let busy = false; // a picture is with the worker or waiting for the module
    let nextId = 1;
    let frame = 0; // the page's animation frames, to count a picture's way to the screen
    const stats = { pictures: 0, trackerMs: [], framesToReport: [], copyMs: [] };
    const service = { failure: '', video: null, stream: null, stats: () => stats, worker: null };

    const countFrames = () => { frame++; requestAnimationFrame(countFrames); };
    requestAnimationFrame(countFrames);

    Module.mvCamera = {
        reference(name, bytes, width) { toWorker({ type: 'reference', name, bytes: bytes.buffer, width }, [bytes.buffer]); },
        reset() { toWorker({ type: 'reset' }); },
        floorEstimated() {
            service.floorEstimated = true;
            if (options.onNotice) options.onNotice(floorHelp(options.floorBelow));
        },
        taken(id) {
            const p = pictures.get(id);
            if (p) stats.framesToReport.push(frame - p.arrivedFrame);
            pictures.delete(id);
            busy = false;
        },
    };

    function fromWorker(e) {
        const m = e.data;
        if (m.type === 'result') {
            spareGrey.push(m.grey);
            const p = pictures.get(m.id);
            if (!p) { busy = false; return; }
            stats.trackerMs.push(m.ms);
            const at = Module._mv_camera_bytes(p.bytes.length);
            Module.HEAPU8.set(p.bytes, at);
            const n = Module._mv_camera_numbers(m.numbers.length);
            Module.HEAPF64.set(m.numbers, n >> 3);
            Module._mv_camera_picture(m.id, p.format, p.width, p.height);
            p.bytes = null;
        } else if (m.type === 'error') {
            console.warn('tracker: ' + m.text);
        }
    }

    const unavailable = cameraUnavailable();
    if (unavailable) return fail(unavailable);
    let stream;
    try {
        stream = await navigator.mediaDevices.getUserMedia({
            audio: false,
            video: { facingMode: { ideal: 'environment' }, width: { ideal: 1280 }, height: { ideal: 720 } },
        });
    } catch (err) {
        return fail(failureLine(err));
    }
    const video = document.createElement('video');
    video.muted = true;
    video.playsInline = true;
    video.srcObject = stream;
    service.video = video;
    service.stream = stream;
    try {
        await video.play();
    } catch (err) {
        return fail(failureLine(err));
    }
    stream.getVideoTracks()[0].addEventListener('ended', () => fail('The camera stopped: scanning is off.'));

    let canvas = null, ctx = null;
    // The picture's bytes in the module's layouts, and its grey plane for the worker.
    async function copy(width, height) {
        if (typeof VideoFrame !== 'undefined') {
            const vf = new VideoFrame(video, { timestamp: 0 });
            try {
                const format = FORMAT[vf.format === 'I420A' ? 'I420' : vf.format];
                if (format !== undefined && format !== FORMAT.RGBA) {
                    const w = vf.codedWidth, h = vf.codedHeight;
                    const rect = { x: 0, y: 0, width: w & ~1, height: h & ~1 };
                    const cw = rect.width / 2, ch = rect.height / 2;
                    const layout = format === FORMAT.I420
                        ? [{ offset: 0, stride: rect.width }, { offset: rect.width * rect.height, stride: cw },
                            { offset: rect.width * rect.height + cw * ch, stride: cw }]
                        : [{ offset: 0, stride: rect.width }, { offset: rect.width * rect.height, stride: rect.width }];
                    const bytes = new Uint8Array(rect.width * rect.height + 2 * cw * ch);
                    await vf.copyTo(bytes, { rect, layout });
                    return { bytes, format, width: rect.width, height: rect.height, grey: bytes.subarray(0, rect.width * rect.height) };
                }
            } finally {
                vf.close();
            }
        }
        if (!canvas) {
            canvas = new OffscreenCanvas(width, height);
            ctx = canvas.getContext('2d', { willReadFrequently: true });
        }
        ctx.drawImage(video, 0, 0, width, height);
        const bytes = new Uint8Array(ctx.getImageData(0, 0, width, height).data.buffer);
        const grey = new Uint8Array(width * height);
        for (let i = 0, j = 0; i < grey.length; i++, j += 4)
            grey[i] = (77 * bytes[j] + 150 * bytes[j + 1] + 29 * bytes[j + 2]) >> 8;
        return { bytes, format: FORMAT.RGBA, width, height, grey };
    }

    async function onPicture() {
        if (service.failure) return;
        video.requestVideoFrameCallback(onPicture);
        if (busy || !video.videoWidth) return;
        busy = true;
        const arrivedFrame = frame;
        const t0 = performance.now();
        let p;
        try {
            p = await copy(video.videoWidth, video.videoHeight);
        } catch (err) {
            busy = false;
            return;
        }
        stats.copyMs.push(performance.now() - t0);
        stats.pictures++;
        const id = nextId++;
        let grey = spareGrey.pop();
        if (!grey || grey.byteLength < p.grey.length) grey = new ArrayBuffer(p.grey.length);
        new Uint8Array(grey).set(p.grey);
        pictures.set(id, { bytes: p.bytes, format: p.format, width: p.width, height: p.height, arrivedFrame });
        // The intrinsics are the module's (its settings); the worker's tracker is told the same.
        const k = intrinsics(p.width, p.height);
        toWorker({ type: 'picture', id, grey, width: p.width, height: p.height, stride: p.width, ...k }, [grey]);
    }
    video.requestVideoFrameCallback(onPicture);

    function intrinsics(width, height) {
        if (Module._mv_camera_intrinsics) {
            const k = Module._mv_camera_intrinsics(width, height) >> 3;
            return { fx: Module.HEAPF64[k], fy: Module.HEAPF64[k + 1], cx: Module.HEAPF64[k + 2], cy: Module.HEAPF64[k + 3] };
        }
        const f = 0.5 * height / Math.tan(0.5 * (options.verticalFov || 60) * Math.PI / 180);
        return { fx: f, fy: f, cx: 0.5 * width, cy: 0.5 * height };
    }

    function fail(line) {
        service.failure = line;
        if (Module._mv_camera_failed) {
            const bytes = new TextEncoder().encode(line);
            const at = Module._malloc(bytes.length + 1);
            Module.HEAPU8.set(bytes, at);
            Module.HEAPU8[at + bytes.length] = 0;
            Module._mv_camera_failed(at);
            Module._free(at);
        }
        if (service.stream) service.stream.getTracks().forEach((t) => t.stop());
        return service;
    }

    return service;
}

// The phone's orientation to the module (the camera's turn and the instant floor, before a
// marker places the camera): deviceorientation's angles, or where a GravitySensor reads, the
// tilt from gravity (its heading, which gravity cannot tell, kept at 0).
export function createOrientationService(Module) {
    const send = (alpha, beta, gamma) => Module._mv_camera_orientation(alpha, beta, gamma);
    const onEvent = (e) => {
        if (e.beta !== null && e.beta !== undefined) send(e.alpha || 0, e.beta, e.gamma || 0);
    };
    window.addEventListener('deviceorientation', onEvent);
    let sensor = null;
    if (typeof GravitySensor !== 'undefined') {
        try {
            sensor = new GravitySensor({ frequency: 30 });
            sensor.addEventListener('reading', () => {
                const t = gravityTilt(sensor.x, sensor.y, sensor.z);
                if (t) send(0, t.beta, t.gamma);
            });
            sensor.addEventListener('error', () => { sensor = null; });
            sensor.start();
        } catch (err) {
            sensor = null;
        }
    }
    return { stop: () => { window.removeEventListener('deviceorientation', onEvent); if (sensor) sensor.stop(); } };
}

// A gravity reading (the device's frame, +9.8 along z lying face up) as deviceorientation's
// beta and gamma (degrees; gamma within +-90).
export function gravityTilt(x, y, z) {
    const n = Math.hypot(x, y, z);
    if (!(n > 0)) return null;
    const s = z >= 0 ? 1 : -1;
    const deg = 180 / Math.PI;
    return { beta: Math.atan2(y / n, s * Math.hypot(x, z) / n) * deg, gamma: Math.atan2(-x * s, Math.abs(z)) * deg };
}
