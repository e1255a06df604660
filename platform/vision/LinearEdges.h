#pragma once
// Moves a border's sides, already fitted to the steepest fall of the picture's values, to where
// the light outside and the dark inside meet in the light that reached the sensor. A camera's
// blur and defocus spread light before its tone curve encodes it, so in the encoded values a
// blurred edge is lopsided and its steepest fall lies on the dark side; the fit undoes the tone
// curve that makes the edge's profile symmetric (none, for a picture blurred after encoding)
// and takes the point half-way between the two levels. Used by the border finder; one thread.
#include <opencv2/core.hpp>

#include <array>

namespace vision {

// `corners` (clockwise, OpenCV's pixel convention, the inside to the right of each side)
// settled in `grey` (8-bit). A side whose edge is sharp (its transition under 6 px, where the
// steepest fall is as good) or cannot be read (too little contrast, or blur wider than the
// border leaves room for) keeps its line. False, and `corners` untouched, when
// the settled quadrilateral is not a sane one.
bool settleEdgesInLinearLight(const cv::Mat& grey, std::array<cv::Point2d, 4>& corners);

} // namespace vision
