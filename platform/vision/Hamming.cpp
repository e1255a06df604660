// The plain loop once, then the vector loop, which Highway's foreach_target compiles once for
// each vector unit (this file includes itself through HWY_TARGET_INCLUDE), then the choice.
//
// The vector loop counts, for 16 or 32 rows side by side, the differing bits of one byte of
// each row at a time (a byte's count is at most 8, so half a descriptor's sum stays within a
// byte), and the nearest two are picked from the counts in row order, as the plain loop does.

#ifndef MV_HAMMING_PLAIN
#define MV_HAMMING_PLAIN

#include "platform/vision/Hamming.h"

#include <algorithm>
#include <cstring>

namespace vision::hamming {

Rows::Rows(const std::uint8_t* descriptors, int count) : m_count(count)
{
    m_plain.assign(descriptors, descriptors + static_cast<std::size_t>(count) * kBytes);
    const int blocks = (count + kBlock - 1) / kBlock;
    m_interleaved.assign(static_cast<std::size_t>(blocks) * kBytes * kBlock, 0);
    for (int j = 0; j < count; ++j)
        for (int k = 0; k < kBytes; ++k)
            m_interleaved[(static_cast<std::size_t>(j / kBlock) * kBytes + k) * kBlock + j % kBlock] = descriptors[j * kBytes + k];
}

namespace {

inline void keep(Nearest& n, int h, int j)
{
    if (h < n.best) {
        n.second = n.best;
        n.best = h;
        n.at = j;
    } else if (h < n.second) {
        n.second = h;
    }
}

// Every x86-64 processor of the last fifteen years counts bits in one instruction; the
// baseline target does not assume it, and the software count is several times slower.
#if defined(__x86_64__) && defined(__GNUC__)
#define MV_POPCOUNT_TARGET __attribute__((target("popcnt")))
#else
#define MV_POPCOUNT_TARGET
#endif

MV_POPCOUNT_TARGET Nearest plainNearest(const std::uint8_t* query, const Rows& rows)
{
    std::uint64_t q[4];
    std::memcpy(q, query, 32);
    Nearest n;
    const std::uint8_t* r8 = rows.plain();
    for (int j = 0; j < rows.count(); ++j) {
        std::uint64_t r[4];
        std::memcpy(r, r8 + 32 * j, 32);
        keep(n,
             __builtin_popcountll(q[0] ^ r[0]) + __builtin_popcountll(q[1] ^ r[1]) + __builtin_popcountll(q[2] ^ r[2]) +
                 __builtin_popcountll(q[3] ^ r[3]),
             j);
    }
    return n;
}

using Kernel = Nearest (*)(const std::uint8_t*, const Rows&);

} // namespace
} // namespace vision::hamming

#endif // MV_HAMMING_PLAIN

// SSSE3 and AVX2 on x86-64, NEON on arm64, SIMD128 on WebAssembly; wider units would not fill
// a block of 32 rows.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SSE4 | HWY_AVX3 | HWY_AVX3_DL | HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128 | HWY_WASM_EMU256)
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/vision/Hamming.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace vision::hamming::HWY_NAMESPACE {

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

namespace hn = hwy::HWY_NAMESPACE;

Nearest nearest(const std::uint8_t* query, const Rows& rows)
{
    const hn::CappedTag<std::uint8_t, kBlock> d;
    using V = decltype(hn::Zero(d));
    const int lanes = static_cast<int>(hn::Lanes(d));
    V q[kBytes];
    for (int k = 0; k < kBytes; ++k)
        q[k] = hn::Set(d, query[k]);
    HWY_ALIGN std::uint8_t low[kBlock], high[kBlock];
    Nearest n;
    const int count = rows.count();
    for (int block = 0; block * kBlock < count; ++block) {
        const std::uint8_t* base = rows.interleaved() + static_cast<std::size_t>(block) * kBytes * kBlock;
        bool nearer = false;
        for (int part = 0; part < kBlock; part += lanes) {
            V a = hn::Zero(d), b = hn::Zero(d);
            for (int k = 0; k < kBytes / 2; ++k) {
                a = hn::Add(a, hn::PopulationCount(hn::Xor(hn::LoadU(d, base + k * kBlock + part), q[k])));
                b = hn::Add(b, hn::PopulationCount(hn::Xor(hn::LoadU(d, base + (k + kBytes / 2) * kBlock + part), q[k + kBytes / 2])));
            }
            hn::Store(a, d, low + part);
            hn::Store(b, d, high + part);
            // The sum saturated is at most the distance: none below the second so far, none nearer.
            nearer = nearer || !hn::AllFalse(d, hn::Lt(hn::SaturatedAdd(a, b), hn::Set(d, static_cast<std::uint8_t>(std::min(n.second, 255)))));
        }
        if (!nearer)
            continue;
        const int end = std::min(kBlock, count - block * kBlock);
        for (int r = 0; r < end; ++r)
            keep(n, low[r] + high[r], block * kBlock + r);
    }
    return n;
}

const Kernel kKernel = nearest;

#else

// (No vector unit in this target: never chosen, kept so that every target names a kernel.)
[[maybe_unused]] const Kernel kKernel = plainNearest;

#endif

const char* const kName = hwy::TargetName(HWY_TARGET);

} // namespace vision::hamming::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace vision::hamming {

namespace {

struct Chosen {
    Kernel kernel;
    const char* name;
};

const Chosen& chosen()
{
    static const Chosen c = []() -> Chosen {
#if HWY_ARCH_X86
#if HWY_TARGETS & HWY_AVX2
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma"))
            return {N_AVX2::kKernel, N_AVX2::kName};
#endif
#if HWY_TARGETS & HWY_SSSE3
        if (__builtin_cpu_supports("ssse3"))
            return {N_SSSE3::kKernel, N_SSSE3::kName};
#endif
#elif HWY_STATIC_TARGET != HWY_SCALAR && HWY_STATIC_TARGET != HWY_EMU128
        return {HWY_STATIC_DISPATCH(kKernel), HWY_STATIC_DISPATCH(kName)};
#endif
        return {plainNearest, "scalar"};
    }();
    return c;
}

} // namespace

Nearest nearestTwo(const std::uint8_t* query, const Rows& rows, Path path)
{
    return path == Path::Plain ? plainNearest(query, rows) : chosen().kernel(query, rows);
}

const char* vectorUnit() { return chosen().name; }

} // namespace vision::hamming

#endif // HWY_ONCE
