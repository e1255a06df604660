/*
 * Converts points between screen pixels, viewport fractions and world space. The conversions rest
 * on the camera's pixel rectangle, worked out from the scene's screen size at each call. Those to
 * and from the world go on through coordinates from -1 to 1 and the object's position and
 * rotation; its scale plays no part.
 */
#include "engine/scene/Camera.h"

#include "engine/math/Trig.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <cmath>

namespace eng {

Vec2 Camera::pixelOrigin() const
{
    return {viewportMin.x * scene().screenWidth(), viewportMin.y * scene().screenHeight()};
}

Vec2 Camera::pixelSize() const
{
    return {(viewportMax.x - viewportMin.x) * scene().screenWidth(), (viewportMax.y - viewportMin.y) * scene().screenHeight()};
}

float Camera::aspect() const
{
    const Vec2 s = pixelSize();
    return s.y > 0 ? s.x / s.y : 1.0f;
}

Vec3 Camera::screenToWorldPoint(Vec3 s) const
{
    const Vec2 o = pixelOrigin(), size = pixelSize();
    const float nx = size.x > 0 ? (s.x - o.x) / size.x * 2 - 1 : 0;
    const float ny = size.y > 0 ? (s.y - o.y) / size.y * 2 - 1 : 0;
    Vec3 local;
    if (orthographic) {
        local = {nx * orthographicSize * aspect(), ny * orthographicSize, s.z};
    } else {
        // Half the view's height at distance 1: 60 degrees give tan 30, about 0.577, so at
        // distance 10 the top edge lies 5.77 above the axis.
        const float t = math::tan(fieldOfView * 0.5f * kDegToRad);
        local = {nx * s.z * t * aspect(), ny * s.z * t, s.z};
    }
    return object().position() + object().rotation() * local;
}

Vec3 Camera::worldToScreenPoint(Vec3 w) const
{
    const Vec3 local = object().rotation().inverse() * (w - object().position());
    // These stay 0 for a point in a perspective camera's own plane, which avoids a division by
    // zero and puts it at the view's centre. The returned z is negative for points behind the
    // camera.
    float nx = 0, ny = 0;
    if (orthographic) {
        nx = local.x / (orthographicSize * aspect());
        ny = local.y / orthographicSize;
    } else if (std::fabs(local.z) > 1e-9f) {
        const float t = math::tan(fieldOfView * 0.5f * kDegToRad);
        nx = local.x / (local.z * t * aspect());
        ny = local.y / (local.z * t);
    }
    const Vec2 o = pixelOrigin(), size = pixelSize();
    return {o.x + (nx + 1) * 0.5f * size.x, o.y + (ny + 1) * 0.5f * size.y, local.z};
}

Vec3 Camera::viewportToScreenPoint(Vec3 v) const
{
    const Vec2 o = pixelOrigin(), size = pixelSize();
    return {o.x + v.x * size.x, o.y + v.y * size.y, v.z};
}

Ray Camera::screenPointToRay(Vec2 s) const
{
    if (orthographic)
        return {screenToWorldPoint({s.x, s.y, nearClip}), object().forward()};
    const Vec3 origin = object().position();
    // Any positive distance gives the same direction, so 1 serves.
    return {origin, normalize(screenToWorldPoint({s.x, s.y, 1}) - origin)};
}

} // namespace eng
