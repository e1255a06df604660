// One condition at a time (Conditions.cpp), each at moderate distances and angles on its own
// background: what each kind of trouble costs, against the baselines of a clean camera.
#include "bench/vision/Suites.h"

#include "bench/vision/Conditions.h"

#include <map>

namespace visionbench {

void nuisances(Bench& b)
{
    const vision::Intrinsics& k = b.camera;
    vision::MarkerTracker tracker(b.refs);
    const int per = b.options.quick ? 4 : 54;
    cv::RNG rng = b.generator(2);

    b.line("## One nuisance at a time (0.5-1.5 m, 0-45 degrees, cluttered backgrounds)");
    b.line("");
    b.line("| nuisance | level | found | wrong |");
    b.line("|---|---|---|---|");
    // Keyed by the printed percentage, so conditions that cover the same share with different
    // occluders fall into one entry.
    std::map<std::string, Rate> occlusionByFraction;
    for (const Condition& c : conditions()) {
        Rate r;
        long wrong = 0;
        for (int i = 0; i < per; ++i) {
            // Takes the markers in turn, so each condition meets them in the same order; a run
            // shorter than the list leaves out the last ones.
            const int m = i % static_cast<int>(b.markers.size());
            const double d = rng.uniform(0.5, 1.5), a = rng.uniform(0.0, 45.0);
            PlanePose pose;
            // A view that cannot be placed is dropped, not counted as a miss, so a rate's total
            // may be below `per`.
            if (!placeMarker(b.markers[m].width, d, a, rng, k, pose, c.roll))
                continue;
            cv::Mat img = c.surroundings == Surroundings::Plain ? cv::Mat(k.height, k.width, CV_8U, cv::Scalar(b.palette.pickLight(rng)))
                                                                : makeBackground(cv::Size(k.width, k.height), rng, b.palette, anyBackdrop(rng));
            // Scales to a fifth and adds 5, so a grey of 200 becomes 45. This comes before the
            // marker is drawn, so only the background darkens.
            if (c.surroundings == Surroundings::Dark)
                img.convertTo(img, CV_8U, 0.2, 5);
            const Picture& pic = b.markers[m].picture;
            const Mat3 H = pictureToImage(pose, b.markers[m].width, b.markers[m].width, pic.cols(), pic.rows(), k);
            // Measured on the bare background: after the next step the picture holds the marker's
            // own pixels too.
            const double touching = darkAround(img, pictureCorners(H, pic.cols(), pic.rows()));
            drawPicture(img, pic, H);
            // The occluder goes over the marker but under the camera's faults, so its edges are
            // blurred and its surface gets noise like the rest.
            if (c.cover != Cover::None)
                drawOccluder(img, H, pic.cols(), c.cover, c.fraction, rng, b.palette);
            Nuisance n;
            c.camera(n, rng);
            applyNuisance(img, n, rng);
            const Truth truth = b.truthFor(m, pose, k);
            b.seedTracker();
            const auto seen = tracker.detect(img, k);
            std::vector<Verdict> v;
            // One truth goes in, and the code below reads `v[0]` without checking the size, so
            // `judge` must leave a verdict for it.
            const int w = b.judge(seen, {truth}, v);
            wrong += w;
            r.add(v[0].found);
            const std::string note = fmt("%s at %.2f m, %.0f deg, %.0f-%.0f px a side, %s%s, dark things touching %.0f %% of its outline; tracker: %s",
                                         truth.name.c_str(), d, a, minSide(truth.corners), maxSide(truth.corners), c.label.c_str(),
                                         c.cover == Cover::None ? "" : " occluded", 100 * touching, v[0].got.c_str());
            // These three tests are independent: one picture can be saved as wrong and again as
            // missed or misplaced.
            if (w > 0)
                b.misses.add("wrong-with-" + c.kind, img, note, {truth}, seen);
            if (v[0].misplaced)
                b.misses.add("misplaced-with-" + c.kind, img, note + fmt("; mean corner error %.1f px", v[0].meanCorner), {truth}, seen);
            if (!v[0].found) {
                std::string cls = "missed-" + c.kind;
                if (c.cover != Cover::None)
                    cls += std::string("-") + coverWord(c.cover);
                b.misses.add(cls, img, note, {truth}, seen);
            }
        }
        if (c.cover != Cover::None) {
            // Adds up hits and totals instead of averaging percentages, so each condition weighs
            // by the views it counted: 40 of 50 and 10 of 20 give 50 of 70.
            Rate& byFraction = occlusionByFraction[fmt("%.0f %%", c.fraction * 100)];
            byFraction.hit += r.hit;
            byFraction.total += r.total;
        }
        b.totals.wrong += wrong;
        b.line(fmt("| %s | %s | %s | %ld |", c.kind.c_str(), c.label.c_str(), pct(r).c_str(), wrong));
    }
    b.line("");
    std::string occ = "Found % by occluded fraction (all three kinds): ";
    for (const auto& [f, r] : occlusionByFraction)
        occ += f + " " + pct(r) + "; ";
    b.line(occ);
    b.line("");
}

} // namespace visionbench
