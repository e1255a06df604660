#pragma once
// The host's entry point to the browser's camera: the one WebCamera of the page, wired to
// camera.js (which calls into it) and to the tracker's worker (which it hands the markers).
// The host keeps the camera as long as its session, and, with it, calls
// `camera->tracker(scene, error)`, attaches the tracker and paints its backdrop, as the
// desktop does with its camera's. Main thread only; WebAssembly builds only.
#include "hosts/web/camera/WebCamera.h"

#include <memory>

namespace web {

std::unique_ptr<WebCamera> makeWebCamera(const CameraSettings& settings);
// Before the camera is destroyed: the page's calls no longer reach it.
void forgetWebCamera(const WebCamera* camera);

} // namespace web
