// The grid of distance and angle: every marker on its own in synthetic views, cluttered
// backgrounds and a camera's mild faults, each view detected on its own; and more face-on views
// at 2.5 m, where a target is judged.
#include "bench/vision/Suites.h"

#include "bench/vision/Nuisance.h"

#include <map>

namespace visionbench {

// One lambda carries a view from end to end: it places the marker, composes the picture, times one
// detection, judges it against the truth, and feeds the tallies and the saved misses. The grid
// loop and then the extra face-on loop call it, and all of them draw from one random generator, so
// the order of calls and of the draws inside them decides each picture. Once both loops are done,
// the local rates become the report's tables and three targets, while errors and timings also go
// into b.totals.
void views(Bench& b)
{
    const vision::Intrinsics& k = b.camera;
    vision::MarkerTracker tracker(b.refs);
    const std::vector<double> distances{0.3, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 2.5, 3.0};
    const std::vector<double> angles{0, 15, 30, 45, 60, 75};
    // A full run tries 9 x 6 cells six times, 324 poses a marker; a quick one tries a third of the
    // cells once, 18 poses a marker.
    const int reps = b.options.quick ? 1 : 6;
    cv::RNG rng = b.generator(1);

    // Keyed by the indices of distance and angle, so that no lookup depends on comparing doubles.
    // Reading a cell that got no view inserts an empty Rate.
    std::map<std::pair<int, int>, Rate> cell, cellClear;
    Rate farClear, farTouched;
    Series msClear, msTouched;
    Rate inTarget, inTargetClear, inTargetTouched, at60, at60all, farFaceOn;
    std::map<int, Rate> perMarker;
    int skipped = 0, frames = 0;
    long wrong = 0;

    enum class Set { Grid, FarFaceOn };
    // di and ai only name the grid cell; for FarFaceOn they are ignored.
    auto one = [&](int m, double d, double a, int di, int ai, Set set) {
        const bool farSet = set == Set::FarFaceOn;
        PlanePose pose;
        // A pose that cannot be placed returns before any rate is touched, so the percentages are
        // over drawn views only. No roll is given, so the marker may be turned any way in the
        // picture.
        if (!placeMarker(b.markers[m].width, d, a, rng, k, pose)) {
            ++skipped;
            return;
        }
        cv::Mat img = makeBackground(cv::Size(k.width, k.height), rng, b.palette, anyBackdrop(rng));
        const Picture& pic = b.markers[m].picture;
        const Mat3 H = pictureToImage(pose, b.markers[m].width, b.markers[m].width, pic.cols(), pic.rows(), k);
        // Must come before drawPicture, or the marker's own edge could count as dark surroundings.
        // The result is a fraction: below 0.005 (0.5 %) the outline counts as clear, from there on
        // as touched.
        const double touching = darkAround(img, pictureCorners(H, pic.cols(), pic.rows()));
        drawPicture(img, pic, H);
        const Nuisance n = mildNuisance(rng);
        applyNuisance(img, n, rng);
        const Truth truth = b.truthFor(m, pose, k);

        // Called for each view, and before the clock is read, so its cost is not in ms.
        b.seedTracker();
        const double t0 = threadMs();
        const auto seen = tracker.detect(img, k);
        const double ms = threadMs() - t0;
        b.totals.detectMs.add(ms);
        (touching < 0.005 ? msClear : msTouched).add(ms);
        ++frames;

        std::vector<Verdict> v;
        // One truth goes in, so v[0] is this view's verdict. w is used apart from found: a view
        // can count as found and still be saved for a wrong marker.
        const int w = b.judge(seen, {truth}, v);
        wrong += w;
        const bool found = v[0].found;
        // The extra views keep to their own rates; otherwise they would outweigh the grid's other
        // cells in the per-marker figures.
        if (farSet) {
            farFaceOn.add(found);
            (touching < 0.005 ? farClear : farTouched).add(found);
        } else {
            cell[{di, ai}].add(found);
            if (touching < 0.005)
                cellClear[{di, ai}].add(found);
            perMarker[m].add(found);
            // Both limits are inclusive, with 1e-9 of slack: six distances and four angles, 24 of
            // the 54 cells, count towards the target.
            if (d <= 1.5 + 1e-9 && a <= 45 + 1e-9) {
                inTarget.add(found);
                (touching < 0.005 ? inTargetClear : inTargetTouched).add(found);
            }
            // The exact comparison holds because the angle comes unchanged from the list above.
            if (a == 60) {
                at60all.add(found);
                if (d <= 1.5 + 1e-9)
                    at60.add(found);
            }
        }
        // Pose errors exist only for found markers, and 3 m is left out. The "All" series still
        // include 75 degrees; those inside the next condition stop at 60. The extra face-on views
        // count here too.
        if (found && d <= 2.5 + 1e-9) {
            b.totals.posCmAll.add(v[0].positionCm);
            b.totals.rotDegAll.add(v[0].rotationDeg);
            if (a <= 60 + 1e-9) {
                b.totals.posCm.add(v[0].positionCm);
                b.totals.rotDeg.add(v[0].rotationDeg);
                const bool tracking = v[0].state == vision::State::Tracking;
                (tracking ? b.totals.posCmTracking : b.totals.posCmLimited).add(v[0].positionCm);
                (tracking ? b.totals.rotDegTracking : b.totals.rotDegLimited).add(v[0].rotationDeg);
                (tracking ? b.totals.cornerTracking : b.totals.cornerLimited).add(v[0].cornerError);
                // With the 2.5 m limit above, this takes the face-on views at 2.0 and 2.5 m.
                if (tracking && a <= 1e-9 && d >= 2.0 - 1e-9)
                    b.totals.rotDegFarFaceOn.add(v[0].rotationDeg);
                // Each corner is added singly, so one sighting gives four values here but one in
                // the cornerTracking or cornerLimited series.
                for (const auto& s : seen)
                    if (s.name == truth.name)
                        for (int i = 0; i < 4; ++i)
                            b.totals.cornerErr.add(cv::norm(s.corners[i] - truth.corners[i]));
            }
        }
        const std::string note = fmt("%s at %.2f m, %.0f deg, %.0f-%.0f px a side, %s, dark things touching %.0f %% of its outline; tracker: %s",
                                     truth.name.c_str(), d, a, minSide(truth.corners), maxSide(truth.corners), n.describe().c_str(),
                                     100 * touching, v[0].got.c_str());
        // These checks are independent of each other, so one view can be saved under several
        // classes.
        if (w > 0)
            b.misses.add("wrong-in-views", img, note, {truth}, seen);
        if (ms > 15)
            b.misses.add("slow-detection-over-15ms", img, note + fmt("; %.1f ms", ms), {truth}, seen);
        if (v[0].misplaced)
            b.misses.add("misplaced-in-views", img, note + fmt("; mean corner error %.1f px", v[0].meanCorner), {truth}, seen);
        if (!found) {
            // The first match wins, then the next step overrides it: 2 m at 60 degrees starts as
            // beyond-1.5m and becomes far-and-oblique, while 2 m at 45 degrees stays beyond-1.5m.
            std::string cls = farSet ? "missed-far-face-on" : d > 1.5 + 1e-9 ? "missed-beyond-1.5m" : a > 45 + 1e-9 ? "missed-oblique" : "missed-within-45deg-1.5m";
            if (!farSet && d > 1.5 + 1e-9 && a > 45 + 1e-9)
                cls = "missed-far-and-oblique";
            cls += touching < 0.005 ? "-outline-clear" : "-outline-touched";
            b.misses.add(cls, img, note, {truth}, seen);
        } else if (d <= 2.5 + 1e-9 && a <= 60 + 1e-9 && v[0].cornerError > 1.5) {
            b.misses.add("corner-error-over-1.5px", img, note + fmt("; worst corner %.2f px", v[0].cornerError), {truth}, seen);
        }
        // Either error is enough: 1 cm with 4 degrees is saved.
        if (found && d <= 2.5 + 1e-9 && a <= 60 + 1e-9 && (v[0].positionCm > 2 || v[0].rotationDeg > 3))
            b.misses.add("pose-error-over-2cm-3deg", img, note + fmt("; pose off %.1f cm, %.1f deg", v[0].positionCm, v[0].rotationDeg),
                         {truth}, seen);
    };

    // In a quick run the sum shifts the angles from marker to marker: at 0.3 m marker 0 is seen at
    // 0 and 45 degrees, marker 1 at 30 and 75.
    for (int r = 0; r < reps; ++r)
        for (int m = 0; m < static_cast<int>(b.markers.size()); ++m)
            for (std::size_t di = 0; di < distances.size(); ++di)
                for (std::size_t ai = 0; ai < angles.size(); ++ai)
                    if (!b.options.quick || (m + di + ai) % 3 == 0) // quick: three markers a cell
                        one(m, distances[di], angles[ai], int(di), int(ai), Set::Grid);
    // More face-on views at 2.5 m, where the target is judged.
    const int farReps = b.options.quick ? 3 : 20;
    for (int r = 0; r < farReps; ++r)
        for (int m = 0; m < static_cast<int>(b.markers.size()); ++m)
            one(m, 2.5, 0, 0, 0, Set::FarFaceOn);
    b.totals.wrong += wrong;

    b.line("## Synthetic views (" + describeCamera(k) + ", cluttered backgrounds, mild blur/noise/lighting/JPEG)");
    b.line("");
    b.line(fmt("%d views detected; %d poses skipped (the marker does not fit in the picture, near and oblique); wrong markers %ld.", frames,
               skipped, wrong));
    b.line("");
    b.line("Found % by distance (rows) and angle from facing the camera (columns):");
    b.line("");
    std::string head = "| distance |";
    std::string rule = "|---|";
    for (double a : angles) {
        head += fmt(" %.0f deg |", a);
        rule += "---|";
    }
    b.line(head);
    b.line(rule);
    // Rows and columns follow the same index order as the grid loop, which keeps the cells under
    // their headings.
    for (std::size_t di = 0; di < distances.size(); ++di) {
        std::string row = fmt("| %.2f m |", distances[di]);
        for (std::size_t ai = 0; ai < angles.size(); ++ai)
            row += " " + pct(cell[{int(di), int(ai)}]) + " |";
        b.line(row);
    }
    b.line("");
    b.line("The same where nothing darker than the surface touches the marker's outline:");
    b.line("");
    b.line(head);
    b.line(rule);
    // The count stands beside each rate because chance decides how many of a cell's views have a
    // clear outline.
    for (std::size_t di = 0; di < distances.size(); ++di) {
        std::string row = fmt("| %.2f m |", distances[di]);
        for (std::size_t ai = 0; ai < angles.size(); ++ai)
            row += " " + pct(cellClear[{int(di), int(ai)}]) + fmt(" (%ld) |", cellClear[{int(di), int(ai)}].total);
        b.line(row);
    }
    b.line("");
    std::string pm = "Found % per marker (whole grid): ";
    for (const auto& [m, r] : perMarker)
        pm += fmt("%s %s; ", b.markers[m].picture.name.c_str(), pct(r).c_str());
    b.line(pm);
    b.line(fmt("2.5 m face-on (extra set, %ld views): %s; outline clear %s (%ld), touched %s (%ld)", farFaceOn.total, pct(farFaceOn).c_str(),
               pct(farClear).c_str(), farClear.total, pct(farTouched).c_str(), farTouched.total));
    b.line(fmt("60 degrees at all distances up to 3 m: %s", pct(at60all).c_str()));
    b.line(fmt("ms per detection: outline clear median %.2f, p95 %.2f; outline touched median %.2f, p95 %.2f.", msClear.median(), msClear.p95(),
               msTouched.median(), msTouched.p95()));
    b.line(fmt("Up to 45 deg and 1.5 m: %s where nothing dark touches the marker's outline (%ld views), %s where something does "
               "(more than 0.5 %% of a 3 px ring round it darker than 110 and than the surface there by 25, or than the surface by 40; %ld views).",
               pct(inTargetClear).c_str(), inTargetClear.total, pct(inTargetTouched).c_str(), inTargetTouched.total));
    b.line("");

    // The bound is written twice, as text and in the comparison, so a change must be made in both.
    b.target("found up to 45 degrees and 1.5 m", pct(inTarget), ">= 98 %", inTarget.percent() >= 98);
    b.target("found at 2.5 m face-on", pct(farFaceOn), ">= 90 %", farFaceOn.percent() >= 90);
    b.target("found at 60 degrees (0.3-1.5 m)", pct(at60), ">= 60 %", at60.percent() >= 60);
}

} // namespace visionbench
