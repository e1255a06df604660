#pragma once
// Where the phone points and a floor under it, from the phone's orientation alone, for a
// camera that sees no marker lying flat: the photo mode then has a floor to place a frame on.
// The floor is an estimate (the phone taken as held a set height above it; nothing is measured
// in the picture). Main thread only; owned by the web camera's tracker.
#include "engine/math/Math.h"

#include <optional>

namespace eng {
class Scene;
}

namespace web {

// The plane's id among the AR world's planes (the marker planes are 1000 and on).
constexpr int kInstantFloorId = 2000;
constexpr float kInstantFloorMetres = 8.0f; // its side: any floor in reach of the phone

// A deviceorientation reading (degrees: alpha about the screen's normal, beta about its
// width, gamma about its height, the W3C's Z-X'-Y'' order) as the rear camera's rotation in
// the AR world (x east, y up, z north; the camera looks along +z).
eng::Quat cameraRotation(double alpha, double beta, double gamma);

class InstantFloor {
public:
    explicit InstantFloor(float metresBelow) : m_below(metresBelow) {}
    void orientation(double alpha, double beta, double gamma) { m_rotation = cameraRotation(alpha, beta, gamma); }
    // A marker placed the camera: from now on the markers say where it is and points.
    void anchored() { m_anchored = true; }
    void reset() { m_anchored = m_reported = false; }
    // Step 3, before the tracker's own update: the scene's camera turned as the phone is, and
    // the floor reported once while plane finding is on. True in the frame it is reported.
    bool update(eng::Scene& scene);

private:
    float m_below;
    std::optional<eng::Quat> m_rotation;
    bool m_anchored = false, m_reported = false;
};

} // namespace web
