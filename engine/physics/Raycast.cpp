/*
 * Tests every enabled collider on the visible objects and keeps the nearest hit; there is no
 * spatial index, so the cost grows with the scene.
 */
#include "engine/physics/Raycast.h"

#include "engine/physics/Collider.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

namespace eng {

std::optional<RaycastHit> raycast(Scene& scene, const Ray& ray, float maxDistance)
{
    const Vec3 dir = normalize(ray.direction);
    // Tells a unit vector from a direction that could not be normalized; distances below rely on
    // unit length.
    if (length(dir) < 0.5f)
        return std::nullopt;
    const Ray unit{ray.origin, dir};
    std::optional<RaycastHit> best;
    scene.root().forEach([&](SceneObject& o) {
        if (!o.isVisible())
            return;
        for (const auto& c : o.components()) {
            auto* collider = dynamic_cast<Collider*>(c.get());
            if (!collider || !collider->enabled())
                continue;
            const std::optional<float> t = collider->intersect(unit);
            // The limit is inclusive: a hit at exactly maxDistance counts.
            if (!t || *t > maxDistance || (best && *t >= best->distance))
                continue;
            best = RaycastHit{collider, unit.origin + unit.direction * *t, *t};
        }
    });
    return best;
}

} // namespace eng
