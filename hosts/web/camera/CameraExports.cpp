// The page's side of the web camera: the calls camera.js makes into the page's module, and
// the calls the camera makes out to it (Module.mvCamera, set by createCameraService). The host
// makes the one WebCamera with makeWebCamera() and keeps it. Main thread only.
#include "hosts/web/camera/CameraExports.h"

#include <emscripten/emscripten.h>

#include <vector>

namespace {

web::WebCamera* g_camera = nullptr;
std::vector<std::uint8_t> g_bytes;
std::vector<double> g_numbers;

EM_JS(void, jsReference, (const char* name, const std::uint8_t* bytes, int size, double width), {
    if (Module.mvCamera) Module.mvCamera.reference(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size), width);
});
EM_JS(void, jsReset, (), {
    if (Module.mvCamera) Module.mvCamera.reset();
});
EM_JS(void, jsTaken, (double id), {
    if (Module.mvCamera) Module.mvCamera.taken(id);
});
EM_JS(void, jsFloorEstimated, (), {
    if (Module.mvCamera) Module.mvCamera.floorEstimated();
});

} // namespace

namespace web {

std::unique_ptr<WebCamera> makeWebCamera(const CameraSettings& settings)
{
    CameraPage page;
    page.reference = [](const std::string& name, std::span<const std::uint8_t> picture, double width) {
        jsReference(name.c_str(), picture.data(), int(picture.size()), width);
    };
    page.reset = [] { jsReset(); };
    page.taken = [](std::uint64_t id) { jsTaken(double(id)); };
    page.floorEstimated = [] { jsFloorEstimated(); };
    auto camera = std::make_unique<WebCamera>(settings, std::move(page));
    g_camera = camera.get();
    return camera;
}

void forgetWebCamera(const WebCamera* camera)
{
    if (g_camera == camera)
        g_camera = nullptr;
}

} // namespace web

extern "C" {

// Room for a picture's bytes and its numbers, filled by the page before mv_camera_picture.
EMSCRIPTEN_KEEPALIVE std::uint8_t* mv_camera_bytes(int size)
{
    g_bytes.resize(std::size_t(size));
    return g_bytes.data();
}
EMSCRIPTEN_KEEPALIVE double* mv_camera_numbers(int count)
{
    g_numbers.resize(std::size_t(count));
    return g_numbers.data();
}
// The intrinsics the tracker is to use for a picture of this size: fx, fy, cx, cy at the address.
EMSCRIPTEN_KEEPALIVE const double* mv_camera_intrinsics(int width, int height)
{
    static double k[4];
    if (g_camera) {
        const vision::Intrinsics i = g_camera->intrinsics(width, height);
        k[0] = i.fx, k[1] = i.fy, k[2] = i.cx, k[3] = i.cy;
    }
    return k;
}
// format: 0 I420, 1 NV12, 2 RGBA.
EMSCRIPTEN_KEEPALIVE void mv_camera_picture(double id, int format, int width, int height)
{
    if (g_camera && format >= 0 && format <= 2)
        g_camera->picture(std::uint64_t(id), web::PixelFormat(format), width, height, g_bytes, g_numbers);
}
EMSCRIPTEN_KEEPALIVE void mv_camera_orientation(double alpha, double beta, double gamma)
{
    if (g_camera)
        g_camera->orientation(alpha, beta, gamma);
}
EMSCRIPTEN_KEEPALIVE void mv_camera_failed(const char* why)
{
    if (g_camera)
        g_camera->failed(why);
}

} // extern "C"
