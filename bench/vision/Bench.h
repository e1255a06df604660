#pragma once
// What every suite of the tracker's bench shares: the options, the markers with their
// references and palette, the report (its lines and its targets), the misses, the judge and
// the figures that the verdicts at the end are taken over. Made by main, lent to each suite in
// turn; one thread.
#include "bench/vision/Figures.h"
#include "bench/vision/Judge.h"
#include "bench/vision/Misses.h"
#include "bench/vision/Synthesis.h"
#include "platform/vision/Intrinsics.h"
#include "platform/vision/MarkerTracker.h"

#include <sstream>
#include <string>
#include <vector>

namespace visionbench {

struct Options {
    bool quick = false;
    std::string misses = "/tmp/vision-misses";
    std::string report;
    unsigned seed = 14;
    std::string only; // one suite of the bench, for tuning; empty: all of them
};

struct MarkerInfo {
    Picture picture;
    double width;
};

// A figure against its goal.
struct Target {
    std::string what;
    std::string figure;
    std::string target;
    bool pass;
    bool judged = true; // false: too few cases in this run to judge
};

// The figures gathered over every suite, for the verdicts at the end.
struct Totals {
    Series detectMs, trackMs, negativeMs;
    Series cornerErr, posCm, rotDeg, posCmAll, rotDegAll;
    Series posCmTracking, posCmLimited, rotDegTracking, rotDegLimited, cornerTracking, cornerLimited, rotDegFarFaceOn;
    long wrong = 0;
};

struct Bench {
    explicit Bench(Options o) : options(std::move(o)), misses(options.misses) {}

    Options options;
    // The camera of the synthetic suites (views, nuisances, negatives, sequences).
    vision::Intrinsics camera = vision::Intrinsics::fromVerticalFov(640, 480, 60);
    std::vector<MarkerInfo> markers; // the room's, in its order
    std::vector<vision::Reference> refs;
    Palette palette;
    Misses misses;
    Judge judge;
    Totals totals;

    // The markers' pictures from the scene folder; false (and a line on stderr) when one is missing.
    bool load();
    // Where marker `marker` is in the picture when placed at `pose`.
    Truth truthFor(int marker, const PlanePose& pose, const vision::Intrinsics& k) const;
    // The tracker's random state as every detection starts from it.
    void seedTracker() const;
    // The random generator of one part of the bench (`stream`: its own number), the same on
    // every run with the same seed.
    cv::RNG generator(unsigned stream) const { return cv::RNG(options.seed * 1000 + stream); }

    // A line of the report, printed as it is made.
    void line(const std::string& s);
    void target(std::string what, std::string figure, std::string goal, bool pass, bool judged = true);
    // The verdicts over every suite, the targets' table, the README's rows and the misses' index.
    void summary();
    std::string reportText() const { return m_out.str(); }

private:
    std::vector<Target> m_targets;
    std::ostringstream m_out;
};

// "640 x 480, 60 degrees vertical field of view"
std::string describeCamera(const vision::Intrinsics& k);

} // namespace visionbench
