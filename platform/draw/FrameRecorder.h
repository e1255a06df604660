#pragma once
// Records a scene's frame as the phone shows it into a draw list: the camera picture seen
// from the main camera, the 3D shapes in perspective (flat-shaded, painter's order), then
// the UI in draw order. Cheap: no pixels are made. Main thread only.
#include "platform/draw/DrawList.h"

namespace eng {
class Scene;
}

namespace eng::draw {

// The screen is width x height pixels.
void recordFrame(Scene& scene, int width, int height, DrawList& out);

} // namespace eng::draw
