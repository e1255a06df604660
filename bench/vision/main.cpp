// The marker tracker judged on ground truth: synthetic views of every marker (distance,
// angle, blur, noise, lighting, JPEG, occlusion, cluttered backgrounds), frames without a
// marker, camera paths followed through track(), and pictures made as a phone's camera makes
// them, beside the plain ORB pipeline; each figure is compared with its target and the misses
// are saved as pictures for whoever tunes the tracker.
//
// One thread (OpenCV's own threads off), fixed seeds: the same figures on every run, apart
// from the timings, which are the CPU time of that thread (what the tracker costs, also when
// other programs share the machine).
//
//   mv_vision_bench [--quick] [--only SUITE] [--misses DIR] [--report FILE] [--seed N]
//
// The misses' folder is emptied first; a folder the bench did not make is refused (exit 2).
#include "bench/vision/Bench.h"
#include "bench/vision/Suites.h"

#include <opencv2/core.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace visionbench;

namespace {

int run(Bench& b)
{
    cv::setNumThreads(0);
    b.seedTracker();
    if (!b.load())
        return 1;
    const auto t0 = std::chrono::steady_clock::now();
    b.line(fmt("# Marker tracker bench (%s run, seed %u)", b.options.quick ? "quick" : "full", b.options.seed));
    b.line("");
    for (const Suite& suite : suites()) {
        if (!b.options.only.empty() && b.options.only != suite.name)
            continue;
        const auto p0 = std::chrono::steady_clock::now();
        suite.run(b);
        std::fprintf(stderr, "[%s: %.1f s]\n", suite.name, msSince(p0) / 1000);
    }
    b.summary();
    b.line(fmt("Bench ran %.1f s.", msSince(t0) / 1000));
    if (!b.options.report.empty()) {
        std::ofstream f(b.options.report);
        f << b.reportText();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick")
            o.quick = true;
        else if (a == "--misses" && i + 1 < argc)
            o.misses = argv[++i];
        else if (a == "--report" && i + 1 < argc)
            o.report = argv[++i];
        else if (a == "--seed" && i + 1 < argc)
            o.seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--only" && i + 1 < argc)
            o.only = argv[++i];
        else {
            std::string names;
            for (const Suite& s : suites())
                names += (names.empty() ? "" : "|") + std::string(s.name);
            std::fprintf(stderr, "usage: %s [--quick] [--only %s] [--misses DIR] [--report FILE] [--seed N]\n", argv[0], names.c_str());
            return 2;
        }
    }
    Bench b(o);
    if (const auto refused = b.misses.claimFolder()) {
        std::fprintf(stderr, "mv_vision_bench: --misses %s: %s\n", o.misses.c_str(), refused->c_str());
        return 2;
    }
    return run(b);
}
