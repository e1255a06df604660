#pragma once
// Reading an 8-bit grey picture between its pixels, for the border finder's edge search and the
// edge settling in linear light: one bilinear interpolation, each pixel's value first taken
// through a mapping (as it is, or a tone curve undone). Plain functions.
#include <opencv2/core.hpp>

#include <array>

namespace vision {

// The picture at (x, y) (OpenCV's pixel convention), each pixel mapped by `value` before it is
// interpolated; -1 outside the picture.
template <class Value>
inline float bilinear(const cv::Mat& g, double x, double y, const Value& value)
{
    if (x < 0 || y < 0 || x > g.cols - 1.001 || y > g.rows - 1.001)
        return -1;
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const float fx = static_cast<float>(x - ix), fy = static_cast<float>(y - iy);
    const unsigned char* r0 = g.ptr<unsigned char>(iy) + ix;
    const unsigned char* r1 = r0 + g.step[0];
    return (value(r0[0]) * (1 - fx) + value(r0[1]) * fx) * (1 - fy) + (value(r1[0]) * (1 - fx) + value(r1[1]) * fx) * fy;
}

inline float bilinear(const cv::Mat& g, double x, double y)
{
    return bilinear(g, x, y, [](unsigned char v) { return static_cast<float>(v); });
}

// The same through a table of 256 values (a tone curve undone).
inline float bilinear(const cv::Mat& g, double x, double y, const std::array<float, 256>& table)
{
    return bilinear(g, x, y, [&](unsigned char v) { return table[v]; });
}

} // namespace vision
