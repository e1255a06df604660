/*
 * Finds the one reference that best explains a grey picture and returns where its corners lie. The
 * constructor reduces each reference to a small grey square with its features; `find` matches all
 * of them against the picture, keeps the homography with most inliers, and refines only that one.
 * A model's position in the list is the reference index handed back, so the two orders must stay
 * the same.
 */
#include "bench/vision/OrbPipeline.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace visionbench {

namespace {

constexpr int kSide = 320;       // the references' side in pixels
constexpr int kMinInliers = 15;
constexpr float kRatio = 0.75f;

} // namespace

OrbPipeline::OrbPipeline(const std::vector<vision::Reference>& references) : m_orb(cv::ORB::create(1500))
{
    for (const vision::Reference& r : references) {
        Model m;
        // This shares pixels with the caller's reference; the colour conversion writes to a new
        // buffer, because the type changes, and leaves the reference as it was.
        cv::Mat grey = r.picture;
        if (grey.channels() == 3)
            cv::cvtColor(grey, grey, cv::COLOR_BGR2GRAY);
        // Any shape is squeezed into the square; the homography absorbs the stretch, so the
        // square's corners still stand for the reference's.
        cv::resize(grey, m.picture, cv::Size(kSide, kSide), 0, 0, cv::INTER_AREA);
        m_orb->detectAndCompute(m.picture, cv::noArray(), m.keys, m.descriptors);
        m_models.push_back(std::move(m));
    }
}

std::optional<OrbPipeline::Found> OrbPipeline::find(const cv::Mat& grey) const
{
    std::vector<cv::KeyPoint> keys;
    cv::Mat descriptors;
    m_orb->detectAndCompute(grey, cv::noArray(), keys, descriptors);
    if (descriptors.rows < kMinInliers)
        return std::nullopt;
    cv::BFMatcher matcher(cv::NORM_HAMMING);
    int best = -1, bestInliers = 0;
    cv::Mat bestH;
    for (int r = 0; r < static_cast<int>(m_models.size()); ++r) {
        const Model& m = m_models[static_cast<std::size_t>(r)];
        if (m.descriptors.rows < 2)
            continue;
        std::vector<std::vector<cv::DMatch>> knn;
        // The reference's descriptors are the query and the picture's the train set, which makes
        // the homography run from reference to picture. A match must clearly beat the runner-up:
        // distance 30 passes against 41 but not against 40.
        matcher.knnMatch(m.descriptors, descriptors, knn, 2);
        std::vector<cv::Point2f> from, to;
        for (const auto& k : knn)
            if (k.size() == 2 && k[0].distance < kRatio * k[1].distance) {
                from.push_back(m.keys[static_cast<std::size_t>(k[0].queryIdx)].pt);
                to.push_back(keys[static_cast<std::size_t>(k[0].trainIdx)].pt);
            }
        if (static_cast<int>(from.size()) < kMinInliers)
            continue;
        std::vector<unsigned char> mask;
        cv::Mat H;
        try {
            H = cv::findHomography(from, to, cv::USAC_MAGSAC, 3.0, mask, 2000, 0.999);
        } catch (const cv::Exception&) {
            continue;
        }
        const int inliers = H.empty() ? 0 : cv::countNonZero(mask);
        // A strict comparison, so on a tie the earlier reference stays.
        if (inliers > bestInliers) {
            bestInliers = inliers;
            best = r;
            bestH = H;
        }
    }
    if (best < 0 || bestInliers < kMinInliers)
        return std::nullopt;
    // ECC: the homography refined so that the reference, warped by it, matches the picture.
    cv::Mat warp;
    // ECC takes its starting warp as 32-bit floats and overwrites it with the refined one.
    bestH.convertTo(warp, CV_32F);
    try {
        cv::findTransformECC(m_models[static_cast<std::size_t>(best)].picture, grey, warp, cv::MOTION_HOMOGRAPHY,
                             cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 50, 1e-5), cv::noArray(), 5);
    } catch (const cv::Exception&) {
        // The failed call may have left `warp` partly changed, so it is set again from `bestH`.
        bestH.convertTo(warp, CV_32F); // not converged: the homography as MAGSAC gave it
    }
    cv::Mat H64;
    warp.convertTo(H64, CV_64F);
    const float s = static_cast<float>(kSide);
    // The reference's pixel centres are whole numbers in OpenCV: its corners lie half a pixel out.
    std::vector<cv::Point2f> square{{-0.5f, -0.5f}, {s - 0.5f, -0.5f}, {s - 0.5f, s - 0.5f}, {-0.5f, s - 0.5f}}, corners;
    cv::perspectiveTransform(square, corners, H64);
    Found f;
    f.reference = best;
    // Adding half a pixel moves from pixel centres to a corner origin: under an identity
    // homography the square comes out as 0 to 320, not -0.5 to 319.5.
    for (int i = 0; i < 4; ++i)
        f.corners[static_cast<std::size_t>(i)] = cv::Point2d(corners[static_cast<std::size_t>(i)]) + cv::Point2d(0.5, 0.5);
    return f;
}

} // namespace visionbench
