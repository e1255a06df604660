#pragma once
// 3D colliders: shapes in their object's local space that follow its position, rotation and
// scale, hit by rays (see Raycast.h). Components owned by their scene object; main thread only.
#include "engine/math/Math.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Component.h"

#include <optional>

namespace eng {

class Collider : public Component {
    MV_OBJECT(Collider)
public:
    Vec3 center; // local space

    // Distance along `ray` (a unit direction) to where it enters the shape; nullopt when it
    // misses, when the shape lies behind the origin and when the origin is inside the shape
    // (a ray only hits surfaces it enters). Ignores whether the collider is active.
    std::optional<float> intersect(const Ray& ray) const;

protected:
    // The same in the object's unscaled local space: origin `o`, direction `d` (not unit
    // length); returns the ray parameter t, which is the same in both spaces.
    virtual std::optional<float> intersectLocal(Vec3 o, Vec3 d) const = 0;
};

class BoxCollider final : public Collider {
    MV_OBJECT(BoxCollider)
public:
    Vec3 size{1, 1, 1}; // edge lengths along the local axes

protected:
    std::optional<float> intersectLocal(Vec3 o, Vec3 d) const override;
};

class SphereCollider final : public Collider {
    MV_OBJECT(SphereCollider)
public:
    float radius = 0.5f;

protected:
    std::optional<float> intersectLocal(Vec3 o, Vec3 d) const override;
};

} // namespace eng
