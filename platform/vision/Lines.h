#pragma once
// Straight lines in the picture for the border finder and the edge settling: a line through a
// point along a unit direction, fitted to points and met with another. Plain functions.
#include <opencv2/core.hpp>

#include <cmath>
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
