// Camera paths at a person's pace past one marker on a flat, textured surface (a wall, or the
// table top), drawn as the camera would see them and followed through track(): how much of what
// the room's rule calls tracked is tracked, and how much the corners jitter.
#include "bench/vision/Suites.h"

#include "bench/vision/Nuisance.h"

#include <functional>
#include <optional>

namespace visionbench {

// Follows four simulated camera paths past a marker lying at the origin of the plane z = 0, each
// with a tracker of its own. For each frame the path gives the camera, the surface and then the
// marker are drawn from the same pose, blur and noise go on top, and track() gets the result.
// judge() compares the sightings with the true corners, and the counts build up per path and then
// over all paths for the two targets. Frames must run in order, since the timing and the jitter
// both depend on the frame before.
void sequences(Bench& b)
{
    const vision::Intrinsics& k = b.camera;
    // One generator serves the whole suite in sequence, so an extra draw or a reordered path
    // changes the pictures that follow.
    cv::RNG rng = b.generator(4);
    // Paths at a person's pace, 30 pictures a second; the quick run walks them too.
    struct Path {
        // More than a label: a name containing "table" gets the plain texture as its surface, the
        // others a random kind.
        std::string name;
        int marker;
        // Must equal the count passed to shake() in the same row, or the tremor runs at the wrong
        // speed.
        int frames;
        std::function<CameraPose(double t)> at; // t in [0, 1]
        Nuisance faults{.blur = 0.5, .noise = 2}; // the camera's, in every picture of the path
    };
    const Tremor tremor(rng);
    // About 0.2 degrees and 2 mm.
    auto shake = [&](CameraPose c, double t, int frames) {
        // t * (frames - 1) gives back the frame's index: frame 60 of 216 has t = 60/215 and so
        // lands at 2 s.
        const auto v = tremor.at(t * (frames - 1) / 30.0);
        const Vec3 turn(v[0], v[1], v[2]);
        // Each of the six values has an RMS of about 0.82 and three together 1.43, hence 0.17
        // degrees here and 1.7 mm below.
        c.axes = rotation(turn, 0.12 * kDeg * cv::norm(turn)) * c.axes;
        c.position += Vec3(v[3], v[4], v[5]) * 0.0012;
        return c;
    };
    std::vector<Path> paths{
        {"walking up to a wall (0.5 m/s)", 2, 216,
         [&](double t) {
             const double z = 4.0 - 3.6 * t;
             return shake(lookAt({0.15 * std::sin(6 * t), -0.1 + 0.03 * std::sin(17 * t), z}, {0, 0, 0}, {0, 1, 0}), t, 216);
         }},
        {"panning across a wall (20 deg/s)", 1, 150,
         [&](double t) {
             // Aiming at 1.6 * tan(yaw) turns the view evenly, 100 degrees in 5 s, although the
             // point on the wall speeds up towards the ends.
             const double yaw = (-50 + 100 * t) * kDeg;
             return shake(lookAt({0.2, 0, 1.6}, {0.2 + 1.6 * std::tan(yaw), 0.05 * std::sin(9 * t), 0}, {0, 1, 0}), t, 150);
         }},
        {"orbiting a marker at 1.3 m (0.4 m/s)", 4, 245,
         [&](double t) {
             // The ends, at 72 degrees, lie outside the rule's 60, so the rule starts and stops
             // applying along the path.
             const double az = (-72 + 144 * t) * kDeg;
             return shake(lookAt({1.3 * std::sin(az), 0.2, 1.3 * std::cos(az)}, {0, 0, 0}, {0, 1, 0}), t, 245);
         }},
        {"walking round the table (0.5 m/s)", 7, 377,
         [&](double t) {
             // Table top as the surface: standing 0.85 m above it, 1.0 m away, all the way round.
             const double az = 2 * kPi * t;
             // The camera stays about 1.31 m from the marker and 50 degrees off its normal, inside
             // the rule's distance and angle all the way round.
             return shake(lookAt({1.0 * std::sin(az), 1.0 * std::cos(az), 0.85}, {0, 0, 0}, {0, 0, 1}), t, 377);
         }},
    };

    b.line(fmt("## Sequences through track() (synthetic surfaces, %d x %d, 30 pictures a second; a smooth hand shake of about 0.2 deg and 2 mm)",
               k.width, k.height));
    b.line("");
    b.line("| path | frames | rule says tracked | tracker tracking | wrong | misplaced | jitter px RMS |");
    b.line("|---|---|---|---|---|---|---|");
    PathFigures all;
    for (const Path& path : paths) {
        vision::MarkerTracker tracker(b.refs);
        b.seedTracker();
        SceneSurface surf;
        cv::Mat tex = makeBackground(cv::Size(1600, 1600), rng, b.palette,
                                     path.name.find("table") != std::string::npos ? Backdrop::Texture : anyBackdrop(rng));
        surf.texture = makePicture("surface", tex, cv::Mat());
        surf.extent = 6.0;
        surf.background = 180;
        const MarkerInfo& mk = b.markers[path.marker];
        PathFigures f;
        // Corner errors of the frame before, empty unless that frame was scored, so that jitter is
        // not measured across a gap.
        std::optional<std::array<cv::Point2d, 4>> lastResidual;
        bool hadTrack = false;
        int savedLost = 0;
        // The quick run walks the first third of each path, at the same pace.
        const int n = path.frames;
        for (int i = 0; i < (b.options.quick ? n / 3 : n); ++i) {
            const CameraPose cam = path.at(double(i) / (n - 1));
            cv::Mat img(k.height, k.width, CV_8U);
            drawSurface(img, surf, cam, k);
            const PlanePose pose = inCamera(cam, Mat3::eye(), Vec3(0, 0, 0));
            const Mat3 H = pictureToImage(pose, mk.width, mk.width, mk.picture.cols(), mk.picture.rows(), k);
            // The 480 must be the marker picture's size in pixels, since H is built from its real
            // columns and rows.
            const bool front = inFront(H, 480, 480);
            if (front)
                drawPicture(img, mk.picture, H);
            applyNuisance(img, path.faults, rng);
            const Truth truth{mk.picture.name, pictureCorners(H, 480, 480), pose};
            const bool rule = front && allInside(truth.corners, img.size(), 0) && cv::norm(pose.position) <= 2.5 && facingDegrees(pose) <= 60;

            const double t0 = threadMs();
            const auto seen = tracker.track(img, k);
            const double ms = threadMs() - t0;
            // Times a frame only if the one before it had a sighting in some state, which leaves
            // out the first frame of each path.
            if (hadTrack)
                b.totals.trackMs.add(ms);
            hadTrack = false;
            ++f.frames;
            std::vector<Verdict> v;
            const int w = b.judge(seen, {truth}, v);
            f.wrong += w;
            f.misplaced += v[0].misplaced;
            const vision::Sighting* mine = nullptr;
            for (const auto& s : seen) {
                hadTrack = hadTrack || s.state != vision::State::None;
                if (s.name == truth.name && s.state == vision::State::Tracking)
                    mine = &s;
            }
            if (rule) {
                ++f.ruleTracked;
                // Needs both the Tracking state and the judge's agreement, and counts only under
                // the rule; wrong and misplaced count in every frame.
                f.tracked += mine != nullptr && v[0].found;
                // The counter moves only on a lost frame, so the 1st, 6th, 11th and so on are
                // saved.
                if (!(mine && v[0].found) && savedLost++ % 5 == 0)
                    b.misses.add("sequence-not-tracked", img,
                                 fmt("%s frame %d: %s at %.2f m, %.0f deg, %.0f-%.0f px; tracker: %s", path.name.c_str(), i, truth.name.c_str(),
                                     cv::norm(pose.position), facingDegrees(pose), minSide(truth.corners), maxSide(truth.corners), v[0].got.c_str()),
                                 {truth}, seen);
            }
            if (v[0].misplaced)
                b.misses.add("misplaced-in-sequences", img,
                             fmt("%s frame %d: %s at %.2f m, %.0f deg, %.0f-%.0f px, mean corner error %.1f px; tracker: %s", path.name.c_str(), i,
                                 truth.name.c_str(), cv::norm(pose.position), facingDegrees(pose), minSide(truth.corners), maxSide(truth.corners),
                                 v[0].meanCorner, v[0].got.c_str()),
                             {truth}, seen);
            if (w > 0)
                b.misses.add("wrong-in-sequences", img, fmt("%s frame %d; tracker: %s", path.name.c_str(), i, v[0].got.c_str()), {truth}, seen);
            // Jitter: how the error changes from one picture to the next while tracked.
            if (mine && v[0].found && rule) {
                std::array<cv::Point2d, 4> res;
                for (int c = 0; c < 4; ++c)
                    res[c] = mine->corners[c] - truth.corners[c];
                if (lastResidual)
                    for (int c = 0; c < 4; ++c) {
                        const cv::Point2d d = res[c] - (*lastResidual)[c];
                        // A steady offset costs nothing: an error going from (1.0, 0) to (1.2,
                        // 0.1) px adds 0.04 + 0.01 = 0.05 for this corner.
                        f.jitterSq += d.dot(d);
                        ++f.jitterN;
                    }
                lastResidual = res;
            } else {
                lastResidual.reset();
            }
        }
        b.line(fmt("| %s | %ld | %ld | %s | %ld | %ld | %.3f |", path.name.c_str(), f.frames, f.ruleTracked,
                   pct(f.trackedRate()).c_str(), f.wrong, f.misplaced, f.jitterRms()));
        all.add(f);
    }
    const Rate tr = all.trackedRate();
    const double jitter = all.jitterRms();
    b.line(fmt("| all | %ld | %ld | %s | %ld | %ld | %.3f |", all.frames, all.ruleTracked, pct(tr).c_str(), all.wrong, all.misplaced, jitter));
    b.line("");
    b.line("Misplaced: the right marker with its corners off by more than max(4 px, a tenth of its side), e.g. lagging the motion.");
    b.line("");
    b.totals.wrong += all.wrong;
    b.target("synthetic paths: frames the rule calls tracked that are tracked", pct(tr), ">= 95 %", tr.percent() >= 95);
    b.target("synthetic paths: jitter (frame-to-frame change of the corner error)", fmt("%.3f px RMS", jitter), "<= 0.3 px", jitter <= 0.3);
}

} // namespace visionbench
