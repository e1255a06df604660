#pragma once
// The renderer's row kernels as plain loops: the reference the vector code is checked against
// (RasterKernels.cpp) and what a build without a vector unit runs. Internal linkage, so that
// each file including it gets its own copy compiled with that file's flags: the benchmarks
// build one with the compiler's auto-vectorisation off, to time the loops as written. Pure
// functions, any thread.
#include "platform/draw/PixelMath.h"

#include <cstddef>
#include <cstdint>

namespace eng::draw::kernels::plain {
namespace {

using namespace pixel;

void overRow(std::uint32_t* d, const std::uint32_t* s, int n)
{
    for (int i = 0; i < n; ++i) {
        const std::uint32_t a = s[i] >> 24;
        if (a == 255)
            d[i] = s[i];
        else if (a != 0)
            d[i] = over(d[i], s[i]);
    }
}

void overRowFaded(std::uint32_t* d, const std::uint32_t* s, int n, std::uint32_t alpha)
{
    for (int i = 0; i < n; ++i)
        if (s[i] >> 24)
            d[i] = over(d[i], scale(s[i], alpha));
}

inline std::uint32_t tinted(std::uint32_t p, const std::uint16_t* k)
{
    return std::uint32_t(mul8(p >> 24, k[3])) << 24 | std::uint32_t(mul8((p >> 16) & 255, k[2])) << 16 | std::uint32_t(mul8((p >> 8) & 255, k[1])) << 8 |
           mul8(p & 255, k[0]);
}

void tintRow(const std::uint32_t* src, int n, const std::uint16_t* k, std::uint32_t* out)
{
    // In place as a loop over one row: a compiler that vectorises the loop by itself checks two
    // rows for overlap first and, finding them the same, runs it a pixel at a time.
    if (src == out) {
        for (int i = 0; i < n; ++i)
            out[i] = tinted(out[i], k);
        return;
    }
    for (int i = 0; i < n; ++i)
        out[i] = tinted(src[i], k);
}

void rgbToPixels(const std::uint8_t* p, int n, std::uint32_t* out)
{
    for (int x = 0; x < n; ++x, p += 3)
        out[x] = 0xFF000000u | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

void pixelsToRgb(const std::uint32_t* s, int n, std::uint8_t* d)
{
    for (int x = 0; x < n; ++x, d += 3) {
        const std::uint32_t p = s[x];
        d[0] = std::uint8_t(p >> 16);
        d[1] = std::uint8_t(p >> 8);
        d[2] = std::uint8_t(p);
    }
}

void mixAcross(const std::uint32_t* row, const int* x0, const int* x1, const std::uint16_t* lanes, int n, std::uint32_t* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = mix(row[x0[i]], row[x1[i]], lanes[2 * std::size_t(i)]);
}

void mixDown(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t w, int n, std::uint32_t* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = mix(a[i], b[i], w);
}

void fetchTexels(const std::uint32_t* texels, int width, int maxX, int maxY, std::int32_t fu, std::int32_t fv, std::int32_t du, std::int32_t dv, int n,
                 std::uint32_t* out)
{
    for (int i = 0; i < n; ++i, fu += du, fv += dv) {
        const int tx = fu >> 16 < 0 ? 0 : fu >> 16 > maxX ? maxX : fu >> 16;
        const int ty = fv >> 16 < 0 ? 0 : fv >> 16 > maxY ? maxY : fv >> 16;
        out[i] = texels[std::size_t(ty) * std::size_t(width) + std::size_t(tx)];
    }
}

} // namespace
} // namespace eng::draw::kernels::plain
