#include "engine/math/Trig.h"

#include <cmath>
#include <limits>

namespace eng::math {

namespace {

constexpr double kPiD = 3.14159265358979323846;
constexpr double kHalfPiD = kPiD / 2;
constexpr double kTwoOverPi = 0.63661977236758134308;
// pi/2 split in two: the first part has 33 significant bits, so k * kPio2Hi is exact for
// every k below 2^20, and the reduction x - k * pi/2 loses nothing for the angles used.
constexpr double kPio2Hi = 1.57079632673412561417e+00;
constexpr double kPio2Lo = 6.07710050650619224932e-11;
constexpr double kTwoPi = 6.28318530717958647693;

// Taylor series on [-pi/4, pi/4]: the first omitted term is below 1e-19 there.
double sinSeries(double r)
{
    const double r2 = r * r;
    double p = -1.0 / 121645100408832000.0; // -1/19!
    p = p * r2 + 1.0 / 355687428096000.0;   // 1/17!
    p = p * r2 - 1.0 / 1307674368000.0;     // -1/15!
    p = p * r2 + 1.0 / 6227020800.0;        // 1/13!
    p = p * r2 - 1.0 / 39916800.0;          // -1/11!
    p = p * r2 + 1.0 / 362880.0;            // 1/9!
    p = p * r2 - 1.0 / 5040.0;              // -1/7!
    p = p * r2 + 1.0 / 120.0;               // 1/5!
    p = p * r2 - 1.0 / 6.0;                 // -1/3!
    return r + r * r2 * p;
}

double cosSeries(double r)
{
    const double r2 = r * r;
    double p = 1.0 / 6402373705728000.0; // 1/18!
    p = p * r2 - 1.0 / 20922789888000.0; // -1/16!
    p = p * r2 + 1.0 / 87178291200.0;    // 1/14!
    p = p * r2 - 1.0 / 479001600.0;      // -1/12!
    p = p * r2 + 1.0 / 3628800.0;        // 1/10!
    p = p * r2 - 1.0 / 40320.0;          // -1/8!
    p = p * r2 + 1.0 / 720.0;            // 1/6!
    p = p * r2 - 1.0 / 24.0;             // -1/4!
    p = p * r2 + 0.5;                    // 1/2!
    return 1.0 - r2 * p;
}

// x = k * pi/2 + r with |r| <= pi/4 (a little more for huge x); returns k mod 4.
int reduce(double x, double& r)
{
    // A large angle is first brought within one turn by fmod, which is exact everywhere; pi in
    // double is not, so far beyond 1e7 radians only the sameness holds, not the accuracy.
    if (std::fabs(x) > 1e5)
        x = std::fmod(x, kTwoPi);
    const double k = std::nearbyint(x * kTwoOverPi);
    r = (x - k * kPio2Hi) - k * kPio2Lo;
    return static_cast<int>(static_cast<long long>(k) & 3);
}

// atan of t >= 0: above 1 through pi/2 - atan(1/t); then the angle is halved twice
// (tan(a/2) = t / (1 + sqrt(1 + t^2))), which brings t below tan(pi/16) ~ 0.2, where the
// series' first omitted term is below 1e-18.
double atanNonNegative(double t)
{
    if (t > 1)
        return kHalfPiD - atanNonNegative(1 / t);
    t = t / (1 + std::sqrt(1 + t * t));
    t = t / (1 + std::sqrt(1 + t * t));
    const double t2 = t * t;
    double p = -1.0 / 23;
    p = p * t2 + 1.0 / 21;
    p = p * t2 - 1.0 / 19;
    p = p * t2 + 1.0 / 17;
    p = p * t2 - 1.0 / 15;
    p = p * t2 + 1.0 / 13;
    p = p * t2 - 1.0 / 11;
    p = p * t2 + 1.0 / 9;
    p = p * t2 - 1.0 / 7;
    p = p * t2 + 1.0 / 5;
    p = p * t2 - 1.0 / 3;
    return 4 * (t + t * t2 * p);
}

// atan2 with the C library's answers at zeros and infinities.
double atan2d(double y, double x)
{
    if (std::isnan(x) || std::isnan(y))
        return std::numeric_limits<double>::quiet_NaN();
    if (y == 0)
        return std::signbit(x) ? std::copysign(kPiD, y) : y;
    if (x == 0)
        return std::copysign(kHalfPiD, y);
    double a;
    if (std::isinf(x))
        a = std::isinf(y) ? (x > 0 ? kPiD / 4 : 3 * kPiD / 4) : (x > 0 ? 0 : kPiD);
    else if (std::isinf(y))
        a = kHalfPiD;
    else {
        // Both are floats, so the quotient neither overflows nor underflows in double.
        a = atanNonNegative(std::fabs(y) / std::fabs(x));
        if (x < 0)
            a = kPiD - a;
    }
    return std::copysign(a, y);
}

} // namespace

float sin(float x)
{
    if (x == 0)
        return x; // keeps the sign of zero
    if (!std::isfinite(x))
        return std::numeric_limits<float>::quiet_NaN();
    double r;
    switch (reduce(x, r)) {
    case 0: return static_cast<float>(sinSeries(r));
    case 1: return static_cast<float>(cosSeries(r));
    case 2: return static_cast<float>(-sinSeries(r));
    default: return static_cast<float>(-cosSeries(r));
    }
}

float cos(float x)
{
    if (!std::isfinite(x))
        return std::numeric_limits<float>::quiet_NaN();
    double r;
    switch (reduce(x, r)) {
    case 0: return static_cast<float>(cosSeries(r));
    case 1: return static_cast<float>(-sinSeries(r));
    case 2: return static_cast<float>(-cosSeries(r));
    default: return static_cast<float>(sinSeries(r));
    }
}

float tan(float x)
{
    if (x == 0)
        return x;
    if (!std::isfinite(x))
        return std::numeric_limits<float>::quiet_NaN();
    double r;
    const int k = reduce(x, r);
    const double s = sinSeries(r), c = cosSeries(r);
    return static_cast<float>(k % 2 == 0 ? s / c : -c / s);
}

float asin(float x)
{
    if (!(std::fabs(x) <= 1))
        return std::numeric_limits<float>::quiet_NaN();
    const double d = x;
    return static_cast<float>(atan2d(d, std::sqrt((1 - d) * (1 + d))));
}

float acos(float x)
{
    if (!(std::fabs(x) <= 1))
        return std::numeric_limits<float>::quiet_NaN();
    const double d = x;
    return static_cast<float>(atan2d(std::sqrt((1 - d) * (1 + d)), d));
}

float atan2(float y, float x) { return static_cast<float>(atan2d(y, x)); }

} // namespace eng::math
