// The renderer's row kernels: the plain loops once, then the vector code, which Highway's
// foreach_target compiles once for each vector unit this file is built for (the file includes
// itself through HWY_TARGET_INCLUDE), then the choice between them.
//
// The vector code is the plain loops' arithmetic lane by lane: channels widened to 16 bits,
// the same multiplies, the same rounding, packed back with saturation (which never binds on
// premultiplied pixels). Lanes never mix pixels, so any vector width gives the same bytes.

#ifndef MV_RASTER_KERNELS_PLAIN
#define MV_RASTER_KERNELS_PLAIN

#include "platform/draw/PlainKernels.h"
#include "platform/draw/RasterKernels.h"

#include <atomic>
#include <cstddef>

namespace eng::draw::kernels::plain {

const Table kTable = {overRow, overRowFaded, tintRow, rgbToPixels, pixelsToRgb, mixAcross, mixDown, "scalar"};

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

// A vector of pixels, its bytes, and each half of its bytes widened to 16-bit lanes.
const hn::ScalableTag<std::uint32_t> d32;
const hn::Repartition<std::uint8_t, decltype(d32)> d8;
const hn::Half<decltype(d8)> d8h;
const hn::Repartition<std::uint16_t, decltype(d32)> d16;
const hn::Repartition<std::int16_t, decltype(d32)> di16;
using V32 = hn::Vec<decltype(d32)>;
using V8 = hn::Vec<decltype(d8)>;
using V16 = hn::Vec<decltype(d16)>;

HWY_INLINE V16 lower16(V8 v) { return hn::PromoteTo(d16, hn::LowerHalf(d8h, v)); }
HWY_INLINE V16 upper16(V8 v) { return hn::PromoteTo(d16, hn::UpperHalf(d8h, v)); }
// Two halves back to bytes, saturated at 255.
HWY_INLINE V8 pack(V16 lo, V16 hi)
{
    return hn::Combine(d8, hn::DemoteTo(d8h, hn::BitCast(di16, hi)), hn::DemoteTo(d8h, hn::BitCast(di16, lo)));
}
// x / 255, rounded, in each lane (x up to 255 * 255): div255rb's arithmetic.
HWY_INLINE V16 div255(V16 x)
{
    x = hn::Add(x, hn::Set(d16, 128));
    return hn::ShiftRight<8>(hn::Add(x, hn::ShiftRight<8>(x)));
}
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

// Each pixel's alpha in all four of its 16-bit lanes.
HWY_INLINE V16 alphaLanes(V16 v)
{
    alignas(16) static constexpr std::uint8_t kAlpha[16] = {6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15};
    return lookupBytes(v, hn::BitCast(d16, hn::LoadDup128(d8, kAlpha)));
}
HWY_INLINE int lanes() { return int(hn::Lanes(d32)); }

void overRow(std::uint32_t* d, const std::uint32_t* s, int n)
{
    const V32 opaque = hn::Set(d32, 0xFF000000u), none = hn::Zero(d32);
    const V16 all = hn::Set(d16, 255);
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
        const V8 s8 = hn::BitCast(d8, src), d8v = hn::BitCast(d8, hn::LoadU(d32, d + i));
        auto blend = [&](V16 dst16, V16 src16) { return div255(hn::Mul(dst16, hn::Sub(all, alphaLanes(src16)))); };
        const V8 under = pack(blend(lower16(d8v), lower16(s8)), blend(upper16(d8v), upper16(s8)));
        hn::StoreU(hn::BitCast(d32, hn::SaturatedAdd(under, s8)), d32, d + i);
    }
    plain::overRow(d + i, s + i, n - i);
}

void overRowFaded(std::uint32_t* d, const std::uint32_t* s, int n, std::uint32_t alpha)
{
    const V32 opaque = hn::Set(d32, 0xFF000000u), none = hn::Zero(d32);
    const V16 all = hn::Set(d16, 255), k = hn::Set(d16, std::uint16_t(alpha));
    const int step = lanes();
    int i = 0;
    for (; i + step <= n; i += step) {
        const V32 src = hn::LoadU(d32, s + i);
        if (hn::AllTrue(d32, hn::Eq(hn::And(src, opaque), none)))
            continue;
        const V8 s8 = hn::BitCast(d8, src), d8v = hn::BitCast(d8, hn::LoadU(d32, d + i));
        auto blend = [&](V16 dst16, V16 src16) {
            src16 = div255(hn::Mul(src16, k));
            return hn::Add(div255(hn::Mul(dst16, hn::Sub(all, alphaLanes(src16)))), src16);
        };
        const V8 out = pack(blend(lower16(d8v), lower16(s8)), blend(upper16(d8v), upper16(s8)));
        hn::StoreU(hn::BitCast(d32, out), d32, d + i);
    }
    plain::overRowFaded(d + i, s + i, n - i, alpha);
}

void tintRow(std::uint32_t* row, int n, const std::uint16_t* kBgra)
{
    alignas(16) const std::uint16_t pattern[8] = {kBgra[0], kBgra[1], kBgra[2], kBgra[3], kBgra[0], kBgra[1], kBgra[2], kBgra[3]};
    const V16 k = hn::LoadDup128(d16, pattern);
    const int step = lanes();
    int i = 0;
    for (; i + step <= n; i += step) {
        const V8 p = hn::BitCast(d8, hn::LoadU(d32, row + i));
        hn::StoreU(hn::BitCast(d32, pack(div255(hn::Mul(lower16(p), k)), div255(hn::Mul(upper16(p), k)))), d32, row + i);
    }
    plain::tintRow(row + i, n - i, kBgra);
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

// ((p (256 - w) + q w) >> 8) in each lane: mix()'s arithmetic.
HWY_INLINE V8 mixLanes(V8 p, V8 q, V16 wLo, V16 wHi)
{
    const V16 full = hn::Set(d16, 256);
    const V16 lo = hn::ShiftRight<8>(hn::Add(hn::Mul(lower16(p), hn::Sub(full, wLo)), hn::Mul(lower16(q), wLo)));
    const V16 hi = hn::ShiftRight<8>(hn::Add(hn::Mul(upper16(p), hn::Sub(full, wHi)), hn::Mul(upper16(q), wHi)));
    return pack(lo, hi);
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
    const std::size_t half = std::size_t(step) * 2; // 16-bit lanes of half the pixels
    int i = 0;
    for (; i + step <= n; i += step) {
        V32 p, q;
        gather(row, x0 + i, x1 + i, p, q);
        const std::uint16_t* w = lanesOf + 4 * std::size_t(i);
        const V8 mixed = mixLanes(hn::BitCast(d8, p), hn::BitCast(d8, q), hn::LoadU(d16, w), hn::LoadU(d16, w + half));
        hn::StoreU(hn::BitCast(d32, mixed), d32, out + i);
    }
    plain::mixAcross(row, x0 + i, x1 + i, lanesOf + 4 * std::size_t(i), n - i, out + i);
}

void mixDown(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t w, int n, std::uint32_t* out)
{
    const V16 k = hn::Set(d16, std::uint16_t(w));
    const int step = lanes();
    int i = 0;
    for (; i + step <= n; i += step) {
        const V8 mixed = mixLanes(hn::BitCast(d8, hn::LoadU(d32, a + i)), hn::BitCast(d8, hn::LoadU(d32, b + i)), k, k);
        hn::StoreU(hn::BitCast(d32, mixed), d32, out + i);
    }
    plain::mixDown(a + i, b + i, w, n - i, out + i);
}

const Table kTable = {overRow, overRowFaded, tintRow, rgbToPixels, pixelsToRgb, mixAcross, mixDown, hwy::TargetName(HWY_TARGET)};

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
