// Fast pans through track(): a phone swung away from a marker on a textured wall and back at a
// hand's speed, each picture blurred along the motion its exposure saw. While the marker moves
// faster than optical flow can follow, every report must still be on it (or none made), and
// once it is back in view it must be reported tracked soon. The plain ORB pipeline, which
// detects every picture alone, on the same pictures beside it.
#include "bench/vision/Nuisance.h"
#include "bench/vision/OrbPipeline.h"
#include "bench/vision/Suites.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace visionbench {

namespace {

constexpr double kRate = 30;                 // pictures a second
constexpr double kExposure = 0.5 / kRate;    // seconds each picture is exposed: half its interval
constexpr double kOffPixels = 5;             // a report farther than this from the marker is off
constexpr double kHoldBefore = 0.5, kHoldAfter = 1.0; // seconds still before and after the swing

struct Swing {
    const char* name;
    double degrees; // how far the phone turns away before it comes back
    double seconds; // the swing's length, away and back
};

const Swing kSwings[] = {
    {"15 deg away and back in 0.6 s (marker in view)", 15, 0.6},
    {"25 deg away and back in 0.5 s (marker in view)", 25, 0.5},
    {"80 deg away and back in 1.6 s (marker out of view)", 80, 1.6},
    {"120 deg away and back in 1.5 s (marker out of view)", 120, 1.5},
};

// Where the camera looks `t` seconds into a run: still, a smooth swing out and back, still.
struct Run {
    double distance, sign, tilt;
    Tremor tremor;
    const Swing& swing;

    double yaw(double t) const
    {
        const double s = std::clamp((t - kHoldBefore) / swing.seconds, 0.0, 1.0);
        return sign * swing.degrees * kDeg * 0.5 * (1 - std::cos(2 * kPi * s));
    }
    CameraPose at(double t) const
    {
        const double a = yaw(t);
        const Vec3 from(0, 0, distance);
        const Vec3 ahead(std::sin(a), tilt * a, -std::cos(a));
        CameraPose c = lookAt(from, from + ahead, {0, 1, 0});
        const auto v = tremor.at(t);
        const Vec3 turn(v[0], v[1], v[2]);
        c.axes = rotation(turn, 0.12 * kDeg * cv::norm(turn)) * c.axes;
        c.position += Vec3(v[3], v[4], v[5]) * 0.0012;
        return c;
    }
    int frames() const { return static_cast<int>(std::ceil((kHoldBefore + swing.seconds + kHoldAfter) * kRate)); }
};

cv::Point2d project(const CameraPose& cam, Vec3 point, const vision::Intrinsics& k)
{
    const Vec3 p = inCamera(cam, Mat3::eye(), point).position;
    if (p[2] <= 1e-3)
        return {std::numeric_limits<double>::quiet_NaN(), 0};
    return {k.fx * p[0] / p[2] + k.cx, k.fy * p[1] / p[2] + k.cy};
}

// A point a metre along the camera's axis: for the blur of a picture the marker is not in, the
// turn's share of the motion (a pan's blur is nearly all of it).
Vec3 ahead(const CameraPose& cam) { return cam.position + Vec3(cam.axes(0, 2), cam.axes(1, 2), cam.axes(2, 2)); }

double largestError(const Quad& got, const Quad& truth)
{
    double worst = 0;
    for (int i = 0; i < 4; ++i)
        worst = std::max(worst, cv::norm(got[i] - truth[i]));
    return worst;
}

// One detector's reports over the runs of a swing.
struct Reports {
    long reports = 0, off = 0, wrong = 0;
    double largest = 0;
    Series reentryMs;
    int never = 0; // runs that ended without the marker tracked again

    void add(const Reports& o)
    {
        reports += o.reports;
        off += o.off;
        wrong += o.wrong;
        largest = std::max(largest, o.largest);
        reentryMs.v.insert(reentryMs.v.end(), o.reentryMs.v.begin(), o.reentryMs.v.end());
        never += o.never;
    }
    std::string text() const
    {
        return fmt("%ld | %.1f px | %ld | %ld", reports, largest, off, wrong);
    }
    std::string reentry() const
    {
        if (reentryMs.empty() && never == 0)
            return "-";
        std::string s = reentryMs.empty() ? "-" : fmt("%.0f / %.0f", reentryMs.median(), reentryMs.quantile(1.0));
        if (never > 0)
            s += fmt(" (%d never)", never);
        return s;
    }
};

// Follows when the marker comes back into view and how long it takes to be reported tracked.
struct Reentry {
    bool wasTracked = false, away = false;
    int since = -1;

    // `inView`: the marker wholly in the picture; `tracked`: reported tracking, on it.
    void step(int frame, bool inView, bool tracked, Reports& r)
    {
        if (tracked && since >= 0) {
            r.reentryMs.add((frame - since) * 1000 / kRate);
            since = -1;
        }
        wasTracked = wasTracked || tracked;
        if (!inView) {
            away = wasTracked;
            since = -1;
        } else if (away) {
            away = false;
            if (!tracked)
                since = frame;
        }
    }
    void end(Reports& r)
    {
        if (since >= 0)
            ++r.never;
    }
};

} // namespace

void pans(Bench& b)
{
    cv::RNG rng = b.generator(9);
    const vision::Intrinsics k = vision::Intrinsics::fromVerticalFov(1280, 720, 60);
    const int runs = b.options.quick ? 1 : 4;
    const OrbPipeline orb(b.refs);

    b.line(fmt("## Fast pans through track() (%d x %d, %.0f pictures a second, each exposed %.0f ms and blurred along its motion; beside the "
               "ORB pipeline detecting each picture alone)",
               k.width, k.height, kRate, kExposure * 1000));
    b.line("");
    b.line(fmt("Each swing %d runs: a marker on a textured wall 0.8-1.3 m away, the phone still for %.1f s, swung away and back, still for "
               "%.1f s. Off: a report whose farthest corner is more than %.0f px from the marker's. Re-entry: from the first picture with the "
               "marker wholly back in view to the first reporting it tracking, on it.",
               runs, kHoldBefore, kHoldAfter, kOffPixels));
    b.line("");
    b.line("| swing | pictures | blur up to | tracker: reports | largest off | off > 5 px | wrong | ORB: reports | largest off | off > 5 px | wrong | "
           "re-entry ms median / max: tracker | ORB |");
    b.line("|---|---|---|---|---|---|---|---|---|---|---|---|---|");
    Reports allTracker, allOrb;
    for (const Swing& swing : kSwings) {
        Reports tracker, other;
        long pictures = 0;
        double blurMost = 0;
        for (int r = 0; r < runs; ++r) {
            const Run run{rng.uniform(0.8, 1.3), rng.uniform(0, 2) ? 1.0 : -1.0, rng.uniform(-0.3, 0.3), Tremor(rng), swing};
            const MarkerInfo& mk = b.markers[static_cast<std::size_t>(rng.uniform(0, static_cast<int>(b.markers.size())))];
            SceneSurface wall;
            wall.texture = makePicture("wall", makeBackground(cv::Size(1600, 1600), rng, b.palette, anyBackdrop(rng)), cv::Mat());
            wall.extent = 8.0;
            wall.background = 180;
            vision::MarkerTracker t(b.refs);
            b.seedTracker();
            Reentry backT, backO;
            int saved = 0;
            bool orbSettled = false;
            for (int i = 0; i < run.frames(); ++i, ++pictures) {
                const double time = i / kRate;
                const CameraPose cam = run.at(time);
                cv::Mat img(k.height, k.width, CV_8U);
                drawSurface(img, wall, cam, k);
                const PlanePose pose = inCamera(cam, Mat3::eye(), Vec3(0, 0, 0));
                const Mat3 H = pictureToImage(pose, mk.width, mk.width, mk.picture.cols(), mk.picture.rows(), k);
                const bool front = inFront(H, mk.picture.cols(), mk.picture.rows());
                if (front)
                    drawPicture(img, mk.picture, H);
                // The blur: how the marker (or the wall on the axis) moved while the picture was exposed.
                const cv::Point2d centre = project(cam, Vec3(0, 0, 0), k);
                const bool markerInPicture = front && cv::Rect2d(0, 0, k.width, k.height).contains(centre);
                const Vec3 followed = markerInPicture ? Vec3(0, 0, 0) : ahead(cam);
                const cv::Point2d d = project(run.at(time + kExposure / 2), followed, k) - project(run.at(time - kExposure / 2), followed, k);
                Nuisance faults{.blur = 0.5, .noise = 2, .jpeg = 90};
                if (std::isfinite(d.x) && cv::norm(d) >= 1) {
                    faults.motion = cv::norm(d);
                    faults.motionAngle = std::atan2(d.y, d.x);
                    blurMost = std::max(blurMost, faults.motion);
                }
                applyNuisance(img, faults, rng);
                const Quad truth = pictureCorners(H, mk.picture.cols(), mk.picture.rows());
                const bool inView = front && allInside(truth, img.size(), 0) && cv::norm(pose.position) <= 2.5 && facingDegrees(pose) <= 60;

                bool trackedOn = false, off = false;
                const std::vector<vision::Sighting> seen = t.track(img, k);
                for (const vision::Sighting& s : seen) {
                    if (s.state == vision::State::None)
                        continue;
                    if (s.name != mk.picture.name) {
                        ++tracker.wrong;
                        continue;
                    }
                    ++tracker.reports;
                    const double e = front ? largestError(s.corners, truth) : std::numeric_limits<double>::infinity();
                    tracker.largest = std::max(tracker.largest, std::isfinite(e) ? e : 1e4);
                    off = off || e > kOffPixels;
                    trackedOn = trackedOn || (s.state == vision::State::Tracking && e <= kOffPixels);
                }
                tracker.off += off;
                if (off && saved++ < 2)
                    b.misses.add("pan-off-marker", img,
                                 fmt("%s, run %d picture %d (%.2f s): %s reported off it, blur %.0f px", swing.name, r, i, time, mk.picture.name.c_str(),
                                     faults.motion),
                                 {Truth{mk.picture.name, truth, pose}}, seen);
                backT.step(i, inView, trackedOn, tracker);
                if (backT.since >= 0 && !trackedOn && faults.motion < 15) // what more blur hides is beyond either
                    b.misses.add("pan-reentry-not-tracked", img,
                                 fmt("%s, run %d picture %d (%.2f s): %s back in view %.0f ms ago, blur %.0f px", swing.name, r, i, time,
                                     mk.picture.name.c_str(), (i - backT.since) * 1000 / kRate, faults.motion),
                                 {Truth{mk.picture.name, truth, pose}}, seen);

                // The pipeline keeps nothing from one picture to the next: the still pictures
                // before the swing and those after it has the marker again tell nothing new.
                if (time < kHoldBefore - 0.1 || orbSettled)
                    continue;
                bool orbOn = false;
                if (const auto o = orb.find(img)) {
                    if (b.refs[static_cast<std::size_t>(o->reference)].name != mk.picture.name) {
                        ++other.wrong;
                    } else {
                        ++other.reports;
                        const double e = front ? largestError(o->corners, truth) : 1e4;
                        other.largest = std::max(other.largest, e);
                        other.off += e > kOffPixels;
                        orbOn = e <= kOffPixels;
                    }
                }
                backO.step(i, inView, orbOn, other);
                orbSettled = orbOn && time > kHoldBefore + swing.seconds;
            }
            backT.end(tracker);
            backO.end(other);
        }
        b.line(fmt("| %s | %ld | %.0f px | %s | %s | %s | %s |", swing.name, pictures, blurMost, tracker.text().c_str(), other.text().c_str(),
                   tracker.reentry().c_str(), other.reentry().c_str()));
        allTracker.add(tracker);
        allOrb.add(other);
    }
    b.line(fmt("| all | | | %s | %s | %s | %s |", allTracker.text().c_str(), allOrb.text().c_str(), allTracker.reentry().c_str(),
               allOrb.reentry().c_str()));
    b.line("");
    b.totals.wrong += allTracker.wrong;
    b.target("fast pans: pictures with a report more than 5 px off the marker", fmt("%ld (largest %.1f px)", allTracker.off, allTracker.largest), "0",
             allTracker.off == 0);
    const double reentry = allTracker.reentryMs.empty() ? NAN : allTracker.reentryMs.median();
    b.target("fast pans: re-entry to tracking, median", allTracker.never > 0 ? fmt("%.0f ms, %d never", reentry, allTracker.never) : fmt("%.0f ms", reentry),
             "<= 100 ms", allTracker.never == 0 && reentry <= 100, !b.options.quick);
}

} // namespace visionbench
