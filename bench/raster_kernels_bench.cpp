// The renderer's row kernels on the vector path and on the plain scalar loops, the same drawing
// on the same pixels (the phone's width, 1080 px, 256 rows): a translucent picture over, the
// same faded, a tinted copy, RGB rows to pixels and back, and a bilinear enlargement. Target:
// the vector path at least 3 times the scalar one. The label names the vector unit.
#include "platform/draw/Raster.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace eng::draw;

constexpr int kW = 1080, kH = 256;

enum Kernel { Over, Faded, Tint, RgbIn, RgbOut, Enlarge };
const char* const kKernelNames[] = {"over", "faded", "tint", "rgb in", "rgb out", "bilinear enlarge"};

struct Inputs {
    Picture translucent;
    std::vector<std::uint8_t> rgb;
    std::vector<std::uint32_t> target;
    Inputs() : translucent{kW, kH, PixelBuffer(std::size_t(kW) * kH), false}, rgb(std::size_t(kW) * kH * 3), target(std::size_t(kW) * kH)
    {
        std::mt19937 random(5);
        for (std::uint32_t& p : translucent.pixels) {
            const std::uint32_t a = random() % 3 == 0 ? 255 : random() % 256;
            auto channel = [&] { return a == 0 ? 0u : std::uint32_t(random() % (a + 1)); };
            p = a << 24 | channel() << 16 | channel() << 8 | channel();
        }
        for (std::uint8_t& b : rgb)
            b = std::uint8_t(random());
        for (std::uint32_t& p : target)
            p = 0xFF000000u | (random() & 0xFFFFFFu);
    }
};

void BM_RasterKernel(benchmark::State& state)
{
    const auto kernel = Kernel(state.range(0));
    const bool scalar = state.range(1) != 0;
    state.SetLabel(std::string(kKernelNames[kernel]) + ", " + (scalar ? "scalar" : vectorKernelTarget()));
    static Inputs in;
    const PixelView view{in.target.data(), kW, kH, kW};
    const Texels argb{in.translucent.pixels.data(), nullptr, 3, kW, kH, false};
    const Texels rgb{nullptr, in.rgb.data(), 3, kW, kH, true};
    std::vector<std::uint8_t> rgbOut(in.rgb.size());
    Picture reuse;
    setKernelPath(scalar ? KernelPath::Scalar : KernelPath::Vector);
    for (auto _ : state) {
        switch (kernel) {
        case Over:
            drawPicture(view, in.translucent, 0, 0, 255, view.bounds());
            break;
        case Faded:
            drawPicture(view, in.translucent, 0, 0, 160, view.bounds());
            break;
        case Tint:
            reuse = scalePicture(argb, 0, 0, kW, kH, kW, kH, {200, 150, 100, 255}, std::move(reuse));
            break;
        case RgbIn:
            reuse = scalePicture(rgb, 0, 0, kW, kH, kW, kH, {255, 255, 255, 255}, std::move(reuse));
            break;
        case RgbOut:
            toRgbBottomUp(in.target.data(), kW, rgbOut.data(), kW, kH);
            break;
        case Enlarge:
            reuse = scalePicture(argb, 0, 0, kW * 2 / 3, kH * 2 / 3, kW, kH, {255, 255, 255, 255}, std::move(reuse));
            break;
        }
        benchmark::DoNotOptimize(in.target.data());
        benchmark::DoNotOptimize(reuse.pixels.data());
        benchmark::DoNotOptimize(rgbOut.data());
    }
    setKernelPath(KernelPath::Vector);
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_RasterKernel)->ArgsProduct({{Over, Faded, Tint, RgbIn, RgbOut, Enlarge}, {0, 1}})->Unit(benchmark::kMicrosecond);

} // namespace
