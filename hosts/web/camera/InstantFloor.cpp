/*
 * Turns orientation readings into a camera rotation and, until a marker anchors the world, gives
 * the latest one to the scene's main camera at each update. The first such update that finds an
 * active plane manager also lays the floor plane below the camera. Two flags decide how far an
 * update goes: anchored ends it at once, reported ends it after the turn. A reset clears both and
 * keeps the last rotation.
 */
#include "hosts/web/camera/InstantFloor.h"

#include "engine/ar/ArComponents.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <cmath>

namespace web {

namespace {

struct Mat3 {
    double m[3][3];
    eng::Vec3 apply(double x, double y, double z) const
    {
        return {float(m[0][0] * x + m[0][1] * y + m[0][2] * z), float(m[1][0] * x + m[1][1] * y + m[1][2] * z),
                float(m[2][0] * x + m[2][1] * y + m[2][2] * z)};
    }
};

Mat3 times(const Mat3& a, const Mat3& b)
{
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

} // namespace

eng::Quat cameraRotation(double alpha, double beta, double gamma)
{
    const double d = 3.14159265358979323846 / 180;
    const double a = alpha * d, b = beta * d, g = gamma * d;
    const Mat3 rz{{{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}}};
    const Mat3 rx{{{1, 0, 0}, {0, std::cos(b), -std::sin(b)}, {0, std::sin(b), std::cos(b)}}};
    const Mat3 ry{{{std::cos(g), 0, std::sin(g)}, {0, 1, 0}, {-std::sin(g), 0, std::cos(g)}}};
    // The device's frame (x right, y up the screen, z out of it) in the earth's (x east, y
    // north, z up); the rear camera looks out of the back, the device's -z.
    const Mat3 r = times(rz, times(rx, ry));
    // With all angles 0 the phone lies flat: its -z, (0, 0, -1), becomes (0, -1, 0), straight
    // down, and the top of its screen, (0, 1, 0), becomes (0, 0, 1), north.
    const auto world = [&](double x, double y, double z) {
        const eng::Vec3 e = r.apply(x, y, z);
        return eng::Vec3{e.x, e.z, e.y}; // the engine's world has y up, z north
    };
    return eng::Quat::lookRotation(world(0, 0, -1), world(0, 1, 0));
}

bool InstantFloor::update(eng::Scene& scene)
{
    if (m_anchored || !m_rotation)
        return false;
    eng::Camera* cam = scene.mainCamera();
    if (!cam)
        return false;
    // Set before the reported check, so the camera goes on following the phone once the floor is
    // there.
    cam->object().setRotation(*m_rotation);
    if (m_reported)
        return false;
    eng::ArPlaneManager* planes = nullptr;
    scene.root().forEach([&](eng::SceneObject& o) {
        if (!planes)
            planes = o.get<eng::ArPlaneManager>();
    });
    if (!planes || !planes->isActive())
        return false;
    const eng::Vec3 at = cam->object().position() - eng::Vec3{0, m_below, 0};
    // After a reset the plane may still exist under this id, so it is then moved, not added again.
    if (planes->plane(kInstantFloorId))
        planes->updatePlane(kInstantFloorId, at, {kInstantFloorMetres, kInstantFloorMetres});
    else
        planes->addPlane(kInstantFloorId, at, {kInstantFloorMetres, kInstantFloorMetres});
    m_reported = true;
    return true;
}

} // namespace web
