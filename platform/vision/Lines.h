#pragma once
// Straight lines in the picture for the border finder and the edge settling: a line through a
// point along a unit direction, fitted to points and met with another. Plain functions.
#include <opencv2/core.hpp>

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace vision {

inline double cross(cv::Point2d a, cv::Point2d b) { return a.x * b.y - a.y * b.x; }

struct Line {
    cv::Point2d point, dir;
};

// Where two lines meet; false when they are parallel.
inline bool intersect(const Line& a, const Line& b, cv::Point2d& out)
{
    const double d = cross(a.dir, b.dir);
    if (std::abs(d) < 1e-9)
        return false;
    out = a.point + a.dir * (cross(b.point - a.point, b.dir) / d);
    return true;
}

// The corners where four sides' lines meet (side i runs from corner i to corner i + 1), each
// within `reach(i)` of where corner i was, turning the same way at every corner; `c` is left as
// it was when they do not.
template <class Reach>
bool cornersOfSides(const std::array<Line, 4>& sides, std::array<cv::Point2d, 4>& c, Reach reach)
{
    std::array<cv::Point2d, 4> out;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!intersect(sides[(i + 3) % 4], sides[i], out[i]))
            return false;
        if (cv::norm(out[i] - c[i]) > reach(i))
            return false;
    }
    for (std::size_t i = 0; i < 4; ++i)
        if (cross(out[(i + 1) % 4] - out[i], out[(i + 2) % 4] - out[(i + 1) % 4]) <= 0)
            return false;
    c = out;
    return true;
}

// Least-squares line through points (direction of largest spread).
inline Line fitLine(const std::vector<cv::Point2d>& pts)
{
    cv::Point2d m;
    for (const auto& p : pts)
        m += p;
    m *= 1.0 / static_cast<double>(pts.size());
    double sxx = 0, sxy = 0, syy = 0;
    for (const auto& p : pts) {
        const cv::Point2d d = p - m;
        sxx += d.x * d.x;
        sxy += d.x * d.y;
        syy += d.y * d.y;
    }
    const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    return {m, {std::cos(angle), std::sin(angle)}};
}

} // namespace vision
