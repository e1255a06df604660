/*
 * Sorts sightings into found, misplaced or wrong, matching them to the truths first by name and
 * then by corners. The verdicts start afresh at each call, while the misplaced counts run on for
 * the life of the Judge.
 */
#include "bench/vision/Judge.h"

#include "bench/vision/Figures.h"

#include <algorithm>

namespace visionbench {

namespace {

// The corners' mean error within max(4 px, a tenth of the marker's side).
bool cornersMatch(const Quad& a, const Quad& b, double& worst, double& mean)
{
    worst = 0;
    mean = 0;
    for (int i = 0; i < 4; ++i) {
        const double e = cv::norm(a[i] - b[i]);
        worst = std::max(worst, e);
        mean += e / 4;
    }
    // The truth must be the second argument, as its shortest side sets the tolerance: 10 px for a
    // side of 100, the 4 px floor below 40. Corners are compared index by index, so a square
    // reported a quarter turn round fails. One corner may stray further: errors of 12, 0, 0, 0
    // average 3 and pass.
    return mean <= std::max(4.0, 0.1 * minSide(b));
}

} // namespace

std::string describe(const std::vector<vision::Sighting>& seen)
{
    if (seen.empty())
        return "nothing";
    std::string s;
    for (const auto& v : seen)
        s += fmt("%s%s %s (%.0f,%.0f)", s.empty() ? "" : "; ", v.name.c_str(), vision::stateWord(v.state), v.corners[0].x, v.corners[0].y);
    return s;
}

int Judge::operator()(const std::vector<vision::Sighting>& seen, const std::vector<Truth>& truths, std::vector<Verdict>& verdicts)
{
    verdicts.assign(truths.size(), {});
    int wrong = 0;
    for (const auto& s : seen) {
        if (s.state == vision::State::None)
            continue;
        bool named = false;
        for (std::size_t i = 0; i < truths.size(); ++i) {
            if (truths[i].name != s.name)
                continue;
            named = true;
            double worst, mean;
            Verdict& v = verdicts[i];
            if (cornersMatch(s.corners, truths[i].corners, worst, mean)) {
                // Several sightings of one name write to the same verdict, so found and misplaced
                // can both be set and the last one's figures stay.
                v.found = true;
                v.state = s.state;
                v.cornerError = worst;
                v.meanCorner = mean;
                v.positionCm = 100 * cv::norm(s.position - truths[i].pose.position);
                v.rotationDeg = rotationDegrees(s.axes, truths[i].pose.axes);
            } else {
                v.misplaced = true;
                v.misplacedTracking = s.state == vision::State::Tracking;
                ++m_misplaced;
                m_misplacedTracking += v.misplacedTracking;
                v.meanCorner = mean;
            }
        }
        if (!named)
            ++wrong;
    }
    // The same text goes to every verdict, and it includes the sightings in state None that the
    // loop skipped.
    const std::string got = describe(seen);
    for (auto& v : verdicts)
        v.got = got;
    return wrong;
}

} // namespace visionbench
