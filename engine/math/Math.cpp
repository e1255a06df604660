/*
 * Builds, combines and takes apart rotations held as quaternions, and turns hex colour text into
 * floats. The rotation builders end in angleAxis or fromBasis, which get their sines, cosines and
 * arc functions from engine/math/Trig.h. Those arc functions return NaN outside [-1, 1], so
 * cosines and sines computed here are clamped before they are passed on. Zero-length input is
 * caught by the two normalize overloads, which answer with a zero vector and the identity rotation
 * respectively. No state is kept between calls.
 */
#include "engine/math/Math.h"

#include "engine/math/Trig.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace eng {

Vec3 normalize(Vec3 a)
{
    const float len = length(a);
    // The test is also false for a NaN length, so such input gives the zero vector too.
    return len > 1e-12f ? a * (1.0f / len) : Vec3{};
}

// t is not clamped here, unlike in nlerp; values outside [0, 1] extrapolate.
Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

Quat Quat::angleAxis(float degrees, Vec3 axis)
{
    const Vec3 n = normalize(axis);
    const float half = degrees * kDegToRad * 0.5f;
    const float s = math::sin(half);
    return {n.x * s, n.y * s, n.z * s, math::cos(half)};
}

Quat Quat::euler(Vec3 d)
{
    // In a product the right-hand factor acts on the vector first, so reordering these factors
    // changes the rotation.
    return angleAxis(d.y, {0, 1, 0}) * angleAxis(d.x, {1, 0, 0}) * angleAxis(d.z, {0, 0, 1});
}

Quat operator*(Quat a, Quat b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Vec3 operator*(Quat q, Vec3 v)
{
    // Expanded form of q * v * inverse(q), cheaper than two quaternion products; it holds only for
    // a unit q.
    const Vec3 u{q.x, q.y, q.z};
    const Vec3 t = cross(u, v) * 2.0f;
    return v + t * q.w + cross(u, t);
}

namespace {

Quat fromBasis(Vec3 r, Vec3 u, Vec3 f)
{
    // Columns r, u, f of a rotation matrix; Shepperd's method for stability.
    const float m00 = r.x, m01 = u.x, m02 = f.x;
    const float m10 = r.y, m11 = u.y, m12 = f.y;
    const float m20 = r.z, m21 = u.z, m22 = f.z;
    const float trace = m00 + m11 + m22;
    Quat q;
    if (trace > 0) {
        // s is four times the component being solved for: the identity has trace 3, so s = 4 and w
        // = 0.25 * 4 = 1. The other branches solve for the largest of x, y and z first, which
        // keeps the divisor well away from zero.
        const float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return normalize(q);
}

Quat fromToRotation(Vec3 from, Vec3 to)
{
    const Vec3 a = normalize(from), b = normalize(to);
    const float d = std::clamp(dot(a, b), -1.0f, 1.0f);
    if (d > 0.999999f)
        return {};
    if (d < -0.999999f) {
        // For opposite vectors cross(a, b) vanishes, so any perpendicular axis serves; the y axis
        // steps in when a lies along x.
        Vec3 axis = cross({1, 0, 0}, a);
        if (length(axis) < 1e-6f)
            axis = cross({0, 1, 0}, a);
        return Quat::angleAxis(180.0f, axis);
    }
    return Quat::angleAxis(math::acos(d) * kRadToDeg, cross(a, b));
}

} // namespace

Quat Quat::lookRotation(Vec3 forward, Vec3 up)
{
    const Vec3 f = normalize(forward);
    // f has length near 1 or exactly 0, so 0.5 separates the two cases.
    if (length(f) < 0.5f)
        return {};
    Vec3 r = cross(up, f);
    if (length(r) < 1e-6f)
        return fromToRotation({0, 0, 1}, f); // up hint parallel to forward: any roll will do
    r = normalize(r);
    // f and r are perpendicular unit vectors, so u needs no normalizing.
    const Vec3 u = cross(f, r);
    return fromBasis(r, u, f);
}

float wrapDegrees(float degrees)
{
    float d = std::fmod(degrees, 360.0f);
    if (d < 0)
        d += 360.0f;
    // A tiny negative such as -1e-6 rounds to exactly 360 after the addition above; this brings it
    // to 0.
    if (d >= 360.0f)
        d -= 360.0f;
    return d;
}

Vec3 Quat::toEuler() const
{
    const Quat q = normalize(*this);
    // Rotation matrix entries needed for R = Ry * Rx * Rz.
    const float m02 = 2 * (q.x * q.z + q.w * q.y);
    const float m12 = 2 * (q.y * q.z - q.w * q.x);
    const float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
    const float m10 = 2 * (q.x * q.y + q.w * q.z);
    const float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
    const float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
    const float m20 = 2 * (q.x * q.z - q.w * q.y);
    // m12 is -sin(x); rounding could push it just past 1, where asin gives NaN.
    const float sx = std::clamp(-m12, -1.0f, 1.0f);
    float x = math::asin(sx), y, z;
    if (std::fabs(sx) < 0.99999f) {
        y = math::atan2(m02, m22);
        z = math::atan2(m10, m11);
    } else {
        // Looking straight up or down: only y + z (or y - z) is defined; put it all in y.
        y = math::atan2(-m20, m00);
        z = 0;
    }
    return {wrapDegrees(x * kRadToDeg), wrapDegrees(y * kRadToDeg), wrapDegrees(z * kRadToDeg)};
}

float dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

Quat normalize(Quat q)
{
    const float n = std::sqrt(dot(q, q));
    if (n < 1e-12f)
        return {};
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

Quat nlerp(Quat a, Quat b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    // q and -q are the same rotation; flipping b picks the nearer one.
    if (dot(a, b) < 0)
        b = {-b.x, -b.y, -b.z, -b.w};
    return normalize({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
}

float angleBetween(Quat a, Quat b)
{
    // The dot product is the cosine of half the angle: 0.7071 gives 45, doubled to 90 degrees. The
    // absolute value treats q and -q as equal.
    const float d = std::min(std::fabs(dot(normalize(a), normalize(b))), 1.0f);
    return 2.0f * math::acos(d) * kRadToDeg;
}

bool parseHtmlColor(const char* text, Color& out)
{
    if (!text || text[0] != '#')
        return false;
    const std::size_t n = std::strlen(text + 1);
    if (n != 6 && n != 8)
        return false;
    // Alpha stays 255 for the six-digit form.
    unsigned v[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < n / 2; ++i) {
        unsigned byte = 0;
        for (int k = 0; k < 2; ++k) {
            const int c = std::tolower(static_cast<unsigned char>(text[1 + i * 2 + k]));
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else
                return false;
            byte = byte * 16 + static_cast<unsigned>(digit);
        }
        v[i] = byte;
    }
    // Written only once every digit has passed, so a failure leaves out untouched; "#FF8000" gives
    // 1, 0.502, 0, 1.
    out = {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f};
    return true;
}

} // namespace eng
