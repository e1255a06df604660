// The Euler convention (z, then x, then y about fixed axes; degrees; read back in [0, 360))
// and the rotations built on it.
#include "engine/math/Math.h"

#include <gtest/gtest.h>

using eng::Quat;
using eng::Vec3;

namespace {

void expectNear(Vec3 a, Vec3 b, float tol = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

float angleDiff(float a, float b)
{
    float d = std::fmod(std::fabs(a - b), 360.0f);
    return std::min(d, 360.0f - d);
}

} // namespace

TEST(MathTest, EulerTurnsTheAxesAsTheConventionSays)
{
    struct Case {
        Vec3 euler, vector, expected;
    };
    const Case cases[] = {
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},   // +90 about y: forward to right
        {{90, 0, 0}, {0, 0, 1}, {0, -1, 0}},  // +90 about x: forward to down
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},   // +90 about z: right to up
        // z first, then x, then y: (1,0,0) -z90-> (0,1,0) -x90-> (0,0,1) -y90-> (1,0,0)
        {{90, 90, 90}, {1, 0, 0}, {1, 0, 0}},
        {{90, 90, 90}, {0, 0, 1}, {0, -1, 0}},
    };
    for (const Case& c : cases)
        expectNear(Quat::euler(c.euler) * c.vector, c.expected);
}

TEST(MathTest, EulerReadsBackInZeroTo360)
{
    const Vec3 cases[] = {{30, 45, 0}, {0, 200, 0}, {-30, 10, 5}, {10, -90, 170}, {80, 300, 359}, {0, 0, 0}};
    for (Vec3 e : cases) {
        const Vec3 back = Quat::euler(e).toEuler();
        for (float v : {back.x, back.y, back.z}) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LT(v, 360.0f);
        }
        EXPECT_LT(eng::angleBetween(Quat::euler(back), Quat::euler(e)), 0.01f) << e.x << "," << e.y << "," << e.z;
        EXPECT_LT(angleDiff(back.x, e.x) + angleDiff(back.y, e.y) + angleDiff(back.z, e.z), 0.01f);
    }
}

TEST(MathTest, LookRotationAlongACamerasViewKeepsItsAngles)
{
    // A camera at (30, 45, 0): an object turned to look along its forward axis with its up
    // as the hint has the camera's own angles, so keeping only y gives (0, 45, 0).
    const Quat cam = Quat::euler({30, 45, 0});
    const Vec3 e = Quat::lookRotation(cam * Vec3{0, 0, 1}, cam * Vec3{0, 1, 0}).toEuler();
    expectNear(e, {30, 45, 0}, 1e-3f);
}

TEST(MathTest, LookRotationHandlesDegenerateInput)
{
    expectNear(Quat::lookRotation({0, 0, 0}).toEuler(), {0, 0, 0});
    // Forward parallel to the up hint still points forward where asked.
    expectNear(Quat::lookRotation({0, 1, 0}, {0, 1, 0}) * Vec3{0, 0, 1}, {0, 1, 0});
    expectNear(Quat::lookRotation({0, -5, 0}, {0, 1, 0}) * Vec3{0, 0, 1}, {0, -1, 0});
}

TEST(MathTest, NlerpTakesTheShorterArcAndClamps)
{
    const Quat a = Quat::euler({0, 10, 0});
    const Quat b = Quat::euler({0, 350, 0});
    expectNear(eng::nlerp(a, b, 0.5f).toEuler(), {0, 0, 0}, 1e-3f);
    expectNear(eng::nlerp(a, b, 7.0f).toEuler(), {0, 350, 0}, 1e-3f);
}

TEST(MathTest, HtmlColours)
{
    eng::Color c;
    ASSERT_TRUE(eng::parseHtmlColor("#515050", c));
    EXPECT_FLOAT_EQ(c.r, 0x51 / 255.0f);
    EXPECT_FLOAT_EQ(c.g, 0x50 / 255.0f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
    ASSERT_TRUE(eng::parseHtmlColor("#ffffff80", c));
    EXPECT_FLOAT_EQ(c.a, 0x80 / 255.0f);
    const eng::Color before = c;
    for (const char* bad : {"515050", "#51505", "#GG0000", "", "#1234567"})
        EXPECT_FALSE(eng::parseHtmlColor(bad, c)) << bad;
    EXPECT_EQ(c, before);
}
