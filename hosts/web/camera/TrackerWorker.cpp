// The marker tracker's own WebAssembly module, run on a Web Worker (tracker-worker.js): the
// page hands it the references and then each camera picture's grey plane, and takes back what
// was found, so a frame of the page never waits for the tracker. A module of its own rather
// than the page's module on threads: no cross-origin isolation is needed (a content server on
// another origin keeps working with plain CORS), the page's first frame does not wait for
// OpenCV, and the tracker's memory is its own. Worker thread only.
#include "hosts/web/camera/TrackerCore.h"

#include <emscripten/emscripten.h>

#include <cstdlib>

namespace {

web::TrackerCore& core()
{
    static web::TrackerCore c;
    return c;
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void* mvt_alloc(int bytes) { return std::malloc(std::size_t(bytes)); }
EMSCRIPTEN_KEEPALIVE void mvt_free(void* p) { std::free(p); }

EMSCRIPTEN_KEEPALIVE int mvt_add_reference(const char* name, const std::uint8_t* bytes, int size, double widthMetres)
{
    return core().addReference(name, {bytes, std::size_t(size)}, widthMetres) ? 1 : 0;
}

// Tracks one picture; the numbers (TrackerCore.h) are at the returned address, their count in
// *count, valid until the next call.
EMSCRIPTEN_KEEPALIVE const double* mvt_track(const std::uint8_t* grey, int width, int height, int stride, double fx, double fy, double cx,
                                             double cy, int* count)
{
    const vision::Intrinsics k{width, height, fx, fy, cx, cy};
    const std::vector<double>& out = core().track(grey, width, height, stride, k);
    *count = int(out.size());
    return out.data();
}

EMSCRIPTEN_KEEPALIVE void mvt_reset() { core().reset(); }

} // extern "C"
