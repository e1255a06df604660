#pragma once
// The bench's figures: series of measurements with their quantiles, hit rates, the counts of a
// camera path, the CPU time of this thread, and printf-style text for the report. Plain values;
// one thread.
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace visionbench {

struct Series {
    std::vector<double> v;
    void add(double x) { v.push_back(x); }
    bool empty() const { return v.empty(); }
    double quantile(double q) const; // NaN when empty
    double median() const { return quantile(0.5); }
    double p95() const { return quantile(0.95); }
};

struct Rate {
    long hit = 0, total = 0;
    void add(bool h)
    {
        hit += h;
        ++total;
    }
    double percent() const { return total ? 100.0 * hit / total : NAN; }
};

// What a camera path through track() came to: frames, marker-frames the rule calls tracked and
// those the tracker tracked, wrong and misplaced sightings, and the frame-to-frame change of the
// corner error while tracked.
struct PathFigures {
    long ruleTracked = 0, tracked = 0, wrong = 0, misplaced = 0, frames = 0;
    double jitterSq = 0;
    long jitterN = 0;

    void add(const PathFigures& o);
    double jitterRms() const { return jitterN ? std::sqrt(jitterSq / jitterN) : NAN; }
    Rate trackedRate() const { return {tracked, ruleTracked}; }
};

std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
// "12.3 %", or "-" when nothing was counted.
std::string pct(const Rate& r);

// The tracker's time is the CPU time of this thread (OpenCV's own threads are off): on a quiet
// machine the same as the clock's, and not lengthened when other programs share the cores.
double threadMs();
double msSince(std::chrono::steady_clock::time_point t0);

} // namespace visionbench
