#pragma once
// The inner loops of the software renderer (Raster.cpp), on rows of 32-bit pixels: written
// once with Highway's portable vectors, compiled for the processor's vector unit (SSSE3 or
// AVX2 chosen at run time on x86-64, NEON on arm64, SIMD128 on WebAssembly), and kept as
// plain loops too. Both give the same bytes; the plain loops are the reference the vector
// code is checked against and what a build without a vector unit runs. Any thread; the
// choice of path is process-wide (setKernelPath in Raster.h).
#include <cstdint>

namespace eng::draw::kernels {

// Premultiplied source pixels over opaque destination pixels; `Faded`: every source channel
// first times alpha / 255.
using OverRow = void (*)(std::uint32_t* d, const std::uint32_t* s, int n);
using OverRowFaded = void (*)(std::uint32_t* d, const std::uint32_t* s, int n, std::uint32_t alpha);
// Each channel of `src` times k / 255 (rounded as mul8), k in the pixel's own byte order b, g,
// r, a, into `out` (which may be `src`).
using TintRow = void (*)(const std::uint32_t* src, int n, const std::uint16_t* kBgra, std::uint32_t* out);
// R G B bytes to opaque pixels; pixels to R G B bytes.
using RgbToPixels = void (*)(const std::uint8_t* p, int n, std::uint32_t* out);
using PixelsToRgb = void (*)(const std::uint32_t* s, int n, std::uint8_t* out);
// Bilinear across one row: out[i] mixes row[x0[i]] and row[x1[i]], `lanes` holding pixel i's
// weight of the second (of 256) twice from 2 i on (both 16-bit lanes of its pixel).
using MixAcross = void (*)(const std::uint32_t* row, const int* x0, const int* x1, const std::uint16_t* lanes, int n, std::uint32_t* out);
// Two rows mixed, w of 256 parts the second.
using MixDown = void (*)(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t w, int n, std::uint32_t* out);

// A run of a triangle's texels: out[i] the texel at (fu + i du, fv + i dv), 16.16 fixed point,
// clamped to the picture (`width` texels a row, the last column and row maxX and maxY).
using FetchTexels = void (*)(const std::uint32_t* texels, int width, int maxX, int maxY, std::int32_t fu, std::int32_t fv, std::int32_t du,
                             std::int32_t dv, int n, std::uint32_t* out);

struct Table {
    OverRow overRow;
    OverRowFaded overRowFaded;
    TintRow tintRow;
    RgbToPixels rgbToPixels;
    PixelsToRgb pixelsToRgb;
    MixAcross mixAcross;
    MixDown mixDown;
    FetchTexels fetchTexels;
    const char* name;
};

// The plain loops.
const Table& scalar();
// The vector code for this processor; the plain loops where there is none.
const Table& vector();
// The table the drawing uses now (vector() unless another was chosen), and the choice.
const Table& current();
void use(const Table& table);

} // namespace eng::draw::kernels
