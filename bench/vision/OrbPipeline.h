#pragma once
// The plain OpenCV pipeline the tracker is measured beside: ORB features of the picture matched
// to each reference's by brute-force Hamming distance (ratio test), a MAGSAC homography for the
// marker with most inliers, refined by ECC against the reference. What a developer reaching for
// OpenCV would write first; the bench's phone suite runs it on the same pictures. One thread.
#include "platform/vision/MarkerTracker.h"

#include <opencv2/features2d.hpp>

#include <array>
#include <optional>
#include <vector>

namespace visionbench {

class OrbPipeline {
public:
    struct Found {
        int reference = -1;
        std::array<cv::Point2d, 4> corners; // TL, TR, BR, BL, corner origin (as the tracker's sightings)
    };

    explicit OrbPipeline(const std::vector<vision::Reference>& references);
    std::optional<Found> find(const cv::Mat& grey) const;

private:
    struct Model {
        cv::Mat picture; // grey, kSide a side
        std::vector<cv::KeyPoint> keys;
        cv::Mat descriptors;
    };
    std::vector<Model> m_models;
    cv::Ptr<cv::ORB> m_orb;
};

} // namespace visionbench
