// Facing behaviours: copying the camera's turn about one local axis, pointing at a target,
// and easing towards the direction of a target's position seen from the world origin.
#include "app/behaviours/LookAtCamera_O.h"
#include "tests/unit/behaviours/TestScene.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using behaviours_test::sameAngles;
using behaviours_test::TestScene;
using eng::Vec3;

std::string vec(Vec3 v) { return "[" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + "]"; }

struct LookCase {
    const char* look;
    Vec3 parentEuler;
    Vec3 want; // the object's local Euler angles after one frame
};

TEST(LookAtCamera, KeepsOnlyTheChosenLocalAxisOfTheCameraTurn)
{
    const LookCase cases[] = {
        {"Y", {0, 0, 0}, {0, 45, 0}},
        {"X", {0, 0, 0}, {30, 0, 0}},
        {"Z", {0, 0, 0}, {0, 0, 0}},
        // Relative to the parent: a parent turned 90 degrees about y leaves 45 - 90.
        {"Y", {0, 90, 0}, {0, 315, 0}},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(std::string("Look = ") + c.look + ", parent " + vec(c.parentEuler));
        TestScene s(R"([{"name": "Camera", "localPosition": [3, 1, -4], "localEuler": [30, 45, 0], "components": [{"type": "Camera", "isMain": true}]},
                        {"name": "Parent", "localPosition": [1, 2, 3], "localEuler": )" +
                    vec(c.parentEuler) + R"(, "children": [
                          {"name": "Sign", "localEuler": [5, 6, 7], "components": [{"type": "LookAtCamera_O", "Look": ")" +
                    c.look + R"("}]}]}])");
        s.frames(1);
        EXPECT_TRUE(sameAngles(s.object("/Parent/Sign").localEuler(), c.want));
        EXPECT_EQ(s.get<LookAtCamera_O>("/Parent/Sign").cam, s.scene().mainCamera());
    }
}

TEST(LookAtCamera, FollowsTheCameraAndIdlesWithoutOne)
{
    TestScene s(R"([{"name": "Camera", "components": [{"type": "Camera", "isMain": true}]},
                    {"name": "Sign", "components": [{"type": "LookAtCamera_O"}]}])");
    s.frames(1);
    s.object("/Camera").setLocalEuler({0, 120, 0});
    s.frames(1);
    EXPECT_TRUE(sameAngles(s.object("/Sign").localEuler(), {0, 120, 0}));

    TestScene bare(R"([{"name": "Sign", "localEuler": [10, 20, 30], "components": [{"type": "LookAtCamera_O"}]}])");
    bare.frames(2);
    EXPECT_TRUE(sameAngles(bare.object("/Sign").localEuler(), {10, 20, 30}));
}

TEST(LookAtPlayer, PointsTheForwardAxisAtTheTarget)
{
    TestScene s(R"([{"name": "Eye", "localPosition": [5, 0, 0], "components": [{"type": "LookAtPlayer", "targetTr": "/Target"}]},
                    {"name": "Target", "localPosition": [15, 0, 10]},
                    {"name": "Idle", "localEuler": [10, 20, 30], "components": [{"type": "LookAtPlayer"}]}])");
    s.frames(1);
    EXPECT_TRUE(sameAngles(s.object("/Eye").localEuler(), {0, 45, 0}));
    s.object("/Target").setLocalPosition({5, 10, 10});
    s.frames(1);
    EXPECT_TRUE(sameAngles(s.object("/Eye").localEuler(), {315, 0, 0})) << "up is a negative turn about x";
    EXPECT_TRUE(sameAngles(s.object("/Idle").localEuler(), {10, 20, 30})) << "no target, no turn";
}

struct EaseCase {
    double dt;
    float yawFrame1, yawFrame2;
};

TEST(LookAtPlayerAxis, EasesTowardsTheTargetDirectionFromTheOrigin)
{
    // The target at (10, 0, 10) lies at yaw 45 from the origin but straight ahead (yaw 0)
    // from the object at (10, 0, 0).
    const EaseCase cases[] = {
        {0.2, 45, 45},      // t reaches 1: a snap in the first frame
        {1.0, 45, 45},      // t is clamped, no overshoot
        {0.1, 22.5f, 33.75f} // t = 0.5 halves the remaining angle each frame
    };
    for (const EaseCase& c : cases) {
        SCOPED_TRACE("dt " + std::to_string(c.dt));
        TestScene s(R"([{"name": "Eye", "localPosition": [10, 0, 0], "components": [{"type": "LookAtPlayerAxis", "targetTr": "/Target"}]},
                        {"name": "Target", "localPosition": [10, 0, 10]}])");
        s.frames(1, c.dt);
        EXPECT_TRUE(sameAngles(s.object("/Eye").localEuler(), {0, c.yawFrame1, 0}));
        s.frames(1, c.dt);
        EXPECT_TRUE(sameAngles(s.object("/Eye").localEuler(), {0, c.yawFrame2, 0}));
    }
}

TEST(LookAtPlayerAxis, KeepsItsRotationWithoutADirection)
{
    TestScene s(R"([{"name": "Eye", "localEuler": [0, 90, 0], "components": [{"type": "LookAtPlayerAxis", "targetTr": "/Target"}]},
                    {"name": "Target"},
                    {"name": "Idle", "localEuler": [0, 90, 0], "components": [{"type": "LookAtPlayerAxis"}]}])");
    s.frames(3, 0.2);
    EXPECT_TRUE(sameAngles(s.object("/Eye").localEuler(), {0, 90, 0})) << "target at the origin";
    EXPECT_TRUE(sameAngles(s.object("/Idle").localEuler(), {0, 90, 0})) << "no target";
}

} // namespace
