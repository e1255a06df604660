#pragma once
// A border smeared by the camera's motion during the exposure: how far and which way the
// picture was smeared over a candidate border (from the structure of its gradients and the
// widths of its sides' ramps), and its sides fitted at the middle of their ramps. A sharp
// edge's steepest fall is where the border is; a smeared one falls evenly across the whole
// motion, so its steepest sample is anywhere on the ramp. Used by the border finder; one
// thread.
#include <opencv2/core.hpp>

#include <array>

namespace vision {

struct Smear {
    cv::Point2d along{1, 0}; // the motion's direction in the picture (unit)
    double length = 0;       // pixels the picture moved during the exposure
};

// The smear over the quadrilateral `corners` (clockwise, the inside to the right of each side)
// in `grey`; false when the picture there is not clearly smeared along one direction.
bool estimateSmear(const cv::Mat& grey, const std::array<cv::Point2d, 4>& corners, Smear& out);

// `corners` moved so that each side lies at the middle of its ramp, searched as far across it
// as the smear reaches; false, `corners` untouched, when a side's ramp cannot be read or the
// result is not a sane quadrilateral.
bool fitSmearedEdges(const cv::Mat& grey, std::array<cv::Point2d, 4>& corners, const Smear& smear);

// A motion kernel of `length` pixels along `along` (a line, anti-aliased, summing to one).
cv::Mat smearKernel(cv::Point2d along, double length);

} // namespace vision
