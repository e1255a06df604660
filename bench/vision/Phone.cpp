// Pictures made the way a phone's camera makes them, at its sizes (640 x 480, 1280 x 720,
// 1920 x 1080): a marker printed on a white sheet lying on a cluttered surface, the light
// blurred (motion, defocus) and reflected (glare) before the sensor's noise and the tone curve
// (sRGB's 2.2) encode it, then JPEG; its rows read out one after another while the phone pans
// (rolling shutter). One condition at a time; the tracker and the plain ORB pipeline on the
// same pictures, each detection alone. The sheet also lies on real photographs when Debian's
// mate-backgrounds is installed (its nature pictures, GPL-2+); without it that row says so.
#include "bench/vision/BorderPipeline.h"
#include "bench/vision/OrbPipeline.h"
#include "bench/vision/Suites.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

namespace visionbench {

namespace {

struct Exposure {
    double motion = 0, defocus = 0; // pixels: the motion's length, the disc's radius
    double glare = 0;               // the reflection's peak, times the paper's white
    double gain = 1;                // above 1: over-exposed
    double curl = 0;                // degrees the sheet bends through across the marker (about the marker's up axis)
    // Rolling shutter: how far along x the bottom row was read beside the top one, as a share of
    // the height (a steady pan), and how much the pan sped up meanwhile (rows bowed by that share).
    double skew = 0, bend = 0;
    double motionAngle = NAN; // the motion blur's direction; NaN: any
    bool photo = false;       // the sheet on a real photograph instead of the synthetic clutter
};

constexpr const char* kPhotoFolder = "/usr/share/backgrounds/mate/nature";

struct Condition {
    const char* name;
    const char* key; // the misses' class
    std::function<Exposure(cv::RNG&)> make;
};

const std::vector<Condition>& conditions()
{
    static const std::vector<Condition> all{
        {"clean", "clean", [](cv::RNG&) { return Exposure{}; }},
        {"glare 1.5-4 x white over a side", "glare", [](cv::RNG& r) { return Exposure{0, 0, r.uniform(1.5, 4.0), 1}; }},
        {"mild glare 0.4-1.2 x white", "mild-glare", [](cv::RNG& r) { return Exposure{0, 0, r.uniform(0.4, 1.2), 1}; }},
        {"motion blur 5-15 px", "motion", [](cv::RNG& r) { return Exposure{r.uniform(5.0, 15.0), 0, 0, 1}; }},
        {"motion blur 15-40 px", "fast-motion", [](cv::RNG& r) { return Exposure{r.uniform(15.0, 40.0), 0, 0, 1}; }},
        {"defocus 2-8 px", "defocus", [](cv::RNG& r) { return Exposure{0, r.uniform(2.0, 8.0), 0, 1}; }},
        {"over-exposed 1.6 x", "over-exposed", [](cv::RNG&) { return Exposure{0, 0, 0, 1.6}; }},
        {"sheet curled 40-100 deg", "curl", [](cv::RNG& r) { return Exposure{0, 0, 0, 1, r.uniform(40.0, 100.0)}; }},
        {"rolling shutter, pan skewing 3-10 % of the height", "rolling-shutter",
         [](cv::RNG& r) {
             Exposure e;
             e.skew = r.uniform(0.03, 0.10) * (r.uniform(0, 2) ? 1 : -1);
             e.bend = r.uniform(-0.02, 0.02);
             e.motionAngle = 0; // blurred along the rows too (below: by the picture's size)
             return e;
         }},
        {"on real photographs", "photos", [](cv::RNG&) { return Exposure{.photo = true}; }},
    };
    return all;
}

cv::Mat toLinear(const cv::Mat& grey8)
{
    cv::Mat f;
    grey8.convertTo(f, CV_32F, 1 / 255.0);
    cv::pow(f, 2.2, f);
    return f;
}

// `picture` (linear) drawn at `corners` into `linear`, four times finer and averaged down.
void drawLinear(cv::Mat& linear, const cv::Mat& picture, const Quad& corners, double reflectance)
{
    constexpr int kSuper = 4;
    const float n = static_cast<float>(picture.cols);
    std::vector<cv::Point2f> to;
    for (const cv::Point2d& p : corners)
        to.emplace_back(static_cast<float>(p.x * kSuper), static_cast<float>(p.y * kSuper));
    const cv::Mat shift = (cv::Mat_<double>(3, 3) << 1, 0, -0.5, 0, 1, -0.5, 0, 0, 1), unshift = (cv::Mat_<double>(3, 3) << 1, 0, 0.5, 0, 1, 0.5, 0, 0, 1);
    const cv::Mat H = shift * cv::getPerspectiveTransform(std::vector<cv::Point2f>{{0, 0}, {n, 0}, {n, n}, {0, n}}, to) * unshift;
    cv::Mat big, cover, small, smallCover;
    cv::warpPerspective(picture, big, H, linear.size() * kSuper, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::warpPerspective(cv::Mat(picture.size(), CV_32F, cv::Scalar(1)), cover, H, linear.size() * kSuper, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                        cv::Scalar(0));
    cv::resize(big.mul(cover), small, linear.size(), 0, 0, cv::INTER_AREA);
    cv::resize(cover, smallCover, linear.size(), 0, 0, cv::INTER_AREA);
    linear = small * reflectance + linear.mul(1 - smallCover);
}

// `picture` printed on a sheet curled through `degrees` about the marker's up axis, drawn into
// `linear` where the flat sheet would have lain at `flat` (four times finer, averaged down): a
// cylinder seen from about three marker widths, its sides narrower, shorter and less lit. The
// corners the curled marker shows come back in `shown`.
void drawCurled(cv::Mat& linear, const cv::Mat& picture, const Quad& flat, double degrees, double reflectance, Quad& shown)
{
    constexpr int kSuper = 4;
    constexpr double kDistance = 3; // marker widths from the camera
    const double theta = degrees * CV_PI / 180, radius = 1 / theta;
    const auto shrink = [&](double phi) { return kDistance / (kDistance + radius * (1 - std::cos(phi))); };
    const std::vector<cv::Point2f> unit{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<cv::Point2f> to;
    for (const cv::Point2d& p : flat)
        to.emplace_back(static_cast<float>(p.x * kSuper), static_cast<float>(p.y * kSuper));
    const cv::Matx33d H(cv::getPerspectiveTransform(unit, to)), back = H.inv();
    const auto forward = [&](double u, double v) {
        const double phi = theta * (u - 0.5);
        const cv::Vec3d q = H * cv::Vec3d(0.5 + radius * std::sin(phi), 0.5 + (v - 0.5) * shrink(phi), 1);
        return cv::Point2d(q[0] / q[2], q[1] / q[2]) / kSuper;
    };
    shown = {forward(0, 0), forward(1, 0), forward(1, 1), forward(0, 1)};
    // Only the box round the sheet, on whole pixels of `linear`.
    cv::Rect box = cv::boundingRect(to);
    box.x = box.x / kSuper * kSuper;
    box.y = box.y / kSuper * kSuper;
    box.width = (box.width + 2 * kSuper) / kSuper * kSuper;
    box.height = (box.height + 2 * kSuper) / kSuper * kSuper;
    box &= cv::Rect(0, 0, linear.cols * kSuper, linear.rows * kSuper);
    const float n = static_cast<float>(picture.cols);
    cv::Mat mapX(box.size(), CV_32F), mapY(box.size(), CV_32F), cover(box.size(), CV_32F, cv::Scalar(0)), light(box.size(), CV_32F, cv::Scalar(0));
    for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x) {
            const cv::Vec3d q = back * cv::Vec3d(box.x + x + 0.5, box.y + y + 0.5, 1);
            const double across = (q[0] / q[2] - 0.5) / radius, up = q[1] / q[2];
            mapX.at<float>(y, x) = mapY.at<float>(y, x) = -1;
            if (std::abs(across) > std::sin(theta / 2))
                continue;
            const double phi = std::asin(across), u = 0.5 + phi / theta, v = 0.5 + (up - 0.5) / shrink(phi);
            if (u < 0 || u > 1 || v < 0 || v > 1)
                continue;
            mapX.at<float>(y, x) = static_cast<float>(u * n - 0.5);
            mapY.at<float>(y, x) = static_cast<float>(v * n - 0.5);
            cover.at<float>(y, x) = 1;
            light.at<float>(y, x) = static_cast<float>(0.7 + 0.3 * std::cos(phi));
        }
    cv::Mat big, small, smallCover;
    cv::remap(picture, big, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    const cv::Rect at(box.x / kSuper, box.y / kSuper, box.width / kSuper, box.height / kSuper);
    cv::resize(big.mul(cover).mul(light), small, at.size(), 0, 0, cv::INTER_AREA);
    cv::resize(cover, smallCover, at.size(), 0, 0, cv::INTER_AREA);
    cv::Mat region = linear(at);
    region = small * reflectance + region.mul(1 - smallCover);
}

// The sheet's real photographs, sorted by name; none when the package is not installed.
std::vector<cv::Mat> loadPhotos()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(kPhotoFolder, ec))
        if (entry.path().extension() == ".jpg")
            names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    std::vector<cv::Mat> photos;
    for (const std::string& name : names)
        if (cv::Mat grey = cv::imread(name, cv::IMREAD_GRAYSCALE); !grey.empty())
            photos.push_back(grey);
    return photos;
}

// A part of a photograph, as large as the picture's shape allows and at least half of it,
// scaled to `size`.
cv::Mat photoBackground(const std::vector<cv::Mat>& photos, cv::Size size, cv::RNG& rng)
{
    const cv::Mat& photo = photos[static_cast<std::size_t>(rng.uniform(0, static_cast<int>(photos.size())))];
    const double fit = std::min(double(photo.cols) / size.width, double(photo.rows) / size.height) * rng.uniform(0.5, 1.0);
    const cv::Size part(static_cast<int>(size.width * fit), static_cast<int>(size.height * fit));
    const cv::Rect at(rng.uniform(0, photo.cols - part.width + 1), rng.uniform(0, photo.rows - part.height + 1), part.width, part.height);
    cv::Mat out;
    cv::resize(photo(at), out, size, 0, 0, cv::INTER_AREA);
    return out;
}

// Where a row read out `y` pixels from the top shows what was at x: the pan's shift of that row.
double rowShift(double y, double rows, const Exposure& e)
{
    const double across = 2 * y / rows - 1; // -1 at the top, 1 at the bottom
    return rows * (e.skew * across / 2 + e.bend * across * across);
}

// The picture as a rolling shutter reads it while the phone pans, and its marker's corners.
void readRows(cv::Mat& linear, Quad& corners, const Exposure& e)
{
    cv::Mat mapX(linear.size(), CV_32F), mapY(linear.size(), CV_32F);
    for (int y = 0; y < linear.rows; ++y) {
        const double shift = rowShift(y + 0.5, linear.rows, e);
        for (int x = 0; x < linear.cols; ++x) {
            mapX.at<float>(y, x) = static_cast<float>(x - shift);
            mapY.at<float>(y, x) = static_cast<float>(y);
        }
    }
    cv::remap(cv::Mat(linear), linear, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    for (cv::Point2d& p : corners)
        p.x += rowShift(p.y, linear.rows, e);
}

// What the camera makes of the light: blur, glare at `glareAt`, noise, the tone curve, JPEG.
cv::Mat expose(cv::Mat linear, const Exposure& e, cv::Point2d glareAt, double glareReach, cv::RNG& rng)
{
    linear *= e.gain;
    if (e.motion > 0) {
        const int k = static_cast<int>(std::ceil(e.motion)) | 1;
        cv::Mat kernel = cv::Mat::zeros(k, k, CV_32F);
        const double a = std::isnan(e.motionAngle) ? rng.uniform(0.0, CV_PI) : e.motionAngle;
        const cv::Point2d c(k / 2.0, k / 2.0), d(std::cos(a) * e.motion / 2, std::sin(a) * e.motion / 2);
        cv::line(kernel, cv::Point(cvRound((c - d).x * 16), cvRound((c - d).y * 16)), cv::Point(cvRound((c + d).x * 16), cvRound((c + d).y * 16)),
                 cv::Scalar(1), 1, cv::LINE_AA, 4);
        kernel /= cv::sum(kernel)[0];
        cv::filter2D(linear, linear, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT);
    }
    if (e.defocus > 0) {
        const int r = static_cast<int>(std::ceil(e.defocus));
        cv::Mat kernel = cv::Mat::zeros(2 * r + 1, 2 * r + 1, CV_32F);
        cv::circle(kernel, cv::Point(r * 16, r * 16), static_cast<int>(e.defocus * 16), cv::Scalar(1), cv::FILLED, cv::LINE_AA, 4);
        kernel /= cv::sum(kernel)[0];
        cv::filter2D(linear, linear, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT);
    }
    if (e.glare > 0)
        for (int y = 0; y < linear.rows; ++y) {
            float* row = linear.ptr<float>(y);
            for (int x = 0; x < linear.cols; ++x) {
                const double dx = x + 0.5 - glareAt.x, dy = y + 0.5 - glareAt.y;
                row[x] += static_cast<float>(0.8 * e.glare * std::exp(-(dx * dx + dy * dy) / (glareReach * glareReach)));
            }
        }
    // Shot noise (as the light) and read noise.
    cv::Mat z(linear.size(), CV_32F), sd;
    rng.fill(z, cv::RNG::NORMAL, 0, 1);
    cv::sqrt(cv::max(linear, 0) * 0.0004 + 0.00001, sd);
    linear += z.mul(sd);
    cv::Mat encoded, grey;
    cv::pow(cv::max(linear, 0), 1 / 2.2, encoded);
    encoded.convertTo(grey, CV_8U, 255);
    std::vector<unsigned char> bytes;
    cv::imencode(".jpg", grey, bytes, {cv::IMWRITE_JPEG_QUALITY, 90});
    return cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
}

// One picture of the phone's: `marker` (linear; empty for none) on a white sheet over a
// cluttered surface, 25-60 % of the picture's height, exposed as `e` says. Where the marker is
// (or would be) comes back in `truth`, its side in `side`. The random draws are the same with
// and without a marker, so a picture without one is the same scene with the sheet blank.
cv::Mat picture(const Bench& b, const std::vector<cv::Mat>& photos, const cv::Mat& marker, const cv::Size& size, const Exposure& e, cv::RNG& rng,
                Quad& truth, double& side)
{
    side = rng.uniform(0.25, 0.6) * size.height;
    const double turn = rng.uniform(-0.5, 0.5);
    const cv::Point2d centre(size.width * (0.5 + rng.uniform(-0.2, 0.2)), size.height * (0.5 + rng.uniform(-0.15, 0.15)));
    const cv::Point2d u(std::cos(turn), std::sin(turn)), v(-u.y, u.x);
    const cv::Point2d unit[4] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
    for (int i = 0; i < 4; ++i)
        truth[static_cast<std::size_t>(i)] =
            centre + (u * unit[i].x + v * unit[i].y) * side + cv::Point2d(rng.uniform(-0.08, 0.08), rng.uniform(-0.08, 0.08)) * side;
    cv::Mat linear = toLinear(e.photo ? photoBackground(photos, size, rng) : makeBackground(size, rng, b.palette, anyBackdrop(rng))) * 0.7;
    std::vector<cv::Point> sheet;
    for (const cv::Point2d& p : truth)
        sheet.emplace_back(cvRound((centre + (p - centre) * 1.5).x * 16), cvRound((centre + (p - centre) * 1.5).y * 16));
    cv::fillConvexPoly(linear, sheet, cv::Scalar(0.8), cv::LINE_AA, 4);
    if (!marker.empty() && e.curl > 0) {
        const Quad flat = truth;
        drawCurled(linear, marker, flat, e.curl, 0.85, truth);
    } else if (!marker.empty()) {
        drawLinear(linear, marker, truth, 0.85);
    }
    if (e.skew != 0 || e.bend != 0)
        readRows(linear, truth, e);
    const int s = rng.uniform(0, 4);
    const cv::Point2d mid = (truth[static_cast<std::size_t>(s)] + truth[static_cast<std::size_t>((s + 1) % 4)]) * 0.5;
    return expose(linear, e, mid + (mid - centre) * 0.1, side * 0.3, rng);
}

// 0 the tracker, 1 the ORB pipeline, 2 the border pipeline.
struct Cell {
    Rate found[3];
    Rate tracking; // of the tracker's finds, those reported tracking
    Series corner[3], ms[3];
    int wrong[3] = {0, 0, 0};
};

// The tracker's and the border pipeline's times on the pictures where both found the marker.
struct SameFound {
    Series tracker, border;
};

} // namespace

void phone(Bench& b)
{
    cv::RNG rng = b.generator(8);
    const int per = b.options.quick ? 6 : 24;
    const bool judged = !b.options.quick;
    const std::vector<cv::Size> sizes{{640, 480}, {1280, 720}, {1920, 1080}};
    std::vector<cv::Mat> linearMarkers;
    for (const MarkerInfo& m : b.markers) {
        cv::Mat small;
        cv::resize(m.picture.grey[0], small, cv::Size(480, 480), 0, 0, cv::INTER_AREA);
        linearMarkers.push_back(toLinear(small));
    }
    vision::MarkerTracker tracker(b.refs);
    const OrbPipeline orb(b.refs);
    const BorderPipeline border(b.refs);
    std::map<int, SameFound> sameFound; // by picture height
    const std::vector<cv::Mat> photos = loadPhotos();

    b.line("## A phone's camera (the light blurred and reflected before noise, the tone curve and JPEG; beside the plain ORB and border pipelines)");
    b.line("");
    b.line(fmt("Each cell %d markers on a white sheet over a cluttered surface, 25-60 %% of the picture's height, each detected alone. "
               "Tracker / ORB + Hamming + MAGSAC + ECC / adaptive threshold + contours + approxPolyDP + cornerSubPix + warp + identify + IPPE.",
               per));
    b.line("");
    b.line("| condition | picture | found | corner median | ms median | wrong |");
    b.line("|---|---|---|---|---|---|");
    std::map<std::pair<std::string, int>, Cell> cells;
    for (const Condition& c : conditions())
        for (const cv::Size& size : sizes) {
            if (std::string(c.key) == "photos" && photos.empty()) {
                b.line(fmt("| %s | %d x %d | not run: no photographs in %s (Debian's mate-backgrounds) | | | |", c.name, size.width, size.height,
                           kPhotoFolder));
                continue;
            }
            Cell& cell = cells[{c.name, size.height}];
            for (int t = 0; t < per; ++t) {
                Exposure e = c.make(rng);
                // Each row exposed for a fifth of the read-out: blurred by a fifth of the skew.
                if (e.skew != 0)
                    e.motion = std::abs(e.skew) * size.height * 0.2;
                const int m = t % static_cast<int>(b.markers.size());
                Quad truth;
                double side = 0;
                const cv::Mat grey = picture(b, photos, linearMarkers[static_cast<std::size_t>(m)], size, e, rng, truth, side);
                const vision::Intrinsics k = vision::Intrinsics::fromVerticalFov(size.width, size.height, 60);
                const double tolerance = std::max(4.0, side / 10);
                auto judge = [&](int who, const std::string& name, const Quad& corners) {
                    if (name != b.refs[static_cast<std::size_t>(m)].name) {
                        ++cell.wrong[who];
                        return false;
                    }
                    double mean = 0;
                    for (int i = 0; i < 4; ++i)
                        mean += cv::norm(corners[static_cast<std::size_t>(i)] - truth[static_cast<std::size_t>(i)]) / 4;
                    if (mean >= tolerance)
                        return false;
                    for (int i = 0; i < 4; ++i)
                        cell.corner[who].add(cv::norm(corners[static_cast<std::size_t>(i)] - truth[static_cast<std::size_t>(i)]));
                    return true;
                };
                double t0 = threadMs();
                const std::vector<vision::Sighting> seen = tracker.detect(grey, k);
                cell.ms[0].add(threadMs() - t0);
                bool hit = false;
                for (const vision::Sighting& s : seen)
                    if (judge(0, s.name, s.corners)) {
                        hit = true;
                        cell.tracking.add(s.state == vision::State::Tracking);
                    }
                cell.found[0].add(hit);
                if (!hit)
                    b.misses.add("phone-" + std::string(c.key), grey,
                                 fmt("%s, %s at %d x %d, %.0f px a side", c.name, b.refs[static_cast<std::size_t>(m)].name.c_str(), size.width,
                                     size.height, side),
                                 {Truth{b.refs[static_cast<std::size_t>(m)].name, truth, {}}}, seen);
                t0 = threadMs();
                const auto other = orb.find(grey);
                cell.ms[1].add(threadMs() - t0);
                cell.found[1].add(other && judge(1, b.refs[static_cast<std::size_t>(other->reference)].name, other->corners));
                const double trackerMs = cell.ms[0].v.back();
                t0 = threadMs();
                const std::vector<BorderPipeline::Found> squares = border.find(grey, k);
                const double borderMs = threadMs() - t0;
                cell.ms[2].add(borderMs);
                bool borderHit = false;
                for (const BorderPipeline::Found& f : squares)
                    borderHit = judge(2, b.refs[static_cast<std::size_t>(f.reference)].name, f.corners) || borderHit;
                cell.found[2].add(borderHit);
                if (hit && borderHit) {
                    sameFound[size.height].tracker.add(trackerMs);
                    sameFound[size.height].border.add(borderMs);
                }
            }
            b.totals.wrong += cell.wrong[0];
            b.line(fmt("| %s | %d x %d | %s / %s / %s | %.2f / %.2f / %.2f px | %.1f / %.1f / %.1f | %d / %d / %d |", c.name, size.width, size.height,
                       pct(cell.found[0]).c_str(), pct(cell.found[1]).c_str(), pct(cell.found[2]).c_str(), cell.corner[0].median(),
                       cell.corner[1].median(), cell.corner[2].median(), cell.ms[0].median(), cell.ms[1].median(), cell.ms[2].median(), cell.wrong[0],
                       cell.wrong[1], cell.wrong[2]));
        }
    b.line("");
    b.line(fmt("Curled sheets reported tracking, of those the tracker found: %s / %s / %s at 480 / 720 / 1080 rows.",
               pct(cells[{"sheet curled 40-100 deg", 480}].tracking).c_str(), pct(cells[{"sheet curled 40-100 deg", 720}].tracking).c_str(),
               pct(cells[{"sheet curled 40-100 deg", 1080}].tracking).c_str()));
    b.line("");
    b.line("The same markers on the same pictures (every condition; the pictures where both the tracker and the border pipeline found the marker):");
    b.line("");
    b.line("| picture | pictures | tracker ms median | border pipeline ms median | ratio |");
    b.line("|---|---|---|---|---|");
    for (const auto& [height, same] : sameFound)
        b.line(fmt("| %d rows | %zu | %.2f | %.2f | %.2f |", height, same.tracker.v.size(), same.tracker.median(), same.border.median(),
                   same.tracker.median() / same.border.median()));
    b.line("");
    // The same scenes with the sheet blank: what a detection costs when there is nothing to find
    // (the camera pointed away), beside what it costs on the clean pictures with a marker.
    b.line("Without a marker (the clean condition's scenes, the sheet blank; each detected alone):");
    b.line("");
    b.line("| picture | pictures | false positives | ms median without a marker | with one (clean) | ratio |");
    b.line("|---|---|---|---|---|---|");
    cv::RNG blankRng = b.generator(9);
    std::map<int, double> blankRatio;
    for (const cv::Size& size : sizes) {
        Series ms;
        int falsePositives = 0;
        for (int t = 0; t < per; ++t) {
            Quad where;
            double side = 0;
            const cv::Mat grey = picture(b, photos, cv::Mat(), size, Exposure{}, blankRng, where, side);
            const double t0 = threadMs();
            const std::vector<vision::Sighting> seen = tracker.detect(grey, vision::Intrinsics::fromVerticalFov(size.width, size.height, 60));
            ms.add(threadMs() - t0);
            falsePositives += static_cast<int>(seen.size());
            if (!seen.empty())
                b.misses.add("phone-false-positive", grey, fmt("a blank sheet at %d x %d, %.0f px a side", size.width, size.height, side), {}, seen);
        }
        const double with = cells[{"clean", size.height}].ms[0].median();
        blankRatio[size.height] = ms.median() / with;
        b.line(fmt("| %d x %d | %zu | %d | %.2f | %.2f | %.2f |", size.width, size.height, ms.v.size(), falsePositives, ms.median(), with,
                   blankRatio[size.height]));
    }
    b.line("");
    for (const int height : {480, 720}) {
        SameFound& same = sameFound[height];
        const double ratio = same.tracker.median() / same.border.median();
        b.target(fmt("phone %dp: detection time against the plain border pipeline (same markers found)", height), fmt("%.2f x", ratio), "<= 1.0 x",
                 ratio <= 1.0, judged);
        b.target(fmt("phone %dp: detection without a marker against one with a marker (clean)", height), fmt("%.2f x", blankRatio[height]), "<= 1.0 x",
                 blankRatio[height] <= 1.0, judged);
    }
    const auto at720 = [&](const char* name) -> Cell& { return cells[{name, 720}]; };
    const Cell& glare = at720("glare 1.5-4 x white over a side");
    b.target("phone 720p: found under glare (1.5-4 x white)", pct(glare.found[0]), ">= 80 %", glare.found[0].percent() >= 80, judged);
    const Cell& mild = at720("mild glare 0.4-1.2 x white");
    b.target("phone 720p: found under mild glare", pct(mild.found[0]), ">= 95 %", mild.found[0].percent() >= 95, judged);
    const Cell& defocus = at720("defocus 2-8 px");
    b.target("phone 720p: found under defocus up to 8 px", pct(defocus.found[0]), ">= 60 %", defocus.found[0].percent() >= 60, judged);
    const Cell& motion = at720("motion blur 15-40 px");
    b.target("phone 720p: found under motion blur 15-40 px", pct(motion.found[0]), ">= 40 %", motion.found[0].percent() >= 40, judged);
    for (const char* name : {"motion blur 5-15 px", "defocus 2-8 px", "over-exposed 1.6 x"}) {
        const Cell& cell = at720(name);
        b.target(fmt("phone 720p: corner median, %s", name), fmt("%.2f px", cell.corner[0].median()), "< 1 px", cell.corner[0].median() < 1, judged);
    }
    const Cell& curled = at720("sheet curled 40-100 deg");
    b.target("phone 720p: curled sheets found reported tracking", pct(curled.tracking), ">= 90 %", curled.tracking.percent() >= 90, judged);
    for (const char* name : {"rolling shutter, pan skewing 3-10 % of the height", "on real photographs"}) {
        if (!cells.count({name, 720}))
            continue;
        const Cell& cell = at720(name);
        b.target(fmt("phone 720p: found, %s (the ORB pipeline's %s)", name, pct(cell.found[1]).c_str()), pct(cell.found[0]),
                 "at least the ORB pipeline's", cell.found[0].percent() >= cell.found[1].percent(), judged);
    }
    const Cell& full = cells[{"clean", 1080}];
    b.target("phone 1080p: detection median", fmt("%.1f ms", full.ms[0].median()), "< 12 ms", full.ms[0].median() < 12, judged);
}

} // namespace visionbench
