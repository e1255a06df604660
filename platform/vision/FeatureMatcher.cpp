#include "platform/vision/FeatureMatcher.h"

#include "platform/vision/QuadFinder.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>

namespace vision {

namespace {

constexpr int kFrameFeatures = 400;
constexpr int kReferenceFeatures = 250;
constexpr int kMinInliers = 15;
constexpr float kRatio = 0.8f;

// Every x86-64 processor of the last fifteen years counts bits in one instruction; the
// baseline target does not assume it, and the software count is several times slower.
#if defined(__x86_64__) && defined(__GNUC__)
#define MV_POPCOUNT_TARGET __attribute__((target("popcnt")))
#else
#define MV_POPCOUNT_TARGET
#endif

// The nearest and second-nearest of `rows` 32-byte descriptors to `d`, by Hamming distance.
MV_POPCOUNT_TARGET void nearestTwo(const unsigned char* d, const unsigned char* rows, int count, int& best, int& second, int& at)
{
    std::uint64_t q[4];
    std::memcpy(q, d, 32);
    for (int j = 0; j < count; ++j) {
        std::uint64_t r[4];
        std::memcpy(r, rows + 32 * j, 32);
        const int h = __builtin_popcountll(q[0] ^ r[0]) + __builtin_popcountll(q[1] ^ r[1]) + __builtin_popcountll(q[2] ^ r[2]) +
                      __builtin_popcountll(q[3] ^ r[3]);
        if (h < best) {
            second = best;
            best = h;
            at = j;
        } else if (h < second) {
            second = h;
        }
    }
}

double cross(cv::Point2d a, cv::Point2d b) { return a.x * b.y - a.y * b.x; }

} // namespace

FeatureMatcher::FeatureMatcher(const std::vector<Reference>& references)
    : m_orb(cv::ORB::create(kFrameFeatures, 1.2f, 4, 15, 0, 2, cv::ORB::HARRIS_SCORE, 15, 20))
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
        ref->detectAndCompute(small, cv::noArray(), keys, m.descriptors);
        for (const cv::KeyPoint& k : keys)
            m.points.emplace_back(static_cast<float>((k.pt.x + 0.5) / scale - 0.5), static_cast<float>((k.pt.y + 0.5) / scale - 0.5));
        m.side = grey.cols;
        m_models.push_back(std::move(m));
    }
}

std::vector<FeatureMatcher::Found> FeatureMatcher::find(const cv::Mat& grey) const
{
    std::vector<Found> out;
    std::vector<cv::KeyPoint> keys;
    cv::Mat descriptors;
    m_orb->detectAndCompute(grey, cv::noArray(), keys, descriptors);
    if (keys.size() < static_cast<std::size_t>(kMinInliers))
        return out;

    // Each picture feature's nearest and second-nearest reference feature over all markers;
    // a match counts when the nearest is clearly nearer (the ratio test).
    struct Match {
        int model = -1, feature = -1;
    };
    std::vector<Match> matches(keys.size());
    std::vector<int> votes(m_models.size(), 0);
    for (int i = 0; i < descriptors.rows; ++i) {
        const unsigned char* d = descriptors.ptr(i);
        int best = 1 << 20, second = 1 << 20, bestModel = -1, bestFeature = -1;
        for (int m = 0; m < static_cast<int>(m_models.size()); ++m) {
            const cv::Mat& md = m_models[m].descriptors;
            if (md.empty())
                continue;
            const int before = best;
            int at = -1;
            nearestTwo(d, md.ptr(0), md.rows, best, second, at);
            if (best < before) {
                bestModel = m;
                bestFeature = at;
            }
        }
        if (bestModel >= 0 && best < 64 && best < kRatio * second) {
            matches[i] = {bestModel, bestFeature};
            ++votes[bestModel];
        }
    }

    for (int m = 0; m < static_cast<int>(m_models.size()); ++m) {
        if (votes[m] < kMinInliers)
            continue;
        std::vector<cv::Point2f> from, to;
        for (std::size_t i = 0; i < matches.size(); ++i)
            if (matches[i].model == m) {
                from.push_back(m_models[m].points[matches[i].feature]);
                to.push_back(keys[i].pt);
            }
        std::vector<unsigned char> inlierMask;
        cv::Mat H;
        try {
            H = cv::findHomography(from, to, cv::USAC_MAGSAC, 4.0, inlierMask, 500, 0.995);
        } catch (const cv::Exception&) {
            continue;
        }
        if (H.empty())
            continue;
        const int inliers = cv::countNonZero(inlierMask);
        if (inliers < kMinInliers)
            continue;
        // The inliers must spread over a fifth of the marker, not cluster in one corner.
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
        if (area > 4.0 * grey.cols * grey.rows || area < 400)
            continue;
        out.push_back(f);
    }
    return out;
}

} // namespace vision
