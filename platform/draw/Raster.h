#pragma once
// The pixel work of the software renderer, on 32-bit pixels: the target is XRGB (the alpha
// byte unused), pictures are premultiplied ARGB, rows top-down. Fills, copies and blends
// of pictures and text masks, perspective-correct triangles, and a
// resampler that scales a picture once so that drawing it is a plain copy or blend. Kept
// free of SDL so that each operation can be measured on its own. Any thread; no state.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace eng::draw {

// An integer rectangle of pixels, origin top-left.
struct IRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    bool operator==(const IRect&) const = default;
};

IRect intersect(const IRect& a, const IRect& b);

// Leaves new elements uninitialised on resize: a picture's pixels are all written as it is
// made, and clearing megabytes first only to overwrite them doubled the cost of a new picture.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};
using PixelBuffer = std::vector<std::uint32_t, UninitialisedAllocator<std::uint32_t>>;

// A premultiplied ARGB picture, rows top-down, width pixels a row.
struct Picture {
    int width = 0, height = 0;
    PixelBuffer pixels;
    bool opaque = false; // every alpha is 255
    std::size_t bytes() const { return pixels.size() * sizeof(std::uint32_t); }
};

// An 8-bit coverage mask (text), rows top-down.
struct Mask {
    int width = 0, height = 0;
    std::vector<std::uint8_t> alpha;
};

// A view of pixels drawn into; `stride` counts pixels.
struct PixelView {
    std::uint32_t* pixels = nullptr;
    int width = 0, height = 0, stride = 0;
    std::uint32_t* row(int y) const { return pixels + std::size_t(y) * std::size_t(stride); }
    IRect bounds() const { return {0, 0, width, height}; }
};

// A source of texels for triangles: a premultiplied picture, or 8-bit RGB rows bottom-up
// (the engine's run-time textures, RGB or RGBA), read where they are.
struct Texels {
    const std::uint32_t* argb = nullptr; // premultiplied, top-down, `width` a row
    const std::uint8_t* raw = nullptr;   // bottom-up, `channels` bytes a pixel, not premultiplied
    int channels = 3;
    int width = 0, height = 0;
    bool opaque = false;
    bool valid() const { return (argb || raw) && width > 0 && height > 0; }
};

// Colours as 8-bit channels.
struct Rgba8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba8&) const = default;
};

void fillRect(const PixelView& t, IRect r, Rgba8 c);
// A picture at (x, y), its alpha multiplied by `alpha` (0-255); clipped to `clip`.
void drawPicture(const PixelView& t, const Picture& p, int x, int y, std::uint8_t alpha, IRect clip);
// A mask at (x, y) in colour `c` (its alpha multiplies the mask); clipped to `clip`.
void drawMask(const PixelView& t, const Mask& m, int x, int y, Rgba8 c, IRect clip);

// A triangle corner: pixel position (centres at .5), texture coordinates (0-1, v down the
// picture) and w, the distance in front of the camera (1 for flat drawing).
struct TriVertex {
    float x, y;
    float u, v;
    float w;
};
// A flat or textured triangle; textured ones are modulated by `c`.
void drawTriangle(const PixelView& t, const TriVertex& a, const TriVertex& b, const TriVertex& c, Rgba8 colour, const Texels* tex, IRect clip);

// `src` (sx, sy, sw, sh of it) scaled to dw x dh: bilinear when enlarging, an average of the
// covered texels when shrinking; every channel multiplied by `tint` (premultiplied result).
// `reuse`: a picture no longer wanted whose pixels' memory is used again (a video's picture
// before the new one; fresh megabytes cost more than scaling into them).
Picture scalePicture(const Texels& src, int sx, int sy, int sw, int sh, int dw, int dh, Rgba8 tint, Picture reuse = {});
// The same for a picture made anew every frame (a video's): shrunk by more than half in
// bilinear halvings, each of which still counts every texel, instead of by the exact filter,
// which costs a window on a small display most of a frame for every video picture.
Picture scaleMovingPicture(const Texels& src, int sx, int sy, int sw, int sh, int dw, int dh, Rgba8 tint, Picture reuse = {});

// XRGB rows top-down to 8-bit RGB rows bottom-up (the engine's texture layout).
void toRgbBottomUp(const std::uint32_t* src, int stride, std::uint8_t* dst, int w, int h);

// Which code the row loops run: the processor's vector unit (the default), or the plain scalar
// loops, kept to check the vector code against (both give the same bytes). Process-wide;
// change it only while nothing draws.
enum class KernelPath { Vector, Scalar };
void setKernelPath(KernelPath path);
// Where two pictures of w x h pixels (rows `stride` apart) differ: for each run of bands of
// `band` rows that differ, the rectangle from their first to their last differing row and
// from the leftmost to the rightmost differing column; none when they are the same. What a
// presenter takes up again after a frame that moved only parts of the screen (a video and a
// progress bar far below it are two rectangles, not all the rows between them).
std::vector<IRect> changedParts(const std::uint32_t* a, const std::uint32_t* b, int stride, int w, int h, int band);

// The vector unit the vector path runs on ("AVX2", "SSSE3", "NEON", "WASM"), or "scalar"
// where the build has none.
const char* vectorKernelTarget();

} // namespace eng::draw
