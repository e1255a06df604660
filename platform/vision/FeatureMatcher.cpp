#include "platform/vision/FeatureMatcher.h"

#include "platform/vision/Hamming.h"
#include "platform/vision/QuadFinder.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace vision {

namespace {

constexpr int kFrameFeatures = 400;
constexpr int kReferenceFeatures = 250;
constexpr int kMinInliers = 15;
constexpr float kRatio = 0.8f;

double cross(cv::Point2d a, cv::Point2d b) { return a.x * b.y - a.y * b.x; }

} // namespace

FeatureMatcher::FeatureMatcher(const std::vector<Reference>& references)
    : m_orb(cv::ORB::create(kFrameFeatures, 1.2f, 4, 15, 0, 2, cv::ORB::FAST_SCORE, 15, 20))
{
    // The references' features over the sizes at which the border finder may miss them
    // behind something: from a third of the picture's height down to small.
    cv::Ptr<cv::ORB> ref = cv::ORB::create(kReferenceFeatures, 1.3f, 6, 15, 0, 2, cv::ORB::HARRIS_SCORE, 15, 20);
    for (const Reference& r : references) {
        cv::Mat grey;
        if (r.picture.channels() == 3)
            cv::cvtColor(r.picture, grey, cv::COLOR_BGR2GRAY);
        else
            grey = r.picture;
        cv::Mat small;
        const double scale = 240.0 / grey.cols;
        cv::resize(grey, small, cv::Size(), scale, scale, cv::INTER_AREA);
        std::vector<cv::KeyPoint> keys;
        Model m;
        cv::Mat descriptors;
        ref->detectAndCompute(small, cv::noArray(), keys, descriptors);
        if (!descriptors.empty())
            m.descriptors = hamming::Rows(descriptors.ptr(0), descriptors.rows);
        for (const cv::KeyPoint& k : keys)
            m.points.emplace_back(static_cast<float>((k.pt.x + 0.5) / scale - 0.5), static_cast<float>((k.pt.y + 0.5) / scale - 0.5));
        m.side = grey.cols;
        m_models.push_back(std::move(m));
    }
}

std::vector<FeatureMatcher::Found> FeatureMatcher::find(const cv::Mat& grey, const cv::Mat& small) const
{
    std::vector<Found> out;
    std::vector<cv::KeyPoint> keys;
    cv::Mat descriptors;
    // On the picture the border finder searched: a phone's picture halved costs what a small
    // camera's does, and the references' features span the sizes that matter there.
    const double shrink = QuadFinder::reduction(grey.size());
    m_orb->detectAndCompute(small, cv::noArray(), keys, descriptors);
    for (cv::KeyPoint& k : keys)
        k.pt = (k.pt + cv::Point2f(0.5f, 0.5f)) * static_cast<float>(shrink) - cv::Point2f(0.5f, 0.5f);
    if (keys.size() < static_cast<std::size_t>(kMinInliers))
        return out;

    // Each picture feature against each marker's features: its nearest and second-nearest
    // there. A match within a marker counts when the nearest is clearly nearer (the ratio
    // test); the vote for the likeliest markers counts only features whose nearest of all
    // markers is clearly nearer than the nearest of any other marker (the markers share
    // shapes, so within-marker matches alone would vote for all of them).
    const int models = static_cast<int>(m_models.size());
    std::vector<std::vector<std::pair<int, int>>> matches(models); // (picture feature, marker feature)
    std::vector<int> votes(models, 0);
    for (int i = 0; i < descriptors.rows; ++i) {
        const unsigned char* d = descriptors.ptr(i);
        int overall = 1 << 20, overallModel = -1, runnerUp = 1 << 20;
        for (int m = 0; m < models; ++m) {
            const hamming::Rows& rows = m_models[m].descriptors;
            if (rows.count() < 2)
                continue;
            const auto [best, second, at] = hamming::nearestTwo(d, rows);
            if (best < 64 && best < kRatio * second)
                matches[m].emplace_back(i, at);
            if (best < overall) {
                runnerUp = overall;
                overall = best;
                overallModel = m;
            } else if (best < runnerUp) {
                runnerUp = best;
            }
        }
        if (overallModel >= 0 && overall < 64 && overall < kRatio * runnerUp)
            ++votes[overallModel];
    }
    // The likeliest markers only: a homography for each is the slow part.
    std::vector<int> order(models);
    for (int m = 0; m < models; ++m)
        order[m] = m;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return votes[a] > votes[b] || (votes[a] == votes[b] && a < b); });
    std::vector<bool> likely(models, false);
    for (std::size_t k = 0; k < order.size() && k < 3; ++k)
        likely[order[k]] = votes[order[k]] >= 4;

    for (int m = 0; m < static_cast<int>(m_models.size()); ++m) {
        if (!likely[m] || matches[m].size() < static_cast<std::size_t>(kMinInliers))
            continue;
        std::vector<cv::Point2f> from, to;
        for (const auto& [picture, feature] : matches[m]) {
            from.push_back(m_models[m].points[feature]);
            to.push_back(keys[picture].pt);
        }
        std::vector<unsigned char> inlierMask;
        cv::Mat H;
        try {
            H = cv::findHomography(from, to, cv::USAC_MAGSAC, 4.0 * shrink, inlierMask, 500, 0.995);
        } catch (const cv::Exception&) {
            continue;
        }
        if (H.empty())
            continue;
        const int inliers = cv::countNonZero(inlierMask);
        if (inliers < kMinInliers)
            continue;
        // The inliers must spread over a fifth of the marker, not cluster in one part
        // (a quarter of a marker seen elsewhere is not the marker).
        std::vector<cv::Point2f> spread;
        for (std::size_t i = 0; i < inlierMask.size(); ++i)
            if (inlierMask[i])
                spread.push_back(from[i]);
        const double side = m_models[m].side;
        if (cv::contourArea(spread.size() >= 3 ? [&] {
                std::vector<cv::Point2f> hull;
                cv::convexHull(spread, hull);
                return hull;
            }()
                                               : spread) < 0.2 * side * side)
            continue;
        const float s = static_cast<float>(side);
        const std::vector<cv::Point2f> square{{-0.5f, -0.5f}, {s - 0.5f, -0.5f}, {s - 0.5f, s - 0.5f}, {-0.5f, s - 0.5f}};
        std::vector<cv::Point2f> corners;
        cv::perspectiveTransform(square, corners, H);
        Found f;
        f.reference = m;
        f.inliers = inliers;
        for (int i = 0; i < 4; ++i)
            f.corners[i] = corners[i];
        if (!QuadFinder::plausible(f.corners))
            continue;
        // Not absurdly large or thin: a marker seen, not a homography gone wild.
        const double area = std::abs(cross(f.corners[2] - f.corners[0], f.corners[3] - f.corners[1])) / 2;
        if (area > 4.0 * grey.cols * grey.rows || area < 400 * shrink * shrink)
            continue;
        out.push_back(f);
    }
    return out;
}

} // namespace vision
