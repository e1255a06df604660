// Frames without a marker: clutter, textures, look-alikes of the markers (their pieces
// shuffled, mirrored, a black frame with other things inside) and the app's other pictures;
// every sighting in them is a false positive.
#include "bench/vision/Suites.h"

#include "bench/vision/Nuisance.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <filesystem>
#include <map>

namespace visionbench {

void negatives(Bench& b)
{
    const vision::Intrinsics& k = b.camera;
    vision::MarkerTracker tracker(b.refs);
    const int total = b.options.quick ? 200 : 10000;
    cv::RNG rng = b.generator(3);

    // The app's other pictures.
    std::vector<Picture> others;
    const std::string root = std::string(MV_SOURCE_DIR) + "/scene/assets";
    for (const char* dir : {"ui", "ui/shapes", "frames", "ar"}) {
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(root + "/" + dir))
            if (e.path().extension() == ".png")
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const auto& f : files)
            if (auto p = loadPicture(f.string(), Alpha::Keep))
                others.push_back(std::move(*p));
    }
    // Look-alikes: the markers' own frame with other things inside, and the markers mirrored.
    const char* lookAlikeName[] = {"look-alike: a marker's quarters shuffled", "look-alike: a marker mirrored",
                                   "look-alike: black frame, random inside", "look-alike: black frame, random inside and a digit box"};
    auto lookAlike = [&](cv::RNG& r, int kind) {
        const int n = 480;
        cv::Mat g(n, n, CV_8U, cv::Scalar(b.palette.greys[0]));
        if (kind == 0) {
            // A marker's pieces shuffled: its quarters swapped and turned.
            const cv::Mat& src = b.markers[r.uniform(0, int(b.markers.size()))].picture.grey[0];
            for (int q = 0; q < 4; ++q) {
                cv::Mat piece = src(cv::Rect((q % 2) * 240, (q / 2) * 240, 240, 240)).clone();
                for (int t = r.uniform(0, 4); t > 0; --t)
                    cv::rotate(piece, piece, cv::ROTATE_90_CLOCKWISE);
                const int to = (q + r.uniform(1, 4)) % 4;
                piece.copyTo(g(cv::Rect((to % 2) * 240, (to / 2) * 240, 240, 240)));
            }
        } else if (kind == 1) {
            // A marker mirrored (printed the wrong way round).
            cv::flip(b.markers[r.uniform(0, int(b.markers.size()))].picture.grey[0], g, r.uniform(0, 2));
        } else {
            drawShapes(g, r, b.palette, r.uniform(10, 60));
            if (kind == 3) {
                // A digit box like the markers' own.
                cv::rectangle(g, cv::Rect(270, 325, 160, 105), cv::Scalar(20), cv::FILLED);
                cv::putText(g, fmt("%02d", r.uniform(10, 99)), cv::Point(285, 410), cv::FONT_HERSHEY_SIMPLEX, 2.6, cv::Scalar(240), 12);
            }
        }
        // The thick black frame.
        const int b = static_cast<int>(n * r.uniform(0.05, 0.09));
        cv::rectangle(g, cv::Rect(0, 0, n, n), cv::Scalar(r.uniform(10, 40)), 2 * b);
        if (kind != 1)
            cv::rectangle(g, cv::Rect(b / 2, b / 2, b * 2, b * 2), cv::Scalar(240), b / 3); // the corner mark
        return makePicture("look-alike", g, cv::Mat());
    };

    std::map<std::string, long> framesBy, fpBy;
    std::map<std::string, Series> msBy;
    long fp = 0;
    for (int i = 0; i < total; ++i) {
        const int kind = i % 4; // clutter, texture, look-alikes, the app's pictures
        const char* kindName[] = {"clutter", "texture", "look-alike squares", "the app's pictures"};
        // Clutter on shapes alone; texture frames on a texture or a pattern; the others on any.
        const Backdrop backdrop = kind == 1 ? Backdrop(rng.uniform(1, 3)) : kind == 0 ? Backdrop::Shapes : anyBackdrop(rng);
        cv::Mat img = makeBackground(cv::Size(k.width, k.height), rng, b.palette, backdrop);
        std::string sub = kindName[kind];
        if (kind >= 2) {
            const int count = rng.uniform(1, 4);
            const int la = rng.uniform(0, 4); // one kind of look-alike a frame
            if (kind == 2)
                sub = lookAlikeName[la];
            for (int c = 0; c < count; ++c) {
                const Picture pic = kind == 2 ? lookAlike(rng, la) : others[rng.uniform(0, int(others.size()))];
                const double w = rng.uniform(0.15, 0.6);
                const double h = w * pic.rows() / pic.cols();
                PlanePose pose;
                if (!placeMarker(std::max(w, h), rng.uniform(0.4, 2.5), rng.uniform(0.0, 60.0), rng, k, pose))
                    continue;
                drawPicture(img, pic, pictureToImage(pose, w, h, pic.cols(), pic.rows(), k), 2);
            }
        }
        applyNuisance(img, mildNuisance(rng), rng);
        b.seedTracker();
        const double t0 = threadMs();
        const auto seen = tracker.detect(img, k);
        const double ms = threadMs() - t0;
        msBy[sub].add(ms);
        b.totals.negativeMs.add(ms);
        ++framesBy[sub];
        int n = 0;
        for (const auto& s : seen)
            n += s.state != vision::State::None;
        if (n > 0) {
            fp += n;
            fpBy[sub] += n;
            b.misses.add("false-positive", img, fmt("%s frame; tracker: %s", sub.c_str(), describe(seen).c_str()), {}, seen);
        }
    }
    b.line("## Frames without a marker");
    b.line("");
    b.line("| kind | frames | false positives | ms median |");
    b.line("|---|---|---|---|");
    for (const auto& [kname, n] : framesBy)
        b.line(fmt("| %s | %ld | %ld | %.2f |", kname.c_str(), n, fpBy[kname], msBy[kname].median()));
    const double per10k = 10000.0 * fp / total;
    b.line(fmt("| all | %d | %ld (%.1f per 10,000 frames) | %.2f |", total, fp, per10k, b.totals.negativeMs.median()));
    b.line("");
    b.target("false positives per 10,000 frames without a marker", fmt("%.1f (%ld in %d)", per10k, fp, total), "<= 1", per10k <= 1,
             total >= 10000);
}

} // namespace visionbench
