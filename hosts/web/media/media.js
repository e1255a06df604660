// The browser's media for the page's module: each video player's medium a <video> element
// playing the clip itself (H.264 as the committed clips are), its pictures read out when the
// element shows a new one; the app's sounds through Web Audio. Browsers let sound start only
// after a person touched the page: the first touch (or key) resumes the audio and unmutes the
// videos that have sound. The module calls these through Module.mvMedia (WebVideo, WebAudio).
//
//   const media = createMediaService(Module);   // once, before the module's first frame
'use strict';

export function createMediaService(Module, target = window) {
    const videos = new Map(); // id -> { el, frames, read, failed }
    let audio = null; // the AudioContext, made at the first sound or touch
    const buffers = new Map(); // clip name -> Promise<AudioBuffer|null>
    const voices = new Map(); // source id -> { gain, node }
    let unlocked = false;
    let soundsStarted = 0;
    let rgbaCopy = typeof VideoFrame !== 'undefined'; // VideoFrame.copyTo with a format, until it fails
    let canvas = null, ctx = null;

    const context = () => {
        if (!audio) audio = new (globalThis.AudioContext || globalThis.webkitAudioContext)();
        return audio;
    };
    const unlock = () => {
        if (unlocked) return;
        unlocked = true;
        context().resume();
        for (const v of videos.values()) if (v.wantsSound) v.el.muted = false;
        for (const e of ['pointerdown', 'touchend', 'keydown']) target.removeEventListener(e, unlock, true);
    };
    for (const e of ['pointerdown', 'touchend', 'keydown']) target.addEventListener(e, unlock, true);

    // The element's current picture as RGBA, copied out by VideoFrame.copyTo (converting in
    // the browser) where it can, else through a 2D canvas.
    function copyPicture(v) {
        const el = v.el;
        if (v.copying || el.readyState < 2 || !el.videoWidth) return;
        const width = el.videoWidth, height = el.videoHeight, time = el.currentTime;
        const size = width * height * 4;
        if (rgbaCopy) {
            let vf = null;
            try {
                vf = new VideoFrame(el, { timestamp: Math.round(time * 1e6) });
                const bytes = new Uint8Array(size);
                v.copying = true;
                vf.copyTo(bytes, { format: 'RGBA', colorSpace: 'srgb' }).then(() => {
                    v.done = { bytes, width, height, time };
                }, () => { rgbaCopy = false; }).finally(() => { v.copying = false; vf.close(); });
                return;
            } catch (err) {
                v.copying = false;
                rgbaCopy = false;
                if (vf) vf.close();
                if (err && err.name === 'SecurityError') { v.readable = false; return; }
            }
        }
        if (!canvas) { canvas = new OffscreenCanvas(width, height); ctx = canvas.getContext('2d', { willReadFrequently: true }); }
        if (canvas.width !== width || canvas.height !== height) { canvas.width = width; canvas.height = height; }
        try {
            ctx.drawImage(el, 0, 0, width, height);
            v.done = { bytes: ctx.getImageData(0, 0, width, height).data, width, height, time };
        } catch (err) {
            v.readable = false; // another origin without CORS: it plays, but its pictures cannot be read
        }
    }

    const media = {
        get unlocked() { return unlocked; },
        get soundsStarted() { return soundsStarted; },
        unlock,

        // ---- video ----
        videoOpen(id, url) {
            const el = document.createElement('video');
            el.crossOrigin = 'anonymous'; // a content server on another origin sends CORS, or its pictures cannot be read
            el.preload = 'auto';
            el.playsInline = true;
            el.muted = true; // until the first touch
            // Kept in the page (out of sight), so that the browser presents its pictures.
            el.style.cssText = 'position:fixed;left:0;top:0;width:2px;height:2px;opacity:0;pointer-events:none';
            document.body.appendChild(el);
            const v = { el, failed: false, wantsSound: true, lastT: -1, copying: false, done: null, delivered: null, readable: true };
            el.addEventListener('error', () => { v.failed = true; });
            // Each new picture copied out once, as it is shown; the module takes the newest.
            const shown = () => {
                if (videos.get(id) !== v) return;
                copyPicture(v);
                el.requestVideoFrameCallback(shown);
            };
            el.requestVideoFrameCallback(shown);
            el.addEventListener('loadeddata', () => copyPicture(v));
            el.addEventListener('seeked', () => copyPicture(v));
            el.src = url;
            videos.set(id, v);
        },
        // 0 preparing, 1 prepared, 2 failed.
        videoStatus(id) {
            const v = videos.get(id);
            if (!v || v.failed) return 2;
            return v.el.readyState >= 2 ? 1 : 0;
        },
        videoLength(id) { const d = videos.get(id).el.duration; return Number.isFinite(d) ? d : 0; },
        videoRetry(id) { const v = videos.get(id); if (v && v.failed) { v.failed = false; v.el.load(); } },
        videoSeek(id, t) { const v = videos.get(id); if (v) v.el.currentTime = t; },
        videoMute(id, muted) { const v = videos.get(id); if (v) { v.wantsSound = !muted; v.el.muted = muted || !unlocked; } },
        videoClose(id) {
            const v = videos.get(id);
            if (!v) return;
            videos.delete(id);
            v.el.pause();
            v.el.removeAttribute('src');
            v.el.load();
            v.el.remove();
        },
        // The player's play position this frame: the element plays while it moves, stops while
        // it stands, and is brought back when it drifted. True when a picture not yet taken
        // is ready (videoWidth/Height/Time tell it; videoRead takes it).
        videoTick(id, t) {
            const v = videos.get(id);
            if (!v) return false;
            const el = v.el;
            const moving = t !== v.lastT;
            v.lastT = t;
            if (moving && el.paused && !el.ended) el.play().catch(() => {});
            if (!moving && !el.paused) el.pause();
            if (Math.abs(el.currentTime - t) > 0.25 && !el.seeking) el.currentTime = t;
            return v.done !== null && v.done !== v.delivered;
        },
        videoWidth(id) { return videos.get(id).done.width; },
        videoHeight(id) { return videos.get(id).done.height; },
        videoTime(id) { return videos.get(id).done.time; },
        // The ready picture as RGBA, top row first, into the module's memory at `at`.
        videoRead(id, at) {
            const v = videos.get(id);
            const d = v.done;
            Module.HEAPU8.set(d.bytes, at);
            v.delivered = d;
        },
        // False once a picture could not be read (another origin that sends no CORS).
        videoReadable(id) { const v = videos.get(id); return !v || v.readable; },

        // ---- sound ----
        // A clip's file, decoded once; `bytes` is a copy the page may keep.
        soundLoad(name, bytes) {
            if (!buffers.has(name)) buffers.set(name, context().decodeAudioData(bytes.buffer).catch(() => null));
        },
        soundPlay(sourceId, name, oneShot, loop, volume) {
            const ctx = context();
            if (!buffers.has(name)) return;
            let voice = voices.get(sourceId);
            if (!voice) {
                const gain = ctx.createGain();
                gain.connect(ctx.destination);
                voice = { gain, node: null };
                voices.set(sourceId, voice);
            }
            voice.gain.gain.value = volume;
            if (!oneShot && voice.node) { voice.node.stop(); voice.node = null; }
            const started = ctx.currentTime;
            buffers.get(name).then((buffer) => {
                if (!buffer || ctx.state === 'closed') return;
                const node = ctx.createBufferSource();
                node.buffer = buffer;
                node.loop = loop && !oneShot;
                node.connect(voice.gain);
                // A sound that waited for its decoding starts where it would be by now.
                const late = Math.max(0, ctx.currentTime - started);
                if (!node.loop && late >= buffer.duration) return;
                node.start(0, node.loop ? late % buffer.duration : late);
                soundsStarted++;
                if (!oneShot) voice.node = node;
            });
        },
        soundStop(sourceId) { const v = voices.get(sourceId); if (v && v.node) { v.node.stop(); v.node = null; } },
        soundVolume(sourceId, volume) { const v = voices.get(sourceId); if (v) v.gain.gain.value = volume; },
    };
    Module.mvMedia = media;
    return media;
}
