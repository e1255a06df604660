// The marker tracker on a Web Worker: loads the tracker's module (mv-tracker.js beside this
// file), takes the references and then one camera picture at a time from the page, and posts
// back what it found with the time the tracker took. A picture's buffer goes back with its
// result, so the page can fill it again without making a new one.
/* global importScripts, createTracker */
'use strict';
importScripts(new URL('mv-tracker.js', self.location.href).href);

let mod = null;
const waiting = [];
let greyAt = 0, greySize = 0;
const countAt = () => mod._mvt_alloc(4);
let countPtr = 0;

createTracker().then((m) => {
    mod = m;
    countPtr = countAt();
    postMessage({ type: 'ready' });
    for (const e of waiting.splice(0)) handle(e);
}, (err) => postMessage({ type: 'error', text: 'the tracker did not load: ' + err }));

function handle(msg) {
    if (msg.type === 'reference') {
        const bytes = new Uint8Array(msg.bytes);
        const at = mod._mvt_alloc(bytes.length);
        mod.HEAPU8.set(bytes, at);
        const nameLen = mod.lengthBytesUTF8(msg.name) + 1;
        const nameAt = mod._mvt_alloc(nameLen);
        mod.stringToUTF8(msg.name, nameAt, nameLen);
        const ok = mod._mvt_add_reference(nameAt, at, bytes.length, msg.width);
        mod._mvt_free(at);
        mod._mvt_free(nameAt);
        if (!ok) postMessage({ type: 'error', text: 'the marker picture ' + msg.name + ' does not decode' });
    } else if (msg.type === 'picture') {
        const grey = new Uint8Array(msg.grey);
        const size = msg.stride * msg.height;
        if (size > greySize) {
            if (greyAt) mod._mvt_free(greyAt);
            greyAt = mod._mvt_alloc(size);
            greySize = size;
        }
        mod.HEAPU8.set(grey.subarray(0, size), greyAt);
        const t0 = performance.now();
        const at = mod._mvt_track(greyAt, msg.width, msg.height, msg.stride, msg.fx, msg.fy, msg.cx, msg.cy, countPtr);
        const ms = performance.now() - t0;
        const count = mod.HEAP32[countPtr >> 2];
        const numbers = new Float64Array(mod.HEAPF64.buffer, at, count).slice();
        postMessage({ type: 'result', id: msg.id, numbers, ms, grey: msg.grey }, [numbers.buffer, msg.grey]);
    } else if (msg.type === 'reset') {
        mod._mvt_reset();
    }
}

onmessage = (e) => {
    if (!mod) waiting.push(e.data);
    else handle(e.data);
};
