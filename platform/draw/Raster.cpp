#include "platform/draw/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MV_HAVE_SSSE3_PATH 1
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eng::draw {

namespace {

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

// A premultiplied source over an opaque destination.
inline std::uint32_t over(std::uint32_t d, std::uint32_t s)
{
    const std::uint32_t inv = 255 - (s >> 24);
    const std::uint32_t rb = div255rb((d & 0x00FF00FFu) * inv);
    const std::uint32_t g = div255g((d & 0x0000FF00u) * inv);
    return ((s & 0x00FFFFFFu) + rb + g) | 0xFF000000u;
}

inline std::uint32_t premul(Rgba8 c)
{
    const std::uint32_t a = c.a;
    const std::uint32_t r = (c.r * a + 127) / 255, g = (c.g * a + 127) / 255, b = (c.b * a + 127) / 255;
    return a << 24 | r << 16 | g << 8 | b;
}

inline std::uint8_t mul8(std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t t = a * b + 128;
    return std::uint8_t((t + (t >> 8)) >> 8);
}

#if defined(__SSE2__)
// x / 255, rounded, in each 16-bit lane (x up to 255 * 255).
inline __m128i div255x8(__m128i x)
{
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}
#endif

// A row of premultiplied pixels, every channel times alpha / 255, over opaque ones.
void overRowFaded(std::uint32_t* d, const std::uint32_t* s, int n, std::uint32_t alpha)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), all = _mm_set1_epi16(255), k = _mm_set1_epi16(short(alpha));
    const __m128i opaqueMask = _mm_set1_epi32(int(0xFF000000u));
    for (; i + 4 <= n; i += 4) {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(src, opaqueMask), zero)) == 0xFFFF)
            continue;
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        auto blend = [&](__m128i d16, __m128i s16) {
            s16 = div255x8(_mm_mullo_epi16(s16, k));
            __m128i a = _mm_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3));
            a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
            return _mm_add_epi16(div255x8(_mm_mullo_epi16(d16, _mm_sub_epi16(all, a))), s16);
        };
        const __m128i lo = blend(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi8(src, zero));
        const __m128i hi = blend(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi8(src, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(_mm_packus_epi16(lo, hi), opaqueMask));
    }
#endif
    for (; i < n; ++i)
        if (s[i] >> 24)
            d[i] = over(d[i], scale(s[i], alpha));
}

// A row of premultiplied pixels over opaque ones.
void overRow(std::uint32_t* d, const std::uint32_t* s, int n)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), all = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
    const __m128i opaqueMask = _mm_set1_epi32(int(0xFF000000u));
    for (; i + 4 <= n; i += 4) {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i alpha = _mm_and_si128(src, opaqueMask);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, opaqueMask)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), src);
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF)
            continue;
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        auto blend = [&](__m128i d16, __m128i s16) {
            // Each pixel's alpha in all four of its lanes, then 255 - alpha.
            __m128i a = _mm_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3));
            a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
            const __m128i inv = _mm_sub_epi16(all, a);
            __m128i x = _mm_add_epi16(_mm_mullo_epi16(d16, inv), half);
            x = _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
            return x;
        };
        const __m128i lo = blend(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi8(src, zero));
        const __m128i hi = blend(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi8(src, zero));
        const __m128i out = _mm_adds_epu8(_mm_packus_epi16(lo, hi), src);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(out, opaqueMask));
    }
#endif
    for (; i < n; ++i) {
        const std::uint32_t a = s[i] >> 24;
        if (a == 255)
            d[i] = s[i];
        else if (a != 0)
            d[i] = over(d[i], s[i]);
    }
}

} // namespace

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
    const std::vector<std::uint32_t> row(static_cast<std::size_t>(r.w), s);
    for (int y = r.y; y < r.y + r.h; ++y)
        overRow(t.row(y) + r.x, row.data(), r.w);
}

void drawPicture(const PixelView& t, const Picture& p, int x, int y, std::uint8_t alpha, IRect clip)
{
    const IRect r = intersect(intersect({x, y, p.width, p.height}, t.bounds()), clip);
    if (r.empty() || alpha == 0)
        return;
    for (int row = r.y; row < r.y + r.h; ++row) {
        const std::uint32_t* s = p.pixels.data() + std::size_t(row - y) * std::size_t(p.width) + (r.x - x);
        std::uint32_t* d = t.row(row) + r.x;
        if (p.opaque && alpha == 255) {
            std::memcpy(d, s, std::size_t(r.w) * sizeof(std::uint32_t));
        } else if (alpha == 255) {
            overRow(d, s, r.w);
        } else {
            overRowFaded(d, s, r.w, alpha);
        }
    }
}

void drawMask(const PixelView& t, const Mask& m, int x, int y, Rgba8 c, IRect clip)
{
    const IRect r = intersect(intersect({x, y, m.width, m.height}, t.bounds()), clip);
    if (r.empty() || c.a == 0)
        return;
    const std::uint32_t s = premul({c.r, c.g, c.b, 255}) & 0x00FFFFFFu;
    for (int row = r.y; row < r.y + r.h; ++row) {
        const std::uint8_t* a = m.alpha.data() + std::size_t(row - y) * std::size_t(m.width) + (r.x - x);
        std::uint32_t* d = t.row(row) + r.x;
        for (int i = 0; i < r.w; ++i) {
            if (a[i] == 0)
                continue;
            const std::uint32_t k = c.a == 255 ? a[i] : mul8(a[i], c.a);
            d[i] = over(d[i], scale(s | 0xFF000000u, k));
        }
    }
}

namespace {

// One run of a textured triangle's pixels: texel coordinates in 16.16 fixed point from
// (fu, fv), stepping (du, dv); Kind 0 reads premultiplied ARGB texels, 3 and 4 the engine's
// RGB and RGBA rows bottom-up.
template <int Kind, bool Modulate>
void texturedSpan(std::uint32_t* d, int count, std::int32_t fu, std::int32_t fv, std::int32_t du, std::int32_t dv, const Texels& tex, Rgba8 colour)
{
    const int maxX = tex.width - 1, maxY = tex.height - 1;
    const std::uint32_t ka = colour.a;
    // The run's texels first, then blended four at a time.
    std::uint32_t texels[16];
    for (int i = 0; i < count; ++i, fu += du, fv += dv) {
        const int tx = std::clamp(fu >> 16, 0, maxX);
        const int ty = std::clamp(fv >> 16, 0, maxY);
        std::uint32_t s;
        if constexpr (Kind == 0) {
            s = tex.argb[std::size_t(ty) * std::size_t(tex.width) + std::size_t(tx)];
        } else {
            const std::uint8_t* p = tex.raw + (std::size_t(maxY - ty) * std::size_t(tex.width) + std::size_t(tx)) * std::size_t(Kind);
            if constexpr (Kind == 3) {
                s = 0xFF000000u | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
            } else {
                const std::uint32_t al = p[3];
                s = al == 255 ? (0xFF000000u | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2])
                              : (al << 24 | std::uint32_t(mul8(p[0], al)) << 16 | std::uint32_t(mul8(p[1], al)) << 8 | mul8(p[2], al));
            }
        }
        if constexpr (Modulate)
            s = std::uint32_t(mul8(s >> 24, ka)) << 24 | std::uint32_t(mul8(mul8((s >> 16) & 255, colour.r), ka)) << 16 |
                std::uint32_t(mul8(mul8((s >> 8) & 255, colour.g), ka)) << 8 | mul8(mul8(s & 255, colour.b), ka);
        texels[i] = s;
    }
    overRow(d, texels, count);
}

} // namespace

void drawTriangle(const PixelView& t, const TriVertex& a, const TriVertex& b, const TriVertex& c, Rgba8 colour, const Texels* tex, IRect clip)
{
    clip = intersect(clip, t.bounds());
    const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (!(std::fabs(area) > 1e-6f) || clip.empty())
        return;
    const float minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    const int y0 = std::max(clip.y, int(std::ceil(minY - 0.5f)));
    const int y1 = std::min(clip.y + clip.h, int(std::ceil(maxY - 0.5f)));
    if (y0 >= y1)
        return;
    const bool textured = tex && tex->valid();
    // Attributes over the screen: 1/w, u/w and v/w are linear in x and y.
    struct Plane {
        float at, dx, dy;
    };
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
    // The inner loop made for the kind of texels and whether they are tinted, so that a
    // pixel costs a fetch, at most a tint and a blend, without a test for either.
    using Span = void (*)(std::uint32_t*, int, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const Texels&, Rgba8);
    Span spanFn = nullptr;
    if (textured) {
        const bool modulate = colour.r != 255 || colour.g != 255 || colour.b != 255 || colour.a != 255;
        const int kind = tex->argb ? 0 : tex->channels == 4 ? 4 : 3;
        if (kind == 0)
            spanFn = modulate ? texturedSpan<0, true> : texturedSpan<0, false>;
        else if (kind == 3)
            spanFn = modulate ? texturedSpan<3, true> : texturedSpan<3, false>;
        else
            spanFn = modulate ? texturedSpan<4, true> : texturedSpan<4, false>;
    }
    auto span = [&](std::uint32_t* d, int count, std::int32_t fu, std::int32_t fv, std::int32_t du, std::int32_t dv) {
        spanFn(d, count, fu, fv, du, dv, *tex, colour);
    };
    for (int py = y0; py < y1; ++py) {
        const float yc = float(py) + 0.5f;
        float xl = 1e30f, xr = -1e30f;
        for (int e = 0; e < 3; ++e) {
            const TriVertex& p = *v[e];
            const TriVertex& q = *v[(e + 1) % 3];
            if ((p.y <= yc && yc < q.y) || (q.y <= yc && yc < p.y)) {
                const float x = p.x + (yc - p.y) * (q.x - p.x) / (q.y - p.y);
                xl = std::min(xl, x);
                xr = std::max(xr, x);
            }
        }
        if (xl > xr)
            continue;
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
        auto uvAt = [&](float xc, float& u, float& v) {
            const float w = 1 / (iw.at + iw.dx * xc + iw.dy * yc);
            u = (uw.at + uw.dx * xc + uw.dy * yc) * w * tw;
            v = (vw.at + vw.dx * xc + vw.dy * yc) * w * th;
        };
        float u0, v0;
        uvAt(float(x0) + 0.5f, u0, v0);
        for (int xs = x0; xs < x1; xs += 16) {
            const int xe = std::min(x1, xs + 16);
            float u1, v1;
            uvAt(float(xe) + 0.5f, u1, v1);
            const float n = float(xe - xs);
            const std::int32_t du = std::int32_t((u1 - u0) / n * 65536.0f), dv = std::int32_t((v1 - v0) / n * 65536.0f);
            span(d + xs, xe - xs, std::int32_t(u0 * 65536.0f), std::int32_t(v0 * 65536.0f), du, dv);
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

// Two premultiplied pixels mixed, w of 256 parts the second.
inline std::uint32_t mix(std::uint32_t p, std::uint32_t q, std::uint32_t w)
{
    const std::uint32_t iw = 256 - w;
    const std::uint32_t rb = (((p & 0x00FF00FFu) * iw + (q & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const std::uint32_t ag = ((((p >> 8) & 0x00FF00FFu) * iw + ((q >> 8) & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    return rb | (ag << 8);
}

#ifdef MV_HAVE_SSSE3_PATH
// RGB bytes to opaque pixels, four at a time; the last few the plain way, so that no load
// reads past the row.
__attribute__((target("ssse3"))) int rgbToPixelsSsse3(const std::uint8_t* p, int n, std::uint32_t* out)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    int x = 0;
    for (; x + 6 <= n; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x * 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(_mm_shuffle_epi8(v, order), alpha));
    }
    return x;
}
#endif

// One source row (top-down index y) as premultiplied pixels.
void sourceRow(const Texels& src, int y, int sx, int sw, std::uint32_t* out)
{
    if (src.argb) {
        std::memcpy(out, src.argb + std::size_t(y) * std::size_t(src.width) + std::size_t(sx), std::size_t(sw) * sizeof(std::uint32_t));
        return;
    }
    const std::uint8_t* p = src.raw + (std::size_t(src.height - 1 - y) * std::size_t(src.width) + std::size_t(sx)) * std::size_t(src.channels);
    if (src.channels == 3) {
        int x = 0;
#ifdef MV_HAVE_SSSE3_PATH
        static const bool ssse3 = __builtin_cpu_supports("ssse3");
        if (ssse3)
            x = rgbToPixelsSsse3(p, sw, out);
#endif
        for (p += x * 3; x < sw; ++x, p += 3)
            out[x] = 0xFF000000u | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
        return;
    }
    for (int x = 0; x < sw; ++x, p += 4)
        out[x] = std::uint32_t(p[3]) << 24 | std::uint32_t(mul8(p[0], p[3])) << 16 | std::uint32_t(mul8(p[1], p[3])) << 8 | mul8(p[2], p[3]);
}

// Premultiplied pixels times a colour (its alpha too).
void tintRow(std::uint32_t* row, int n, Rgba8 tint)
{
    const std::uint32_t ka = tint.a, kr = mul8(tint.r, ka), kg = mul8(tint.g, ka), kb = mul8(tint.b, ka);
    int i = 0;
#if defined(__SSE2__)
    // The same rounding as mul8, four pixels at a time (lanes in memory order: b, g, r, a).
    const __m128i zero = _mm_setzero_si128();
    const __m128i k = _mm_setr_epi16(short(kb), short(kg), short(kr), short(ka), short(kb), short(kg), short(kr), short(ka));
    for (; i + 4 <= n; i += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i lo = div255x8(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), k));
        const __m128i hi = div255x8(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i) {
        const std::uint32_t p = row[i];
        row[i] = std::uint32_t(mul8(p >> 24, ka)) << 24 | std::uint32_t(mul8((p >> 16) & 255, kr)) << 16 |
                 std::uint32_t(mul8((p >> 8) & 255, kg)) << 8 | mul8(p & 255, kb);
    }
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
    const bool tinted = !(tint == Rgba8{255, 255, 255, 255});
    if (sw == dw && sh == dh) {
        for (int y = 0; y < dh; ++y) {
            std::uint32_t* row = out.pixels.data() + std::size_t(y) * std::size_t(dw);
            sourceRow(src, sy + y, sx, sw, row);
            if (tinted)
                tintRow(row, sw, tint);
        }
    } else {
        bilinearRows(src, sx, sy, sw, sh, dw, dh, tint, out.pixels.data());
    }
    out.opaque = src.opaque && tint.a == 255;
    if (!out.opaque) {
        out.opaque = true;
        for (std::uint32_t p : out.pixels)
            out.opaque = out.opaque && (p >> 24) == 255;
    }
    return out;
}

void bilinearRows(const Texels& src, int sx, int sy, int sw, int sh, int dw, int dh, Rgba8 tint, std::uint32_t* outPixels)
{
    const auto n = static_cast<std::size_t>(dw);
    std::vector<int> x0(n), x1(n);
    std::vector<std::uint32_t> wx(n);
    const double fx = double(sw) / double(dw), fy = double(sh) / double(dh);
    for (int i = 0; i < dw; ++i) {
        const double c = std::max(0.0, (i + 0.5) * fx - 0.5);
        const int a = std::min(int(c), sw - 1);
        x0[std::size_t(i)] = a;
        x1[std::size_t(i)] = std::min(a + 1, sw - 1);
        wx[std::size_t(i)] = std::uint32_t(std::lround((c - a) * 256));
    }
    std::vector<std::uint32_t> row(static_cast<std::size_t>(sw)), wideA(n), wideB(n);
#if defined(__SSE2__)
    // Each pixel's weight in the four 16-bit lanes of its channels, for two pixels at a time.
    std::vector<std::uint16_t> lanes(4 * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < 4; ++k)
            lanes[4 * i + k] = std::uint16_t(wx[i]);
#endif
    int haveA = -1, haveB = -1;
    const bool tinted = !(tint == Rgba8{255, 255, 255, 255});
    auto widen = [&](int y, std::vector<std::uint32_t>& wide) {
        sourceRow(src, sy + y, sx, sw, row.data());
        if (tinted)
            tintRow(row.data(), sw, tint);
        int i = 0;
#if defined(__SSE2__)
        // mix(), four pixels at a time: the same sums in 16-bit lanes.
        const __m128i zero = _mm_setzero_si128(), all = _mm_set1_epi16(256);
        for (; i + 4 <= dw; i += 4) {
            const std::uint32_t* r = row.data();
            const int* a = x0.data() + i;
            const int* b = x1.data() + i;
            const __m128i p = _mm_setr_epi32(int(r[a[0]]), int(r[a[1]]), int(r[a[2]]), int(r[a[3]]));
            const __m128i q = _mm_setr_epi32(int(r[b[0]]), int(r[b[1]]), int(r[b[2]]), int(r[b[3]]));
            const __m128i wLo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes.data() + 4 * std::size_t(i)));
            const __m128i wHi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes.data() + 4 * std::size_t(i) + 8));
            const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), _mm_sub_epi16(all, wLo)),
                                                            _mm_mullo_epi16(_mm_unpacklo_epi8(q, zero), wLo)),
                                              8);
            const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), _mm_sub_epi16(all, wHi)),
                                                            _mm_mullo_epi16(_mm_unpackhi_epi8(q, zero), wHi)),
                                              8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(wide.data() + i), _mm_packus_epi16(lo, hi));
        }
#endif
        for (; i < dw; ++i)
            wide[std::size_t(i)] = mix(row[std::size_t(x0[std::size_t(i)])], row[std::size_t(x1[std::size_t(i)])], wx[std::size_t(i)]);
    };
    for (int j = 0; j < dh; ++j) {
        const double c = std::max(0.0, (j + 0.5) * fy - 0.5);
        const int a = std::min(int(c), sh - 1), b = std::min(a + 1, sh - 1);
        const std::uint32_t w = std::uint32_t(std::lround((c - a) * 256));
        if (haveA != a) {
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
        if (w == 0) {
            std::memcpy(d, wideA.data(), std::size_t(dw) * sizeof(std::uint32_t));
            continue;
        }
        int i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128(), kb = _mm_set1_epi16(short(w)), ka = _mm_set1_epi16(short(256 - w));
        for (; i + 4 <= dw; i += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wideA.data() + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wideB.data() + i));
            const __m128i lo = _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), ka), _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), kb)), 8);
            const __m128i hi = _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), ka), _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), kb)), 8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
        }
#endif
        for (; i < dw; ++i)
            d[i] = mix(wideA[std::size_t(i)], wideB[std::size_t(i)], w);
    }
}

} // namespace

Picture scalePicture(const Texels& src, int sx, int sy, int sw, int sh, int dw, int dh, Rgba8 tint, Picture reuse)
{
    Picture out = std::move(reuse);
    out.pixels.clear(); // its memory kept
    out.width = out.height = 0;
    out.opaque = false;
    if (!src.valid() || dw <= 0 || dh <= 0)
        return out;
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

namespace {

void toRgbScalar(const std::uint32_t* src, int stride, std::uint8_t* dst, int w, int h)
{
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* s = src + std::size_t(h - 1 - y) * std::size_t(stride);
        std::uint8_t* d = dst + std::size_t(y) * std::size_t(w) * 3;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = s[x];
            d[0] = std::uint8_t(p >> 16);
            d[1] = std::uint8_t(p >> 8);
            d[2] = std::uint8_t(p);
            d += 3;
        }
    }
}

#ifdef MV_HAVE_SSSE3_PATH
__attribute__((target("ssse3"))) void toRgbSsse3(const std::uint32_t* src, int stride, std::uint8_t* dst, int w, int h)
{
    // Four pixels in, twelve bytes out; each 16-byte store overlaps the next one's place,
    // so the last few pixels of a row go the plain way and no store leaves the row.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* s = src + std::size_t(h - 1 - y) * std::size_t(stride);
        std::uint8_t* d = dst + std::size_t(y) * std::size_t(w) * 3;
        int x = 0;
        for (; x + 6 <= w; x += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x * 3), _mm_shuffle_epi8(v, order));
        }
        for (; x < w; ++x) {
            const std::uint32_t p = s[x];
            d[x * 3] = std::uint8_t(p >> 16);
            d[x * 3 + 1] = std::uint8_t(p >> 8);
            d[x * 3 + 2] = std::uint8_t(p);
        }
    }
}
#endif

} // namespace

void toRgbBottomUp(const std::uint32_t* src, int stride, std::uint8_t* dst, int w, int h)
{
#ifdef MV_HAVE_SSSE3_PATH
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3)
        return toRgbSsse3(src, stride, dst, w, h);
#endif
    toRgbScalar(src, stride, dst, w, h);
}

} // namespace eng::draw
