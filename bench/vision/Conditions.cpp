/*
 * Builds the rows of the one-at-a-time suite, which come out in the order they are pushed. Each
 * row names only what it makes hard and leaves the rest at Condition's defaults: clutter, any
 * turn, no cover, and a camera function that does nothing. A camera fault is kept as a lambda that
 * writes its strength into the Nuisance it is handed, so no random number is drawn while the table
 * is built.
 */
#include "bench/vision/Conditions.h"

#include "bench/vision/Figures.h"
#include "bench/vision/Geometry.h"

namespace visionbench {

std::vector<Condition> conditions()
{
    std::vector<Condition> all;
    // The marker alone on a plain wall, nothing else wrong: what every other row is compared with.
    for (double roll : {0.0, 10.0, 30.0, 45.0})
        all.push_back({.kind = "baseline", .label = fmt("plain wall, clean, turned %.0f deg", roll), .surroundings = Surroundings::Plain, .roll = roll});
    // Leaving out roll keeps it NaN, which stands for any turn.
    all.push_back({.kind = "baseline", .label = "plain wall, clean, any turn", .surroundings = Surroundings::Plain});
    all.push_back({.kind = "baseline", .label = "clutter, clean, upright", .roll = 0.0});
    all.push_back({.kind = "baseline", .label = "clutter, clean, any turn"});

    // The captures are by value because the functions outlive the loop; a reference to the loop
    // variable would dangle.
    for (double s : {0.5, 1.0, 1.5, 2.0, 3.0})
        all.push_back({"blur", fmt("Gaussian %.1f px", s), [s](Nuisance& n, cv::RNG&) { n.blur = s; }});
    for (double l : {3.0, 5.0, 9.0, 15.0})
        all.push_back({"motion", fmt("motion %.0f px", l), [l](Nuisance& n, cv::RNG& rng) {
                           // Drawn at each call, so pictures of one row differ in direction. Half
                           // a turn covers every slant of a straight streak, while the gradient
                           // below needs the full turn.
                           n.motionAngle = rng.uniform(0.0, kPi);
                           n.motion = l;
                       }});
    for (double s : {2.0, 4.0, 8.0, 12.0, 16.0})
        all.push_back({"noise", fmt("noise sigma %.0f", s), [s](Nuisance& n, cv::RNG&) { n.noise = s; }});
    for (double g : {0.3, 0.5, 0.8, 1.3, 1.6})
        all.push_back({"gain", fmt("gain %.1f", g), [g](Nuisance& n, cv::RNG&) { n.gain = g; }});
    for (double g : {0.3, 0.5, 0.7})
        all.push_back({"gradient", fmt("gradient %.0f %%", g * 100), [g](Nuisance& n, cv::RNG& rng) {
                           n.gradientAngle = rng.uniform(0.0, 2 * kPi);
                           n.gradient = g;
                       }});
    for (int q : {90, 70, 50, 30, 15})
        all.push_back({"jpeg", fmt("JPEG q%d", q), [q](Nuisance& n, cv::RNG&) { n.jpeg = q; }});

    all.push_back({.kind = "surroundings", .label = "dark (the marker on a black surface)", .surroundings = Surroundings::Dark});
    for (Cover c : {Cover::Edge, Cover::Corner, Cover::Centre})
        for (double f : {0.1, 0.2, 0.3, 0.4, 0.5, 0.6})
            all.push_back({.kind = "occlusion", .label = fmt("%s %.0f %%", coverWord(c), f * 100), .cover = c, .fraction = f});
    return all;
}

} // namespace visionbench
