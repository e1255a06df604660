// The renderer's row kernels timed on three paths over the same drawing on the same pixels (the
// phone's width, 1080 px, 256 rows): the vector code, the plain loops as the build compiles
// them, and the same loops with the compiler's auto-vectorisation off. Plain C++ and a steady
// clock, so that the one program runs natively and under node (tools/kernels-bench.sh).
//
// The paths take turns, each a burst of calls, over several rounds; each figure is the median
// time of one call over the rounds, so a busy machine slows the three alike. Target: the vector
// path at least 3 times the plain one.
//
//   mv_kernels_timing [ROUNDS [KERNEL]]   (default 15 rounds of every kernel)
#include "bench/kernels/UnvectorisedKernels.h"
#include "platform/draw/Raster.h"
#include "platform/draw/RasterKernels.h"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace eng::draw;

constexpr int kW = 1080, kH = 256;

struct Inputs {
    Picture translucent{kW, kH, PixelBuffer(std::size_t(kW) * kH), false};
    std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(std::size_t(kW) * kH * 3);
    std::vector<std::uint32_t> target = std::vector<std::uint32_t>(std::size_t(kW) * kH);
    std::vector<std::uint8_t> rgbOut = std::vector<std::uint8_t>(std::size_t(kW) * kH * 3);
    Picture reuse;
    Inputs()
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

struct Kernel {
    const char* name;
    std::function<void(Inputs&)> run;
};

std::vector<Kernel> kernelsTimed()
{
    static const auto view = [](Inputs& in) { return PixelView{in.target.data(), kW, kH, kW}; };
    static const auto argb = [](Inputs& in) { return Texels{in.translucent.pixels.data(), nullptr, 3, kW, kH, false}; };
    // The picture on a quad leaning away (w from 1 to 2), a little of it off the target.
    static const auto quad = [](Inputs& in, Rgba8 colour) {
        const Texels tex = argb(in);
        const TriVertex a{-20, -10, 0, 0, 1}, b{kW + 20.0f, -10, 1, 0, 1}, c{kW + 20.0f, kH + 10.0f, 1, 1, 2}, d{-20, kH + 10.0f, 0, 1, 2};
        drawTriangle(view(in), a, b, c, colour, &tex, view(in).bounds());
        drawTriangle(view(in), a, c, d, colour, &tex, view(in).bounds());
    };
    return {
        {"over", [](Inputs& in) { drawPicture(view(in), in.translucent, 0, 0, 255, view(in).bounds()); }},
        {"faded", [](Inputs& in) { drawPicture(view(in), in.translucent, 0, 0, 160, view(in).bounds()); }},
        {"tint", [](Inputs& in) { in.reuse = scalePicture(argb(in), 0, 0, kW, kH, kW, kH, {200, 150, 100, 255}, std::move(in.reuse)); }},
        {"rgb in", [](Inputs& in) {
             in.reuse = scalePicture(Texels{nullptr, in.rgb.data(), 3, kW, kH, true}, 0, 0, kW, kH, kW, kH, {255, 255, 255, 255}, std::move(in.reuse));
         }},
        {"rgb out", [](Inputs& in) { toRgbBottomUp(in.target.data(), kW, in.rgbOut.data(), kW, kH); }},
        {"bilinear enlarge", [](Inputs& in) {
             in.reuse = scalePicture(argb(in), 0, 0, kW * 2 / 3, kH * 2 / 3, kW, kH, {255, 255, 255, 255}, std::move(in.reuse));
         }},
        {"triangles", [](Inputs& in) { quad(in, {255, 255, 255, 255}); }},
        {"triangles tinted", [](Inputs& in) { quad(in, {220, 180, 140, 200}); }},
    };
}

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::string only = argc > 2 ? argv[2] : "";
    const kernels::Table* paths[] = {&kernels::vector(), &kernels::scalar(), &mv::bench::unvectorisedKernels()};
    constexpr int kPaths = 3;
    Inputs in;
    fmt::print("{:<18} {:>12} {:>12} {:>7} {:>14} {:>7}   (median of {} rounds, us a call, 1080 x 256)\n", "kernel", paths[0]->name,
               "plain", "times", "unvectorised", "times", rounds);
    for (const Kernel& k : kernelsTimed()) {
        if (!only.empty() && only != k.name)
            continue;
        // Calls a burst: about 2 ms on the plain path.
        kernels::use(*paths[1]);
        k.run(in);
        const auto t0 = Clock::now();
        k.run(in);
        const double once = std::chrono::duration<double>(Clock::now() - t0).count();
        const int calls = std::clamp(int(0.002 / std::max(once, 1e-7)), 1, 1000);
        std::vector<double> times[kPaths];
        for (int r = 0; r < rounds; ++r)
            for (int p = 0; p < kPaths; ++p) {
                const int path = (p + r) % kPaths;
                kernels::use(*paths[path]);
                k.run(in); // the caches warmed, the rows grown
                const auto start = Clock::now();
                for (int c = 0; c < calls; ++c)
                    k.run(in);
                times[path].push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls);
            }
        const double vec = median(times[0]), plain = median(times[1]), unvec = median(times[2]);
        fmt::print("{:<18} {:>12.1f} {:>12.1f} {:>7.2f} {:>14.1f} {:>7.2f}\n", k.name, vec, plain, plain / vec, unvec, unvec / vec);
    }
    kernels::use(kernels::vector());
    return 0;
}
