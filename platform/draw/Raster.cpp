/*
 * Draws into rows of premultiplied ARGB pixels and reshapes pictures made of them. The drawing
 * functions cut their area to the view and the clip, then work row by row, handing most of the
 * pixel work to the loops of the current kernel table, which setKernelPath chooses. Straight
 * colours are premultiplied before they are blended, and raw RGB or RGBA texels, stored bottom-up,
 * are flipped and premultiplied as they are read. For scaling, scaleMovingPicture shrinks by
 * repeated halving through scalePicture, which itself picks between fixed-point bilinear and a
 * weighted average in floats. The remaining functions compare two images for changed areas and
 * pack pixels into RGB bytes.
 */
#include "platform/draw/Raster.h"

#include "platform/draw/PixelMath.h"
#include "platform/draw/RasterKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace eng::draw {

namespace {

using pixel::mul8;
using pixel::over;
using pixel::scale;

// Adding 127 before dividing by 255 rounds to nearest: red 200 at alpha 128 gives (25600 + 127) /
// 255 = 100. A channel of 255 comes out as exactly the alpha, so no channel ever exceeds it, which
// premultiplied blending relies on.
inline std::uint32_t premul(Rgba8 c)
{
    const std::uint32_t a = c.a;
    const std::uint32_t r = (c.r * a + 127) / 255, g = (c.g * a + 127) / 255, b = (c.b * a + 127) / 255;
    return a << 24 | r << 16 | g << 8 | b;
}

void overRow(std::uint32_t* d, const std::uint32_t* s, int n) { kernels::current().overRow(d, s, n); }

} // namespace

// Rectangles that do not meet give a width or height of 0, never a negative one: spans 0..10 and
// 20..30 give x0 = 20, x1 = 10 and a width of max(0, -10) = 0. Callers therefore need only test
// for empty.
IRect intersect(const IRect& a, const IRect& b)
{
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

void fillRect(const PixelView& t, IRect r, Rgba8 c)
{
    r = intersect(r, t.bounds());
    if (r.empty() || c.a == 0)
        return;
    const std::uint32_t s = premul(c);
    if (c.a == 255) {
        for (int y = r.y; y < r.y + r.h; ++y)
            std::fill_n(t.row(y) + r.x, r.w, s | 0xFF000000u);
        return;
    }
    // A translucent fill is the same blend on each row, so one row of the colour is built once and
    // used as the source for all of them.
    const std::vector<std::uint32_t> row(static_cast<std::size_t>(r.w), s);
    for (int y = r.y; y < r.y + r.h; ++y)
        overRow(t.row(y) + r.x, row.data(), r.w);
}

void drawPicture(const PixelView& t, const Picture& p, int x, int y, std::uint8_t alpha, IRect clip)
{
    // After clipping, r.x - x and r.y - y are the picture's own coordinates of the first visible
    // pixel: a picture drawn at x = -5 starts at its column 5. The source pointer below depends on
    // r lying inside the picture's rectangle.
    const IRect r = intersect(intersect({x, y, p.width, p.height}, t.bounds()), clip);
    if (r.empty() || alpha == 0)
        return;
    for (int row = r.y; row < r.y + r.h; ++row) {
        const std::uint32_t* s = p.pixels.data() + std::size_t(row - y) * std::size_t(p.width) + (r.x - x);
        std::uint32_t* d = t.row(row) + r.x;
        // The plain copy is right only when nothing shows through: the picture is marked opaque
        // and no fade is asked for. An opaque picture with a fade still has to be blended.
        if (p.opaque && alpha == 255) {
            std::memcpy(d, s, std::size_t(r.w) * sizeof(std::uint32_t));
        } else if (alpha == 255) {
            overRow(d, s, r.w);
        } else {
            kernels::current().overRowFaded(d, s, r.w, alpha);
        }
    }
}

void drawMask(const PixelView& t, const Mask& m, int x, int y, Rgba8 c, IRect clip)
{
    const IRect r = intersect(intersect({x, y, m.width, m.height}, t.bounds()), clip);
    if (r.empty() || c.a == 0)
        return;
    // Premultiplying with alpha 255 leaves the channels as they are, so this only packs the
    // colour. The colour's own alpha enters later through k, together with the mask's coverage;
    // using it here as well would apply it twice.
    const std::uint32_t s = premul({c.r, c.g, c.b, 255}) & 0x00FFFFFFu;
    for (int row = r.y; row < r.y + r.h; ++row) {
        const std::uint8_t* a = m.alpha.data() + std::size_t(row - y) * std::size_t(m.width) + (r.x - x);
        std::uint32_t* d = t.row(row) + r.x;
        for (int i = 0; i < r.w; ++i) {
            if (a[i] == 0)
                continue;
            // Coverage and colour alpha multiply: a mask value of 128 under a colour alpha of 128
            // gives about 64, a quarter of full strength. Scaling the opaque colour by k yields a
            // premultiplied pixel ready for over.
            const std::uint32_t k = c.a == 255 ? a[i] : mul8(a[i], c.a);
            d[i] = over(d[i], scale(s | 0xFF000000u, k));
        }
    }
}

namespace {

// One run of a textured triangle's texels: coordinates in 16.16 fixed point from (fu, fv),
// stepping (du, dv); Kind 0 reads premultiplied ARGB texels, 3 and 4 the engine's RGB and RGBA
// rows bottom-up.
template <int Kind>
void fetchRun(std::uint32_t* out, int count, std::int32_t fu, std::int32_t fv, std::int32_t du, std::int32_t dv, const Texels& tex)
{
    const int maxX = tex.width - 1, maxY = tex.height - 1;
    if constexpr (Kind == 0) {
        kernels::current().fetchTexels(tex.argb, tex.width, maxX, maxY, fu, fv, du, dv, count, out);
    } else {
        // Kind is also the number of bytes per texel. The shift by 16 rounds down, so a coordinate
        // of -0.5 becomes -1 and is clamped to 0, and coordinates past the far edge repeat the
        // last texel. Row maxY - ty turns the top-down ty into the bottom-up storage order.
        for (int i = 0; i < count; ++i, fu += du, fv += dv) {
            const int tx = std::clamp(fu >> 16, 0, maxX);
            const int ty = std::clamp(fv >> 16, 0, maxY);
            const std::uint8_t* p = tex.raw + (std::size_t(maxY - ty) * std::size_t(tex.width) + std::size_t(tx)) * std::size_t(Kind);
            if constexpr (Kind == 3) {
                out[i] = 0xFF000000u | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
            } else {
                const std::uint32_t al = p[3];
                out[i] = al == 255 ? (0xFF000000u | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2])
                                   : (al << 24 | std::uint32_t(mul8(p[0], al)) << 16 | std::uint32_t(mul8(p[1], al)) << 8 | mul8(p[2], al));
            }
        }
    }
}

} // namespace

// Fills the pixels whose centres lie inside the triangle, in either winding. Each row's span comes
// from the edges it crosses; untextured spans are filled or blended directly, textured ones are
// fetched into a buffer, tinted and blended in chunks. The w of each vertex must not be zero,
// since the attributes are divided by it.
void drawTriangle(const PixelView& t, const TriVertex& a, const TriVertex& b, const TriVertex& c, Rgba8 colour, const Texels* tex, IRect clip)
{
    clip = intersect(clip, t.bounds());
    const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    // Written as a negated comparison so that a NaN area is rejected too. The area also divides
    // the gradients below, so it must not be near zero.
    if (!(std::fabs(area) > 1e-6f) || clip.empty())
        return;
    const float minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    // Row py is sampled at py + 0.5, and ceil(y - 0.5) is the first row whose centre is at or
    // below y on screen. For minY = 2.5 and maxY = 4.5 this gives rows 2 and 3; row 4, centred
    // exactly on 4.5, is left to a triangle that begins there, so the shared row is not blended
    // twice.
    const int y0 = std::max(clip.y, int(std::ceil(minY - 0.5f)));
    const int y1 = std::min(clip.y + clip.h, int(std::ceil(maxY - 0.5f)));
    if (y0 >= y1)
        return;
    const bool textured = tex && tex->valid();
    // Attributes over the screen: 1/w, u/w and v/w are linear in x and y.
    struct Plane {
        float at, dx, dy;
    };
    // Solves for the plane through three values at the corners; `at` is its value at screen
    // position (0, 0). With corners (0,0), (10,0), (0,10) and values 1, 2, 1, the area is 100, dx
    // is 0.1 and dy is 0, so x = 5 reads 1.5. Dividing by the signed area makes both windings give
    // the same plane.
    auto plane = [&](float fa, float fb, float fc) {
        const float dx = ((fb - fa) * (c.y - a.y) - (fc - fa) * (b.y - a.y)) / area;
        const float dy = ((fc - fa) * (b.x - a.x) - (fb - fa) * (c.x - a.x)) / area;
        return Plane{fa - dx * a.x - dy * a.y, dx, dy};
    };
    const Plane iw = plane(1 / a.w, 1 / b.w, 1 / c.w);
    const Plane uw = plane(a.u / a.w, b.u / b.w, c.u / c.w);
    const Plane vw = plane(a.v / a.w, b.v / b.w, c.v / c.w);
    const std::uint32_t flat = premul(colour);
    const bool flatOpaque = colour.a == 255;
    const TriVertex* v[3] = {&a, &b, &c};
    // The fetch made for the kind of texels, so that a texel costs no test for it.
    using Fetch = void (*)(std::uint32_t*, int, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const Texels&);
    Fetch fetch = nullptr;
    if (textured)
        fetch = tex->argb ? fetchRun<0> : tex->channels == 4 ? fetchRun<4> : fetchRun<3>;
    // With opaque white both tint passes would leave the texels unchanged, so they are skipped.
    const bool modulate = colour.r != 255 || colour.g != 255 || colour.b != 255 || colour.a != 255;
    // Each channel times its colour, then all four times the colour's alpha: two roundings, as
    // the texel's colour and then its coverage (alpha times 255 / 255 is alpha itself).
    const std::uint16_t byColour[4] = {colour.b, colour.g, colour.r, 255};
    // The factors run from the lowest byte up, blue, green, red, alpha, because tintRow applies
    // k[0] to the lowest byte and k[3] to the highest.
    const std::uint16_t byAlpha[4] = {colour.a, colour.a, colour.a, colour.a};
    const kernels::Table& run = kernels::current();
    // A row's texels gathered up to this many, then tinted and blended in one pass each: the
    // vector unit's loops run long, not a 16-pixel run at a time.
    constexpr int kChunk = 256;
    std::uint32_t texels[kChunk];
    auto blendChunk = [&](std::uint32_t* d, int count) {
        if (modulate) {
            run.tintRow(texels, count, byColour, texels);
            run.tintRow(texels, count, byAlpha, texels);
        }
        run.overRow(d, texels, count);
    };
    for (int py = y0; py < y1; ++py) {
        const float yc = float(py) + 0.5f;
        // The span starts inside out, so a row that crosses no edge keeps xl > xr and is skipped.
        float xl = 1e30f, xr = -1e30f;
        for (int e = 0; e < 3; ++e) {
            const TriVertex& p = *v[e];
            const TriVertex& q = *v[(e + 1) % 3];
            // Each edge includes its upper end and excludes its lower one, so a row passing
            // exactly through a corner where one edge ends and the next begins does not miss or
            // double the crossing. A horizontal edge never passes the test, which keeps q.y - p.y
            // away from zero in the division.
            if ((p.y <= yc && yc < q.y) || (q.y <= yc && yc < p.y)) {
                const float x = p.x + (yc - p.y) * (q.x - p.x) / (q.y - p.y);
                xl = std::min(xl, x);
                xr = std::max(xr, x);
            }
        }
        if (xl > xr)
            continue;
        // The same centre rule as for the rows: xl = 3.2 starts at pixel 3, and xr = 7.5 ends
        // before pixel 7, which is where a neighbour whose left edge is 7.5 begins.
        const int x0 = std::max(clip.x, int(std::ceil(xl - 0.5f)));
        const int x1 = std::min(clip.x + clip.w, int(std::ceil(xr - 0.5f)));
        if (x0 >= x1)
            continue;
        std::uint32_t* d = t.row(py);
        if (!textured) {
            if (flatOpaque)
                std::fill(d + x0, d + x1, flat | 0xFF000000u);
            else
                for (int x = x0; x < x1; ++x)
                    d[x] = over(d[x], flat);
            continue;
        }
        // Exact texture coordinates every 16 pixels, straight lines between: the error of a
        // perspective over 16 pixels is far below a texel, the divisions 16 times fewer.
        const float tw = float(tex->width), th = float(tex->height);
        // Interpolated 1/w is inverted to give w back, and multiplying by it undoes the division
        // of u and v. Scaling by the texture's size then gives texel units. If all three w are
        // equal, this reduces to a plain linear mapping.
        auto uvAt = [&](float xc, float& u, float& v) {
            const float w = 1 / (iw.at + iw.dx * xc + iw.dy * yc);
            u = (uw.at + uw.dx * xc + uw.dy * yc) * w * tw;
            v = (vw.at + vw.dx * xc + vw.dy * yc) * w * th;
        };
        float u0, v0;
        uvAt(float(x0) + 0.5f, u0, v0);
        int filled = 0, chunkStart = x0;
        for (int xs = x0; xs < x1; xs += 16) {
            const int xe = std::min(x1, xs + 16);
            float u1, v1;
            // Taken at the centre of the pixel just after the run, so the step divides by n and
            // the value serves as the next run's start. From u0 = 10 to u1 = 18 over 16 pixels, du
            // is 0.5 * 65536 = 32768. Signed 16.16 has room for whole texel coordinates only below
            // 32768.
            uvAt(float(xe) + 0.5f, u1, v1);
            const float n = float(xe - xs);
            const std::int32_t du = std::int32_t((u1 - u0) / n * 65536.0f), dv = std::int32_t((v1 - v0) / n * 65536.0f);
            fetch(texels + filled, xe - xs, std::int32_t(u0 * 65536.0f), std::int32_t(v0 * 65536.0f), du, dv, *tex);
            filled += xe - xs;
            // Flushes when another full run might not fit, which for runs of 16 is at exactly 256
            // texels, and at the end of the span, where the last run may be shorter. chunkStart
            // must move along with it, as it is the screen position of texels[0].
            if (filled + 16 > kChunk || xe == x1) {
                blendChunk(d + chunkStart, filled);
                chunkStart = xe;
                filled = 0;
            }
            u0 = u1;
            v0 = v1;
        }
    }
}

namespace {

// Which source texels make up each destination pixel along one axis, and how much each.
struct Taps {
    std::vector<int> first, count;
    std::vector<float> weights; // count[i] of them from first[i]'s offset on, a row each
    // Where pixel i's weights begin in the flat list; needed because the counts differ from pixel
    // to pixel.
    std::vector<int> offset;
};

Taps taps(int srcSize, int dstSize)
{
    Taps t;
    t.first.resize(std::size_t(dstSize));
    t.count.resize(std::size_t(dstSize));
    t.offset.resize(std::size_t(dstSize));
    const double f = double(srcSize) / double(dstSize);
    for (int i = 0; i < dstSize; ++i) {
        t.offset[std::size_t(i)] = int(t.weights.size());
        if (f <= 1) {
            const double c = (i + 0.5) * f - 0.5;
            const int i0 = int(std::floor(c));
            const float k = float(c - i0);
            const int a = std::clamp(i0, 0, srcSize - 1), b = std::clamp(i0 + 1, 0, srcSize - 1);
            t.first[std::size_t(i)] = a;
            if (a == b) {
                t.count[std::size_t(i)] = 1;
                t.weights.push_back(1);
            } else {
                t.count[std::size_t(i)] = 2;
                t.weights.push_back(1 - k);
                t.weights.push_back(k);
            }
        } else {
            const double lo = i * f, hi = (i + 1) * f;
            const int a = std::clamp(int(std::floor(lo)), 0, srcSize - 1);
            const int b = std::clamp(int(std::ceil(hi)) - 1, a, srcSize - 1);
            t.first[std::size_t(i)] = a;
            t.count[std::size_t(i)] = b - a + 1;
            for (int s = a; s <= b; ++s) {
                const double cover = std::min(hi, double(s + 1)) - std::max(lo, double(s));
                t.weights.push_back(float(std::max(0.0, cover) / f));
            }
        }
    }
    return t;
}

// One source row (top-down index y) as premultiplied pixels.
void sourceRow(const Texels& src, int y, int sx, int sw, std::uint32_t* out)
{
    if (src.argb) {
        std::memcpy(out, src.argb + std::size_t(y) * std::size_t(src.width) + std::size_t(sx), std::size_t(sw) * sizeof(std::uint32_t));
        return;
    }
    const std::uint8_t* p = src.raw + (std::size_t(src.height - 1 - y) * std::size_t(src.width) + std::size_t(sx)) * std::size_t(src.channels);
    if (src.channels == 3) {
        kernels::current().rgbToPixels(p, sw, out);
        return;
    }
    for (int x = 0; x < sw; ++x, p += 4)
        out[x] = std::uint32_t(p[3]) << 24 | std::uint32_t(mul8(p[0], p[3])) << 16 | std::uint32_t(mul8(p[1], p[3])) << 8 | mul8(p[2], p[3]);
}

// One source row as premultiplied pixels times a colour (its alpha too), in `scratch` or, for
// a premultiplied picture that is not tinted, where it is: a picture's row is read once, by
// the tint or by whatever takes the row, never copied first.
const std::uint32_t* tintedRow(const Texels& src, int y, int sx, int sw, Rgba8 tint, std::uint32_t* scratch)
{
    const bool tinted = !(tint == Rgba8{255, 255, 255, 255});
    // The returned pointer may lead into the source's own pixels, so callers must read through it
    // rather than assume that scratch was filled.
    const std::uint32_t* from = scratch;
    if (src.argb)
        from = src.argb + std::size_t(y) * std::size_t(src.width) + std::size_t(sx);
    else
        sourceRow(src, y, sx, sw, scratch);
    if (!tinted)
        return from;
    // The pixels are premultiplied, so the tint must be as well: its alpha scales the colour
    // channels along with the alpha. A tint with red 128 and alpha 128 multiplies red by about 64
    // and alpha by 128.
    const std::uint16_t ka = tint.a;
    const std::uint16_t k[4] = {mul8(tint.b, ka), mul8(tint.g, ka), mul8(tint.r, ka), ka};
    kernels::current().tintRow(from, sw, k, scratch);
    return scratch;
}

void bilinearRows(const Texels& src, int sx, int sy, int sw, int sh, int dw, int dh, Rgba8 tint, std::uint32_t* outPixels);

// Scaling by up to a half, the common case of video pictures and of pictures drawn near their
// own size: bilinear in fixed point, each source row widened once.
Picture bilinear(const Texels& src, int sx, int sy, int sw, int sh, int dw, int dh, Rgba8 tint, Picture&& reuse)
{
    Picture out = std::move(reuse);
    out.width = dw;
    out.height = dh;
    out.pixels.resize(std::size_t(dw) * std::size_t(dh));
    // At equal size nothing is interpolated. The output row itself serves as the scratch row, so a
    // copy is needed only when tintedRow returned the source's row instead.
    if (sw == dw && sh == dh) {
        for (int y = 0; y < dh; ++y) {
            std::uint32_t* row = out.pixels.data() + std::size_t(y) * std::size_t(dw);
            if (const std::uint32_t* made = tintedRow(src, sy + y, sx, sw, tint, row); made != row)
                std::memcpy(row, made, std::size_t(sw) * sizeof(std::uint32_t));
        }
    } else {
        bilinearRows(src, sx, sy, sw, sh, dw, dh, tint, out.pixels.data());
    }
    // An opaque source stays opaque under a tint of full alpha. Otherwise the finished pixels are
    // scanned, since the part taken from a partly clear source can still be solid, and drawPicture
    // copies opaque pictures without blending.
    out.opaque = src.opaque && tint.a == 255;
    if (!out.opaque)
        out.opaque = std::all_of(out.pixels.begin(), out.pixels.end(), [](std::uint32_t p) { return (p >> 24) == 255; });
    return out;
}

void bilinearRows(const Texels& src, int sx, int sy, int sw, int sh, int dw, int dh, Rgba8 tint, std::uint32_t* outPixels)
{
    const auto n = static_cast<std::size_t>(dw);
    std::vector<int> x0(n), x1(n);
    std::vector<std::uint32_t> wx(n);
    const double fx = double(sw) / double(dw), fy = double(sh) / double(dh);
    for (int i = 0; i < dw; ++i) {
        // Maps the pixel's centre to a position between texel centres, with a weight of 0 to 256
        // for the right-hand texel. From 2 to 4 texels: pixel 0 is held at 0, pixel 1 gives 0.25
        // and weight 64, pixel 2 gives weight 192, and pixel 3 gives a = 1, where both neighbours
        // are texel 1 and the weight no longer matters.
        const double c = std::max(0.0, (i + 0.5) * fx - 0.5);
        const int a = std::min(int(c), sw - 1);
        x0[std::size_t(i)] = a;
        x1[std::size_t(i)] = std::min(a + 1, sw - 1);
        wx[std::size_t(i)] = std::uint32_t(std::lround((c - a) * 256));
    }
    std::vector<std::uint32_t> row(static_cast<std::size_t>(sw)), wideA(n), wideB(n);
    // Each pixel's weight in the two 16-bit lanes of its pixel.
    std::vector<std::uint16_t> lanes(2 * n);
    for (std::size_t i = 0; i < n; ++i)
        lanes[2 * i] = lanes[2 * i + 1] = std::uint16_t(wx[i]);
    const kernels::Table& run = kernels::current();
    // The source rows now held widened in wideA and wideB; -1 means none.
    int haveA = -1, haveB = -1;
    auto widen = [&](int y, std::vector<std::uint32_t>& wide) {
        run.mixAcross(tintedRow(src, sy + y, sx, sw, tint, row.data()), x0.data(), x1.data(), lanes.data(), dw, wide.data());
    };
    for (int j = 0; j < dh; ++j) {
        const double c = std::max(0.0, (j + 0.5) * fy - 0.5);
        const int a = std::min(int(c), sh - 1), b = std::min(a + 1, sh - 1);
        const std::uint32_t w = std::uint32_t(std::lround((c - a) * 256));
        if (haveA != a) {
            // Moving down by one source row turns the old lower row into the new upper one, so the
            // buffers trade places instead of widening it again. A jump of two rows, as in a
            // shrink by half, finds no match and widens afresh. At the bottom edge b equals a and
            // both buffers hold that row.
            if (haveB == a) {
                std::swap(wideA, wideB);
                std::swap(haveA, haveB);
            } else {
                widen(a, wideA);
                haveA = a;
            }
        }
        if (haveB != b) {
            widen(b, wideB);
            haveB = b;
        }
        std::uint32_t* d = outPixels + std::size_t(j) * std::size_t(dw);
        if (w == 0)
            std::memcpy(d, wideA.data(), std::size_t(dw) * sizeof(std::uint32_t));
        else
            run.mixDown(wideA.data(), wideB.data(), w, dw, d);
    }
}

} // namespace

// Returns an empty picture of size 0 by 0 when the source is invalid, the target size is not
// positive, or the part lies outside the source. The pixel memory of `reuse` is recycled, its
// contents are not.
Picture scalePicture(const Texels& src, int sx, int sy, int sw, int sh, int dw, int dh, Rgba8 tint, Picture reuse)
{
    Picture out = std::move(reuse);
    out.pixels.clear(); // its memory kept
    out.width = out.height = 0;
    out.opaque = false;
    if (!src.valid() || dw <= 0 || dh <= 0)
        return out;
    // The origin is clamped before the size, because the room left depends on it: with a width of
    // 100, sx = 90 and sw = 20 become 90 and 10. The target size is not reduced, so a trimmed part
    // is stretched over all of dw by dh.
    sx = std::clamp(sx, 0, src.width);
    sy = std::clamp(sy, 0, src.height);
    sw = std::clamp(sw, 0, src.width - sx);
    sh = std::clamp(sh, 0, src.height - sy);
    if (sw <= 0 || sh <= 0)
        return out;
    // Enlarged, or shrunk by less than half (each texel still counts): bilinear in fixed point.
    if (2 * dw >= sw && 2 * dh >= sh)
        return bilinear(src, sx, sy, sw, sh, dw, dh, tint, std::move(out));
    out.width = dw;
    out.height = dh;
    out.pixels.resize(std::size_t(dw) * std::size_t(dh));
    // Premultiplied channels of source texel (x, y), top-down, in 0-255 floats.
    auto texel = [&](int x, int y, float* c) {
        if (src.argb) {
            const std::uint32_t p = src.argb[std::size_t(y) * std::size_t(src.width) + std::size_t(x)];
            c[0] = float((p >> 16) & 255), c[1] = float((p >> 8) & 255), c[2] = float(p & 255), c[3] = float(p >> 24);
        } else {
            const std::uint8_t* p = src.raw + (std::size_t(src.height - 1 - y) * std::size_t(src.width) + std::size_t(x)) * std::size_t(src.channels);
            // Colours are weighted by alpha before averaging, so that hidden colour does not leak
            // in: opaque red averaged with fully clear green gives half-covered red, with no
            // green. Three-channel texels count as opaque.
            const float a = src.channels == 4 ? float(p[3]) : 255.0f, k = a / 255.0f;
            c[0] = float(p[0]) * k, c[1] = float(p[1]) * k, c[2] = float(p[2]) * k, c[3] = a;
        }
    };
    const float ta = float(tint.a) / 255.0f;
    const float mod[4] = {float(tint.r) / 255.0f * ta, float(tint.g) / 255.0f * ta, float(tint.b) / 255.0f * ta, ta};
    bool opaque = true;
    auto store = [&](std::uint32_t* d, const float* c) {
        std::uint32_t v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = std::uint32_t(std::clamp(c[k] * mod[k] + 0.5f, 0.0f, 255.0f));
        // Float sums can round a colour channel one above the alpha, which would break the
        // premultiplied form, so the channels are capped by it.
        for (int k = 0; k < 3; ++k)
            v[k] = std::min(v[k], v[3]);
        opaque = opaque && v[3] == 255;
        *d = v[3] << 24 | v[0] << 16 | v[1] << 8 | v[2];
    };
    if (sw == dw && sh == dh) {
        float c[4];
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x) {
                texel(sx + x, sy + y, c);
                store(&out.pixels[std::size_t(y) * std::size_t(dw) + std::size_t(x)], c);
            }
        out.opaque = opaque;
        return out;
    }
    // The axes are filtered one after the other, which costs the sum of the two tap counts per
    // pixel rather than their product. The values between the passes stay floats, so rounding
    // happens once, in store.
    const Taps tx = taps(sw, dw), ty = taps(sh, dh);
    // Across first: every source row of the part, at the destination's width.
    std::vector<float> across(std::size_t(sh) * std::size_t(dw) * 4);
    std::vector<float> row(std::size_t(sw) * 4);
    for (int y = 0; y < sh; ++y) {
        for (int x = 0; x < sw; ++x)
            texel(sx + x, sy + y, &row[std::size_t(x) * 4]);
        float* o = &across[std::size_t(y) * std::size_t(dw) * 4];
        for (int i = 0; i < dw; ++i) {
            float c[4] = {0, 0, 0, 0};
            const float* w = &tx.weights[std::size_t(tx.offset[std::size_t(i)])];
            const float* s = &row[std::size_t(tx.first[std::size_t(i)]) * 4];
            for (int k = 0; k < tx.count[std::size_t(i)]; ++k, s += 4)
                for (int ch = 0; ch < 4; ++ch)
                    c[ch] += s[ch] * w[k];
            std::memcpy(o + std::size_t(i) * 4, c, sizeof c);
        }
    }
    // Then down.
    std::vector<float> line(std::size_t(dw) * 4);
    // Each target row is the weighted sum of whole rows from the first pass, added up in `line`,
    // which has to be cleared for each row.
    for (int j = 0; j < dh; ++j) {
        std::fill(line.begin(), line.end(), 0.0f);
        const float* w = &ty.weights[std::size_t(ty.offset[std::size_t(j)])];
        for (int k = 0; k < ty.count[std::size_t(j)]; ++k) {
            const float* s = &across[std::size_t(ty.first[std::size_t(j)] + k) * std::size_t(dw) * 4];
            const float wk = w[k];
            for (std::size_t i = 0; i < line.size(); ++i)
                line[i] += s[i] * wk;
        }
        for (int i = 0; i < dw; ++i)
            store(&out.pixels[std::size_t(j) * std::size_t(dw) + std::size_t(i)], &line[std::size_t(i) * 4]);
    }
    out.opaque = opaque;
    return out;
}

// Shrinks in bilinear steps instead of the float average: 1000 to 100 wide goes 500, 250, 125,
// then 100. An axis that reaches its target early stays there while the other goes on halving.
Picture scaleMovingPicture(const Texels& src, int sx, int sy, int sw, int sh, int dw, int dh, Rgba8 tint, Picture reuse)
{
    if (!src.valid() || dw <= 0 || dh <= 0 || (2 * dw >= sw && 2 * dh >= sh))
        return scalePicture(src, sx, sy, sw, sh, dw, dh, tint, std::move(reuse));
    // Halved (at most) until the rest is a shrink by at most half; the tint on the first step.
    const int hw = std::max(dw, (sw + 1) / 2), hh = std::max(dh, (sh + 1) / 2);
    const Picture half = scalePicture(src, sx, sy, sw, sh, hw, hh, tint);
    if (half.pixels.empty())
        return scalePicture(src, sx, sy, sw, sh, dw, dh, tint, std::move(reuse));
    // A view of `half` without a copy; `half` lives until the recursive call has returned. That
    // call passes plain white, since the tint is already in these pixels and would otherwise be
    // applied again.
    Texels t;
    t.argb = half.pixels.data();
    t.width = half.width;
    t.height = half.height;
    t.opaque = half.opaque;
    return scaleMovingPicture(t, 0, 0, hw, hh, dw, dh, {255, 255, 255, 255}, std::move(reuse));
}

// Returns rectangles, top to bottom and not overlapping, that cover the differing pixels.
// Neighbouring bands with differences are joined, and a band without any ends the run. With bands
// of 16 and changes in rows 3, 20 and 50, the result is one rectangle over rows 3 to 20 and
// another for row 50.
std::vector<IRect> changedParts(const std::uint32_t* a, const std::uint32_t* b, int stride, int w, int h, int band)
{
    std::vector<IRect> parts;
    if (w <= 0 || h <= 0)
        return parts;
    band = std::max(band, 1);
    IRect open; // the run of differing bands so far
    bool running = false;
    for (int top = 0; top < h; top += band) {
        const int bottom = std::min(h, top + band);
        int x0 = w, x1 = 0, y0 = -1, y1 = -1;
        for (int y = top; y < bottom; ++y) {
            const std::uint32_t* p = a + std::size_t(y) * std::size_t(stride);
            const std::uint32_t* q = b + std::size_t(y) * std::size_t(stride);
            // Besides skipping equal rows quickly, this guarantees a differing pixel in the rest,
            // which is what stops the two unbounded scans below.
            if (std::memcmp(p, q, std::size_t(w) * sizeof(std::uint32_t)) == 0)
                continue;
            int l = 0;
            while (p[l] == q[l])
                ++l;
            int r = w;
            while (p[r - 1] == q[r - 1])
                --r;
            x0 = std::min(x0, l);
            x1 = std::max(x1, r);
            if (y0 < 0)
                y0 = y;
            y1 = y + 1;
        }
        if (y0 < 0) {
            if (running)
                parts.push_back(open);
            running = false;
            continue;
        }
        if (!running) {
            open = {x0, y0, x1 - x0, y1 - y0};
            running = true;
            continue;
        }
        // The open rectangle grows sideways to hold both bands and downwards to the last differing
        // row; y1 is one past that row.
        const int left = std::min(open.x, x0), right = std::max(open.x + open.w, x1);
        open = {left, open.y, right - left, y1 - open.y};
    }
    // A run that reaches the last band has no equal band after it to close it.
    if (running)
        parts.push_back(open);
    return parts;
}

// Writes the last source row first. The output is packed at 3 bytes per pixel with no padding
// between rows, so dst needs w * h * 3 bytes. Alpha is dropped and the premultiplied colours are
// written as they stand.
void toRgbBottomUp(const std::uint32_t* src, int stride, std::uint8_t* dst, int w, int h)
{
    const kernels::Table& run = kernels::current();
    for (int y = 0; y < h; ++y)
        run.pixelsToRgb(src + std::size_t(h - 1 - y) * std::size_t(stride), w, dst + std::size_t(y) * std::size_t(w) * 3);
}

// Any value other than Scalar selects the vector table. drawTriangle and bilinearRows fetch the
// table once and keep it for the whole call.
void setKernelPath(KernelPath path) { kernels::use(path == KernelPath::Scalar ? kernels::scalar() : kernels::vector()); }

// Names the vector table even while the scalar one is in use.
const char* vectorKernelTarget() { return kernels::vector().name; }

} // namespace eng::draw
