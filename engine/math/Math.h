#pragma once
// Vectors, quaternions and colours in the engine's convention: left-handed, x right, y up,
// z forward; Euler angles in degrees composed z, then x, then y about the parent's fixed axes.
// Plain values; any thread.
#include <cmath>

namespace eng {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegToRad = kPi / 180.0f;
constexpr float kRadToDeg = 180.0f / kPi;

struct Vec2 {
    float x = 0, y = 0;
    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
    friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend Vec3 operator*(float s, Vec3 a) { return a * s; }
    friend bool operator==(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    Vec3& operator+=(Vec3 b) { return *this = *this + b; }
};

inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
Vec3 normalize(Vec3 a); // zero stays zero
Vec3 lerp(Vec3 a, Vec3 b, float t);
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    static Quat identity() { return {}; }
    static Quat angleAxis(float degrees, Vec3 axis);
    // Euler degrees in the engine's convention (z, then x, then y).
    static Quat euler(Vec3 degrees);
    // Forward axis along `forward`, up axis as near `up` as possible; identity for a zero forward.
    static Quat lookRotation(Vec3 forward, Vec3 up = {0, 1, 0});
    // Each angle in [0, 360).
    Vec3 toEuler() const;
    Quat inverse() const { return {-x, -y, -z, w}; }
    friend Quat operator*(Quat a, Quat b);
    friend Vec3 operator*(Quat q, Vec3 v);
};

float dot(Quat a, Quat b);
Quat normalize(Quat q);
// Normalised linear interpolation along the shorter arc; t is clamped to [0, 1].
Quat nlerp(Quat a, Quat b, float t);
// Angle in degrees between two rotations.
float angleBetween(Quat a, Quat b);

// Colour channels as floats, 1.0 full.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(Color p, Color q) { return p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a; }
};

// "#RRGGBB" or "#RRGGBBAA" (case-insensitive); false leaves `out` unchanged.
bool parseHtmlColor(const char* text, Color& out);

// A position and rotation in world space.
struct Pose {
    Vec3 position;
    Quat rotation;
};

// Wraps an angle in degrees into [0, 360).
float wrapDegrees(float degrees);

} // namespace eng
