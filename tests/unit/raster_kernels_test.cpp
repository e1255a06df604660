// The renderer's row loops on the processor's vector unit against the plain scalar loops: the
// same drawing on the same pixels gives the same bytes on both paths (the arm64 and WebAssembly
// replays compare traces byte for byte with x86-64's), at widths that leave every kind of tail.
#include "platform/draw/Raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace eng::draw;

// Premultiplied pixels in runs, as pictures have them: opaque, clear, and translucent ones
// whose channels never exceed their alpha.
PixelBuffer premultiplied(std::size_t n, std::mt19937& random)
{
    PixelBuffer out(n);
    std::size_t i = 0;
    while (i < n) {
        const int kind = int(random() % 3);
        const std::size_t run = std::min(n - i, std::size_t(1 + random() % 11));
        for (std::size_t k = 0; k < run; ++k, ++i) {
            const std::uint32_t a = kind == 0 ? 255 : kind == 1 ? 0 : std::uint32_t(random() % 256);
            auto channel = [&] { return a == 0 ? 0u : std::uint32_t(random() % (a + 1)); };
            out[i] = a << 24 | channel() << 16 | channel() << 8 | channel();
        }
    }
    return out;
}

Picture picture(int w, int h, std::mt19937& random, bool opaque)
{
    Picture p{w, h, premultiplied(std::size_t(w) * std::size_t(h), random), false};
    if (opaque)
        for (std::uint32_t& px : p.pixels)
            px |= 0xFF000000u;
    p.opaque = opaque;
    return p;
}

// The bytes `draw` leaves in an opaque target of w x h, on one path.
std::vector<std::uint32_t> drawnWith(KernelPath path, int w, int h, const std::function<void(const PixelView&)>& draw)
{
    std::mt19937 random(7);
    std::vector<std::uint32_t> target(std::size_t(w) * std::size_t(h));
    for (std::uint32_t& px : target)
        px = 0xFF000000u | (random() & 0xFFFFFFu);
    setKernelPath(path);
    draw({target.data(), w, h, w});
    setKernelPath(KernelPath::Vector);
    return target;
}

void expectSameOnBothPaths(const std::string& what, int w, int h, const std::function<void(const PixelView&)>& draw)
{
    EXPECT_EQ(drawnWith(KernelPath::Scalar, w, h, draw), drawnWith(KernelPath::Vector, w, h, draw)) << what << " at " << w << " x " << h;
}

TEST(RasterKernels, BlendsFillsAndTrianglesAreTheSameBytesOnBothPaths)
{
    RecordProperty("vector_path", vectorKernelTarget());
    for (const int w : {1, 3, 4, 7, 8, 13, 16, 37, 64, 101}) {
        const int h = 9;
        std::mt19937 random{unsigned(w)};
        const Picture translucent = picture(w, h, random, false);
        const Picture opaque = picture(w, h, random, true);
        expectSameOnBothPaths("a picture over", w, h, [&](const PixelView& t) { drawPicture(t, translucent, 0, 0, 255, t.bounds()); });
        expectSameOnBothPaths("a faded picture over", w, h, [&](const PixelView& t) { drawPicture(t, translucent, 0, 0, 97, t.bounds()); });
        expectSameOnBothPaths("an opaque picture faded", w, h, [&](const PixelView& t) { drawPicture(t, opaque, 0, 0, 200, t.bounds()); });
        expectSameOnBothPaths("a translucent fill", w, h, [&](const PixelView& t) { fillRect(t, {1, 1, w, h}, {200, 40, 90, 133}); });
        const Texels argb{translucent.pixels.data(), nullptr, 3, w, h, false};
        std::vector<std::uint8_t> rgbRows(std::size_t(w) * std::size_t(h) * 3);
        for (std::uint8_t& b : rgbRows)
            b = std::uint8_t(random());
        const Texels rgb{nullptr, rgbRows.data(), 3, w, h, true};
        for (const Texels* tex : {&argb, &rgb})
            for (const Rgba8 tint : {Rgba8{255, 255, 255, 255}, Rgba8{180, 220, 90, 160}})
                expectSameOnBothPaths("a textured triangle", w, h, [&](const PixelView& t) {
                    drawTriangle(t, {0.2f, 0.1f, 0, 0, 1}, {float(w) + 3, 1.5f, 1, 0, 1.5f}, {1.0f, float(h), 0.3f, 1, 2}, tint, tex, t.bounds());
                });
    }
}

TEST(RasterKernels, ScaledPicturesAndRgbRowsAreTheSameBytesOnBothPaths)
{
    std::mt19937 random(3);
    for (const int w : {1, 5, 8, 9, 17, 33, 120}) {
        const int h = 7;
        const Picture source = picture(w, h, random, false);
        std::vector<std::uint8_t> rgbRows(std::size_t(w) * std::size_t(h) * 3);
        for (std::uint8_t& b : rgbRows)
            b = std::uint8_t(random());
        const Texels argb{source.pixels.data(), nullptr, 3, w, h, false};
        const Texels rgb{nullptr, rgbRows.data(), 3, w, h, true};
        for (const Texels* tex : {&argb, &rgb})
            for (const Rgba8 tint : {Rgba8{255, 255, 255, 255}, Rgba8{255, 128, 7, 255}, Rgba8{90, 200, 255, 77}})
                for (const auto& [dw, dh] : {std::pair{w, h}, std::pair{w * 2 + 1, h * 3}, std::pair{(w + 1) / 2 + 1, h - 2}}) {
                    setKernelPath(KernelPath::Scalar);
                    const Picture plain = scalePicture(*tex, 0, 0, w, h, dw, dh, tint);
                    setKernelPath(KernelPath::Vector);
                    const Picture vector = scalePicture(*tex, 0, 0, w, h, dw, dh, tint);
                    EXPECT_TRUE(plain.pixels == vector.pixels) << w << " x " << h << " to " << dw << " x " << dh;
                    EXPECT_EQ(plain.opaque, vector.opaque);
                }
        std::vector<std::uint8_t> plainRgb(std::size_t(w) * std::size_t(h) * 3), vectorRgb(plainRgb.size());
        setKernelPath(KernelPath::Scalar);
        toRgbBottomUp(source.pixels.data(), w, plainRgb.data(), w, h);
        setKernelPath(KernelPath::Vector);
        toRgbBottomUp(source.pixels.data(), w, vectorRgb.data(), w, h);
        EXPECT_EQ(plainRgb, vectorRgb) << "RGB rows at width " << w;
    }
}

// A layer painted from transparent (the browser paints its frame see-through where the
// camera's picture goes, and WebGL puts it over the picture) keeps each pixel's coverage in
// alpha: laid over a background afterwards it gives what painting on that background gives,
// on both paths; painting on an opaque background stays opaque.
TEST(RasterKernels, ATransparentLayerKeepsItsCoverageForWhatIsBehindIt)
{
    for (const int w : {1, 7, 16, 37}) {
        const int h = 5;
        std::mt19937 random{unsigned(w) + 11};
        const Picture translucent = picture(w, h, random, false);
        Mask mask{w, h, std::vector<std::uint8_t>(std::size_t(w) * std::size_t(h))};
        for (std::uint8_t& a : mask.alpha)
            a = std::uint8_t(random() % 3 == 0 ? 0 : random());
        auto paint = [&](const PixelView& t) {
            drawPicture(t, translucent, 0, 0, 255, t.bounds());
            fillRect(t, {0, 1, w, 2}, {30, 200, 90, 120});
            drawPicture(t, translucent, 0, 0, 140, t.bounds());
            drawMask(t, mask, 0, 0, {250, 250, 240, 200}, t.bounds());
        };
        std::vector<std::uint32_t> background(std::size_t(w) * std::size_t(h));
        for (std::uint32_t& px : background)
            px = 0xFF000000u | (random() & 0xFFFFFFu);
        for (const KernelPath path : {KernelPath::Scalar, KernelPath::Vector}) {
            setKernelPath(path);
            std::vector<std::uint32_t> layer(background.size(), 0u), direct = background;
            paint({layer.data(), w, h, w});
            paint({direct.data(), w, h, w});
            setKernelPath(KernelPath::Vector);
            for (std::size_t i = 0; i < layer.size(); ++i) {
                const std::uint32_t a = layer[i] >> 24;
                ASSERT_GE(direct[i] >> 24, 255u) << "over an opaque background, pixel " << i;
                for (int shift = 0; shift < 24; shift += 8) {
                    const int c = int((layer[i] >> shift) & 255);
                    ASSERT_LE(c, int(a)) << "premultiplied, pixel " << i;
                    const int composed = c + int(std::lround(double((background[i] >> shift) & 255) * (255 - a) / 255.0));
                    EXPECT_NEAR(composed, int((direct[i] >> shift) & 255), 3) << "pixel " << i << " channel " << shift / 8 << " at width " << w;
                }
            }
        }
    }
}

TEST(RasterKernels, ChangedPartsBoundWhatDiffersBandByBand)
{
    const int w = 5, h = 12, stride = 6, band = 4; // the column past the width never counts
    const std::vector<std::uint32_t> a(std::size_t(stride) * h, 7u);
    struct Case {
        std::vector<std::pair<int, int>> changed; // (x, y)
        std::vector<IRect> parts;
    };
    for (const Case& c : std::vector<Case>{
             {{}, {}},
             {{{5, 3}}, {}},
             {{{0, 0}}, {{0, 0, 1, 1}}},
             {{{4, 11}}, {{4, 11, 1, 1}}},
             {{{3, 1}, {1, 2}}, {{1, 1, 3, 2}}},               // within a band: the box of both
             {{{2, 3}, {2, 4}}, {{2, 3, 1, 2}}},               // bands in a run: one rectangle
             {{{0, 0}, {4, 11}}, {{0, 0, 1, 1}, {4, 11, 1, 1}}}, // a band between: two
             {{{1, 0}, {1, 3}, {3, 5}}, {{1, 0, 3, 6}}},
         }) {
        std::vector<std::uint32_t> b = a;
        for (const auto& [x, y] : c.changed)
            b[std::size_t(y) * stride + std::size_t(x)] = 9u;
        EXPECT_EQ(changedParts(a.data(), b.data(), stride, w, h, band), c.parts) << c.changed.size() << " changed, the first at row "
                                                                                 << (c.changed.empty() ? -1 : c.changed[0].second);
    }
}

} // namespace

// A video's picture shrunk by more than half for a small window: every texel still counts
// (a one-pixel checkerboard comes out grey, not in stripes as sampling would leave it), and
// a smooth picture comes out as the exact filter makes it, within a few levels.
TEST(RasterKernels, AMovingPictureShrunkBeyondHalfAveragesEveryTexel)
{
    const int W = 64, H = 96;
    std::vector<std::uint32_t> checker(std::size_t(W) * H), ramp(std::size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            checker[std::size_t(y) * W + std::size_t(x)] = (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
            const std::uint32_t v = std::uint32_t(x * 255 / (W - 1));
            ramp[std::size_t(y) * W + std::size_t(x)] = 0xFF000000u | v << 16 | v << 8 | v;
        }
    auto texels = [&](const std::vector<std::uint32_t>& p) {
        Texels t;
        t.argb = p.data();
        t.width = W;
        t.height = H;
        t.opaque = true;
        return t;
    };
    for (auto [dw, dh] : {std::pair{7, 11}, std::pair{15, 20}, std::pair{31, 40}}) {
        SCOPED_TRACE(std::to_string(dw) + " x " + std::to_string(dh));
        const Picture grey = scaleMovingPicture(texels(checker), 0, 0, W, H, dw, dh, {255, 255, 255, 255});
        ASSERT_EQ(grey.pixels.size(), std::size_t(dw) * std::size_t(dh));
        for (std::uint32_t p : grey.pixels)
            EXPECT_NEAR(int(p & 255), 128, 20);
        const Picture exact = scalePicture(texels(ramp), 0, 0, W, H, dw, dh, {255, 255, 255, 255});
        const Picture moving = scaleMovingPicture(texels(ramp), 0, 0, W, H, dw, dh, {255, 255, 255, 255});
        for (std::size_t i = 0; i < exact.pixels.size(); ++i)
            EXPECT_NEAR(int(moving.pixels[i] & 255), int(exact.pixels[i] & 255), 6) << i;
    }
}
