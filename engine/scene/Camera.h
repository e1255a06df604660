#pragma once
// A camera: projection settings and conversions between screen, viewport and world.
// Screen pixels have their origin at the bottom-left. Main thread only.
#include "engine/math/Math.h"
#include "engine/scene/Component.h"

namespace eng {

struct Ray {
    Vec3 origin;
    Vec3 direction; // unit length
};

class Camera final : public Component {
    MV_OBJECT(Camera)
public:
    bool isMain = false;        // the scene's main camera
    bool orthographic = false;
    float fieldOfView = 60;     // vertical, degrees
    float orthographicSize = 5; // half the view's height in world units
    float nearClip = 0.3f;
    float farClip = 1000;
    float depth = 0;            // cameras draw in increasing depth
    Vec2 viewportMin{0, 0};
    Vec2 viewportMax{1, 1};
    Color background{0, 0, 0, 1};

    // (x, y) in pixels, z the distance in front of the camera along its forward axis.
    Vec3 screenToWorldPoint(Vec3 screen) const;
    Vec3 worldToScreenPoint(Vec3 world) const;
    Vec3 viewportToScreenPoint(Vec3 viewport) const;
    Ray screenPointToRay(Vec2 screen) const;

private:
    float aspect() const;
    Vec2 pixelOrigin() const;
    Vec2 pixelSize() const;
};

} // namespace eng
