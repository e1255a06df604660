#pragma once
// The arithmetic of one 32-bit pixel that the renderer's plain loops and its scalar edges share
// (Raster.cpp, RasterKernels.cpp): the rounding here is the rounding of every path. Pure
// functions, any thread.
#include <cstdint>

namespace eng::draw::pixel {

// x / 255 for x in 0..255*255, rounded, on two channels packed as 0x00RR00BB (or 0x0000GG00).
inline std::uint32_t div255rb(std::uint32_t x)
{
    x += 0x00800080u;
    return ((x + ((x >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}
inline std::uint32_t div255g(std::uint32_t x)
{
    x += 0x00008000u;
    return ((x + ((x >> 8) & 0x0000FF00u)) >> 8) & 0x0000FF00u;
}

// Every channel of a premultiplied pixel times k / 255.
inline std::uint32_t scale(std::uint32_t p, std::uint32_t k)
{
    const std::uint32_t rb = div255rb((p & 0x00FF00FFu) * k);
    const std::uint32_t ag = div255rb(((p >> 8) & 0x00FF00FFu) * k);
    return rb | (ag << 8);
}

// A premultiplied source over a premultiplied destination. Over an opaque one the result is
// opaque (255 - a of 255 leaves exactly 255 - a), so an opaque frame's bytes do not depend on
// it; a layer started transparent (the browser's, drawn over the camera by WebGL) keeps its
// coverage in alpha.
inline std::uint32_t over(std::uint32_t d, std::uint32_t s)
{
    const std::uint32_t inv = 255 - (s >> 24);
    const std::uint32_t rb = div255rb((d & 0x00FF00FFu) * inv);
    const std::uint32_t ag = div255rb(((d >> 8) & 0x00FF00FFu) * inv) << 8;
    return s + rb + ag;
}

// a * b / 255, rounded.
inline std::uint8_t mul8(std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t t = a * b + 128;
    return std::uint8_t((t + (t >> 8)) >> 8);
}

// Two premultiplied pixels mixed, w of 256 parts the second.
inline std::uint32_t mix(std::uint32_t p, std::uint32_t q, std::uint32_t w)
{
    const std::uint32_t iw = 256 - w;
    const std::uint32_t rb = (((p & 0x00FF00FFu) * iw + (q & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const std::uint32_t ag = ((((p >> 8) & 0x00FF00FFu) * iw + ((q >> 8) & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    return rb | (ag << 8);
}

} // namespace eng::draw::pixel
