#pragma once
// The plain OpenCV border pipeline the tracker's speed is measured beside: an adaptive
// threshold, the outlines of the dark shapes, those that simplify to a convex quadrilateral
// with their corners refined to a fraction of a pixel, the inside straightened and compared
// with each reference at its four turns, and the pose by IPPE. What a developer reaching for
// OpenCV would write for square markers; the bench's phone suite runs it on the same
// pictures as the tracker. One thread.
#include "platform/vision/Intrinsics.h"
#include "platform/vision/MarkerTracker.h"

#include <array>
#include <vector>

namespace visionbench {

class BorderPipeline {
public:
    struct Found {
        int reference = -1;
        std::array<cv::Point2d, 4> corners; // TL, TR, BR, BL, corner origin (as the tracker's sightings)
        double score = 0; // likeness to the reference
        cv::Vec3d rvec, tvec;
    };

    explicit BorderPipeline(const std::vector<vision::Reference>& references);
    std::vector<Found> find(const cv::Mat& grey, const vision::Intrinsics& camera) const;

private:
    std::vector<std::array<cv::Mat, 4>> m_turns; // each reference at kPatch a side, turned 0-3 quarter turns, zero mean, unit norm
    std::vector<double> m_widths;
};

} // namespace visionbench
