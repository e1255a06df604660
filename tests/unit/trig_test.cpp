// The engine's own trigonometry: within one float step of the C library's double-precision
// result over the angles the app uses, and the C library's answers at zeros, infinities and
// outside the domain. (That it gives the same bits on arm64 is checked by tools/arm64.sh.)
#include "engine/math/Trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Distance in float steps between a float and the float nearest to the exact value.
double ulps(float got, double exact)
{
    const float nearest = static_cast<float>(exact);
    if (got == nearest)
        return 0;
    const double step = std::nextafter(std::fabs(nearest), std::numeric_limits<float>::infinity()) - std::fabs(nearest);
    return std::fabs(got - exact) / step;
}

} // namespace

TEST(TrigTest, WithinOneFloatStepOfTheExactValue)
{
    struct Fn {
        const char* name;
        float (*ours)(float);
        double (*exact)(double);
        float from, to;
    };
    const Fn fns[] = {
        {"sin", eng::math::sin, [](double x) { return std::sin(x); }, -100, 100},
        {"cos", eng::math::cos, [](double x) { return std::cos(x); }, -100, 100},
        {"tan", eng::math::tan, [](double x) { return std::tan(x); }, -1.5f, 1.5f},
        {"asin", eng::math::asin, [](double x) { return std::asin(x); }, -1, 1},
        {"acos", eng::math::acos, [](double x) { return std::acos(x); }, -1, 1},
        {"atan2(y, 0.7)", [](float y) { return eng::math::atan2(y, 0.7f); }, [](double y) { return std::atan2(y, double(0.7f)); }, -50, 50},
        {"atan2(-0.3, x)", [](float x) { return eng::math::atan2(-0.3f, x); }, [](double x) { return std::atan2(double(-0.3f), x); }, -50, 50},
    };
    constexpr int kSamples = 200001;
    for (const Fn& f : fns) {
        double worst = 0;
        for (int i = 0; i < kSamples; ++i) {
            const float x = f.from + (f.to - f.from) * (static_cast<float>(i) / (kSamples - 1));
            worst = std::max(worst, ulps(f.ours(x), f.exact(x)));
        }
        EXPECT_LE(worst, 1.0) << f.name;
    }
    // Tiny and large arguments (far beyond any turn the app makes, only the sameness holds).
    for (float x : {1e-30f, -3e-8f, 1e5f, -7.5e6f}) {
        EXPECT_LE(ulps(eng::math::sin(x), std::sin(double(x))), 1.0) << x;
        EXPECT_LE(ulps(eng::math::cos(x), std::cos(double(x))), 1.0) << x;
    }
}

TEST(TrigTest, ZerosInfinitiesAndTheDomain)
{
    using eng::math::atan2;
    const float inf = std::numeric_limits<float>::infinity();
    const float pi = static_cast<float>(M_PI);
    EXPECT_TRUE(std::signbit(eng::math::sin(-0.0f)));
    EXPECT_TRUE(std::signbit(eng::math::tan(-0.0f)));
    EXPECT_EQ(eng::math::cos(0.0f), 1.0f);
    EXPECT_EQ(eng::math::acos(1.0f), 0.0f);
    EXPECT_EQ(eng::math::acos(-1.0f), pi);
    EXPECT_EQ(eng::math::asin(1.0f), pi / 2);
    struct Case {
        float y, x, expected;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},    {-0.0f, 0.0f, -0.0f},  {0.0f, -0.0f, pi},     {-0.0f, -1.0f, -pi},
        {2.0f, 0.0f, pi / 2},  {-2.0f, -0.0f, -pi / 2}, {1.0f, inf, 0.0f},   {1.0f, -inf, pi},
        {inf, inf, pi / 4},    {-inf, -inf, -3 * pi / 4}, {inf, -5.0f, pi / 2}, {1.0f, -1.0f, 3 * pi / 4},
    };
    for (const Case& c : cases) {
        const float got = atan2(c.y, c.x);
        EXPECT_EQ(got, c.expected) << c.y << ", " << c.x;
        EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << c.y << ", " << c.x;
    }
    for (float bad : {1.0000001f, -2.0f, inf, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_TRUE(std::isnan(eng::math::asin(bad))) << bad;
        EXPECT_TRUE(std::isnan(eng::math::acos(bad))) << bad;
    }
    EXPECT_TRUE(std::isnan(eng::math::sin(inf)));
    EXPECT_TRUE(std::isnan(eng::math::tan(-inf)));
    EXPECT_TRUE(std::isnan(atan2(std::numeric_limits<float>::quiet_NaN(), 1.0f)));
}
