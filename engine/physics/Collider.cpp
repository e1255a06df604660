/*
 * Tests rays against boxes and spheres in the object's own frame. intersect() undoes position,
 * rotation and scale, in that order, and hands the transformed ray to the shape's
 * intersectLocal(). The parameter that comes back is a world distance only if the caller's
 * direction has unit length.
 */
#include "engine/physics/Collider.h"

#include "engine/scene/SceneObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace eng {

std::optional<float> Collider::intersect(const Ray& ray) const
{
    const SceneObject& o = object();
    const Vec3 s = o.localScale();
    // A flattened object has no volume to enter.
    if (s.x == 0 || s.y == 0 || s.z == 0)
        return std::nullopt;
    // The inverse of SceneObject::transformPoint. The map is affine, so the ray parameter
    // carries over unchanged and the shapes can be tested in their own frame.
    const Quat inv = o.rotation().inverse();
    const Vec3 po = inv * (ray.origin - o.position());
    const Vec3 pd = inv * ray.direction;
    const Vec3 lo{po.x / s.x, po.y / s.y, po.z / s.z};
    // The direction must not be normalized here, or t would no longer be a world distance. With x
    // scale 2, a ray from x = -10 along +x becomes origin -5, direction 0.5; a unit box's face at
    // -0.5 gives t = 4.5 / 0.5 = 9, matching the world face at -1.
    const Vec3 ld{pd.x / s.x, pd.y / s.y, pd.z / s.z};
    return intersectLocal(lo, ld);
}

std::optional<float> BoxCollider::intersectLocal(Vec3 o, Vec3 d) const
{
    const float oa[3] = {o.x, o.y, o.z}, da[3] = {d.x, d.y, d.z};
    const float ca[3] = {center.x, center.y, center.z};
    const float ha[3] = {std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f, std::fabs(size.z) * 0.5f};
    // The ray is inside the box where it is between both faces on all three axes, so each axis
    // narrows this interval.
    float enter = -std::numeric_limits<float>::infinity();
    float exit = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i) {
        const float lo = ca[i] - ha[i], hi = ca[i] + ha[i];
        // A ray parallel to these faces never crosses them: it misses if it starts outside them,
        // and otherwise the axis sets no limit. This also avoids dividing by zero.
        if (std::fabs(da[i]) < 1e-12f) {
            if (oa[i] < lo || oa[i] > hi)
                return std::nullopt;
            continue;
        }
        float t1 = (lo - oa[i]) / da[i], t2 = (hi - oa[i]) / da[i];
        if (t1 > t2)
            std::swap(t1, t2);
        enter = std::max(enter, t1);
        exit = std::min(exit, t2);
    }
    // A negative entry covers a box behind the origin, an origin inside it and a zero direction,
    // which leaves `enter` at minus infinity.
    if (enter > exit || enter < 0)
        return std::nullopt;
    return enter;
}

std::optional<float> SphereCollider::intersectLocal(Vec3 o, Vec3 d) const
{
    if (!(radius > 0))
        return std::nullopt;
    // In double: the quadratic loses digits to cancellation for far-away origins.
    const double ox = o.x - center.x, oy = o.y - center.y, oz = o.z - center.z;
    const double a = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
    const double b = 2 * (ox * d.x + oy * d.y + oz * d.z);
    const double c = ox * ox + oy * oy + oz * oz - double(radius) * radius;
    // A zero direction would divide by zero below; a negative c means the origin is inside the
    // sphere.
    if (a <= 0 || c < 0)
        return std::nullopt;
    const double disc = b * b - 4 * a * c;
    if (disc < 0)
        return std::nullopt;
    // The smaller root is the entry point. Radius 0.5 at the centre, seen from 5 away along a unit
    // direction: a = 1, b = -10, c = 24.75, disc = 1, t = 4.5.
    const double t = (-b - std::sqrt(disc)) / (2 * a);
    if (t < 0)
        return std::nullopt;
    return static_cast<float>(t);
}

const ClassInfo& Collider::staticClass()
{
    // Not creatable, unlike the two shapes, because the class is abstract.
    static const ClassInfo info = ClassBuilder<Collider>("Collider", &Component::staticClass()).field("center", &Collider::center).build();
    return info;
}

const ClassInfo& BoxCollider::staticClass()
{
    static const ClassInfo info =
        ClassBuilder<BoxCollider>("BoxCollider", &Collider::staticClass()).creatable().field("size", &BoxCollider::size).build();
    return info;
}

const ClassInfo& SphereCollider::staticClass()
{
    static const ClassInfo info =
        ClassBuilder<SphereCollider>("SphereCollider", &Collider::staticClass()).creatable().field("radius", &SphereCollider::radius).build();
    return info;
}

} // namespace eng
