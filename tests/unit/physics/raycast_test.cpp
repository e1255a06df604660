// Ray hits against box and sphere colliders: which collider is nearest, where the ray enters
// it, and how shapes follow their object's position, rotation, scale and visibility.
#include "engine/physics/Collider.h"
#include "engine/physics/Raycast.h"
#include "tests/unit/behaviours/TestScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using behaviours_test::TestScene;
using eng::Vec3;

// One ray against one small scene. When hit is nullptr the ray must miss, and distance and point
// are not looked at.
struct RayCase {
    const char* name;
    const char* objects;
    Vec3 origin;
    // Passed to the raycast as written, without being normalized, so cases can use longer vectors
    // or zero.
    Vec3 direction;
    const char* hit; // path of the object hit, nullptr for none
    // Measured in world units, not in multiples of the direction: a direction of length 4 still
    // gives 9 for a box face 9 units away.
    float distance;
    Vec3 point;
};

// Expected values follow from the shapes. A box of size 2 at the origin has its front face at z =
// -1, so a ray from z = -10 travels 9. The slanted ray goes 9 along x and 9 along z, which is 9
// times the root of 2. At x = 0.6 a unit sphere is 0.8 deep, as 0.36 + 0.64 = 1, so a centre at z
// = 5 is entered at 4.2. A box without a size is one unit wide: at z = 10 it is hit at 9.5, and
// scaled by 4 its face lies 2 from the centre.
const RayCase kRayCases[] = {
    {"box front face", R"([{"name": "Box", "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]}])",
     {0, 0, -10}, {0, 0, 1}, "/Box", 9, {0, 0, -1}},
    {"direction need not be unit length", R"([{"name": "Box", "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]}])",
     {0, 0, -10}, {0, 0, 4}, "/Box", 9, {0, 0, -1}},
    {"box hit on a slant", R"([{"name": "Box", "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]}])",
     {-10, 0, -9}, {1, 0, 1}, "/Box", std::sqrt(2.0f) * 9, {-1, 0, 0}},
    {"sphere", R"([{"name": "Ball", "localPosition": [0, 0, 5], "components": [{"type": "SphereCollider", "radius": 1}]}])",
     {0, 0, 0}, {0, 0, 1}, "/Ball", 4, {0, 0, 4}},
    {"sphere off its centre line", R"([{"name": "Ball", "localPosition": [0, 0, 5], "components": [{"type": "SphereCollider", "radius": 1}]}])",
     {0.6f, 0, 0}, {0, 0, 1}, "/Ball", 4.2f, {0.6f, 0, 4.2f}},
    {"nearest wins, not the first in the scene",
     R"([{"name": "Far", "localPosition": [0, 0, 10], "components": [{"type": "BoxCollider"}]},
         {"name": "Near", "localPosition": [0, 0, 5], "components": [{"type": "SphereCollider", "radius": 1}]}])",
     {0, 0, 0}, {0, 0, 1}, "/Near", 4, {0, 0, 4}},
    {"rotated box: long side along the ray",
     R"([{"name": "Bar", "localEuler": [0, 90, 0], "components": [{"type": "BoxCollider", "size": [4, 1, 1]}]}])",
     {0, 0, -10}, {0, 0, 1}, "/Bar", 8, {0, 0, -2}},
    {"rotated box: no longer across the ray's lane",
     R"([{"name": "Bar", "localEuler": [0, 90, 0], "components": [{"type": "BoxCollider", "size": [4, 1, 1]}]}])",
     {1.5f, 0, -10}, {0, 0, 1}, nullptr, 0, {}},
    {"box turned 45 degrees is hit on its edge",
     R"([{"name": "Box", "localEuler": [0, 45, 0], "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]}])",
     {0, 0, -10}, {0, 0, 1}, "/Box", 10 - std::sqrt(2.0f), {0, 0, -std::sqrt(2.0f)}},
    {"centre turns with the object",
     R"([{"name": "Box", "localEuler": [0, 90, 0], "components": [{"type": "BoxCollider", "center": [0, 0, 2], "size": [1, 1, 1]}]}])",
     {2, 0, -10}, {0, 0, 1}, "/Box", 9.5f, {2, 0, -0.5f}},
    {"scale grows the box", R"([{"name": "Box", "localScale": [4, 4, 4], "components": [{"type": "BoxCollider"}]}])",
     {0, 0, -10}, {0, 0, 1}, "/Box", 8, {0, 0, -2}},
    {"scale grows the sphere",
     R"([{"name": "Ball", "localPosition": [0, 0, 5], "localScale": [2, 2, 2], "components": [{"type": "SphereCollider", "radius": 1}]}])",
     {0, 0, 0}, {0, 0, 1}, "/Ball", 3, {0, 0, 3}},
    {"child of a moved and turned parent",
     R"([{"name": "Parent", "localPosition": [0, 0, 5], "localEuler": [0, 90, 0], "children": [
          {"name": "Ball", "localPosition": [1, 0, 0], "components": [{"type": "SphereCollider", "radius": 0.5}]}]}])",
     {0, 0, 0}, {0, 0, 1}, "/Parent/Ball", 3.5f, {0, 0, 3.5f}},
    {"hidden objects, hidden parents and disabled colliders are skipped",
     R"([{"name": "Hidden", "shown": false, "localPosition": [0, 0, 2], "components": [{"type": "BoxCollider"}]},
         {"name": "Group", "shown": false, "children": [
           {"name": "Inner", "localPosition": [0, 0, 3], "components": [{"type": "BoxCollider"}]}]},
         {"name": "Off", "localPosition": [0, 0, 4], "components": [{"type": "SphereCollider", "enabled": false}]},
         {"name": "Far", "localPosition": [0, 0, 10], "components": [{"type": "BoxCollider"}]}])",
     {0, 0, 0}, {0, 0, 1}, "/Far", 9.5f, {0, 0, 9.5f}},
    {"origin inside the box", R"([{"name": "Box", "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]}])",
     {0, 0, 0}, {0, 0, 1}, nullptr, 0, {}},
    {"origin inside the sphere", R"([{"name": "Ball", "components": [{"type": "SphereCollider", "radius": 2}]}])",
     {0, 0, 0}, {0, 0, 1}, nullptr, 0, {}},
    {"shape behind the origin", R"([{"name": "Box", "localPosition": [0, 0, -5], "components": [{"type": "BoxCollider"}]}])",
     {0, 0, 0}, {0, 0, 1}, nullptr, 0, {}},
    {"ray passing beside", R"([{"name": "Ball", "localPosition": [0, 0, 5], "components": [{"type": "SphereCollider", "radius": 1}]}])",
     {1.01f, 0, 0}, {0, 0, 1}, nullptr, 0, {}},
    {"flattened object", R"([{"name": "Box", "localScale": [1, 0, 1], "components": [{"type": "BoxCollider"}]}])",
     {0, 0, -10}, {0, 0, 1}, nullptr, 0, {}},
    {"zero direction", R"([{"name": "Box", "components": [{"type": "BoxCollider"}]}])", {0, 0, -10}, {0, 0, 0}, nullptr, 0, {}},
    {"no distance limit", R"([{"name": "Box", "localPosition": [0, 0, 100000], "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]}])",
     {0, 0, 0}, {0, 0, 1}, "/Box", 99999, {0, 0, 99999}},
};

TEST(Raycast, NearestHitOfActiveColliders)
{
    for (const RayCase& c : kRayCases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own scene, so no collider of an earlier case can be hit.
        TestScene s(c.objects);
        const auto hit = eng::raycast(s.scene(), {c.origin, c.direction});
        if (!c.hit) {
            // The text after the check is evaluated only when the check fails, which is when there
            // is a hit to read the path from.
            EXPECT_FALSE(hit) << "hit " << hit->collider->object().path();
            continue;
        }
        // A missing hit must stop the test here, because the lines below read through it. It also
        // ends the loop, so the remaining cases do not run.
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->collider->object().path(), c.hit);
        // The tolerance grows with distance. At 4 units it is 0.0004, but at 99999 neighbouring
        // float values are already about 0.008 apart, so a fixed 0.0001 could fail on rounding
        // alone; there it becomes about 10. The lower bound of 1 keeps it from shrinking for short
        // distances.
        const float tol = 1e-4f * std::max(1.0f, c.distance);
        EXPECT_NEAR(hit->distance, c.distance, tol);
        EXPECT_NEAR(hit->point.x, c.point.x, tol);
        EXPECT_NEAR(hit->point.y, c.point.y, tol);
        EXPECT_NEAR(hit->point.z, c.point.z, tol);
    }
}

TEST(Raycast, FollowsObjectsThatMoveAndHide)
{
    // Both boxes lie on the ray and have the default size of one unit, so their front faces start
    // at z = 4.5 and z = 9.5. The same scene is used for the whole test, and each step builds on
    // the state the one before it left.
    TestScene s(R"([{"name": "Near", "localPosition": [0, 0, 5], "components": [{"type": "BoxCollider"}]},
                    {"name": "Far", "localPosition": [0, 0, 10], "components": [{"type": "BoxCollider"}]}])");
    const eng::Ray ray{{0, 0, 0}, {0, 0, 1}};
    eng::SceneObject& nearBox = s.object("/Near");
    // Near now has its front face at 19.5, behind Far's at 9.5. A raycast that used positions
    // remembered from loading would still report Near.
    nearBox.setLocalPosition({0, 0, 20});
    auto hit = eng::raycast(s.scene(), ray);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider->object().path(), "/Far");
    nearBox.setLocalPosition({0, 0, 5});
    // The two boxes are taken out in different ways: Far by hiding its object, Near by disabling
    // its collider while the object stays shown and back in its first place. Either one alone has
    // to be enough, so the ray hits nothing.
    s.object("/Far").hide();
    nearBox.get<eng::BoxCollider>()->setEnabled(false);
    EXPECT_FALSE(eng::raycast(s.scene(), ray));
    // Only the collider is switched back on and Far stays hidden, so the hit must be Near. This
    // shows that disabling a collider can be undone and takes effect at the next raycast.
    nearBox.get<eng::BoxCollider>()->setEnabled(true);
    hit = eng::raycast(s.scene(), ray);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider->object().path(), "/Near");
}

} // namespace
