#pragma once
// Finds markers by their inner features when their border cannot be seen whole (a hand over
// a corner, a cup on the edge): ORB features of the picture matched against the reference
// pictures', a homography fitted to the matches, and the result checked the way the border
// finder's is. Slower than the border finder, so the tracker asks it only when that found
// nothing. One thread.
#include "platform/vision/Hamming.h"
#include "platform/vision/MarkerTracker.h"

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <array>
#include <vector>

namespace vision {

class FeatureMatcher {
public:
    struct Found {
        int reference = -1;
        std::array<cv::Point2d, 4> corners; // OpenCV pixel convention, the picture's TL, TR, BR, BL
        int inliers = 0;
    };

    explicit FeatureMatcher(const std::vector<Reference>& references);
    // `searched` is QuadFinder::searched(grey): the features are looked for where the borders were.
    std::vector<Found> find(const cv::Mat& grey, const cv::Mat& searched) const;

private:
    struct Model {
        std::vector<cv::Point2f> points; // in the reference picture's pixels
        hamming::Rows descriptors;
        double side = 0;                 // the reference picture's side in pixels
    };
    std::vector<Model> m_models;
    cv::Ptr<cv::ORB> m_orb;
};

} // namespace vision
