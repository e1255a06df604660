#pragma once
// Ray queries against the 3D colliders of a scene (hit tests of touches on content objects).
// Main thread only.
#include "engine/math/Math.h"
#include "engine/scene/Camera.h"

#include <limits>
#include <optional>

namespace eng {

class Collider;
class Scene;

struct RaycastHit {
    Collider* collider = nullptr;
    Vec3 point;         // world space
    float distance = 0; // from the ray's origin, world units
};

// The nearest hit among the scene's active colliders (enabled, on a visible object) within
// `maxDistance`; on equal distances the first in scene order. A zero direction hits nothing.
std::optional<RaycastHit> raycast(Scene& scene, const Ray& ray, float maxDistance = std::numeric_limits<float>::infinity());

} // namespace eng
