/*
 * Loads the room's markers for the tracker's bench, works out where a placed marker must appear in
 * a picture, and gathers and prints the report. Loading fills two lists in step, pictures and
 * tracker references, so one index names the same marker in both; the ground truth reads the first
 * list and needs the load done. Report text goes through one function that prints it and keeps a
 * copy. The final summary adds its own targets to those already gathered, then prints the table of
 * verdicts.
 */
#include "bench/vision/Bench.h"

#include "platform/sim/SimRoom.h"

#include <opencv2/core.hpp>

#include <cmath>
#include <cstdio>

namespace visionbench {

// Appends without clearing, so a second call would enter the markers twice. At the first
// unreadable picture it stops: the markers before it stay in the lists and the palette is not
// made.
bool Bench::load()
{
    const std::string root = std::string(MV_SOURCE_DIR) + "/scene/";
    for (const sim::RoomMarker& m : sim::SimRoom::standard().markers) {
        auto p = loadPicture(root + m.picture, Alpha::Drop);
        if (!p) {
            std::fprintf(stderr, "cannot read %s\n", (root + m.picture).c_str());
            return false;
        }
        p->name = m.name;
        // The clone must come before the next statement, which moves the picture out of `p`.
        refs.push_back({m.name, p->grey[0].clone(), m.size});
        markers.push_back({std::move(*p), m.size});
    }
    std::vector<Picture> pics;
    for (const auto& m : markers)
        pics.push_back(m.picture);
    palette = makePalette(pics);
    return true;
}

// `marker` is an unchecked index into `markers`. The width is passed for both sides, since a
// marker counts as square in metres, while columns and rows give the picture's size in pixels.
Truth Bench::truthFor(int marker, const PlanePose& pose, const vision::Intrinsics& k) const
{
    const Picture& p = markers[marker].picture;
    const Mat3 H = pictureToImage(pose, markers[marker].width, markers[marker].width, p.cols(), p.rows(), k);
    return {p.name, pictureCorners(H, p.cols(), p.rows()), pose};
}

// Resets OpenCV's default generator, so code that draws from it gets the same numbers after each
// call.
void Bench::seedTracker() const { cv::setRNGSeed(static_cast<int>(options.seed)); }

void Bench::line(const std::string& s)
{
    // Flushed at once, so a long run can be followed through a pipe; the copy in `m_out` is what
    // reportText() returns.
    std::printf("%s\n", s.c_str());
    std::fflush(stdout);
    m_out << s << "\n";
}

void Bench::target(std::string what, std::string figure, std::string goal, bool pass, bool judged)
{
    m_targets.push_back({std::move(what), std::move(figure), std::move(goal), pass, judged});
}

// Belongs after the suites: the verdicts read the totals as they stand, and a second call would
// list these targets twice.
void Bench::summary()
{
    target("detection with a marker present, median", fmt("%.2f ms", totals.detectMs.median()), "<= 8 ms", totals.detectMs.median() <= 8);
    target("detection with a marker present, 95th percentile", fmt("%.2f ms", totals.detectMs.p95()), "<= 15 ms", totals.detectMs.p95() <= 15);
    target("tracking frame, median", fmt("%.2f ms", totals.trackMs.median()), "<= 1.5 ms", totals.trackMs.median() <= 1.5);
    target("wrong markers (every set)", fmt("%ld", totals.wrong), "0", totals.wrong == 0);
    // Given for information: no target is made of the misplaced sightings, so they leave the
    // verdicts alone.
    line(fmt("Misplaced sightings (the right marker, its corners off by more than max(4 px, a tenth of its side)), every set: %ld, "
             "of which reported as tracking: %ld (the others limited: held by flow while leaving the picture or partly hidden).",
             judge.misplaced(), judge.misplacedTracking()));
    target("corner error, median (views up to 2.5 m and 60 deg)", fmt("%.3f px", totals.cornerErr.median()), "<= 0.5 px",
           totals.cornerErr.median() <= 0.5);
    target("corner error, 95th percentile", fmt("%.3f px", totals.cornerErr.p95()), "<= 1.5 px", totals.cornerErr.p95() <= 1.5);
    target("pose position error, 95th percentile (up to 2.5 m, 60 deg)", fmt("%.2f cm", totals.posCm.p95()), "<= 2 cm", totals.posCm.p95() <= 2);
    target("pose rotation error, 95th percentile (up to 2.5 m, 60 deg)", fmt("%.2f deg", totals.rotDeg.p95()), "<= 3 deg", totals.rotDeg.p95() <= 3);

    line(fmt("By the state reported (views up to 2.5 m and 60 deg): tracking %zu, pose p95 %.2f cm, %.2f deg, worst corner p95 %.2f px; "
             "limited %zu, pose p95 %.2f cm, %.2f deg, worst corner p95 %.2f px. Tracking face-on at 2-2.5 m: rotation p95 %.2f deg "
             "(the square's two poses are nearly alike there).",
             totals.posCmTracking.v.size(), totals.posCmTracking.p95(), totals.rotDegTracking.p95(), totals.cornerTracking.p95(), totals.posCmLimited.v.size(),
             totals.posCmLimited.p95(), totals.rotDegLimited.p95(), totals.cornerLimited.p95(), totals.rotDegFarFaceOn.p95()));
    line(fmt("Pose error p95 up to 2.5 m at every angle (0-75 deg): %.2f cm, %.2f deg; median %.2f cm, %.2f deg.", totals.posCmAll.p95(),
             totals.rotDegAll.p95(), totals.posCmAll.median(), totals.rotDegAll.median()));
    line(fmt("Detection with a marker present: %zu timed, median %.2f ms, p95 %.2f ms; without a marker: median %.2f ms, p95 %.2f ms.",
             totals.detectMs.v.size(), totals.detectMs.median(), totals.detectMs.p95(), totals.negativeMs.median(), totals.negativeMs.p95()));
    line("");
    line("## Targets");
    line("");
    line("| target | figure | goal | verdict |");
    line("|---|---|---|---|");
    int failed = 0;
    for (const Target& t : m_targets) {
        // An unjudged target is never counted as failed, whatever its `pass` says, but stays in
        // the total: of 10 targets with one failed and one unjudged, the closing line says 1 of
        // 10.
        const char* verdict = !t.judged ? "NOT JUDGED" : t.pass ? "PASS" : "FAIL";
        failed += t.judged && !t.pass;
        line(fmt("| %s | %s | %s | %s |", t.what.c_str(), t.figure.c_str(), t.target.c_str(), verdict));
    }
    line("");
    line(fmt("%d of %zu targets failed%s.", failed, m_targets.size(), options.quick ? " (quick run: fewer cases; the full run judges)" : ""));
    line("");
    line("## README rows");
    line("");
    for (const Target& t : m_targets)
        line(fmt("| tracker: %s | %s (%s) |", t.what.c_str(), t.figure.c_str(), t.target.c_str()));
    line("");
    line("## Misses saved under " + misses.dir());
    line("");
    line(misses.index());
}

std::string describeCamera(const vision::Intrinsics& k)
{
    // Half the height over the focal length is the tangent of half the angle: for 480 rows and fy
    // 415.7, atan(0.577) is 30 degrees, doubled to 60.
    return fmt("%d x %d, %.0f degrees vertical field of view", k.width, k.height, 2 * std::atan(0.5 * k.height / k.fy) / kDeg);
}

} // namespace visionbench
