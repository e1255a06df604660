// mv_math_bits: one line per function of the engine's trigonometry with a hash of its results'
// bits over a sweep of arguments. tools/arm64.sh runs it on the host and under arm64 emulation
// and compares the two outputs as it compares traces: any difference is a result that
// depends on the processor.
#include "engine/math/Math.h"
#include "engine/math/Trig.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

std::uint32_t bitsOf(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

template <class F>
void sweep(const char* name, float from, float to, F f)
{
    constexpr int kSamples = 1 << 20;
    std::uint64_t h = 1469598103934665603ull; // FNV-1a
    for (int i = 0; i < kSamples; ++i) {
        const float x = from + (to - from) * (static_cast<float>(i) / (kSamples - 1));
        h = (h ^ bitsOf(f(x))) * 1099511628211ull;
    }
    std::printf("%-8s %016llx\n", name, static_cast<unsigned long long>(h));
}

} // namespace

int main()
{
    namespace m = eng::math;
    sweep("sin", -40, 40, [](float x) { return m::sin(x); });
    sweep("cos", -40, 40, [](float x) { return m::cos(x); });
    sweep("tan", -1.57f, 1.57f, [](float x) { return m::tan(x); });
    sweep("asin", -1, 1, [](float x) { return m::asin(x); });
    sweep("acos", -1, 1, [](float x) { return m::acos(x); });
    sweep("atan2", -8, 8, [](float x) { return m::atan2(x, 0.7f) + m::atan2(-0.3f, x); });
    // Rotations built on them: Euler angles there and back.
    sweep("euler", -360, 360, [](float x) {
        const eng::Vec3 e = eng::Quat::euler({x, x * 0.5f, -x * 0.25f}).toEuler();
        return e.x + e.y + e.z;
    });
    return 0;
}
