// The renderer's row kernels: the plain loops once, then the vector code, which Highway's
// foreach_target compiles once for each vector unit this file is built for (the file includes
// itself through HWY_TARGET_INCLUDE), then the choice between them.
//
// The vector code is the plain loops' arithmetic lane by lane: two channels of a pixel in each
// 32-bit lane as the plain loops hold them (0x00RR00BB, 0x00AA00GG), multiplied in 16-bit
// lanes, the same rounding. Lanes never mix pixels, so any vector width gives the same bytes.

#ifndef MV_RASTER_KERNELS_PLAIN
#define MV_RASTER_KERNELS_PLAIN

#include "platform/draw/PlainKernels.h"
#include "platform/draw/RasterKernels.h"

#include <atomic>
#include <cstddef>

namespace eng::draw::kernels::plain {

const Table kTable = {overRow, overRowFaded, tintRow, rgbToPixels, pixelsToRgb, mixAcross, mixDown, fetchTexels, "scalar"};

} // namespace eng::draw::kernels::plain

#endif // MV_RASTER_KERNELS_PLAIN

// The vector units compiled for: SSSE3 and AVX2 on x86-64 (the build's baseline, SSE2, has no
// Highway target of its own), NEON on arm64, SIMD128 on WebAssembly. AVX-512 and SVE would
// only widen what is mostly memory-bound rows.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SSE4 | HWY_AVX3 | HWY_AVX3_DL | HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128 | HWY_WASM_EMU256)
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/draw/RasterKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace eng::draw::kernels::HWY_NAMESPACE {

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

namespace hn = hwy::HWY_NAMESPACE;

// A vector of pixels, and the same as 16-bit lanes.
const hn::ScalableTag<std::uint32_t> d32;
const hn::Repartition<std::uint16_t, decltype(d32)> d16;
using V32 = hn::Vec<decltype(d32)>;
using V16 = hn::Vec<decltype(d16)>;

// Bytes of `bytes` picked by `from` within each 16-byte block, 0 where an index has its top bit
// set. Highway 1.0.3 does this on WebAssembly one byte at a time in memory (working around a
// V8 bug of 2021, long fixed); the instruction itself there.
template <class V, class VI>
HWY_INLINE VI lookupBytes(V bytes, VI from)
{
#if HWY_TARGET == HWY_WASM
    return VI{wasm_i8x16_swizzle(bytes.raw, from.raw)};
#else
    return hn::TableLookupBytesOr0(bytes, from);
#endif
}

HWY_INLINE int lanes() { return int(hn::Lanes(d32)); }

// The channels in 16-bit lanes without widening them: blue and red in place in the low bytes
// of the lanes, green and alpha shifted down into them. A product of two channels and its
// rounding stay under 2^16, so no lane overflows, and nothing is widened or narrowed (which
// SIMD128 and NEON do half a vector at a time, SIMD128 with a shuffle for the upper half).
HWY_INLINE V16 blueRed(V32 p) { return hn::BitCast(d16, hn::And(p, hn::Set(d32, 0x00FF00FFu))); }
HWY_INLINE V16 greenAlpha(V32 p) { return hn::BitCast(d16, hn::And(hn::ShiftRight<8>(p), hn::Set(d32, 0x00FF00FFu))); }
// A pixel's value in both 16-bit lanes of its pixel.
HWY_INLINE V16 bothLanes(V32 v) { return hn::BitCast(d16, hn::Or(v, hn::ShiftLeft<16>(v))); }

// Each channel times k / 255, rounded as mul8 (div255rb's arithmetic): `kBlueRed` and
// `kGreenAlpha` in the lanes of the channels they multiply.
HWY_INLINE V32 scaleChannels(V32 p, V16 kBlueRed, V16 kGreenAlpha)
{
    const V16 half = hn::Set(d16, 128);
    const V16 rb = hn::Add(hn::Mul(blueRed(p), kBlueRed), half);
    const V16 ga = hn::Add(hn::Mul(greenAlpha(p), kGreenAlpha), half);
    return hn::BitCast(d32, hn::Or(hn::ShiftRight<8>(hn::Add(rb, hn::ShiftRight<8>(rb))),
                                   hn::And(hn::Add(ga, hn::ShiftRight<8>(ga)), hn::Set(d16, 0xFF00))));
}

// over()'s arithmetic: the destination times 255 - alpha, plus the source, as whole pixels (a
// source channel over its alpha carries into the next, as the plain loop's does).
HWY_INLINE V32 overPixels(V32 dst, V32 src)
{
    const V16 inv = bothLanes(hn::Sub(hn::Set(d32, 255u), hn::ShiftRight<24>(src)));
    return hn::Add(scaleChannels(dst, inv, inv), src);
}

void overRow(std::uint32_t* d, const std::uint32_t* s, int n)
{
    const V32 opaque = hn::Set(d32, 0xFF000000u), none = hn::Zero(d32);
    const int step = lanes();
    int i = 0;
    for (; i + step <= n; i += step) {
        const V32 src = hn::LoadU(d32, s + i);
        const V32 alpha = hn::And(src, opaque);
        if (hn::AllTrue(d32, hn::Eq(alpha, opaque))) {
            hn::StoreU(src, d32, d + i);
            continue;
        }
        if (hn::AllTrue(d32, hn::Eq(alpha, none)))
            continue;
        hn::StoreU(overPixels(hn::LoadU(d32, d + i), src), d32, d + i);
    }
    plain::overRow(d + i, s + i, n - i);
}

void overRowFaded(std::uint32_t* d, const std::uint32_t* s, int n, std::uint32_t alpha)
{
    const V32 opaque = hn::Set(d32, 0xFF000000u), none = hn::Zero(d32);
    const V16 k = hn::Set(d16, std::uint16_t(alpha));
    const int step = lanes();
    int i = 0;
    for (; i + step <= n; i += step) {
        const V32 src = hn::LoadU(d32, s + i);
        if (hn::AllTrue(d32, hn::Eq(hn::And(src, opaque), none)))
            continue;
        hn::StoreU(overPixels(hn::LoadU(d32, d + i), scaleChannels(src, k, k)), d32, d + i);
    }
    plain::overRowFaded(d + i, s + i, n - i, alpha);
}

void tintRow(const std::uint32_t* src, int n, const std::uint16_t* kBgra, std::uint32_t* out)
{
    const V16 kBlueRed = hn::BitCast(d16, hn::Set(d32, std::uint32_t(kBgra[0]) | std::uint32_t(kBgra[2]) << 16));
    const V16 kGreenAlpha = hn::BitCast(d16, hn::Set(d32, std::uint32_t(kBgra[1]) | std::uint32_t(kBgra[3]) << 16));
    const int step = lanes();
    int i = 0;
    for (; i + step <= n; i += step)
        hn::StoreU(scaleChannels(hn::LoadU(d32, src + i), kBlueRed, kGreenAlpha), d32, out + i);
    plain::tintRow(src + i, n - i, kBgra, out + i);
}

// Four pixels to and from twelve bytes, one 16-byte load or store each: 128-bit vectors on
// every target, the bytes of four pixels never crossing one. The last few of a row go the
// plain way, so that no load or store leaves it.
void rgbToPixels(const std::uint8_t* p, int n, std::uint32_t* out)
{
    const hn::Full128<std::uint8_t> b16;
    alignas(16) static constexpr std::uint8_t kOrder[16] = {2, 1, 0, 0x80, 5, 4, 3, 0x80, 8, 7, 6, 0x80, 11, 10, 9, 0x80};
    const auto order = hn::Load(b16, kOrder);
    const auto alpha = hn::BitCast(b16, hn::Set(hn::Full128<std::uint32_t>(), 0xFF000000u));
    int x = 0;
    for (; x + 6 <= n; x += 4)
        hn::StoreU(hn::Or(lookupBytes(hn::LoadU(b16, p + 3 * x), order), alpha), b16, reinterpret_cast<std::uint8_t*>(out + x));
    plain::rgbToPixels(p + 3 * x, n - x, out + x);
}

void pixelsToRgb(const std::uint32_t* s, int n, std::uint8_t* d)
{
    const hn::Full128<std::uint8_t> b16;
    alignas(16) static constexpr std::uint8_t kOrder[16] = {2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 0x80, 0x80, 0x80, 0x80};
    const auto order = hn::Load(b16, kOrder);
    int x = 0;
    for (; x + 6 <= n; x += 4)
        hn::StoreU(lookupBytes(hn::LoadU(b16, reinterpret_cast<const std::uint8_t*>(s + x)), order), b16, d + 3 * x);
    plain::pixelsToRgb(s + x, n - x, d + 3 * x);
}

// ((p (256 - w) + q w) >> 8) on each channel: mix()'s arithmetic, `w` each pixel's weight in
// both 16-bit lanes of its pixel. The channels stay where they are, blue and red in the low
// bytes of the 16-bit lanes, green and alpha shifted down into them: a sum is at most
// 255 * 256, so 16 bits hold it and no lane is widened or narrowed (which SIMD128 does a half
// at a time, with a shuffle for the upper half).
HWY_INLINE V32 mixPixels(V32 p, V32 q, V16 w)
{
    const V32 low = hn::Set(d32, 0x00FF00FFu);
    const V16 iw = hn::Sub(hn::Set(d16, 256), w);
    auto blend = [&](V32 a, V32 b) { return hn::Add(hn::Mul(hn::BitCast(d16, a), iw), hn::Mul(hn::BitCast(d16, b), w)); };
    const V16 rb = hn::ShiftRight<8>(blend(hn::And(p, low), hn::And(q, low)));
    const V16 ag = hn::And(blend(hn::And(hn::ShiftRight<8>(p), low), hn::And(hn::ShiftRight<8>(q), low)), hn::Set(d16, 0xFF00));
    return hn::BitCast(d32, hn::Or(rb, ag));
}

#if HWY_TARGET == HWY_WASM
// SIMD128 has no gather, and pixels written to memory one by one and loaded as a vector stall
// the load until every store has landed: the texels go into the vector lanes straight from
// the row instead, two at a time where each second texel is its first's neighbour (every
// column of an enlargement but the last).
HWY_INLINE void gather(const std::uint32_t* row, const int* x0, const int* x1, V32& p, V32& q)
{
    const v128_t first = wasm_v128_load(x0), second = wasm_v128_load(x1);
    if (wasm_i32x4_all_true(wasm_i32x4_eq(second, wasm_i32x4_add(first, wasm_i32x4_splat(1))))) {
        v128_t lo = wasm_v128_load64_zero(row + x0[0]);
        lo = wasm_v128_load64_lane(row + x0[1], lo, 1);
        v128_t hi = wasm_v128_load64_zero(row + x0[2]);
        hi = wasm_v128_load64_lane(row + x0[3], hi, 1);
        p = V32{wasm_i32x4_shuffle(lo, hi, 0, 2, 4, 6)};
        q = V32{wasm_i32x4_shuffle(lo, hi, 1, 3, 5, 7)};
        return;
    }
    p = V32{wasm_u32x4_make(row[x0[0]], row[x0[1]], row[x0[2]], row[x0[3]])};
    q = V32{wasm_u32x4_make(row[x1[0]], row[x1[1]], row[x1[2]], row[x1[3]])};
}
#else
HWY_INLINE void gather(const std::uint32_t* row, const int* x0, const int* x1, V32& p, V32& q)
{
    alignas(64) std::uint32_t first[16], second[16];
    for (int k = 0; k < lanes(); ++k) {
        first[k] = row[x0[k]];
        second[k] = row[x1[k]];
    }
    p = hn::Load(d32, first);
    q = hn::Load(d32, second);
}
#endif

void mixAcross(const std::uint32_t* row, const int* x0, const int* x1, const std::uint16_t* lanesOf, int n, std::uint32_t* out)
{
    const int step = lanes();
    int i = 0;
    for (; i + step <= n; i += step) {
        V32 p, q;
        gather(row, x0 + i, x1 + i, p, q);
        hn::StoreU(mixPixels(p, q, hn::LoadU(d16, lanesOf + 2 * std::size_t(i))), d32, out + i);
    }
    plain::mixAcross(row, x0 + i, x1 + i, lanesOf + 2 * std::size_t(i), n - i, out + i);
}

void mixDown(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t w, int n, std::uint32_t* out)
{
    const V16 k = hn::Set(d16, std::uint16_t(w));
    const int step = lanes();
    int i = 0;
    for (; i + step <= n; i += step) {
        hn::StoreU(mixPixels(hn::LoadU(d32, a + i), hn::LoadU(d32, b + i), k), d32, out + i);
    }
    plain::mixDown(a + i, b + i, w, n - i, out + i);
}

// Texel coordinates a lane each, the row times the picture's width in 32 bits (a picture's
// texels fit in 2^31), then the texels themselves: AVX2 gathers them; elsewhere they go into the
// lanes straight from the picture, not through memory (as gather() above).
void fetchTexels(const std::uint32_t* texels, int width, int maxX, int maxY, std::int32_t fu, std::int32_t fv, std::int32_t du, std::int32_t dv, int n,
                 std::uint32_t* out)
{
    const hn::Repartition<std::int32_t, decltype(d32)> di;
    const int step = lanes();
    const auto steps = hn::Iota(di, 0);
    auto u = hn::Add(hn::Set(di, fu), hn::Mul(steps, hn::Set(di, du)));
    auto v = hn::Add(hn::Set(di, fv), hn::Mul(steps, hn::Set(di, dv)));
    const auto uStep = hn::Set(di, du * step), vStep = hn::Set(di, dv * step);
    const auto zero = hn::Zero(di), lastX = hn::Set(di, maxX), lastY = hn::Set(di, maxY), w = hn::Set(di, width);
    int i = 0;
    for (; i + step <= n; i += step, u = hn::Add(u, uStep), v = hn::Add(v, vStep)) {
        const auto tx = hn::Min(hn::Max(hn::ShiftRight<16>(u), zero), lastX);
        const auto ty = hn::Min(hn::Max(hn::ShiftRight<16>(v), zero), lastY);
        const auto at = hn::Add(hn::Mul(ty, w), tx);
#if HWY_TARGET == HWY_WASM
        const v128_t k = at.raw;
        hn::StoreU(V32{wasm_u32x4_make(texels[wasm_i32x4_extract_lane(k, 0)], texels[wasm_i32x4_extract_lane(k, 1)], texels[wasm_i32x4_extract_lane(k, 2)],
                                       texels[wasm_i32x4_extract_lane(k, 3)])},
                   d32, out + i);
#else
        hn::StoreU(hn::GatherIndex(d32, texels, at), d32, out + i);
#endif
    }
    plain::fetchTexels(texels, width, maxX, maxY, fu + du * i, fv + dv * i, du, dv, n - i, out + i);
}

const Table kTable = {overRow, overRowFaded, tintRow, rgbToPixels, pixelsToRgb, mixAcross, mixDown, fetchTexels, hwy::TargetName(HWY_TARGET)};

#endif // a vector target

} // namespace eng::draw::kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace eng::draw::kernels {

const Table& scalar() { return plain::kTable; }

const Table& vector()
{
    static const Table* const chosen = []() -> const Table* {
#if HWY_ARCH_X86
#if HWY_TARGETS & HWY_AVX2
        // What Highway's AVX2 target lets the compiler use (it also uses F16C, which every
        // processor with AVX2, BMI2 and FMA has; clang 14 cannot ask for it here).
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma"))
            return &N_AVX2::kTable;
#endif
#if HWY_TARGETS & HWY_SSSE3
        if (__builtin_cpu_supports("ssse3"))
            return &N_SSSE3::kTable;
#endif
#elif HWY_STATIC_TARGET != HWY_SCALAR && HWY_STATIC_TARGET != HWY_EMU128
        return &HWY_STATIC_DISPATCH(kTable);
#endif
        return &plain::kTable;
    }();
    return *chosen;
}

namespace {
std::atomic<const Table*> g_current{nullptr};
}

const Table& current()
{
    const Table* t = g_current.load(std::memory_order_relaxed);
    return t ? *t : vector();
}

void use(const Table& table) { g_current.store(&table, std::memory_order_relaxed); }

} // namespace eng::draw::kernels

#endif // HWY_ONCE
