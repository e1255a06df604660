#include "platform/vision/MarkerTracker.h"

#include "platform/vision/FeatureMatcher.h"
#include "platform/vision/QuadFinder.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>
#include <map>

namespace vision {

const char* stateWord(State s)
{
    switch (s) {
    case State::Tracking: return "tracking";
    case State::Limited: return "limited";
    case State::None: break;
    }
    return "none";
}

namespace {

constexpr double kPi = 3.14159265358979323846;

// Thresholds of the tracking state, each with a band so that a marker near one does not
// flicker between states: it becomes tracked below `enter` and stops above `leave`.
struct Band {
    double enter, leave;
    bool holds(double value, bool before) const { return value <= (before ? leave : enter); }
};
// The same limits as the room's own rule (2.5 m, 60 degrees), a little generous on entry so
// that what the room calls tracked is tracked.
constexpr Band kDistance{2.55, 2.7};
constexpr Band kObliqueDegrees{61.0, 64.0};
constexpr double kMinTrackedSide = 22;   // pixels: smaller is "too small", limited
constexpr double kMinTrackedSideLeave = 18;
constexpr double kEdgeMargin = 1.5;     // pixels a tracked marker's corners keep from the border
constexpr int kFeatureEvery = 4;         // pictures of a sequence between searches by features

struct Pose {
    cv::Matx33d axes; // right, up, out
    cv::Vec3d position;
    double error = 0;
};

// The marker's pose from its corners (OpenCV pixel convention), by the square-planar solver;
// of its two solutions the one nearer `previous` when both fit about as well.
bool solvePose(const std::array<cv::Point2d, 4>& corners, double width, const cv::Matx33d& K, const Pose* previous, Pose& out)
{
    const double h = width / 2;
    const std::vector<cv::Point3d> object{{-h, h, 0}, {h, h, 0}, {h, -h, 0}, {-h, -h, 0}};
    const std::vector<cv::Point2d> image(corners.begin(), corners.end());
    std::vector<cv::Mat> rvecs, tvecs;
    cv::Mat errors;
    int n = 0;
    try {
        n = cv::solvePnPGeneric(object, image, K, cv::noArray(), rvecs, tvecs, false, cv::SOLVEPNP_IPPE_SQUARE, cv::noArray(),
                                cv::noArray(), errors);
    } catch (const cv::Exception&) {
        return false;
    }
    // The square solver breaks down on a marker seen exactly face-on about the principal
    // point (a still picture made digitally): its answers turn the marker's back to the camera,
    // hundreds of pixels off its own corners. The general solver has no such blind spot.
    const auto facesAway = [&](int i) {
        cv::Matx33d R;
        cv::Rodrigues(rvecs[i], R);
        const cv::Vec3d t(tvecs[i].at<double>(0), tvecs[i].at<double>(1), tvecs[i].at<double>(2));
        return cv::Vec3d(R(0, 2), R(1, 2), R(2, 2)).dot(t) >= 0;
    };
    if (n > 0 && facesAway(0) && (n < 2 || facesAway(1))) {
        try {
            n = cv::solvePnPGeneric(object, image, K, cv::noArray(), rvecs, tvecs, false, cv::SOLVEPNP_SQPNP, cv::noArray(), cv::noArray(),
                                    errors);
        } catch (const cv::Exception&) {
            return false;
        }
        if (n <= 0 || facesAway(0))
            return false;
    }
    if (n <= 0)
        return false;
    int best = 0;
    if (n > 1) {
        const double e0 = errors.at<double>(0), e1 = errors.at<double>(1);
        best = e1 < e0 ? 1 : 0;
        // An ambiguous view (far and face-on): keep the solution that continues the last pose.
        if (previous && std::max(e0, e1) < 2.0 * std::min(e0, e1) + 0.3) {
            double d[2];
            for (int i = 0; i < 2; ++i) {
                cv::Matx33d R;
                cv::Rodrigues(rvecs[i], R);
                d[i] = cv::norm(R.col(2) - previous->axes.col(2));
            }
            best = d[1] < d[0] ? 1 : 0;
        }
    }
    cv::Matx33d R;
    cv::Rodrigues(rvecs[best], R);
    if (n > 1 && !previous) {
        // Nothing to continue: far and face-on, the two tilts fit the corners about as well
        // and the picture cannot tell them apart, so take between them as much as the fits
        // allow (half-way when they fit alike). The wrong one of two would be off by twice.
        // Each solution weighed by how likely its fit is with corners good to about half a
        // pixel (eight residuals; the errors are their RMS). Sharper weights leave far views
        // flipping between the two; broader ones pull oblique views towards face-on.
        const double e0 = errors.at<double>(best), e1 = errors.at<double>(1 - best);
        const double share = 1 / (1 + std::exp(std::min(50.0, 4 * (e1 * e1 - e0 * e0) / 0.25)));
        cv::Matx33d other;
        cv::Rodrigues(rvecs[1 - best], other);
        // Along the rotation from the better to the other, by the other's share.
        cv::Vec3d step;
        cv::Rodrigues(cv::Mat(R.t() * other), step);
        cv::Matx33d part;
        cv::Rodrigues(step * share, part);
        R = R * part;
    }
    out.axes = R;
    out.position = cv::Vec3d(tvecs[best].at<double>(0), tvecs[best].at<double>(1), tvecs[best].at<double>(2));
    out.error = errors.empty() ? 0 : errors.at<double>(best);
    return out.position[2] > 0;
}

double obliqueDegrees(const Pose& p)
{
    // Between the picture's normal and the way from the marker to the camera.
    const cv::Vec3d toCamera = -p.position * (1.0 / cv::norm(p.position));
    const cv::Vec3d normal(p.axes(0, 2), p.axes(1, 2), p.axes(2, 2));
    return std::acos(std::clamp(normal.dot(toCamera), -1.0, 1.0)) * 180 / kPi;
}

double minSide(const std::array<cv::Point2d, 4>& c)
{
    double m = 1e9;
    for (int i = 0; i < 4; ++i)
        m = std::min(m, cv::norm(c[i] - c[(i + 1) % 4]));
    return m;
}

// Pixels a picture a corner may move for a marker missed by its border to be held where it
// was last seen (a picture at most), and for optical flow to be believed on its own. Faster,
// the picture is blurred along the motion and flow slides along the blur: the marker's place
// is then only where its border is found again, near where the flow puts it.
constexpr double kHeldPixels = 2;
// The largest re-detection's correction that is blended in over a few pictures rather than
// taken at once: more is a motion the prediction missed (a pan's start), and blending it in
// would report the marker that far behind.
constexpr double kBlendedPixels = 2;
constexpr double kFlowAlonePixels = 4;

// How evenly the picture inside `c` changes in every direction: the smaller eigenvalue of its
// gradients' structure tensor over the larger. A marker's art changes every way (0.5 and more
// in the bench's pictures, blurred or not); smeared along one direction by a pan it changes
// little along it (0.26-0.32 where the features' corners were 6-74 px off).
double evenness(const cv::Mat& grey, const std::array<cv::Point2d, 4>& c)
{
    std::vector<cv::Point> poly;
    for (const cv::Point2d& p : c)
        poly.emplace_back(cvRound(p.x), cvRound(p.y));
    const cv::Rect box = cv::boundingRect(poly) & cv::Rect(0, 0, grey.cols, grey.rows);
    if (box.width < 8 || box.height < 8)
        return 1;
    cv::Mat gx, gy, mask = cv::Mat::zeros(box.size(), CV_8U);
    for (cv::Point& p : poly)
        p -= box.tl();
    cv::fillConvexPoly(mask, poly, cv::Scalar(255));
    cv::Sobel(grey(box), gx, CV_32F, 1, 0);
    cv::Sobel(grey(box), gy, CV_32F, 0, 1);
    const double xx = cv::mean(gx.mul(gx), mask)[0], yy = cv::mean(gy.mul(gy), mask)[0], xy = cv::mean(gx.mul(gy), mask)[0];
    const double half = (xx + yy) / 2, spread = std::sqrt(std::max(0.0, half * half - (xx * yy - xy * xy)));
    return half + spread > 0 ? (half - spread) / (half + spread) : 1;
}

constexpr double kEvenEnough = 0.4; // below: smeared

bool wellInside(const std::array<cv::Point2d, 4>& c, const cv::Size& size)
{
    for (const cv::Point2d& p : c)
        if (p.x < kEdgeMargin || p.y < kEdgeMargin || p.x > size.width - 1 - kEdgeMargin || p.y > size.height - 1 - kEdgeMargin)
            return false;
    return true;
}

bool anyInside(const std::array<cv::Point2d, 4>& c, const cv::Size& size)
{
    // Some part of the quadrilateral overlaps the picture.
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const cv::Point2d& p : c) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return x1 > 0 && y1 > 0 && x0 < size.width - 1 && y0 < size.height - 1;
}

} // namespace

struct MarkerTracker::Impl {
    std::vector<Reference> references;
    TrackerOptions options;
    QuadFinder finder;
    FeatureMatcher features;

    // What is known of one marker between pictures.
    struct Track {
        int reference = -1;
        State state = State::None;
        std::array<cv::Point2d, 4> corners;    // OpenCV pixel convention (centre of pixel 0 at 0)
        std::array<cv::Point2d, 4> velocity{}; // corner motion of the last picture
        Pose pose;
        bool hasPose = false;
        int framesByFlow = 0;   // pictures in a row held only by flow
        int framesUnseen = 0;   // pictures in a row without any sighting
        int framesSeen = 0;     // pictures in a row whose border was found (its velocity known from the second)
        bool tooSmall = false, tooFar = false, tooOblique = false;
        // Features inside the marker for flow, as points of the marker's canonical square.
        std::vector<cv::Point2f> flowImage, flowCanonical;
        // A re-detection's correction still being blended in (pixels, per corner).
        std::array<cv::Point2d, 4> correction{};
    };
    std::map<int, Track> tracks;
    cv::Mat previous;
    int frame = 0;
    bool remembering = true; // the picture being looked at is one of a sequence

    Impl(std::vector<Reference> refs, TrackerOptions o) : references(std::move(refs)), options(o), finder(references), features(references) {}

    cv::Matx33d cameraMatrix(const Intrinsics& k) const
    {
        // The intrinsics put the origin at a pixel's corner; OpenCV at its centre.
        return {k.fx, 0, k.cx - 0.5, 0, k.fy, k.cy - 0.5, 0, 0, 1};
    }

    Sighting sighting(const Track& t) const
    {
        Sighting s;
        s.name = references[t.reference].name;
        s.state = t.state;
        for (int i = 0; i < 4; ++i)
            s.corners[i] = t.corners[i] + t.correction[i] + cv::Point2d(0.5, 0.5);
        // OpenCV's marker frame has y up the picture and z out of its front already.
        s.axes = t.pose.axes;
        s.position = t.pose.position;
        return s;
    }

    // Decides the state of a marker whose corners were found in full this picture.
    void classify(Track& t, const cv::Size& size, bool wasTracking, bool whole)
    {
        const double side = minSide(t.corners);
        const double distance = cv::norm(t.pose.position);
        const double oblique = obliqueDegrees(t.pose);
        t.tooSmall = side < (wasTracking ? kMinTrackedSideLeave : kMinTrackedSide);
        t.tooFar = !kDistance.holds(distance, wasTracking);
        t.tooOblique = !kObliqueDegrees.holds(oblique, wasTracking);
        whole = whole && wellInside(t.corners, size);
        t.state = (whole && !t.tooSmall && !t.tooFar && !t.tooOblique) ? State::Tracking : State::Limited;
    }

    void updatePose(Track& t, const Intrinsics& k)
    {
        Pose p;
        std::array<cv::Point2d, 4> shown;
        for (int i = 0; i < 4; ++i)
            shown[i] = t.corners[i] + t.correction[i];
        if (solvePose(shown, references[t.reference].widthMetres, cameraMatrix(k), t.hasPose ? &t.pose : nullptr, p)) {
            t.pose = p;
            t.hasPose = true;
        }
    }

    void seedFlow(Track& t, const cv::Mat& grey)
    {
        t.flowImage.clear();
        t.flowCanonical.clear();
        std::vector<cv::Point> poly;
        for (const cv::Point2d& c : t.corners)
            poly.emplace_back(cvRound(c.x), cvRound(c.y));
        cv::Rect box = cv::boundingRect(poly) & cv::Rect(0, 0, grey.cols, grey.rows);
        if (box.width < 8 || box.height < 8)
            return;
        cv::Mat mask = cv::Mat::zeros(grey.size(), CV_8U);
        cv::fillConvexPoly(mask, poly, cv::Scalar(255));
        std::vector<cv::Point2f> pts;
        cv::goodFeaturesToTrack(grey(box), pts, 60, 0.01, std::max(3.0, minSide(t.corners) / 12), mask(box), 5);
        if (pts.empty())
            return;
        const std::vector<cv::Point2f> src{t.corners[0], t.corners[1], t.corners[2], t.corners[3]};
        const std::vector<cv::Point2f> dst{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const cv::Matx33d toCanonical = cv::getPerspectiveTransform(src, dst);
        for (cv::Point2f& p : pts)
            p += cv::Point2f(static_cast<float>(box.x), static_cast<float>(box.y));
        std::vector<cv::Point2f> canonical;
        cv::perspectiveTransform(pts, canonical, toCanonical);
        t.flowImage = pts;
        t.flowCanonical = canonical;
    }

    // Follows a marker whose border could not be found by the motion of its inner features.
    bool followByFlow(Track& t, const cv::Mat& grey)
    {
        if (previous.empty() || t.flowImage.size() < 8)
            return false;
        std::vector<cv::Point2f> next;
        std::vector<unsigned char> status;
        std::vector<float> err;
        cv::calcOpticalFlowPyrLK(previous, grey, t.flowImage, next, status, err, cv::Size(15, 15), 3,
                                 cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.03));
        // Each point followed back again must land where it started, or the flow is lost.
        std::vector<cv::Point2f> back;
        std::vector<unsigned char> backStatus;
        cv::calcOpticalFlowPyrLK(grey, previous, next, back, backStatus, err, cv::Size(15, 15), 3,
                                 cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.03));
        std::vector<cv::Point2f> img, can;
        for (std::size_t i = 0; i < next.size(); ++i)
            if (status[i] && backStatus[i] && cv::norm(back[i] - t.flowImage[i]) < 0.5) {
                img.push_back(next[i]);
                can.push_back(t.flowCanonical[i]);
            }
        if (img.size() < 8 || img.size() * 2 < t.flowImage.size())
            return false;
        std::vector<unsigned char> inliers;
        cv::Mat H = cv::findHomography(can, img, cv::RANSAC, 2.0, inliers, 200, 0.995);
        if (H.empty())
            return false;
        std::vector<cv::Point2f> keptImg, keptCan;
        for (std::size_t i = 0; i < inliers.size(); ++i)
            if (inliers[i]) {
                keptImg.push_back(img[i]);
                keptCan.push_back(can[i]);
            }
        if (keptImg.size() < 8 || keptImg.size() * 3 < img.size() * 2)
            return false;
        std::vector<cv::Point2f> unit{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, corners;
        cv::perspectiveTransform(unit, corners, H);
        std::array<cv::Point2d, 4> c;
        for (int i = 0; i < 4; ++i)
            c[i] = corners[i];
        if (!QuadFinder::plausible(c))
            return false;
        for (int i = 0; i < 4; ++i) {
            t.velocity[i] = c[i] - t.corners[i];
            t.corners[i] = c[i];
        }
        t.flowImage = keptImg;
        t.flowCanonical = keptCan;
        return true;
    }

    // A full sighting of a marker: its border found and its picture recognised.
    void adopt(const QuadFinder::Found& f, Track& t, const cv::Mat& grey, const Intrinsics& k, bool fromTracking)
    {
        const bool known = t.state != State::None;
        const bool wasTracking = t.state == State::Tracking;
        if (known && !fromTracking) {
            // Blend a small re-detection's correction in over a few pictures instead of
            // jumping; a large one means the camera moved on and is taken at once.
            // What was last shown is a picture old: compare with where it would be now.
            double largest = 0;
            for (int i = 0; i < 4; ++i)
                largest = std::max(largest, cv::norm(t.corners[i] + t.velocity[i] + t.correction[i] - f.corners[i]));
            const bool small = largest < kBlendedPixels;
            for (int i = 0; i < 4; ++i)
                t.correction[i] = small ? t.corners[i] + t.velocity[i] + t.correction[i] - f.corners[i] : cv::Point2d();
        }
        for (int i = 0; i < 4; ++i) {
            t.velocity[i] = known ? f.corners[i] - t.corners[i] : cv::Point2d();
            t.corners[i] = f.corners[i];
        }
        t.reference = f.reference;
        t.framesSeen = known && t.framesByFlow == 0 && t.framesUnseen == 0 ? t.framesSeen + 1 : 1;
        t.framesByFlow = 0;
        t.framesUnseen = 0;
        updatePose(t, k);
        classify(t, grey.size(), wasTracking, f.whole);
        // A picture looked at on its own has no next one to follow the features into.
        if (remembering && (t.flowImage.size() < 20 || frame % options.redetectEvery == 0))
            seedFlow(t, grey);
    }

    static double speed(const Track& t)
    {
        double most = 0;
        for (const cv::Point2d& v : t.velocity)
            most = std::max(most, cv::norm(v));
        return most;
    }

    void decayCorrections()
    {
        for (auto& [id, t] : tracks)
            for (cv::Point2d& c : t.correction) {
                c *= 0.5;
                if (std::abs(c.x) < 0.02 && std::abs(c.y) < 0.02)
                    c = {};
            }
    }

    std::vector<Sighting> run(const cv::Mat& grey, const Intrinsics& k, bool remember)
    {
        std::vector<Sighting> out;
        // A picture of another size cannot be the next of the same camera's: nothing can be
        // followed into it from the one before (and optical flow refuses two sizes).
        if (remember && !previous.empty() && previous.size() != grey.size())
            previous.release();
        ++frame;
        remembering = remember;
        decayCorrections();
        const bool full = !remember || tracks.empty() || frame % options.redetectEvery == 0;
        std::map<int, bool> seen;

        // Known markers first: their border searched near where it is expected.
        if (remember)
            for (auto& [id, t] : tracks) {
                std::array<cv::Point2d, 4> predicted;
                for (int i = 0; i < 4; ++i)
                    predicted[i] = t.corners[i] + t.velocity[i];
                QuadFinder::Found f;
                if (finder.refine(grey, predicted, t.reference, f)) {
                    adopt(f, t, grey, k, true);
                    seen[id] = true;
                }
            }

        const bool missing = std::any_of(tracks.begin(), tracks.end(), [&](const auto& e) { return !seen.count(e.first); });
        bool foundAny = !seen.empty();
        cv::Mat searched; // the picture the borders are searched in, and the features
        if (full || missing) {
            searched = QuadFinder::searched(grey);
            for (const QuadFinder::Found& f : finder.find(grey, searched)) {
                // A smeared border's corners are off by a few pixels: in a sequence, where the
                // content stands on them and the pictures after a pan sharpen within a few
                // frames, such a picture is passed (as a blurred one found by features is).
                if (remember && f.smeared)
                    continue;
                foundAny = true;
                if (seen.count(f.reference))
                    continue;
                Track& t = tracks[f.reference];
                adopt(f, t, grey, k, false);
                seen[f.reference] = true;
            }
        }
        // No border in sight: perhaps a marker with part of its border covered, found by its
        // features (not every picture of a sequence: it is the slow search).
        if (!foundAny && (!remember || frame % kFeatureEvery == 0))
            for (const FeatureMatcher::Found& m : features.find(grey, searched.empty() ? QuadFinder::searched(grey) : searched)) {
                QuadFinder::Found f;
                if (seen.count(m.reference) || !finder.confirm(grey, m.corners, m.reference, f))
                    continue;
                // Without its border, a marker's corners are only as good as its features'
                // homography, which motion blur drags along the smear by tens of pixels: in a
                // sequence (content placed on it, flow seeded from it) such a picture is passed.
                if (remember && !f.whole && evenness(grey, f.corners) < kEvenEnough)
                    continue;
                Track& t = tracks[f.reference];
                adopt(f, t, grey, k, false);
                seen[f.reference] = true;
            }

        for (auto it = tracks.begin(); it != tracks.end();) {
            Track& t = it->second;
            bool moved = false; // the flow says it moved, fast, where its border is not
            if (!seen.count(it->first) && remember && t.framesByFlow < options.limitedFrames) {
                // Missed near where it was expected: perhaps it moved faster than expected, and
                // its border is found where the flow puts it.
                const std::array<cv::Point2d, 4> last = t.corners, lastVelocity = t.velocity;
                const bool wasFast = speed(t) > kFlowAlonePixels;
                if (followByFlow(t, grey) && anyInside(t.corners, grey.size())) {
                    QuadFinder::Found f;
                    if (wasFast || speed(t) > kFlowAlonePixels) {
                        const bool found = finder.refine(grey, t.corners, t.reference, f);
                        t.corners = last;
                        t.velocity = lastVelocity;
                        if (found) {
                            adopt(f, t, grey, k, true);
                            seen[it->first] = true;
                        } else {
                            t.flowImage.clear(); // nothing the flow says is believed now
                            moved = true;
                        }
                    } else {
                        // Partly hidden or leaving the picture, moving slowly: held by flow for
                        // a while, limited.
                        ++t.framesByFlow;
                        updatePose(t, k);
                        t.state = State::Limited;
                        seen[it->first] = true;
                        out.push_back(sighting(t));
                        ++it;
                        continue;
                    }
                }
            }
            if (!seen.count(it->first)) {
                // A marker missed that was not still is reported lost rather than away from
                // where it is. Only one seen still in the last two pictures, whose place still
                // looks like it and that the flow does not see leave, is held, a picture at
                // most (a new one's motion is not known yet; one jerked away leaves its place).
                if (remember && !moved && t.framesSeen >= 2 && speed(t) <= kHeldPixels && t.framesUnseen == 0 && t.state != State::None &&
                    finder.resembles(grey, t.corners, t.reference)) {
                    ++t.framesUnseen;
                    // One picture without it (a blur, a flicker): kept, limited, where it was.
                    t.state = State::Limited;
                    Sighting held = sighting(t);
                    held.seen = false;
                    out.push_back(held);
                    ++it;
                    continue;
                } else {
                    Sighting lost = sighting(t);
                    lost.state = State::None;
                    lost.seen = false;
                    if (remember)
                        out.push_back(lost);
                    it = tracks.erase(it);
                    continue;
                }
            }
            out.push_back(sighting(t));
            ++it;
        }
        if (remember)
            grey.copyTo(previous);
        else
            tracks.clear();
        std::sort(out.begin(), out.end(), [](const Sighting& a, const Sighting& b) { return a.name < b.name; });
        return out;
    }
};

MarkerTracker::MarkerTracker(std::vector<Reference> references, TrackerOptions options)
    : m(std::make_unique<Impl>(std::move(references), options))
{
}

MarkerTracker::~MarkerTracker() = default;

std::vector<Sighting> MarkerTracker::track(const cv::Mat& grey, const Intrinsics& camera) { return m->run(grey, camera, true); }

std::vector<Sighting> MarkerTracker::detect(const cv::Mat& grey, const Intrinsics& camera)
{
    // Detection alone must not disturb a sequence being tracked.
    std::map<int, Impl::Track> kept;
    kept.swap(m->tracks);
    const int frame = m->frame;
    std::vector<Sighting> out = m->run(grey, camera, false);
    m->tracks.swap(kept);
    m->frame = frame;
    return out;
}

void MarkerTracker::reset()
{
    m->tracks.clear();
    m->previous.release();
    m->frame = 0;
}

const std::vector<Reference>& MarkerTracker::references() const { return m->references; }

} // namespace vision
