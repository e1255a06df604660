#pragma once
// The conditions of the one-at-a-time suite: each a row of its table, the marker at a moderate
// distance and angle with one thing made hard (the camera's faults, what surrounds the marker,
// its turn in the picture, something over it). A new condition is a row in conditions(), and
// when it is a new kind of camera fault also a field of Nuisance. Plain values; one thread.
#include "bench/vision/Nuisance.h"
#include "bench/vision/Synthesis.h"

#include <opencv2/core.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace visionbench {

// What is round the marker in the picture.
enum class Surroundings {
    Clutter, // a cluttered background
    Plain,   // a plain light wall
    Dark,    // a cluttered background made dark: the marker on a black surface
};

struct Condition {
    std::string kind;  // the row's first column; also names its misses ("missed-<kind>")
    std::string label; // the row's second column
    // The camera's faults in this condition, on a clean camera (random directions from `rng`).
    std::function<void(Nuisance&, cv::RNG&)> camera = [](Nuisance&, cv::RNG&) {};
    Surroundings surroundings = Surroundings::Clutter;
    double roll = NAN; // the marker's turn in the picture, degrees from upright; NaN: any turn
    Cover cover = Cover::None;
    double fraction = 0; // of the marker that the cover hides
};

// Every row, in the report's order: the baselines first, which every other row is compared with.
std::vector<Condition> conditions();

} // namespace visionbench
