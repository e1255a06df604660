/*
 * Finds square markers by their dark outline and tells them apart by comparing what lies inside
 * with each reference. The constructor prepares every reference as a small normalised patch in
 * four quarter turns. A search then thresholds the picture, keeps contours that reduce to convex
 * quadrilaterals, straightens each one to the same patch size and takes the best match, whose turn
 * also tells which corner is the marker's top-left. The pose is solved from the corners put in
 * that order.
 */
#include "bench/vision/BorderPipeline.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace visionbench {

namespace {

constexpr int kPatch = 40;         // side of the straightened inside compared with the references
constexpr double kMinSide = 12;    // pixels
constexpr double kMinLikeness = 0.7;

// Zero mean and unit length make the dot product of two patches their correlation, from -1 to 1,
// unaffected by brightness or contrast. A flat patch skips the division by nearly zero and stays
// near zero, so it matches nothing.
cv::Mat normalisedPatch(const cv::Mat& grey8)
{
    cv::Mat f;
    grey8.convertTo(f, CV_32F);
    f -= cv::mean(f)[0];
    const double n = cv::norm(f);
    if (n > 1e-6)
        f /= n;
    return f;
}

} // namespace

BorderPipeline::BorderPipeline(const std::vector<vision::Reference>& references)
{
    for (const vision::Reference& r : references) {
        cv::Mat grey = r.picture, small;
        // The conversion changes the type, so OpenCV gives `grey` a new buffer and the caller's
        // reference picture is left as it was.
        if (grey.channels() == 3)
            cv::cvtColor(grey, grey, cv::COLOR_BGR2GRAY);
        cv::resize(grey, small, cv::Size(kPatch, kPatch), 0, 0, cv::INTER_AREA);
        std::array<cv::Mat, 4> turns;
        turns[0] = normalisedPatch(small);
        // Each turn rotates the one before, so entry t is the reference turned t quarters
        // clockwise.
        for (int t = 1; t < 4; ++t)
            cv::rotate(turns[static_cast<std::size_t>(t - 1)], turns[static_cast<std::size_t>(t)], cv::ROTATE_90_CLOCKWISE);
        m_turns.push_back(turns);
        m_widths.push_back(r.widthMetres);
    }
}

std::vector<BorderPipeline::Found> BorderPipeline::find(const cv::Mat& grey, const vision::Intrinsics& camera) const
{
    std::vector<Found> out;
    cv::Mat bin;
    // Inverted, so that dark borders become the foreground: where the mean of the 21 x 21
    // neighbourhood is 120, pixels up to 113 turn white.
    cv::adaptiveThreshold(grey, bin, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, 21, 7);
    std::vector<std::vector<cv::Point>> contours;
    // Every outline pixel is kept, because the point count serves below as the perimeter: 400
    // points allow the polygon to stray 12 pixels from the contour.
    cv::findContours(bin, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    const cv::Matx33d K(camera.fx, 0, camera.cx, 0, camera.fy, camera.cy, 0, 0, 1);
    std::vector<cv::Point> approx;
    for (const auto& contour : contours) {
        if (contour.size() < 4 * kMinSide)
            continue;
        cv::approxPolyDP(contour, approx, 0.03 * static_cast<double>(contour.size()), true);
        if (approx.size() != 4 || !cv::isContourConvex(approx))
            continue;
        bool small = false;
        for (int i = 0; i < 4; ++i)
            small = small || cv::norm(approx[static_cast<std::size_t>(i)] - approx[static_cast<std::size_t>((i + 1) % 4)]) < kMinSide;
        if (small)
            continue;
        std::vector<cv::Point2f> corners(approx.begin(), approx.end());
        // Clockwise on the picture (y down).
        const cv::Point2f a = corners[1] - corners[0], b = corners[2] - corners[1];
        // A negative cross product means counter-clockwise; swapping the second and fourth corners
        // reverses the order and keeps the first. Without this the patch would be mirrored, and no
        // quarter turn could match it.
        if (a.x * b.y - a.y * b.x < 0)
            std::swap(corners[1], corners[3]);
        cv::cornerSubPix(grey, corners, cv::Size(5, 5), cv::Size(-1, -1), cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01));
        // The pixel centres are whole numbers in OpenCV: the square's corners lie half a pixel out.
        const float n = kPatch;
        const std::vector<cv::Point2f> square{{-0.5f, -0.5f}, {n - 0.5f, -0.5f}, {n - 0.5f, n - 0.5f}, {-0.5f, n - 0.5f}};
        cv::Mat patch;
        cv::warpPerspective(grey, patch, cv::getPerspectiveTransform(corners, square), cv::Size(kPatch, kPatch), cv::INTER_LINEAR);
        const cv::Mat v = normalisedPatch(patch);
        int best = -1, bestTurn = 0;
        // Starting at the threshold leaves `best` at -1 unless some score is above 0.7.
        double bestScore = kMinLikeness;
        for (std::size_t r = 0; r < m_turns.size(); ++r)
            for (int t = 0; t < 4; ++t) {
                const double s = v.dot(m_turns[r][static_cast<std::size_t>(t)]);
                if (s > bestScore) {
                    bestScore = s;
                    best = static_cast<int>(r);
                    bestTurn = t;
                }
            }
        if (best < 0)
            continue;
        Found f;
        f.reference = best;
        f.score = bestScore;
        // The straightened inside matched the reference turned `bestTurn` clockwise: its
        // top-left is the picture's corner that many places on.
        std::vector<cv::Point2f> ordered(4);
        for (int i = 0; i < 4; ++i) {
            // With `bestTurn` 1 the reference's top-left has moved to the top right, so corner 1
            // comes first.
            ordered[static_cast<std::size_t>(i)] = corners[static_cast<std::size_t>((i + bestTurn) % 4)];
            f.corners[static_cast<std::size_t>(i)] = cv::Point2d(ordered[static_cast<std::size_t>(i)]) + cv::Point2d(0.5, 0.5);
        }
        const float h = static_cast<float>(m_widths[static_cast<std::size_t>(best)] / 2);
        // The IPPE_SQUARE solver requires this very order: top-left, top-right, bottom-right,
        // bottom-left, with y up and the centre at the origin. It must agree with `ordered`.
        const std::vector<cv::Point3f> object{{-h, h, 0}, {h, h, 0}, {h, -h, 0}, {-h, -h, 0}};
        cv::solvePnP(object, ordered, K, cv::noArray(), f.rvec, f.tvec, false, cv::SOLVEPNP_IPPE_SQUARE);
        // One sighting a marker (a border's inner edge, or a second print, is the weaker one).
        auto same = std::find_if(out.begin(), out.end(), [&](const Found& o) { return o.reference == best; });
        if (same == out.end())
            out.push_back(f);
        else if (same->score < f.score)
            *same = f;
    }
    return out;
}

} // namespace visionbench
