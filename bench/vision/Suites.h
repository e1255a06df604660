#pragma once
// The suites of the tracker's bench, in the order they run. Each writes its part of the report
// and its targets, adds to the totals and saves its misses; each draws its pictures from a
// random generator of its own, so one suite run alone (--only) gives the figures it gives in
// the whole run. A new suite is a function here and a row in suites().
#include "bench/vision/Bench.h"

#include <vector>

namespace visionbench {

void views(Bench& b);      // the grid of distance and angle
void nuisances(Bench& b);  // one condition at a time (Conditions.cpp)
void negatives(Bench& b);  // frames without a marker
void sequences(Bench& b);  // camera paths over synthetic surfaces, through track()
void room(Bench& b);       // the simulated room
void phone(Bench& b);      // a phone's camera at its sizes, beside the plain ORB pipeline
void pans(Bench& b);       // fast pans and re-entry through track(), beside the ORB pipeline

struct Suite {
    const char* name; // for --only
    void (*run)(Bench&);
};

inline const std::vector<Suite>& suites()
{
    static const std::vector<Suite> all{
        {"views", views}, {"nuisances", nuisances}, {"negatives", negatives}, {"sequences", sequences}, {"room", room}, {"phone", phone}, {"pans", pans}};
    return all;
}

} // namespace visionbench
