// The marker tracker judged on ground truth: synthetic views of every marker (distance,
// angle, blur, noise, lighting, JPEG, occlusion, cluttered backgrounds), frames without a
// marker, and camera paths followed through track(); each figure is compared with its
// target and the misses are saved as pictures for whoever tunes the tracker.
//
// Corner convention everywhere here, as in the tracker's sightings: picture coordinates with
// the origin at the top-left pixel's top-left corner (pixel (i, j) covers [i, i+1) x [j, j+1)),
// x right, y down. Camera frame: x right, y down, z forward, metres. A marker's pose: its
// centre and its axes (right, up, out of the picture's front) in the camera frame.
//
// One thread (OpenCV's own threads off), fixed seeds: the same figures on every run, apart
// from the timings, which are the CPU time of that thread (what the tracker costs, also when
// other programs share the machine).
//
//   mv_vision_bench [--quick] [--only PART] [--misses DIR] [--report FILE] [--seed N]
#include "platform/vision/Intrinsics.h"
#include "platform/vision/MarkerTracker.h"
#include "platform/sim/SimRoom.h"

#if __has_include("platform/sim/RoomRaster.h")
#include "platform/png/PngCodec.h"
#include "platform/sim/RoomRaster.h"
// Set to 1 when the compiler finds the rasterizer's header, to 0 otherwise. The value selects one
// of the two bodies of Bench::room further down: the measuring one, or a short one that reports
// the room as not measured. Both have to keep the same signature, since Bench::run takes the
// method's address in either build.
#define MV_BENCH_HAS_RASTER 1
#else
#define MV_BENCH_HAS_RASTER 0
#endif

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Radians in one degree: multiply degrees by it before a sine or a rotation, and divide radians by
// it to report degrees. 90 * kDeg is about 1.5708, and std::acos(0) / kDeg is 90.
constexpr double kDeg = kPi / 180.0;

// ---------------------------------------------------------------------------------------
// Small geometry

using Mat3 = cv::Matx33d;
using Vec3 = cv::Vec3d;

Vec3 unit(Vec3 v)
{
    // A vector shorter than 1e-12 comes back as it is instead of being divided by almost nothing.
    // The result is then not of unit length, so a caller whose vector may vanish has to test for
    // that itself, as lookAt and placeMarker do.
    const double n = cv::norm(v);
    return n > 1e-12 ? v * (1.0 / n) : v;
}

// Rotation by `angle` radians about the unit axis `a` (Rodrigues).
Mat3 rotation(Vec3 a, double angle)
{
    // cv::Rodrigues reads the angle from the vector's length and the axis from its direction,
    // hence unit axis times radians. Callers may pass an axis of any length, because it is
    // normalised here. A zero axis gives a zero vector and so the identity.
    cv::Vec3d r = unit(a) * angle;
    cv::Matx33d R;
    cv::Rodrigues(r, R);
    return R;
}

// The angle of the single turn that takes one set of axes to the other. The trace of a rotation is
// 1 + 2 cos(angle): for a quarter turn it is 1, c is 0 and the result 90. Rounding can push c a
// hair past 1 or -1, where acos would give NaN, hence the clamp.
double rotationDegrees(const Mat3& a, const Mat3& b)
{
    const Mat3 d = a.t() * b;
    const double c = std::clamp((cv::trace(d) - 1) / 2, -1.0, 1.0);
    return std::acos(c) / kDeg;
}

// A marker (or any flat picture) placed in front of the camera.
struct PlanePose {
    // The three columns are at right angles and right x up = out. With the camera's y pointing
    // down, an upright picture squarely facing the camera has right (1, 0, 0), up (0, -1, 0) and
    // out (0, 0, -1): its front looks back along the camera's z.
    Mat3 axes;     // columns: right, up, out (camera frame)
    Vec3 position; // centre, camera frame, metres
};

// Takes a camera-frame point to homogeneous picture coordinates: x / z * fx + cx and y / z * fy +
// cy after the division. The last row is (0, 0, 1), so the third component stays the depth z,
// which applyW relies on.
Mat3 cameraMatrix(const vision::Intrinsics& k) { return {k.fx, 0, k.cx, 0, k.fy, k.cy, 0, 0, 1}; }

// Picture pixel (s, t) (corner origin, `cols` x `rows` pixels covering `w` x `h` metres) to
// picture-in-camera pixel (corner origin).
Mat3 pictureToImage(const PlanePose& p, double w, double h, int cols, int rows, const vision::Intrinsics& k)
{
    // Picture pixels to metres on the plane, with the centre at the origin. s = 0 becomes -w / 2
    // and s = cols becomes w / 2; t = 0, the top row, becomes h / 2 and t = rows becomes -h / 2.
    // The minus is there because rows count downwards while the plane's axis points up.
    const Mat3 A(w / cols, 0, -w / 2, 0, -h / rows, h / 2, 0, 0, 1);
    // A point (a, b) on the plane lies at a * right + b * up + position in the camera frame. It
    // has no part along `out`, so that column is left out and the position takes its place, which
    // makes a 3 x 3 matrix enough for the whole mapping.
    const Mat3 M(p.axes(0, 0), p.axes(0, 1), p.position[0], p.axes(1, 0), p.axes(1, 1), p.position[1], p.axes(2, 0), p.axes(2, 1),
                 p.position[2]);
    // Read from the right: picture pixels to metres, metres to the camera frame, camera frame to
    // the picture. The scale of the product matters as well as its direction: the third component
    // it gives is the depth in metres, so multiplying the matrix by a factor would break the 0.05
    // m tests made with applyW.
    return cameraMatrix(k) * M * A;
}

// Applies the homography and divides by the third component. A point behind the camera has a
// negative one and still comes out as an ordinary looking pixel, so the sign has to be read with
// applyW wherever a point may lie there.
cv::Point2d apply(const Mat3& H, cv::Point2d p)
{
    const Vec3 q = H * Vec3(p.x, p.y, 1);
    return {q[0] / q[2], q[1] / q[2]};
}

// The divisor apply() uses. For a matrix from pictureToImage it is the point's depth along the
// camera's forward axis in metres: positive in front of the camera, zero in the plane of its
// centre, negative behind.
double applyW(const Mat3& H, cv::Point2d p) { return (H * Vec3(p.x, p.y, 1))[2]; }

// The order is top-left, top-right, bottom-right, bottom-left of the picture itself, whichever way
// it is turned in the view. Corners are later compared index by index with the tracker's, so this
// order is part of the contract and not a matter of taste.
std::array<cv::Point2d, 4> pictureCorners(const Mat3& H, int cols, int rows)
{
    return {apply(H, {0, 0}), apply(H, {double(cols), 0}), apply(H, {double(cols), double(rows)}), apply(H, {0, double(rows)})};
}

// Shortest of the four sides, the last one joining corner 3 back to corner 0. It is the cautious
// measure of how large a slanted marker appears: cornersMatch takes its tolerance from it.
double minSide(const std::array<cv::Point2d, 4>& c)
{
    double m = 1e18;
    for (int i = 0; i < 4; ++i)
        m = std::min(m, cv::norm(c[i] - c[(i + 1) % 4]));
    return m;
}

// Longest side, the one nearest the camera for a slanted picture. drawPicture chooses its level of
// detail from it, so the part drawn largest does not run short of pixels.
double maxSide(const std::array<cv::Point2d, 4>& c)
{
    double m = 0;
    for (int i = 0; i < 4; ++i)
        m = std::max(m, cv::norm(c[i] - c[(i + 1) % 4]));
    return m;
}

// True when all four corners keep at least `margin` pixels from the picture's borders; a corner
// exactly on the margin counts as inside. The quadrilateral is convex while it is in front of the
// camera, so its corners are enough to speak for all of it.
bool allInside(const std::array<cv::Point2d, 4>& c, cv::Size size, double margin)
{
    for (const auto& p : c)
        if (p.x < margin || p.y < margin || p.x > size.width - margin || p.y > size.height - margin)
            return false;
    return true;
}

// Between the picture's normal and the way from its centre to the camera.
double facingDegrees(const PlanePose& p)
{
    // 0 when the front looks straight at the camera's centre, 90 when it is seen edge-on, above 90
    // from behind. A marker at (0, 0, 2) with out (0, 0, -1) has toCamera (0, 0, -1), a dot
    // product of 1 and so 0 degrees. Off the optical axis a marker parallel to the picture plane
    // gives more than 0.
    const Vec3 toCamera = unit(-p.position);
    const Vec3 out(p.axes(0, 2), p.axes(1, 2), p.axes(2, 2));
    return std::acos(std::clamp(out.dot(toCamera), -1.0, 1.0)) / kDeg;
}

// ---------------------------------------------------------------------------------------
// Statistics

struct Series {
    std::vector<double> v;
    void add(double x) { v.push_back(x); }
    bool empty() const { return v.empty(); }
    // Interpolates between the two nearest ranks of the sorted samples. For {1, 2, 3, 4} and q =
    // 0.5 the position is 1.5, halfway between 2 and 3, giving 2.5. With q = 1 there is no next
    // sample and the last one is returned.
    double quantile(double q) const
    {
        // NaN stands for "no samples". It prints as nan, and a comparison such as `<= 8` with it
        // is false, so a target judged on an empty series does not pass by accident.
        if (v.empty())
            return NAN;
        // Sorts a copy, so the samples keep the order they were added in and the method can be
        // const. Each call sorts afresh, which is fine for a report but not for use inside a loop
        // over frames.
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        const double at = q * (s.size() - 1);
        const std::size_t i = static_cast<std::size_t>(at);
        const double f = at - i;
        return i + 1 < s.size() ? s[i] * (1 - f) + s[i + 1] * f : s[i];
    }
    double median() const { return quantile(0.5); }
    double p95() const { return quantile(0.95); }
};

struct Rate {
    // The order of these two matters: the sequences build a rate directly as Rate{tracked,
    // ruleTracked}, hits first and total second.
    long hit = 0, total = 0;
    void add(bool h)
    {
        hit += h;
        ++total;
    }
    // NaN when nothing was counted, for the same reason as in Series: a `>=` test against it is
    // false. pct() checks the total first and prints a dash instead.
    double percent() const { return total ? 100.0 * hit / total : NAN; }
};

// The attribute lets the compiler check each call's arguments against its format, counting from
// argument 1 for the format and 2 for the first value. A std::string cannot be passed for %s; its
// c_str() has to be.
std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...)
{
    // A result longer than 1023 characters is cut, and vsnprintf still ends it with a zero. Text
    // of unknown length, such as the index of all misses, is therefore joined with + and not run
    // through one call.
    char buf[1024];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

// The percent sign is doubled because it stands in a format. The string returned holds a single
// one, so it may be handed on as an argument for %s but must not itself be used as a format.
std::string pct(const Rate& r) { return r.total ? fmt("%.1f %%", r.percent()) : std::string("-"); }

// ---------------------------------------------------------------------------------------
// Pictures and drawing

// A picture ready to be drawn at any size: grey, an optional alpha, and halvings of both so
// that a small view is drawn from a level that does not skip pixels.
struct Picture {
    std::string name;
    // grey[i] and alpha[i] have the same size at each level, so one level number serves both.
    // Copying a Picture copies the matrix headers and shares the pixels: cheap, but drawing into
    // one copy's pixels would show in the others.
    std::vector<cv::Mat> grey, alpha; // level 0 is the original
    int cols() const { return grey[0].cols; }
    int rows() const { return grey[0].rows; }
};

Picture makePicture(std::string name, const cv::Mat& grey, const cv::Mat& alpha)
{
    Picture p;
    p.name = std::move(name);
    p.grey.push_back(grey);
    // Without an alpha channel the picture is opaque throughout. Giving it a real plane of 255
    // lets drawPicture treat both sorts alike, with no special case.
    p.alpha.push_back(alpha.empty() ? cv::Mat(grey.size(), CV_8U, cv::Scalar(255)) : alpha);
    // Halves until one side is below 16: a 480 x 480 picture gets 480, 240, 120, 60, 30 and 15,
    // six levels. INTER_AREA averages the pixels it merges, so fine detail fades into grey instead
    // of flickering. An odd side is rounded up, so a level's exact scale has to be taken from its
    // size and not from a power of two.
    while (p.grey.back().cols >= 16 && p.grey.back().rows >= 16) {
        cv::Mat g, a;
        const cv::Size half((p.grey.back().cols + 1) / 2, (p.grey.back().rows + 1) / 2);
        cv::resize(p.grey.back(), g, half, 0, 0, cv::INTER_AREA);
        cv::resize(p.alpha.back(), a, half, 0, 0, cv::INTER_AREA);
        p.grey.push_back(g);
        p.alpha.push_back(a);
    }
    return p;
}

// Turns a file of one, three or four channels and 8 or 16 bits into the single 8-bit grey plane
// the drawing code expects. An unreadable file gives nullopt, and the caller decides: load() gives
// up, negatives() leaves the picture out.
std::optional<Picture> loadPicture(const std::string& path, bool keepAlpha)
{
    // IMREAD_UNCHANGED keeps the fourth channel and the 16-bit depth, both of which the default
    // flag would drop before they could be looked at.
    cv::Mat raw = cv::imread(path, cv::IMREAD_UNCHANGED);
    if (raw.empty())
        return std::nullopt;
    cv::Mat grey, alpha;
    if (raw.channels() == 4) {
        cv::cvtColor(raw, grey, cv::COLOR_BGRA2GRAY);
        if (keepAlpha)
            cv::extractChannel(raw, alpha, 3);
    } else if (raw.channels() == 3) {
        cv::cvtColor(raw, grey, cv::COLOR_BGR2GRAY);
    } else {
        grey = raw;
    }
    // Maps 16 bits to 8 with both ends exact: 65535 / 257 is 255 and 0 stays 0. Dividing by 256
    // would rely on rounding and saturation for pure white.
    if (grey.depth() != CV_8U)
        grey.convertTo(grey, CV_8U, 1.0 / 257);
    if (!alpha.empty() && alpha.depth() != CV_8U)
        alpha.convertTo(alpha, CV_8U, 1.0 / 257);
    return makePicture(fs::path(path).stem().string(), grey, alpha);
}

// Building blocks for chains of homographies. In a product the rightmost one acts first, so
// translate(a, b) * scale(s, s) scales and then shifts. Neither changes the third component, so
// depth signs survive them.
Mat3 translate(double x, double y) { return {1, 0, x, 0, 1, y, 0, 0, 1}; }
Mat3 scale(double sx, double sy) { return {sx, 0, 0, 0, sy, 0, 0, 0, 1}; }

// Draws `pic` into `canvas` through H (level-0 picture pixels to canvas pixels, both corner
// origin). The picture is warped at `ss` times the canvas resolution and averaged down, so its
// edges are where the geometry puts them to a small fraction of a pixel.
void drawPicture(cv::Mat& canvas, const Picture& pic, const Mat3& H, int ss = 4)
{
    const int N0 = pic.cols(), M0 = pic.rows();
    const auto c = pictureCorners(H, N0, M0);
    // One corner at or behind the camera's plane is enough to skip the picture: its projection
    // would wrap round through infinity and the bounding box below would mean nothing. The corners
    // computed just above are not used until this test has passed.
    for (int i = 0; i < 4; ++i)
        if (applyW(H, i == 0 ? cv::Point2d(0, 0) : i == 1 ? cv::Point2d(N0, 0) : i == 2 ? cv::Point2d(N0, M0) : cv::Point2d(0, M0)) <= 0)
            return; // behind the camera
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (const auto& p : c) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    // The bounding box of the projected corners with a pixel to spare on each side for partly
    // covered edge pixels, then cut to the canvas. Work is limited to this box, and a picture
    // wholly outside the canvas leaves an empty one and returns at once.
    cv::Rect box(static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1, 0, 0);
    box.width = static_cast<int>(std::ceil(x1)) + 1 - box.x;
    box.height = static_cast<int>(std::ceil(y1)) + 1 - box.y;
    box &= cv::Rect(0, 0, canvas.cols, canvas.rows);
    if (box.width <= 0 || box.height <= 0)
        return;
    // The finest level not finer than needed.
    const double extent = ss * maxSide(c);
    // Moves to a coarser level while the next one still has at least as many pixels along its
    // longer side as the enlarged drawing needs. A 480 px picture drawn 50 px wide with ss = 4
    // needs 200: the 240 level will do, the 120 level will not, so level 1 is used.
    int level = 0;
    while (level + 1 < static_cast<int>(pic.grey.size()) && std::max(pic.grey[level + 1].cols, pic.grey[level + 1].rows) >= extent)
        ++level;
    const cv::Mat& src = pic.grey[level];
    const cv::Mat& srcA = pic.alpha[level];
    // Pixels of the chosen level back to level-0 pixels, which H expects. The ratio is taken from
    // the real sizes, because halving an odd side rounds up: a 15 pixel level halves to 8, a
    // factor of 1.875 and not 2.
    const Mat3 fromLevel = scale(double(N0) / src.cols, double(M0) / src.rows);
    // From the right: level pixels to original pixels, to canvas pixels, to pixels of the box, to
    // samples ss times as fine. The shift comes before the enlargement, as the box's corner is
    // given in canvas pixels. The half-pixel shifts below are applied last, in sample units on one
    // side and level pixels on the other.
    const Mat3 H4 = scale(ss, ss) * translate(-box.x, -box.y) * H * fromLevel;
    // OpenCV warps between pixel centres.
    const Mat3 Hcv = translate(-0.5, -0.5) * H4 * translate(0.5, 0.5);
    cv::Mat warped, mask;
    const cv::Size big(box.width * ss, box.height * ss);
    // Past its edge the picture repeats its border pixels, while the mask in the next call falls
    // to 0. The mask alone then decides where the picture ends, and no black from outside is mixed
    // into its rim.
    cv::warpPerspective(src, warped, cv::Mat(Hcv), big, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::warpPerspective(srcA, mask, cv::Mat(Hcv), big, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    // The surface under it is one value over each block of ss x ss samples, so the block's
    // average is avg(picture * cover) + surface * (1 - avg(cover)).
    cv::Mat wf, mf, wm, wmSmall, mSmall;
    warped.convertTo(wf, CV_32F);
    mask.convertTo(mf, CV_32F, 1.0 / 255);
    // The picture is weighted by its cover before the averaging, so samples outside it add nothing
    // to the sum. Averaging first and weighting afterwards would let the repeated border colour
    // leak into partly covered pixels.
    cv::multiply(wf, mf, wm);
    cv::resize(wm, wmSmall, box.size(), 0, 0, cv::INTER_AREA);
    cv::resize(mf, mSmall, box.size(), 0, 0, cv::INTER_AREA);
    cv::Mat bg;
    canvas(box).convertTo(bg, CV_32F);
    // For a pixel half covered by grey 20 on a surface of 200, wmSmall is 10 and mSmall is 0.5, so
    // the result is 10 + 200 * 0.5 = 110.
    cv::Mat small = wmSmall + bg.mul(1.0f - mSmall);
    // Writes straight into the canvas: canvas(box) is a view of its pixels, and since size and
    // type already match, convertTo keeps that memory. The canvas has to be 8-bit with one
    // channel, otherwise the view would be given new memory and the canvas would stay as it was.
    small.convertTo(canvas(box), CV_8U);
}

// ---------------------------------------------------------------------------------------
// Backgrounds: clutter in the markers' own palette, and textures

struct Palette {
    // Duplicates are allowed and make a grey proportionally more likely in pick(). The first entry
    // is the commonest grey of the markers, which the look-alikes use as their base colour.
    std::vector<int> greys;
    int pick(cv::RNG& rng) const { return greys[rng.uniform(0, static_cast<int>(greys.size()))]; }
    int pickLight(cv::RNG& rng) const
    {
        // Draws again until the grey is at least 100. It comes to an end because makePalette
        // appends the room's greys, the darkest of which is 107; a palette without such an entry
        // would loop for ever.
        for (;;)
            if (const int g = pick(rng); g >= 100)
                return g;
    }
};

Palette makePalette(const std::vector<Picture>& markers)
{
    // The markers' colours as the tracker sees them: the commonest grey levels of their pictures.
    Palette p;
    // A histogram over all the markers, taking a ninth of the pixels (each third one both ways),
    // which is plenty to rank large flat areas.
    std::vector<int> hist(256, 0);
    for (const Picture& m : markers)
        for (int y = 0; y < m.rows(); y += 3)
            for (int x = 0; x < m.cols(); x += 3)
                ++hist[m.grey[0].at<unsigned char>(y, x)];
    std::vector<int> order(256);
    for (int i = 0; i < 256; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return hist[a] > hist[b]; });
    for (int i : order) {
        // A grey within 5 levels of one already chosen is passed over. Otherwise slight variations
        // of one large colour would fill the six places: with 20 chosen, 25 is skipped and 26 is
        // accepted.
        bool near = false;
        for (int g : p.greys)
            near = near || std::abs(g - i) < 6;
        if (!near)
            p.greys.push_back(i);
        if (p.greys.size() >= 6)
            break;
    }
    for (int g : {216, 207, 194, 200, 154, 107}) // the room's walls, floor and furniture
        p.greys.push_back(g);
    return p;
}

// Random values on a coarse grid, enlarged smoothly: `cell` is the size of a blotch in pixels and
// `stretch` makes blotches longer from left to right. The result is a float field around 0 with a
// spread of about 1, which the caller multiplies by an amplitude in grey levels. At least two grid
// cells each way leave something to interpolate.
cv::Mat noiseTexture(cv::Size size, cv::RNG& rng, double cell, double stretch)
{
    cv::Mat small(std::max(2, int(size.height / cell)), std::max(2, int(size.width / (cell * stretch))), CV_32F);
    rng.fill(small, cv::RNG::NORMAL, 0, 1);
    cv::Mat big;
    cv::resize(small, big, size, 0, 0, cv::INTER_CUBIC);
    return big;
}

void drawShapes(cv::Mat& img, cv::RNG& rng, const Palette& pal, int count)
{
    const int W = img.cols, H = img.rows;
    for (int i = 0; i < count; ++i) {
        const cv::Scalar col(pal.pick(rng));
        // Centres may fall up to 20 pixels outside, so some shapes are cut off by the picture's
        // border.
        const cv::Point c(rng.uniform(-20, W + 20), rng.uniform(-20, H + 20));
        // The logarithm of the size is uniform, so each doubling is about equally likely, from 4
        // pixels to 35 % of the height (168 for 480 rows). A plain uniform draw would give mostly
        // large shapes and few of the small ones.
        const int r = static_cast<int>(std::exp(rng.uniform(std::log(4.0), std::log(H * 0.35))));
        // The upper bound of rng.uniform is exclusive, so this gives 0 to 6 and `default` stands
        // for 6 alone. Adding a case means raising the bound too.
        switch (rng.uniform(0, 7)) {
        case 0: cv::circle(img, c, r, col, cv::FILLED, cv::LINE_AA); break;
        case 1: cv::circle(img, c, r, col, std::max(2, r / 4), cv::LINE_AA); break;
        case 2: {
            cv::RotatedRect rr(c, cv::Size2f(float(r * 2), float(r * rng.uniform(0.3, 2.0))), float(rng.uniform(0.0, 180.0)));
            cv::Point2f p[4];
            rr.points(p);
            std::vector<cv::Point> poly(p, p + 4);
            cv::fillConvexPoly(img, poly, col, cv::LINE_AA);
            break;
        }
        case 3: {
            std::vector<cv::Point> tri;
            for (int k = 0; k < 3; ++k)
                tri.emplace_back(c.x + rng.uniform(-r, r + 1), c.y + rng.uniform(-r, r + 1));
            cv::fillConvexPoly(img, tri, col, cv::LINE_AA);
            break;
        }
        case 4: {
            const cv::Point d(rng.uniform(-2 * r, 2 * r + 1), rng.uniform(-2 * r, 2 * r + 1));
            cv::line(img, c, c + d, col, rng.uniform(2, 14), cv::LINE_AA);
            break;
        }
        case 5:
            cv::ellipse(img, c, cv::Size(r, r), rng.uniform(0.0, 360.0), 0, rng.uniform(60.0, 300.0), col, std::max(2, r / 5),
                        cv::LINE_AA);
            break;
        default: {
            // A dark-framed rectangle: pictures on walls, screens, windows.
            const cv::Rect rc(c.x, c.y, r * 2, int(r * rng.uniform(0.6, 1.6)));
            // Filled first and outlined second, so the dark frame lies on top of the filling. It
            // is a quadrilateral with a dark border, and so close in structure to a marker's
            // outline.
            cv::rectangle(img, rc, cv::Scalar(pal.pick(rng)), cv::FILLED);
            cv::rectangle(img, rc, cv::Scalar(rng.uniform(10, 60)), std::max(2, r / 6));
            break;
        }
        }
    }
}

// kind 0: shapes on a light base; 1: texture (grain, noise); 2: regular patterns
// (stripes, checks, bricks, tiles); 3: texture with shapes over it.
cv::Mat makeBackground(cv::Size size, cv::RNG& rng, const Palette& pal, int kind)
{
    // Walls, floors and furniture are lighter than the markers' black frame; a marker on a
    // black surface has no outer edge at all, and is a nuisance of its own.
    cv::Mat img(size, CV_8U, cv::Scalar(pal.pickLight(rng)));
    if (kind == 1 || kind == 3) {
        const double cell = std::exp(rng.uniform(std::log(2.0), std::log(60.0)));
        // Half of the textures have round blotches, the other half streaks 3 to 12 times as long
        // as they are high.
        cv::Mat t = noiseTexture(size, rng, cell, rng.uniform(0, 2) ? 1.0 : rng.uniform(3.0, 12.0));
        cv::Mat f;
        img.convertTo(f, CV_32F);
        // Added in floating point, with an amplitude of 4 to 25 grey levels, and clipped to 0..255
        // in the conversion that follows.
        f += t * rng.uniform(4.0, 25.0);
        f.convertTo(img, CV_8U);
    }
    if (kind == 2) {
        const int a = pal.pick(rng), b = pal.pickLight(rng);
        const int period = rng.uniform(6, 80);
        const double angle = rng.uniform(0.0, kPi);
        const int pattern = rng.uniform(0, 3);
        for (int y = 0; y < size.height; ++y) {
            unsigned char* row = img.ptr<unsigned char>(y);
            for (int x = 0; x < size.width; ++x) {
                // The pixel's coordinates along and across the pattern's own direction, so
                // stripes, checks and bricks can lie at any angle.
                const double u = x * std::cos(angle) + y * std::sin(angle), v = -x * std::sin(angle) + y * std::cos(angle);
                // std::floor numbers the cells evenly through zero. A plain cast would round -0.5
                // and 0.5 both to 0 and make the stripe at the origin twice as wide. The tests
                // below compare `% 2` with 0 because it is -1, not 1, for negative odd numbers.
                const int iu = static_cast<int>(std::floor(u / period)), iv = static_cast<int>(std::floor(v / period));
                bool on = false;
                if (pattern == 0)
                    on = iu % 2 == 0;
                else if (pattern == 1)
                    on = (iu + iv) % 2 == 0;
                else { // bricks: mortar lines
                    // A brick is two periods long and one high. Odd rows are shifted by one
                    // period, half a brick, so the upright joints alternate from row to row. The
                    // joints are the pixels less than 3 from a multiple of the spacing.
                    const double bu = u + (iv % 2 ? period : 0);
                    on = std::fmod(std::abs(v), period) < 3 || std::fmod(std::abs(bu), 2.0 * period) < 3;
                }
                row[x] = static_cast<unsigned char>(on ? a : b);
            }
        }
        cv::GaussianBlur(img, img, cv::Size(0, 0), 0.7);
    }
    // 15 to 69 shapes when they are the whole background, 5 to 24 when they lie over a texture
    // that should still be seen between them.
    if (kind == 0 || kind == 3)
        drawShapes(img, rng, pal, kind == 0 ? rng.uniform(15, 70) : rng.uniform(5, 25));
    return img;
}

// How much of a thin ring just outside the marker's outline is dark in `surround` (the picture
// before the marker is drawn): dark things touching the black frame change its outline.
double darkAround(const cv::Mat& surround, const std::array<cv::Point2d, 4>& corners)
{
    // OpenCV takes polygon points in sixteenths of a pixel here (4 bits of fraction) and measures
    // from pixel centres. Multiplying by 16 and taking off 8, half a pixel, converts from the
    // corner origin: x = 10 becomes 152 / 16 = 9.5.
    std::vector<cv::Point> poly;
    for (const auto& c : corners)
        poly.emplace_back(cvRound(c.x * 16 - 8), cvRound(c.y * 16 - 8));
    cv::Rect box = cv::boundingRect(std::vector<cv::Point>{poly[0] / 16, poly[1] / 16, poly[2] / 16, poly[3] / 16});
    // Six pixels of room all round, more than the three the outline grows by, so the ring is not
    // cut off by the box unless the picture itself ends there. Without overlap with the picture
    // the answer is 0, which counts as a clear outline.
    box = cv::Rect(box.x - 6, box.y - 6, box.width + 12, box.height + 12) & cv::Rect(0, 0, surround.cols, surround.rows);
    if (box.area() <= 0)
        return 0;
    cv::Mat inside = cv::Mat::zeros(surround.size(), CV_8U), grown;
    cv::fillConvexPoly(inside, poly, cv::Scalar(255), cv::LINE_8, 4);
    // A 7 x 7 ellipse reaches 3 pixels from its centre, so the grown shape less the original
    // leaves a ring about 3 pixels wide just outside the marker.
    cv::dilate(inside(box), grown, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(7, 7)));
    const cv::Mat ring = grown & ~inside(box);
    // Darker than the surface round it by enough for a local threshold to take it for the frame.
    std::vector<unsigned char> values;
    for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x)
            if (ring.at<unsigned char>(y, x))
                values.push_back(surround(box).at<unsigned char>(y, x));
    if (values.empty())
        return 0;
    std::vector<unsigned char> sorted = values;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() * 8 / 10, sorted.end());
    // The 80th percentile of the ring stands for the surface's brightness: it stays on the light
    // surface even when a good part of the ring is dark, where a mean would be dragged down.
    const int surface = sorted[sorted.size() * 8 / 10];
    long dark = 0;
    // Dark means below 110 and at least 25 under the surface, or at least 40 under it whatever its
    // level. On a surface of 200 the second limit rules and 159 is dark; on one of 120 the limits
    // are 95 and 80, so 94 is dark and 96 is not.
    for (unsigned char v : values)
        dark += v < std::min(110, surface - 25) || v < surface - 40;
    // A share from 0 to 1. The callers take less than 0.005 as "outline clear" and split their
    // figures at that value, so changing the ring or the limits moves views from one column of the
    // report to the other.
    return double(dark) / values.size();
}

// ---------------------------------------------------------------------------------------
// What a camera does to a picture

struct Nuisance {
    // A default Nuisance changes nothing: zero strengths and a gain of 1. The one-at-a-time rows
    // depend on that, since each sets a single strength and leaves the others alone.
    double blur = 0;                     // Gaussian sigma, pixels
    double motion = 0, motionAngle = 0;  // motion-blur length (pixels) and direction (radians)
    double noise = 0;                    // Gaussian noise sigma, grey levels
    double gain = 1, offset = 0;         // exposure
    double gradient = 0, gradientAngle = 0; // lighting falling off across the picture (fraction)
    int jpeg = 0;                        // quality; 0 none

    std::string describe() const
    {
        std::string s;
        if (blur > 0)
            s += fmt("blur %.1f px, ", blur);
        if (motion > 0)
            s += fmt("motion blur %.0f px, ", motion);
        if (noise > 0)
            s += fmt("noise %.0f, ", noise);
        if (gain != 1 || offset != 0)
            s += fmt("gain %.2f%+.0f, ", gain, offset);
        if (gradient > 0)
            s += fmt("gradient %.0f %%, ", gradient * 100);
        if (jpeg > 0)
            s += fmt("JPEG q%d, ", jpeg);
        if (s.empty())
            return "clean";
        // Each piece above ends in a comma and a space, so the last two characters are taken off.
        // The empty case has to return before this, or the new size would wrap round.
        s.resize(s.size() - 2);
        return s;
    }
};

// A camera's everyday faults, mild: what every synthetic view gets.
Nuisance mildNuisance(cv::RNG& rng)
{
    // The values come from the caller's generator in a fixed order. Adding, removing or swapping a
    // draw shifts all the random numbers after it, so the cases of a given seed change and figures
    // from before and after can no longer be compared case by case.
    Nuisance n;
    n.blur = rng.uniform(0.0, 0.8);
    n.noise = rng.uniform(0.0, 3.0);
    n.gain = rng.uniform(0.7, 1.15);
    n.offset = rng.uniform(-10.0, 10.0);
    n.gradient = rng.uniform(0.0, 0.25);
    n.gradientAngle = rng.uniform(0.0, 2 * kPi);
    // Half of the pictures go through JPEG, at quality 70 to 95; the other half are left
    // uncompressed.
    n.jpeg = rng.uniform(0, 2) ? rng.uniform(70, 96) : 0;
    return n;
}

// The order follows a camera: light on the scene, then blur of the optics and the movement, then
// sensor noise, then rounding to 8 bits and compression. Noise added before the blur would be
// smoothed away. Everything stays in floating point up to the rounding, so a bright spot is
// clipped once and not at each step.
void applyNuisance(cv::Mat& grey, const Nuisance& n, cv::RNG& rng)
{
    cv::Mat f;
    grey.convertTo(f, CV_32F);
    if (n.gain != 1 || n.offset != 0 || n.gradient > 0) {
        const double ca = std::cos(n.gradientAngle), sa = std::sin(n.gradientAngle);
        const double half = 0.5 * std::hypot(grey.cols, grey.rows);
        for (int y = 0; y < f.rows; ++y) {
            float* row = f.ptr<float>(y);
            for (int x = 0; x < f.cols; ++x) {
                const double along = ((x - f.cols / 2.0) * ca + (y - f.rows / 2.0) * sa) / half; // -1..1
                // The light falls evenly along the gradient's direction, from `gain` at one end of
                // the diagonal to gain * (1 - gradient) at the other. With gain 1 and gradient 0.5
                // that is 1.0, then 0.75 in the middle and 0.5 at the far corner.
                const double light = n.gain * (1 - n.gradient * 0.5 * (1 + along));
                row[x] = static_cast<float>(row[x] * light + n.offset);
            }
        }
    }
    if (n.blur > 0)
        cv::GaussianBlur(f, f, cv::Size(0, 0), n.blur);
    if (n.motion > 0) {
        // The smallest odd size that holds the streak: 9 pixels give 9, and 3.2 is rounded up to 4
        // and then made 5. An odd kernel has a middle pixel for the filter to anchor on.
        const int k = static_cast<int>(std::ceil(n.motion)) | 1;
        cv::Mat kernel = cv::Mat::zeros(k, k, CV_32F);
        const cv::Point2d c(k / 2.0, k / 2.0), d(std::cos(n.motionAngle) * n.motion / 2, std::sin(n.motionAngle) * n.motion / 2);
        cv::line(kernel, cv::Point(cvRound((c - d).x * 16), cvRound((c - d).y * 16)), cv::Point(cvRound((c + d).x * 16), cvRound((c + d).y * 16)),
                 cv::Scalar(1), 1, cv::LINE_AA, 4);
        // The weights are made to add up to 1, so the blur keeps the picture's brightness.
        kernel /= cv::sum(kernel)[0];
        cv::filter2D(f, f, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT);
    }
    if (n.noise > 0) {
        cv::Mat z(f.size(), CV_32F);
        rng.fill(z, cv::RNG::NORMAL, 0, n.noise);
        f += z;
    }
    f.convertTo(grey, CV_8U); // saturates
    if (n.jpeg > 0) {
        std::vector<unsigned char> bytes;
        // A real encode and decode, so the picture carries true block and ringing patterns. `grey`
        // then refers to new memory of the same size; another header that shared the old pixels
        // would no longer follow it.
        cv::imencode(".jpg", grey, bytes, {cv::IMWRITE_JPEG_QUALITY, n.jpeg});
        grey = cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
    }
}

// ---------------------------------------------------------------------------------------
// Occluders: something between the camera and the marker, covering a known fraction of it

enum class Cover { None, Edge, Corner, Centre };
// These words become part of table labels and of the class names that misses are filed under, so
// changing one also renames the saved pictures.
const char* coverWord(Cover c)
{
    switch (c) {
    case Cover::Edge: return "edge";
    case Cover::Corner: return "corner";
    case Cover::Centre: return "centre";
    case Cover::None: break;
    }
    return "none";
}

// Draws an occluder over the picture drawn through H (picture `n` pixels a side), hiding the
// fraction `f` of the picture's area: a band over one edge, a square over a corner (both
// reaching out beyond the marker, as a hand or an object would) or a disc in the middle.
void drawOccluder(cv::Mat& img, const Mat3& H, int n, Cover kind, double f, cv::RNG& rng, const Palette& pal)
{
    std::vector<cv::Point2d> poly; // picture pixels
    const double N = n;
    // How far the occluder reaches beyond the marker: 5 to 40 % of its side. This part lies
    // outside the picture and so does not count towards the covered fraction.
    const double out = rng.uniform(0.05, 0.4) * N;
    if (kind == Cover::Edge) {
        // A band across the full width covers f * N * N pixels when it is f * N deep: a fifth of
        // the marker for f = 0.2.
        const double d = f * N;
        poly = {{-out, -out}, {N + out, -out}, {N + out, d}, {-out, d}};
    } else if (kind == Cover::Corner) {
        // A square's area grows with the square of its side, hence the root: f = 0.25 covers half
        // of the width and half of the height.
        const double s = std::sqrt(f) * N;
        poly = {{-out, -out}, {s, -out}, {s, s}, {-out, s}};
    } else {
        // From pi * r * r = f * N * N. For the largest fraction in use, 0.6, the radius is about
        // 0.44 N, so the disc still fits inside the marker and hides the share asked for.
        const double r = std::sqrt(f / kPi) * N;
        for (int i = 0; i < 48; ++i)
            poly.push_back({N / 2 + r * std::cos(2 * kPi * i / 48), N / 2 + r * std::sin(2 * kPi * i / 48)});
    }
    if (kind != Cover::Centre) {
        // Turned to a random side or corner of the picture.
        const int turns = rng.uniform(0, 4);
        // Each step is a quarter turn about the picture's centre: (x, y) goes to (N - y, x). The
        // band at the top, y from 0 to d, lands at x from N - d to N, the right-hand side. The
        // covered area is unchanged.
        for (auto& p : poly)
            for (int t = 0; t < turns; ++t)
                p = {N - p.y, p.x};
    }
    std::vector<cv::Point> pts;
    for (const auto& p : poly) {
        // Some of the points lie beyond the marker and can come closer to the camera than it does.
        // If one is within 5 cm of the camera's plane its projection is useless and nothing is
        // drawn at all.
        if (applyW(H, p) <= 0.05)
            return;
        const cv::Point2d q = apply(H, p);
        pts.emplace_back(cvRound(q.x * 16 - 8), cvRound(q.y * 16 - 8)); // pixel-centre convention, 4 bits of fraction
    }
    std::vector<std::vector<cv::Point>> polys{pts};
    const int shade = pal.pick(rng);
    cv::fillPoly(img, polys, cv::Scalar(shade), cv::LINE_AA, 4);
    // Some texture on it, so that it is not a flat patch.
    cv::Mat mask = cv::Mat::zeros(img.size(), CV_8U);
    // A second, hard-edged copy of the shape: copyTo takes a whole pixel wherever the mask is not
    // zero, so a smoothed edge would let the texture spill past the occluder's own outline.
    cv::fillPoly(mask, polys, cv::Scalar(255), cv::LINE_8, 4);
    cv::Mat t = noiseTexture(img.size(), rng, rng.uniform(3.0, 20.0), 1.0);
    cv::Mat f32;
    img.convertTo(f32, CV_32F);
    cv::Mat tex = f32 + t * rng.uniform(3.0, 15.0);
    tex.copyTo(f32, mask);
    f32.convertTo(img, CV_8U);
}

// ---------------------------------------------------------------------------------------
// Ground truth against the tracker's answer

struct Truth {
    // Has to be the very name the tracker was given in its reference, because judge() pairs
    // sightings with truths by comparing names.
    std::string name;
    std::array<cv::Point2d, 4> corners; // TL, TR, BR, BL
    PlanePose pose;
};

struct Verdict {
    bool found = false;
    bool misplaced = false; // named right, but its corners off by more than the tolerance
    bool misplacedTracking = false; // ... and reported as tracking, not limited
    vision::State state = vision::State::None; // as reported, when found
    int wrong = 0;     // sightings of markers not there, or of this one in the wrong place
    // The figures from here on are filled in when the marker was found. A misplaced sighting sets
    // meanCorner and leaves the others at 0, so `found` has to be checked before they go into a
    // series.
    double cornerError = 0; // largest of the four corners, pixels
    double meanCorner = 0;
    double positionCm = 0, rotationDeg = 0;
    std::string got;   // what the tracker said, for the misses' notes
};

// The corners' mean error within max(4 px, a tenth of the marker's side).
bool cornersMatch(const std::array<cv::Point2d, 4>& a, const std::array<cv::Point2d, 4>& b, double& worst, double& mean)
{
    // Each corner is compared with the one of the same index. A sighting in the right place but
    // read a quarter turn round is therefore off by about a full side at each corner and does not
    // match.
    worst = 0;
    mean = 0;
    for (int i = 0; i < 4; ++i) {
        const double e = cv::norm(a[i] - b[i]);
        worst = std::max(worst, e);
        mean += e / 4;
    }
    // The mean is judged, not the worst corner, and the side is the truth's. A marker 30 pixels
    // across has a tolerance of 4 pixels, one of 100 pixels has 10: a fixed limit would be too
    // strict up close, or meaningless for tiny markers.
    return mean <= std::max(4.0, 0.1 * minSide(b));
}

std::string describe(const std::vector<vision::Sighting>& seen)
{
    if (seen.empty())
        return "nothing";
    std::string s;
    for (const auto& v : seen)
        s += fmt("%s%s %s (%.0f,%.0f)", s.empty() ? "" : "; ", v.name.c_str(), vision::stateWord(v.state), v.corners[0].x, v.corners[0].y);
    return s;
}

// Every misplaced sighting judged, and those of them reported as tracking (the content would
// be drawn off the marker).
long g_misplaced = 0, g_misplacedTracking = 0;

// The sightings judged against the markers truly in the picture (`truths`, wholly or partly in
// view). A sighting of a marker not among them is a wrong marker; one of a marker among them
// but with its corners off is misplaced (late, or fitted to something else), and does not
// count as found. `verdicts` has one entry per truth.
int judge(const std::vector<vision::Sighting>& seen, const std::vector<Truth>& truths, std::vector<Verdict>& verdicts)
{
    // Fresh verdicts on each call, so the caller can reuse its vector. With no truths at all, as
    // in a frame without markers, each sighting that is not in state None counts as wrong.
    verdicts.assign(truths.size(), {});
    int wrong = 0;
    for (const auto& s : seen) {
        if (s.state == vision::State::None)
            continue;
        // Tracks whether the name is among the truths, whatever the corners say. A known name in
        // the wrong place is thus counted as misplaced and not as a wrong marker as well.
        bool named = false;
        for (std::size_t i = 0; i < truths.size(); ++i) {
            if (truths[i].name != s.name)
                continue;
            named = true;
            double worst, mean;
            Verdict& v = verdicts[i];
            if (cornersMatch(s.corners, truths[i].corners, worst, mean)) {
                v.found = true;
                v.state = s.state;
                v.cornerError = worst;
                v.meanCorner = mean;
                // Both positions are in metres; the factor gives centimetres. The axes are
                // compared whole, so a pose tipped the wrong way shows up as a rotation error even
                // when the corners fit well.
                v.positionCm = 100 * cv::norm(s.position - truths[i].pose.position);
                v.rotationDeg = rotationDegrees(s.axes, truths[i].pose.axes);
            } else {
                v.misplaced = true;
                v.misplacedTracking = s.state == vision::State::Tracking;
                ++g_misplaced;
                g_misplacedTracking += v.misplacedTracking;
                v.meanCorner = mean;
            }
        }
        if (!named)
            ++wrong;
    }
    // The full list of sightings goes into each verdict, so the note of a missed marker also tells
    // what was reported in its place.
    const std::string got = describe(seen);
    for (auto& v : verdicts)
        v.got = got;
    return wrong;
}

// ---------------------------------------------------------------------------------------
// Misses: a few pictures of each kind of failure, with a note of what was in them

class Misses {
public:
    // Starts from an empty directory: whatever `dir` held is deleted, so pictures of an earlier
    // run do not mix with this one's. Point it at a directory of its own. The error_code overloads
    // do not throw on a failure, and the run goes on.
    explicit Misses(std::string dir, int perClass = 6) : m_dir(std::move(dir)), m_per(perClass)
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
        fs::create_directories(m_dir, ec);
    }

    // `truths` are drawn green on the annotated copy, `seen` red.
    void add(const std::string& cls, const cv::Mat& grey, const std::string& note, const std::vector<Truth>& truths,
             const std::vector<vision::Sighting>& seen)
    {
        int& n = m_count[cls];
        // Counted before the limit is applied, so the index shows the true number of cases while
        // at most `m_per` of each class are kept as pictures.
        ++n;
        if (n > m_per)
            return;
        const std::string base = fmt("%s/%s-%02d", m_dir.c_str(), cls.c_str(), n);
        // The plain picture is saved next to the marked one, so a failure can be fed to the
        // tracker again without lines drawn over it. Colours in the marked copy are in OpenCV's
        // blue, green, red order.
        cv::imwrite(base + ".png", grey);
        cv::Mat col;
        cv::cvtColor(grey, col, cv::COLOR_GRAY2BGR);
        // Draws the outline to a sixteenth of a pixel and puts a small circle on corner 0, the
        // marker's top-left. Without the circle a sighting that is turned by a quarter would look
        // right.
        auto quad = [&](const std::array<cv::Point2d, 4>& c, cv::Scalar s) {
            for (int i = 0; i < 4; ++i)
                cv::line(col, cv::Point(cvRound(c[i].x * 16 - 8), cvRound(c[i].y * 16 - 8)),
                         cv::Point(cvRound(c[(i + 1) % 4].x * 16 - 8), cvRound(c[(i + 1) % 4].y * 16 - 8)), s, 1, cv::LINE_AA, 4);
            cv::circle(col, cv::Point(cvRound(c[0].x - 0.5), cvRound(c[0].y - 0.5)), 3, s, 1, cv::LINE_AA);
        };
        for (const auto& t : truths)
            quad(t.corners, cv::Scalar(0, 200, 0));
        for (const auto& s : seen)
            quad(s.corners, cv::Scalar(0, 0, 255));
        cv::imwrite(base + "-marked.png", col);
        m_notes[cls].push_back(fmt("%s-%02d.png: %s", cls.c_str(), n, note.c_str()));
    }

    // The index of every class, with how many cases fell into it.
    std::string index() const
    {
        // The map keeps the classes in alphabetical order, so the index of two runs can be
        // compared line by line. A class has as many notes as pictures, and its count may be
        // higher.
        std::string s;
        for (const auto& [cls, n] : m_count) {
            s += fmt("- %s: %d cases\n", cls.c_str(), n);
            auto it = m_notes.find(cls);
            if (it != m_notes.end())
                for (const auto& line : it->second)
                    s += "  - " + line + "\n";
        }
        return s;
    }
    const std::string& dir() const { return m_dir; }

private:
    std::string m_dir;
    int m_per;
    std::map<std::string, int> m_count;
    std::map<std::string, std::vector<std::string>> m_notes;
};

// ---------------------------------------------------------------------------------------
// The bench

struct Options {
    bool quick = false;
    std::string misses = "/tmp/vision-misses";
    std::string report;
    // Each part of the bench derives its own generator as seed * 1000 plus a number of its own (1
    // to 7). A part run alone with --only therefore sees the same pictures as in the full run.
    unsigned seed = 14;
    std::string only; // one part of the bench, for tuning; empty: all of it
};

// The tracker's time is the CPU time of this thread (OpenCV's own threads are off): on a quiet
// machine the same as the clock's, and not lengthened when other programs share the cores.
double threadMs()
{
    // The value has no meaning by itself; the callers take the difference of two readings round a
    // tracker call. Both must be made on the thread that does the work, as the clock counts that
    // thread alone.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Wall-clock time, used for how long the parts and the whole bench took and not for the tracker's
// figures.
double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct Target {
    // The three texts are for the tables. The goal in `target` is not parsed: whether it was
    // reached is worked out by the caller and passed in `pass`, so a changed limit has to be
    // changed in both places.
    std::string what;
    std::string figure;
    std::string target;
    bool pass;
    bool judged = true; // false: too few cases in this run to judge
};

struct MarkerInfo {
    Picture picture;
    double width;
};

// run() loads the markers, lets each part draw pictures, put them to a tracker and judge the
// answers, and ends with summary(). The parts share the series, counters and targets below and add
// to them, which is why the summary has to come last. The printed text is also gathered in m_out
// for the report file.
class Bench {
public:
    // m_misses takes its directory from m_o and not from the parameter, which has been moved from
    // by then. Members are initialised in the order of declaration, so m_o has to stay declared
    // first.
    Bench(Options o) : m_o(std::move(o)), m_misses(m_o.misses) {}

    int run();

private:
    Options m_o;
    Misses m_misses;
    std::vector<MarkerInfo> m_markers;
    Palette m_palette;
    std::vector<Target> m_targets;
    std::ostringstream m_out; // the report
    std::vector<vision::Reference> m_refs;
    // One tracker serves all three sections of room(), and with it any tracks it holds; the paths
    // there call reset() first. The synthetic parts build trackers of their own.
    std::unique_ptr<vision::MarkerTracker> m_tracker; // for the room

    // Milliseconds per call, from different sources: m_detectMs from views(), m_negativeMs from
    // negatives(), m_trackMs from the paths of sequences() and room(). The room's own detection
    // times are reported apart and do not enter m_detectMs.
    Series m_detectMs, m_trackMs, m_negativeMs;
    // Errors of the markers found in views(). The ones ending in All cover every angle up to 2.5
    // m, the others stop at 60 degrees; those below split the latter by the state the tracker
    // reported.
    Series m_cornerErr, m_posCm, m_rotDeg, m_posCmAll, m_rotDegAll;
    Series m_posCmTracking, m_posCmLimited, m_rotDegTracking, m_rotDegLimited, m_cornerTracking, m_cornerLimited, m_rotDegFarFaceOn;
    long m_wrong = 0, m_misplaced = 0;

    // Prints a line at once and keeps it for the report. The text is taken as it stands and is not
    // a format, so a single % is right here, while inside fmt() it is doubled. Flushing lets a
    // long run be followed through a pipe.
    void line(const std::string& s)
    {
        std::printf("%s\n", s.c_str());
        std::fflush(stdout);
        m_out << s << "\n";
    }
    // Only records the row; it appears in the table that summary() prints. Rows come out in the
    // order in which they were recorded.
    void target(std::string what, std::string figure, std::string tgt, bool pass, bool judged = true)
    {
        m_targets.push_back({std::move(what), std::move(figure), std::move(tgt), pass, judged});
    }

    bool load();
    // A random pose of a marker `width` wide at `distance` and `angle` degrees from facing the
    // camera, wholly in the picture; false when it cannot be fitted in.
    // `roll` turns the picture in its plane (degrees from upright); NaN: any turn.
    bool placeMarker(double width, double distance, double angle, cv::RNG& rng, const vision::Intrinsics& k, PlanePose& pose,
                     double roll = NAN);
    Truth truthFor(int marker, const PlanePose& pose, const vision::Intrinsics& k) const;

    void views();
    void nuisances();
    void negatives();
    void sequences();
    void room();
    void summary();
};

bool Bench::load()
{
    const std::string root = std::string(MV_SOURCE_DIR) + "/scene/";
    for (const sim::RoomMarker& m : sim::SimRoom::standard().markers) {
        auto p = loadPicture(root + m.picture, false);
        if (!p) {
            std::fprintf(stderr, "cannot read %s\n", (root + m.picture).c_str());
            return false;
        }
        // The file's stem is replaced by the room's name for the marker, which is also the name in
        // the tracker's reference. The two have to agree for judge() to recognise a sighting.
        p->name = m.name;
        // The reference gets pixels of its own through clone(). This line has to stay before the
        // next one, which moves the picture out of `p`.
        m_refs.push_back({m.name, p->grey[0].clone(), m.size});
        m_markers.push_back({std::move(*p), m.size});
    }
    std::vector<Picture> pics;
    for (const auto& m : m_markers)
        pics.push_back(m.picture);
    m_palette = makePalette(pics);
    // Built last, when all the references are in. The indices used by the bench (m_markers, and
    // the room's markers 7 and 8) follow the order of the room's list.
    m_tracker = std::make_unique<vision::MarkerTracker>(m_refs);
    return true;
}

bool Bench::placeMarker(double width, double distance, double angle, cv::RNG& rng, const vision::Intrinsics& k, PlanePose& pose,
                        double roll)
{
    for (int attempt = 0; attempt < 40; ++attempt) {
        // Towards the picture's centre as the attempts fail.
        const double spread = attempt < 30 ? 1.0 : 0.0;
        // A random point of the picture to place the marker's centre at. After 30 failures the
        // spread is 0 and the point is the optical centre, the place with the most room; ten more
        // tries then vary just the tilt's direction and the turn.
        const double u = k.cx + spread * rng.uniform(-0.5, 0.5) * k.width, v = k.cy + spread * rng.uniform(-0.5, 0.5) * k.height;
        // The ray through pixel (u, v), undoing fx, fy, cx and cy. `distance` is measured along
        // this ray, from the camera's centre to the marker's centre, and is not the depth along
        // the optical axis.
        const Vec3 dir = unit(Vec3((u - k.cx) / k.fx, (v - k.cy) / k.fy, 1));
        const Vec3 toCamera = -dir;
        // Tilted away from the camera by `angle` about a random axis in the picture's plane.
        Vec3 any = std::abs(toCamera[1]) < 0.9 ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
        // Two directions at right angles to the line of sight; any mix of them with cos and sin is
        // a tilt axis. The helper vector changes when the line of sight is nearly vertical,
        // because a cross product of parallel vectors would vanish.
        const Vec3 a1 = unit(toCamera.cross(any)), a2 = toCamera.cross(a1);
        const double phi = rng.uniform(0.0, 2 * kPi);
        const Vec3 tiltAxis = a1 * std::cos(phi) + a2 * std::sin(phi);
        // Starts from the direction that faces the camera exactly and turns it by `angle`, so
        // facingDegrees() of the finished pose gives that angle wherever in the picture the marker
        // sits.
        const Vec3 out = rotation(tiltAxis, angle * kDeg) * toCamera;
        // The picture's up: the camera's up laid into the picture's plane, then turned.
        Vec3 up = Vec3(0, -1, 0) - out * out.dot(Vec3(0, -1, 0));
        // With `out` almost vertical, the camera's up has nothing left once it is projected into
        // the picture's plane. The camera's forward direction is projected instead, which is then
        // well clear of `out`.
        if (cv::norm(up) < 1e-3)
            up = Vec3(0, 0, 1) - out * out.dot(Vec3(0, 0, 1));
        // Drawn even when `roll` fixes the turn, so that an attempt uses the same number of random
        // values in either case.
        const double turn = rng.uniform(-kPi, kPi);
        up = rotation(out, std::isnan(roll) ? turn : roll * kDeg) * unit(up);
        // up x out gives right, which keeps the axes a proper rotation: up (0, -1, 0) and out (0,
        // 0, -1) give (1, 0, 0). With the factors swapped the marker would be drawn as its mirror
        // image.
        const Vec3 right = up.cross(out);
        pose.axes = Mat3(right[0], up[0], out[0], right[1], up[1], out[1], right[2], up[2], out[2]);
        pose.position = dir * distance;
        // The 480 is merely the grid the corners are expressed in and cancels out, since the same
        // number goes into the mapping and the corners. The depth test must come before the
        // position test: corners behind the camera could seem to be inside.
        const Mat3 H = pictureToImage(pose, width, width, 480, 480, k);
        bool front = true;
        for (const auto& p : {cv::Point2d(0, 0), cv::Point2d(480, 0), cv::Point2d(480, 480), cv::Point2d(0, 480)})
            front = front && applyW(H, p) > 0.05;
        if (front && allInside(pictureCorners(H, 480, 480), cv::Size(k.width, k.height), 3))
            return true;
    }
    // No try fitted, which happens to large markers close up. `pose` then holds the last attempt,
    // so callers have to drop the case and not use it.
    return false;
}

Truth Bench::truthFor(int marker, const PlanePose& pose, const vision::Intrinsics& k) const
{
    // Goes through the same pictureToImage() with the same size and pose as the drawing code, so
    // the truth and the drawn picture agree by construction and no error of their own is charged
    // to the tracker.
    const Picture& p = m_markers[marker].picture;
    const Mat3 H = pictureToImage(pose, m_markers[marker].width, m_markers[marker].width, p.cols(), p.rows(), k);
    return {p.name, pictureCorners(H, p.cols(), p.rows()), pose};
}

// ---- synthetic views: the grid of distance and angle --------------------------------------

void Bench::views()
{
    const vision::Intrinsics k = vision::Intrinsics::fromVerticalFov(640, 480, 60);
    vision::MarkerTracker tracker(m_refs);
    const std::vector<double> distances{0.3, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 2.5, 3.0};
    const std::vector<double> angles{0, 15, 30, 45, 60, 75};
    const int reps = m_o.quick ? 1 : 6;
    // A generator for this part alone. All the random choices of the grid come from it in loop
    // order, so adding a distance or an angle changes the pictures of the cells that follow.
    cv::RNG rng(m_o.seed * 1000 + 1);

    // Keyed by the indices of distance and angle, not by their values. Reading a cell that got no
    // view creates an empty rate, which pct() prints as a dash.
    std::map<std::pair<int, int>, Rate> cell, cellClear;
    Rate farClear, farTouched;
    Series msClear, msTouched;
    Rate inTarget, inTargetClear, inTargetTouched, at60, at60all, farFaceOn;
    std::map<int, Rate> perMarker;
    int skipped = 0, frames = 0;
    long wrong = 0;

    // One view from start to finish: place, paint the background, draw, spoil, detect, judge,
    // file. `farSet` marks the extra face-on views at 2.5 m, which are counted apart so that they
    // do not outweigh the grid.
    auto one = [&](int m, double d, double a, int di, int ai, bool farSet) {
        PlanePose pose;
        if (!placeMarker(m_markers[m].width, d, a, rng, k, pose)) {
            ++skipped;
            return;
        }
        cv::Mat img = makeBackground(cv::Size(k.width, k.height), rng, m_palette, rng.uniform(0, 4));
        const Picture& pic = m_markers[m].picture;
        const Mat3 H = pictureToImage(pose, m_markers[m].width, m_markers[m].width, pic.cols(), pic.rows(), k);
        // Measured before the marker is drawn, as darkAround() looks at the surroundings;
        // afterwards the smoothed edge of the black frame would reach into the ring and count as
        // something dark touching it.
        const double touching = darkAround(img, pictureCorners(H, pic.cols(), pic.rows()));
        drawPicture(img, pic, H);
        const Nuisance n = mildNuisance(rng);
        applyNuisance(img, n, rng);
        const Truth truth = truthFor(m, pose, k);

        // OpenCV's shared generator is set back before each detection. Random sampling that draws
        // on it then gives the same result for a picture whatever was detected before it, so one
        // case can be looked into by itself.
        cv::setRNGSeed(static_cast<int>(m_o.seed));
        // Just the tracker's call lies between the two readings; drawing and judging cost far more
        // than a detection and must stay outside.
        const double t0 = threadMs();
        const auto seen = tracker.detect(img, k);
        const double ms = threadMs() - t0;
        m_detectMs.add(ms);
        (touching < 0.005 ? msClear : msTouched).add(ms);
        ++frames;

        std::vector<Verdict> v;
        const int w = judge(seen, {truth}, v);
        wrong += w;
        const bool found = v[0].found;
        if (farSet) {
            farFaceOn.add(found);
            (touching < 0.005 ? farClear : farTouched).add(found);
        } else {
            cell[{di, ai}].add(found);
            if (touching < 0.005)
                cellClear[{di, ai}].add(found);
            perMarker[m].add(found);
            // The small 1e-9 keeps the listed limits themselves, 1.5 m and 45 degrees, on the
            // inside should they ever be computed and not written out.
            if (d <= 1.5 + 1e-9 && a <= 45 + 1e-9) {
                inTarget.add(found);
                (touching < 0.005 ? inTargetClear : inTargetTouched).add(found);
            }
            if (a == 60) {
                at60all.add(found);
                if (d <= 1.5 + 1e-9)
                    at60.add(found);
            }
        }
        // Errors make sense for found markers alone, as a misplaced one has no pose figures. Views
        // from 3 m are left out here, though they do count in the table of rates.
        if (found && d <= 2.5 + 1e-9) {
            m_posCmAll.add(v[0].positionCm);
            m_rotDegAll.add(v[0].rotationDeg);
            if (a <= 60 + 1e-9) {
                m_posCm.add(v[0].positionCm);
                m_rotDeg.add(v[0].rotationDeg);
                const bool tracking = v[0].state == vision::State::Tracking;
                (tracking ? m_posCmTracking : m_posCmLimited).add(v[0].positionCm);
                (tracking ? m_rotDegTracking : m_rotDegLimited).add(v[0].rotationDeg);
                (tracking ? m_cornerTracking : m_cornerLimited).add(v[0].cornerError);
                // Face-on views from 2 m, tracking state only. The four corners of a small square
                // then change very little when it tips, so its rotation is the least certain
                // figure; it is shown on its own in the summary.
                if (tracking && a <= 1e-9 && d >= 2.0 - 1e-9)
                    m_rotDegFarFaceOn.add(v[0].rotationDeg);
                // Four samples per view, one for each corner, where the by-state series take the
                // worst corner. Their percentiles are therefore not comparable with this series.
                for (const auto& s : seen)
                    if (s.name == truth.name)
                        for (int i = 0; i < 4; ++i)
                            m_cornerErr.add(cv::norm(s.corners[i] - truth.corners[i]));
            }
        }
        const std::string note = fmt("%s at %.2f m, %.0f deg, %.0f-%.0f px a side, %s, dark things touching %.0f %% of its outline; tracker: %s",
                                     truth.name.c_str(), d, a, minSide(truth.corners), maxSide(truth.corners), n.describe().c_str(),
                                     100 * touching, v[0].got.c_str());
        if (w > 0)
            m_misses.add("wrong-in-views", img, note, {truth}, seen);
        if (ms > 15)
            m_misses.add("slow-detection-over-15ms", img, note + fmt("; %.1f ms", ms), {truth}, seen);
        if (v[0].misplaced) {
            ++m_misplaced;
            m_misses.add("misplaced-in-views", img, note + fmt("; mean corner error %.1f px", v[0].meanCorner), {truth}, seen);
        }
        if (!found) {
            // Sorts a miss by what was hard about it. 2.0 m at 30 degrees goes to
            // missed-beyond-1.5m and 1.0 m at 60 degrees to missed-oblique; 2.0 m at 60 degrees is
            // both and is renamed in the next statement. The outline's state is then appended.
            std::string cls = farSet ? "missed-far-face-on" : d > 1.5 + 1e-9 ? "missed-beyond-1.5m" : a > 45 + 1e-9 ? "missed-oblique" : "missed-within-45deg-1.5m";
            if (!farSet && d > 1.5 + 1e-9 && a > 45 + 1e-9)
                cls = "missed-far-and-oblique";
            cls += touching < 0.005 ? "-outline-clear" : "-outline-touched";
            m_misses.add(cls, img, note, {truth}, seen);
        } else if (d <= 2.5 + 1e-9 && a <= 60 + 1e-9 && v[0].cornerError > 1.5) {
            m_misses.add("corner-error-over-1.5px", img, note + fmt("; worst corner %.2f px", v[0].cornerError), {truth}, seen);
        }
        if (found && d <= 2.5 + 1e-9 && a <= 60 + 1e-9 && (v[0].positionCm > 2 || v[0].rotationDeg > 3))
            m_misses.add("pose-error-over-2cm-3deg", img, note + fmt("; pose off %.1f cm, %.1f deg", v[0].positionCm, v[0].rotationDeg),
                         {truth}, seen);
    };

    for (int r = 0; r < reps; ++r)
        for (int m = 0; m < static_cast<int>(m_markers.size()); ++m)
            for (std::size_t di = 0; di < distances.size(); ++di)
                for (std::size_t ai = 0; ai < angles.size(); ++ai)
                    if (!m_o.quick || (m + di + ai) % 3 == 0) // quick: three markers a cell
                        one(m, distances[di], angles[ai], int(di), int(ai), false);
    // More face-on views at 2.5 m, where the target is judged.
    const int farReps = m_o.quick ? 3 : 20;
    // Distance and angle are fixed and the two indices are unused for the extra set. Twenty rounds
    // over all the markers give the 90 % goal more to rest on than the grid's six per marker.
    for (int r = 0; r < farReps; ++r)
        for (int m = 0; m < static_cast<int>(m_markers.size()); ++m)
            one(m, 2.5, 0, 0, 0, true);
    m_wrong += wrong;

    line("## Synthetic views (640 x 480, 60 degrees vertical field of view, cluttered backgrounds, mild blur/noise/lighting/JPEG)");
    line("");
    line(fmt("%d views detected; %d poses skipped (the marker does not fit in the picture, near and oblique); wrong markers %ld.", frames,
             skipped, wrong));
    line("");
    line("Found % by distance (rows) and angle from facing the camera (columns):");
    line("");
    std::string head = "| distance |";
    std::string rule = "|---|";
    for (double a : angles) {
        head += fmt(" %.0f deg |", a);
        rule += "---|";
    }
    line(head);
    line(rule);
    for (std::size_t di = 0; di < distances.size(); ++di) {
        std::string row = fmt("| %.2f m |", distances[di]);
        for (std::size_t ai = 0; ai < angles.size(); ++ai)
            row += " " + pct(cell[{int(di), int(ai)}]) + " |";
        line(row);
    }
    line("");
    line("The same where nothing darker than the surface touches the marker's outline:");
    line("");
    line(head);
    line(rule);
    for (std::size_t di = 0; di < distances.size(); ++di) {
        std::string row = fmt("| %.2f m |", distances[di]);
        for (std::size_t ai = 0; ai < angles.size(); ++ai)
            row += " " + pct(cellClear[{int(di), int(ai)}]) + fmt(" (%ld) |", cellClear[{int(di), int(ai)}].total);
        line(row);
    }
    line("");
    std::string pm = "Found % per marker (whole grid): ";
    for (const auto& [m, r] : perMarker)
        pm += fmt("%s %s; ", m_markers[m].picture.name.c_str(), pct(r).c_str());
    line(pm);
    line(fmt("2.5 m face-on (extra set, %ld views): %s; outline clear %s (%ld), touched %s (%ld)", farFaceOn.total, pct(farFaceOn).c_str(),
             pct(farClear).c_str(), farClear.total, pct(farTouched).c_str(), farTouched.total));
    line(fmt("60 degrees at all distances up to 3 m: %s", pct(at60all).c_str()));
    line(fmt("ms per detection: outline clear median %.2f, p95 %.2f; outline touched median %.2f, p95 %.2f.", msClear.median(), msClear.p95(),
             msTouched.median(), msTouched.p95()));
    line(fmt("Up to 45 deg and 1.5 m: %s where nothing dark touches the marker's outline (%ld views), %s where something does "
             "(more than 0.5 %% of a 3 px ring round it darker than 110 and than the surface there by 25, or than the surface by 40; %ld views).",
             pct(inTargetClear).c_str(), inTargetClear.total, pct(inTargetTouched).c_str(), inTargetTouched.total));
    line("");

    // With no view in the range the percentage is NaN and the comparison false, so an empty set
    // shows as a dash and does not pass.
    target("found up to 45 degrees and 1.5 m", pct(inTarget), ">= 98 %", inTarget.percent() >= 98);
    target("found at 2.5 m face-on", pct(farFaceOn), ">= 90 %", farFaceOn.percent() >= 90);
    target("found at 60 degrees (0.3-1.5 m)", pct(at60), ">= 60 %", at60.percent() >= 60);
}

// ---- one nuisance at a time, at moderate distances and angles -----------------------------

void Bench::nuisances()
{
    const vision::Intrinsics k = vision::Intrinsics::fromVerticalFov(640, 480, 60);
    vision::MarkerTracker tracker(m_refs);
    // The marker is chosen by i modulo the number of markers, so each gets its turn in every row
    // and the rows differ in the nuisance and not in the mix of markers.
    const int per = m_o.quick ? 4 : 54;
    cv::RNG rng(m_o.seed * 1000 + 2);

    struct Level {
        std::string kind, label;
        // Changes a nuisance that is otherwise clean. The parameters are captured by value, since
        // the loop variables that supply them are gone by the time it is called.
        std::function<void(Nuisance&)> set;
        Cover cover = Cover::None;
        double fraction = 0;
        // The fields from here on describe the scene and not the camera: the surface darkened, the
        // marker's turn fixed (NaN leaves it random), or a plain surface in place of the clutter.
        bool dark = false;
        double roll = NAN;
        bool plain = false; // a plain light surface round the marker
    };
    std::vector<Level> levels;
    // The marker alone on a plain wall, nothing else wrong: what every other row is compared with.
    for (double roll : {0.0, 10.0, 30.0, 45.0})
        levels.push_back({"baseline", fmt("plain wall, clean, turned %.0f deg", roll), [](Nuisance&) {}, Cover::None, 0, false, roll, true});
    levels.push_back({"baseline", "plain wall, clean, any turn", [](Nuisance&) {}, Cover::None, 0, false, NAN, true});
    levels.push_back({"baseline", "clutter, clean, upright", [](Nuisance&) {}, Cover::None, 0, false, 0.0, false});
    levels.push_back({"baseline", "clutter, clean, any turn", [](Nuisance&) {}, Cover::None, 0, false, NAN, false});
    for (double s : {0.5, 1.0, 1.5, 2.0, 3.0})
        levels.push_back({"blur", fmt("Gaussian %.1f px", s), [s](Nuisance& n) { n.blur = s; }});
    for (double l : {3.0, 5.0, 9.0, 15.0})
        levels.push_back({"motion", fmt("motion %.0f px", l), [l](Nuisance& n) { n.motion = l; }});
    for (double s : {2.0, 4.0, 8.0, 12.0, 16.0})
        levels.push_back({"noise", fmt("noise sigma %.0f", s), [s](Nuisance& n) { n.noise = s; }});
    for (double g : {0.3, 0.5, 0.8, 1.3, 1.6})
        levels.push_back({"gain", fmt("gain %.1f", g), [g](Nuisance& n) { n.gain = g; }});
    for (double g : {0.3, 0.5, 0.7})
        levels.push_back({"gradient", fmt("gradient %.0f %%", g * 100), [g](Nuisance& n) { n.gradient = g; }});
    for (int q : {90, 70, 50, 30, 15})
        levels.push_back({"jpeg", fmt("JPEG q%d", q), [q](Nuisance& n) { n.jpeg = q; }});
    levels.push_back({"surroundings", "dark (the marker on a black surface)", [](Nuisance&) {}, Cover::None, 0, true});
    for (Cover c : {Cover::Edge, Cover::Corner, Cover::Centre})
        for (double f : {0.1, 0.2, 0.3, 0.4, 0.5, 0.6})
            levels.push_back({"occlusion", fmt("%s %.0f %%", coverWord(c), f * 100), [](Nuisance&) {}, c, f});

    line("## One nuisance at a time (0.5-1.5 m, 0-45 degrees, cluttered backgrounds)");
    line("");
    line("| nuisance | level | found | wrong |");
    line("|---|---|---|---|");
    std::map<std::string, Rate> occlusionByFraction;
    for (const Level& L : levels) {
        Rate r;
        long wrong = 0;
        for (int i = 0; i < per; ++i) {
            const int m = i % static_cast<int>(m_markers.size());
            const double d = rng.uniform(0.5, 1.5), a = rng.uniform(0.0, 45.0);
            PlanePose pose;
            // A pose that does not fit is dropped without counting, so a row's percentage is over
            // the views really drawn, which may be a few less than `per`.
            if (!placeMarker(m_markers[m].width, d, a, rng, k, pose, L.roll))
                continue;
            cv::Mat img = L.plain ? cv::Mat(k.height, k.width, CV_8U, cv::Scalar(m_palette.pickLight(rng)))
                                  : makeBackground(cv::Size(k.width, k.height), rng, m_palette, rng.uniform(0, 4));
            if (L.dark)
                img.convertTo(img, CV_8U, 0.2, 5);
            const Picture& pic = m_markers[m].picture;
            const Mat3 H = pictureToImage(pose, m_markers[m].width, m_markers[m].width, pic.cols(), pic.rows(), k);
            const double touching = darkAround(img, pictureCorners(H, pic.cols(), pic.rows()));
            drawPicture(img, pic, H);
            // Over the marker but before the camera's faults, so occluder and marker are blurred
            // and lit alike, as objects in one scene are.
            if (L.cover != Cover::None)
                drawOccluder(img, H, pic.cols(), L.cover, L.fraction, rng, m_palette);
            Nuisance n;
            // The direction is drawn for the kinds that use it. A motion blur looks the same
            // forwards and backwards, so half a turn covers all its directions; a gradient needs
            // the full one.
            if (L.kind == "gradient")
                n.gradientAngle = rng.uniform(0.0, 2 * kPi);
            if (L.kind == "motion")
                n.motionAngle = rng.uniform(0.0, kPi);
            L.set(n);
            applyNuisance(img, n, rng);
            const Truth truth = truthFor(m, pose, k);
            cv::setRNGSeed(static_cast<int>(m_o.seed));
            const auto seen = tracker.detect(img, k);
            std::vector<Verdict> v;
            const int w = judge(seen, {truth}, v);
            wrong += w;
            r.add(v[0].found);
            const std::string note = fmt("%s at %.2f m, %.0f deg, %.0f-%.0f px a side, %s%s, dark things touching %.0f %% of its outline; tracker: %s",
                                         truth.name.c_str(), d, a, minSide(truth.corners), maxSide(truth.corners), L.label.c_str(),
                                         L.cover == Cover::None ? "" : " occluded", 100 * touching, v[0].got.c_str());
            if (w > 0)
                m_misses.add("wrong-with-" + L.kind, img, note, {truth}, seen);
            if (v[0].misplaced) {
                ++m_misplaced;
                m_misses.add("misplaced-with-" + L.kind, img, note + fmt("; mean corner error %.1f px", v[0].meanCorner), {truth}, seen);
            }
            if (!v[0].found) {
                std::string cls = "missed-" + L.kind;
                if (L.cover != Cover::None)
                    cls += std::string("-") + coverWord(L.cover);
                m_misses.add(cls, img, note, {truth}, seen);
            }
        }
        // Adds up hits and totals and does not average percentages, so each view weighs the same.
        // The keys are texts, and with two digits each they sort in the order of their numbers.
        if (L.cover != Cover::None)
            occlusionByFraction[fmt("%.0f %%", L.fraction * 100)].hit += r.hit, occlusionByFraction[fmt("%.0f %%", L.fraction * 100)].total += r.total;
        m_wrong += wrong;
        line(fmt("| %s | %s | %s | %ld |", L.kind.c_str(), L.label.c_str(), pct(r).c_str(), wrong));
    }
    line("");
    std::string occ = "Found % by occluded fraction (all three kinds): ";
    for (const auto& [f, r] : occlusionByFraction)
        occ += f + " " + pct(r) + "; ";
    line(occ);
    line("");
}

// ---- frames without a marker ---------------------------------------------------------------

void Bench::negatives()
{
    const vision::Intrinsics k = vision::Intrinsics::fromVerticalFov(640, 480, 60);
    vision::MarkerTracker tracker(m_refs);
    // Ten thousand frames, because the goal is at most one false positive per ten thousand: in a
    // shorter run one mistake would already be far above it, and its absence would prove little.
    const int total = m_o.quick ? 200 : 10000;
    cv::RNG rng(m_o.seed * 1000 + 3);

    // The app's other pictures.
    std::vector<Picture> others;
    const std::string root = std::string(MV_SOURCE_DIR) + "/scene/assets";
    for (const char* dir : {"ui", "ui/shapes", "frames", "ar"}) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(root + "/" + dir))
            if (e.path().extension() == ".png")
                files.push_back(e.path());
        // The order in which a directory is listed is not specified. Sorting makes the random
        // index below pick the same picture on each machine.
        std::sort(files.begin(), files.end());
        for (const auto& f : files)
            if (auto p = loadPicture(f.string(), true))
                others.push_back(std::move(*p));
    }
    // Look-alikes: the markers' own frame with other things inside, and the markers mirrored.
    const char* lookAlikeName[] = {"look-alike: a marker's quarters shuffled", "look-alike: a marker mirrored",
                                   "look-alike: black frame, random inside", "look-alike: black frame, random inside and a digit box"};
    auto lookAlike = [&](cv::RNG& r, int kind) {
        // All the look-alikes are 480 pixels square, and the quarters below are cut at 240, so the
        // marker pictures have to be at least this large.
        const int n = 480;
        cv::Mat g(n, n, CV_8U, cv::Scalar(m_palette.greys[0]));
        if (kind == 0) {
            // A marker's pieces shuffled: its quarters swapped and turned.
            const cv::Mat& src = m_markers[r.uniform(0, int(m_markers.size()))].picture.grey[0];
            // Each quarter is turned at random and put in a place that is not its own, as 1 to 3
            // is added to its number. Two may land in the same place: the later one then covers
            // the earlier, and the place left over keeps the base grey.
            for (int q = 0; q < 4; ++q) {
                cv::Mat piece = src(cv::Rect((q % 2) * 240, (q / 2) * 240, 240, 240)).clone();
                for (int t = r.uniform(0, 4); t > 0; --t)
                    cv::rotate(piece, piece, cv::ROTATE_90_CLOCKWISE);
                const int to = (q + r.uniform(1, 4)) % 4;
                piece.copyTo(g(cv::Rect((to % 2) * 240, (to / 2) * 240, 240, 240)));
            }
        } else if (kind == 1) {
            // A marker mirrored (printed the wrong way round).
            cv::flip(m_markers[r.uniform(0, int(m_markers.size()))].picture.grey[0], g, r.uniform(0, 2));
        } else {
            drawShapes(g, r, m_palette, r.uniform(10, 60));
            if (kind == 3) {
                // A digit box like the markers' own.
                cv::rectangle(g, cv::Rect(270, 325, 160, 105), cv::Scalar(20), cv::FILLED);
                cv::putText(g, fmt("%02d", r.uniform(10, 99)), cv::Point(285, 410), cv::FONT_HERSHEY_SIMPLEX, 2.6, cv::Scalar(240), 12);
            }
        }
        // The thick black frame.
        const int b = static_cast<int>(n * r.uniform(0.05, 0.09));
        cv::rectangle(g, cv::Rect(0, 0, n, n), cv::Scalar(r.uniform(10, 40)), 2 * b);
        // A mirrored marker is left out because it brings its own inside with it; for the others a
        // light square near the top-left corner is added.
        if (kind != 1)
            cv::rectangle(g, cv::Rect(b / 2, b / 2, b * 2, b * 2), cv::Scalar(240), b / 3); // the corner mark
        return makePicture("look-alike", g, cv::Mat());
    };

    std::map<std::string, long> framesBy, fpBy;
    std::map<std::string, Series> msBy;
    long fp = 0;
    for (int i = 0; i < total; ++i) {
        // The four kinds take turns, so each makes up a quarter of the frames and the last figure
        // of the table is not ruled by one kind.
        const int kind = i % 4; // clutter, texture, look-alikes, the app's pictures
        const char* kindName[] = {"clutter", "texture", "look-alike squares", "the app's pictures"};
        cv::Mat img = makeBackground(cv::Size(k.width, k.height), rng, m_palette, kind == 1 ? rng.uniform(1, 3) : kind == 0 ? 0 : rng.uniform(0, 4));
        std::string sub = kindName[kind];
        if (kind >= 2) {
            const int count = rng.uniform(1, 4);
            // Drawn for the app's pictures too, where it is not used. The frame's look-alikes
            // share one kind, so a false positive can be booked under that kind's name.
            const int la = rng.uniform(0, 4); // one kind of look-alike a frame
            if (kind == 2)
                sub = lookAlikeName[la];
            for (int c = 0; c < count; ++c) {
                const Picture pic = kind == 2 ? lookAlike(rng, la) : others[rng.uniform(0, int(others.size()))];
                const double w = rng.uniform(0.15, 0.6);
                const double h = w * pic.rows() / pic.cols();
                PlanePose pose;
                // Places a square of the longer side, and the picture, no larger either way and
                // with the same centre, fits inside it. When no place is found the object is left
                // out and the frame still counts, with fewer things in it.
                if (!placeMarker(std::max(w, h), rng.uniform(0.4, 2.5), rng.uniform(0.0, 60.0), rng, k, pose))
                    continue;
                // Two samples a pixel each way instead of four: no corner is measured against
                // these pictures, and there are many of them.
                drawPicture(img, pic, pictureToImage(pose, w, h, pic.cols(), pic.rows(), k), 2);
            }
        }
        applyNuisance(img, mildNuisance(rng), rng);
        cv::setRNGSeed(static_cast<int>(m_o.seed));
        const double t0 = threadMs();
        const auto seen = tracker.detect(img, k);
        const double ms = threadMs() - t0;
        msBy[sub].add(ms);
        m_negativeMs.add(ms);
        ++framesBy[sub];
        int n = 0;
        for (const auto& s : seen)
            n += s.state != vision::State::None;
        if (n > 0) {
            fp += n;
            fpBy[sub] += n;
            m_misses.add("false-positive", img, fmt("%s frame; tracker: %s", sub.c_str(), describe(seen).c_str()), {}, seen);
        }
    }
    line("## Frames without a marker");
    line("");
    line("| kind | frames | false positives | ms median |");
    line("|---|---|---|---|");
    for (const auto& [kname, n] : framesBy)
        line(fmt("| %s | %ld | %ld | %.2f |", kname.c_str(), n, fpBy[kname], msBy[kname].median()));
    // Scaled to ten thousand frames: a single false positive in 200 frames shows as 50. This is
    // why the target below is marked as not judged in a quick run.
    const double per10k = 10000.0 * fp / total;
    line(fmt("| all | %d | %ld (%.1f per 10,000 frames) | %.2f |", total, fp, per10k, m_negativeMs.median()));
    line("");
    target("false positives per 10,000 frames without a marker", fmt("%.1f (%ld in %d)", per10k, fp, total), "<= 1", per10k <= 1,
           total >= 10000);
}

// ---- sequences ----------------------------------------------------------------------------

// A camera path past one marker on a flat, textured surface (a wall, or the table top), drawn
// as the camera would see it; the tracker follows it with track().
struct SceneSurface {
    Picture texture;    // the surface around the marker
    // 1600 pixels over 6 m, as sequences() sets it up, are about 267 pixels a metre: coarse beside
    // the marker's own picture, but enough for a surface.
    double extent;      // metres the texture spans (square), centred on the marker
    int background;     // grey beyond the surface
};

// The camera's pose in the surface's frame (x right along the marker, y up the marker, z out of
// it): where it is, and its axes (right, down, forward) as columns.
struct CameraPose {
    // The axes take a direction from the camera's frame to the surface's; their transpose goes the
    // other way, which is what inCamera() needs.
    Vec3 position;
    Mat3 axes;
};

CameraPose lookAt(Vec3 from, Vec3 at, Vec3 up)
{
    const Vec3 f = unit(at - from);
    // forward x up is right, and forward x right is down. From (0, 0, 2) towards the origin with
    // up (0, 1, 0), forward is (0, 0, -1), right (1, 0, 0) and down (0, -1, 0), which matches a
    // camera whose y points down.
    Vec3 r = f.cross(up);
    // Looking straight along `up` leaves no right-hand side to compute; z is tried in its place.
    // `up` does not have to be at right angles to the view, since `down` is worked out afresh.
    if (cv::norm(r) < 1e-6)
        r = f.cross(Vec3(0, 0, 1));
    r = unit(r);
    const Vec3 d = f.cross(r);
    return {from, Mat3(r[0], d[0], f[0], r[1], d[1], f[1], r[2], d[2], f[2])};
}

// A surface-frame plane (axes identity, centre at the origin) seen from the camera.
PlanePose inCamera(const CameraPose& c, const Mat3& axes, Vec3 centre)
{
    // Subtracts the camera's position and turns by the transpose, which is the inverse of a
    // rotation. The axes are turned and not shifted, as they are directions.
    return {c.axes.t() * axes, c.axes.t() * (centre - c.position)};
}

void drawSurface(cv::Mat& img, const SceneSurface& s, const CameraPose& cam, const vision::Intrinsics& k)
{
    img.setTo(cv::Scalar(s.background));
    const PlanePose p = inCamera(cam, Mat3::eye(), Vec3(0, 0, 0));
    const Mat3 H = pictureToImage(p, s.extent, s.extent, s.texture.cols(), s.texture.rows(), k);
    // The level by the scale at the picture's centre; only the part in front of the camera.
    const Mat3 Hinv = H.inv();
    // How many texture pixels one step to the right spans at the middle of the view, found by
    // mapping two neighbouring pixels back on to the surface.
    const double texPerPixel = [&] {
        const cv::Point2d a = apply(Hinv, {k.cx, k.cy}), b = apply(Hinv, {k.cx + 1, k.cy});
        return cv::norm(a - b);
    }();
    int level = 0;
    // Goes coarser while a screen pixel still spans at least one texture pixel of the next level:
    // at 3 per pixel, level 1 has 1.5 and is taken, level 2 would have 0.75 and is not. One level
    // serves the whole view, so it is a compromise on a strongly slanted surface.
    while (level + 1 < int(s.texture.grey.size()) && texPerPixel / (1 << (level + 1)) >= 1.0)
        ++level;
    const cv::Mat& src = s.texture.grey[level];
    const Mat3 Hl = H * scale(double(s.texture.cols()) / src.cols, double(s.texture.rows()) / src.rows);
    const Mat3 Hcv = translate(-0.5, -0.5) * Hl * translate(0.5, 0.5);
    cv::Mat warped;
    cv::warpPerspective(src, warped, cv::Mat(Hcv), img.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(s.background));
    // Pixels whose ray misses the surface (above its horizon) keep the background.
    const Mat3 Hcvinv = Hcv.inv();
    // The inverse gives 1 / depth as its third component for the surface point a pixel looks at.
    // Where that is not positive the ray meets the plane behind the camera, and the warp would
    // paint a mirrored copy of the surface above the horizon.
    for (int y = 0; y < img.rows; ++y) {
        const unsigned char* w = warped.ptr<unsigned char>(y);
        unsigned char* o = img.ptr<unsigned char>(y);
        for (int x = 0; x < img.cols; ++x)
            if (Hcvinv(2, 0) * x + Hcvinv(2, 1) * y + Hcvinv(2, 2) > 0)
                o[x] = w[x];
    }
}

struct SeqFigures {
    long ruleTracked = 0, tracked = 0, wrong = 0, misplaced = 0, frames = 0;
    // The sum of the squared changes of the corner error and the number of corners that went into
    // it. Keeping the two apart lets the paths be added up and the root be taken once, at the end.
    double jitterSq = 0;
    long jitterN = 0;
};

void Bench::sequences()
{
    const vision::Intrinsics k = vision::Intrinsics::fromVerticalFov(640, 480, 60);
    cv::RNG rng(m_o.seed * 1000 + 4);
    // Paths at a person's pace, 30 pictures a second; the quick run walks them too.
    struct Path {
        std::string name;
        int marker;
        int frames;
        std::function<CameraPose(double t)> at; // t in [0, 1]
    };
    // The hand's small, smooth shake (a tremor of a few hertz, as a held phone has), the same
    // kind in every path: about 0.2 degrees and 2 mm.
    struct Shake {
        // Six independent wobbles, three for turning and three for moving, each the sum of three
        // sines with random phases and falling weights 1, 1/2 and 1/3. The frequencies are not
        // multiples of one another, so the pattern does not visibly repeat.
        double phase[6][3];
        double freq[3] = {0.7, 1.9, 4.3};
        CameraPose operator()(CameraPose c, double seconds) const
        {
            double v[6];
            for (int a = 0; a < 6; ++a) {
                v[a] = 0;
                for (int i = 0; i < 3; ++i)
                    v[a] += std::sin(2 * kPi * freq[i] * seconds + phase[a][i]) / (i + 1);
            }
            const Vec3 turn(v[0], v[1], v[2]);
            // The vector's direction is the axis and its length sets the angle, at 0.12 degrees a
            // unit. It is applied in the surface's frame, on the left of the axes. The shift below
            // is 1.2 mm a unit.
            c.axes = rotation(turn, 0.12 * kDeg * cv::norm(turn)) * c.axes;
            c.position += Vec3(v[3], v[4], v[5]) * 0.0012;
            return c;
        }
    } shaker;
    for (auto& a : shaker.phase)
        for (double& ph : a)
            ph = rng.uniform(0.0, 2 * kPi);
    // Turns path time into seconds: t = 1 is the last frame, at (frames - 1) / 30 s. The count
    // passed here has to be the one in the path's entry, otherwise the shake runs at another pace
    // than the walk.
    auto shake = [&](CameraPose c, double t, int frames) { return shaker(c, t * (frames - 1) / 30.0); };
    std::vector<Path> paths{
        {"walking up to a wall (0.5 m/s)", 2, 216,
         [&](double t) {
             // From 4.0 m to 0.4 m in 215 steps of 1/30 s, which is 0.5 m/s. The start lies beyond
             // the 2.5 m of the rule, so the path also covers how the tracker first picks up the
             // marker.
             const double z = 4.0 - 3.6 * t;
             return shake(lookAt({0.15 * std::sin(6 * t), -0.1 + 0.03 * std::sin(17 * t), z}, {0, 0, 0}, {0, 1, 0}), t, 216);
         }},
        {"panning across a wall (20 deg/s)", 1, 150,
         [&](double t) {
             // The camera stays 1.6 m from the wall and turns by moving the point it looks at: the
             // tangent gives the spot on the wall for each angle. The marker enters on one side
             // and leaves on the other.
             const double yaw = (-50 + 100 * t) * kDeg;
             return shake(lookAt({0.2, 0, 1.6}, {0.2 + 1.6 * std::tan(yaw), 0.05 * std::sin(9 * t), 0}, {0, 1, 0}), t, 150);
         }},
        {"orbiting a marker at 1.3 m (0.4 m/s)", 4, 245,
         [&](double t) {
             // From 72 degrees on one side to 72 on the other, so the path begins and ends outside
             // the rule's 60 degrees, and the marker is gained and lost by angle alone.
             const double az = (-72 + 144 * t) * kDeg;
             return shake(lookAt({1.3 * std::sin(az), 0.2, 1.3 * std::cos(az)}, {0, 0, 0}, {0, 1, 0}), t, 245);
         }},
        {"walking round the table (0.5 m/s)", 7, 377,
         [&](double t) {
             // Table top as the surface: standing 0.85 m above it, 1.0 m away, all the way round.
             const double az = 2 * kPi * t;
             return shake(lookAt({1.0 * std::sin(az), 1.0 * std::cos(az), 0.85}, {0, 0, 0}, {0, 0, 1}), t, 377);
         }},
    };

    line("## Sequences through track() (synthetic surfaces, 640 x 480, 30 pictures a second; a smooth hand shake of about 0.2 deg and 2 mm)");
    line("");
    line("| path | frames | rule says tracked | tracker tracking | wrong | misplaced | jitter px RMS |");
    line("|---|---|---|---|---|---|---|");
    SeqFigures all;
    for (const Path& path : paths) {
        // A new tracker for each path, so no track or memory of the last one helps or hinders, and
        // the paths can be reordered.
        vision::MarkerTracker tracker(m_refs);
        cv::setRNGSeed(static_cast<int>(m_o.seed));
        SceneSurface surf;
        cv::Mat tex = makeBackground(cv::Size(1600, 1600), rng, m_palette, path.name.find("table") != std::string::npos ? 1 : rng.uniform(0, 4));
        surf.texture = makePicture("surface", tex, cv::Mat());
        surf.extent = 6.0;
        surf.background = 180;
        const MarkerInfo& mk = m_markers[path.marker];
        SeqFigures f;
        // The corner error of the previous frame, empty when there was none that counts. Jitter is
        // taken from the difference of two frames in a row.
        std::optional<std::array<cv::Point2d, 4>> lastResidual;
        bool hadTrack = false;
        int savedLost = 0;
        // The quick run walks the first third of each path, at the same pace.
        const int n = path.frames;
        // The quick run stops early but still divides by the full length, so the camera moves just
        // as far between two pictures as in the full run.
        for (int i = 0; i < (m_o.quick ? n / 3 : n); ++i) {
            const CameraPose cam = path.at(double(i) / (n - 1));
            cv::Mat img(k.height, k.width, CV_8U);
            drawSurface(img, surf, cam, k);
            const PlanePose pose = inCamera(cam, Mat3::eye(), Vec3(0, 0, 0));
            const Mat3 H = pictureToImage(pose, mk.width, mk.width, mk.picture.cols(), mk.picture.rows(), k);
            // Late on a path, or at its edges, the marker may be beside or behind the camera; it
            // is then not drawn. The corners of `truth` mean nothing in that case, and the rule
            // below tests `front` before it looks at them.
            bool front = true;
            for (const auto& p : {cv::Point2d(0, 0), cv::Point2d(480, 0), cv::Point2d(480, 480), cv::Point2d(0, 480)})
                front = front && applyW(H, p) > 0.05;
            if (front)
                drawPicture(img, mk.picture, H);
            Nuisance nu;
            nu.noise = 2;
            nu.blur = 0.5;
            applyNuisance(img, nu, rng);
            const Truth truth{mk.picture.name, pictureCorners(H, 480, 480), pose};
            // When a marker ought to be tracked: wholly in the picture, its centre within 2.5 m
            // and seen at no more than 60 degrees. Frames outside the rule are not held against
            // the tracker, though wrong and misplaced sightings in them still count.
            const bool rule = front && allInside(truth.corners, img.size(), 0) && cv::norm(pose.position) <= 2.5 && facingDegrees(pose) <= 60;

            const double t0 = threadMs();
            const auto seen = tracker.track(img, k);
            const double ms = threadMs() - t0;
            // Timed only when the frame before ended with something in view. A frame with nothing
            // to follow has to search the whole picture, and its cost would blur the figure for
            // following.
            if (hadTrack)
                m_trackMs.add(ms);
            hadTrack = false;
            ++f.frames;
            std::vector<Verdict> v;
            const int w = judge(seen, {truth}, v);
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
                // Success takes both: reported as tracking and with its corners in place. A
                // limited sighting, or one that lags behind, counts as a frame lost.
                f.tracked += mine != nullptr && v[0].found;
                // The counter moves on lost frames alone and lets the first, sixth, eleventh and
                // so on through, so the few pictures kept come from different moments and not from
                // one bad stretch.
                if (!(mine && v[0].found) && savedLost++ % 5 == 0)
                    m_misses.add("sequence-not-tracked", img,
                                 fmt("%s frame %d: %s at %.2f m, %.0f deg, %.0f-%.0f px; tracker: %s", path.name.c_str(), i, truth.name.c_str(),
                                     cv::norm(pose.position), facingDegrees(pose), minSide(truth.corners), maxSide(truth.corners), v[0].got.c_str()),
                                 {truth}, seen);
            }
            if (v[0].misplaced)
                m_misses.add("misplaced-in-sequences", img,
                             fmt("%s frame %d: %s at %.2f m, %.0f deg, %.0f-%.0f px, mean corner error %.1f px; tracker: %s", path.name.c_str(), i,
                                 truth.name.c_str(), cv::norm(pose.position), facingDegrees(pose), minSide(truth.corners), maxSide(truth.corners),
                                 v[0].meanCorner, v[0].got.c_str()),
                             {truth}, seen);
            if (w > 0)
                m_misses.add("wrong-in-sequences", img, fmt("%s frame %d; tracker: %s", path.name.c_str(), i, v[0].got.c_str()), {truth}, seen);
            // Jitter: how the error changes from one picture to the next while tracked.
            if (mine && v[0].found && rule) {
                std::array<cv::Point2d, 4> res;
                // The error and not the corner itself: the camera moves, so the corner has to move
                // too, and just what the truth does not explain is left.
                for (int c = 0; c < 4; ++c)
                    res[c] = mine->corners[c] - truth.corners[c];
                if (lastResidual)
                    for (int c = 0; c < 4; ++c) {
                        // A steady error cancels out: 0.5 px to the right in both frames gives 0,
                        // while 0.5 px right and then 0.5 px left gives 1. Jitter tells how much
                        // drawn content would tremble, not how far off it is.
                        const cv::Point2d d = res[c] - (*lastResidual)[c];
                        f.jitterSq += d.dot(d);
                        ++f.jitterN;
                    }
                lastResidual = res;
            } else {
                // After a frame without a good track the chain starts afresh, so the step across a
                // gap is not taken for jitter.
                lastResidual.reset();
            }
        }
        line(fmt("| %s | %ld | %ld | %s | %ld | %ld | %.3f |", path.name.c_str(), f.frames, f.ruleTracked,
                 pct(Rate{f.tracked, f.ruleTracked}).c_str(), f.wrong, f.misplaced, f.jitterN ? std::sqrt(f.jitterSq / f.jitterN) : NAN));
        all.ruleTracked += f.ruleTracked;
        all.tracked += f.tracked;
        all.wrong += f.wrong;
        all.misplaced += f.misplaced;
        all.jitterSq += f.jitterSq;
        all.jitterN += f.jitterN;
        all.frames += f.frames;
    }
    // Pooled over the frames of all the paths, so a long path weighs more than a short one; it is
    // not the mean of the rows above.
    const Rate tr{all.tracked, all.ruleTracked};
    const double jitter = all.jitterN ? std::sqrt(all.jitterSq / all.jitterN) : NAN;
    line(fmt("| all | %ld | %ld | %s | %ld | %ld | %.3f |", all.frames, all.ruleTracked, pct(tr).c_str(), all.wrong, all.misplaced, jitter));
    line("");
    line("Misplaced: the right marker with its corners off by more than max(4 px, a tenth of its side), e.g. lagging the motion.");
    line("");
    m_wrong += all.wrong;
    m_misplaced += all.misplaced;
    target("synthetic paths: frames the rule calls tracked that are tracked", pct(tr), ">= 95 %", tr.percent() >= 95);
    target("synthetic paths: jitter (frame-to-frame change of the corner error)", fmt("%.3f px RMS", jitter), "<= 0.3 px", jitter <= 0.3);
}

// ---- the simulated room ---------------------------------------------------------------------

#if MV_BENCH_HAS_RASTER

namespace {

// The room's picture as the tracker is given it: portrait, as the phone is held.
constexpr int kRoomW = 480, kRoomH = 640;
constexpr double kRoomFov = 60;

// The engine's y axis points up and the tracker's down; x and z agree. Turning one axis over also
// swaps the handedness, so each vector of a pose has to go through here before any cross product
// or matrix is made of them.
Vec3 toVision(eng::Vec3 local) { return {local.x, -local.y, local.z}; }

// Where a marker of the room is, seen from `cam`: its corners in the picture (corner origin)
// and its pose in the tracker's camera frame; false when a corner is behind the camera.
bool roomTruth(const sim::RoomMarker& m, const eng::Pose& cam, const sim::PinholeCamera& pin, Truth& out)
{
    out.name = m.name;
    const auto c = m.corners(); // bottom-left, top-left, top-right, bottom-right
    // The room lists the corners from the bottom left, clockwise; the truth starts at the top
    // left. Taking entries 1, 2, 3 and 0 lines them up with pictureCorners() and the tracker.
    const int order[4] = {1, 2, 3, 0};
    for (int i = 0; i < 4; ++i) {
        const auto p = sim::RoomRaster::project(cam, pin, c[order[i]]);
        if (!p)
            return false;
        out.corners[i] = {p->x + 0.5, p->y + 0.5}; // the raster's pixel centres are at whole numbers
    }
    // World directions become camera directions through the inverse of the camera's rotation.
    // Positions also need the camera's position taken off first.
    const eng::Quat inv = cam.rotation.inverse();
    const eng::Quat r = m.rotation();
    // In its own frame a room marker lies flat: x is its right, z the top of its picture and y
    // points out of its front. They are put in the order right, up, out here, as PlanePose has
    // them.
    const Vec3 right = toVision(inv * (r * eng::Vec3{1, 0, 0})), up = toVision(inv * (r * eng::Vec3{0, 0, 1})),
               outN = toVision(inv * (r * eng::Vec3{0, 1, 0}));
    out.pose.axes = Mat3(right[0], up[0], outN[0], right[1], up[1], outN[1], right[2], up[2], outN[2]);
    out.pose.position = toVision(inv * (m.position - cam.position));
    return true;
}

sim::CameraView roomView(const eng::Pose& cam)
{
    // The same field of view and aspect as the picture that is drawn. If they differed, the room's
    // rule would call markers visible that are outside the picture, or the reverse.
    sim::CameraView v;
    v.pose = cam;
    v.verticalFov = static_cast<float>(kRoomFov);
    v.aspect = float(kRoomW) / float(kRoomH);
    return v;
}

eng::Pose lookFrom(eng::Vec3 from, eng::Vec3 at, float rollDegrees = 0)
{
    eng::Pose p;
    p.position = from;
    const eng::Vec3 f = at - from;
    // The roll stands on the right, so it turns the camera about its own viewing direction and
    // does not change where it looks.
    p.rotation = eng::Quat::lookRotation(f, {0, 1, 0}) * eng::Quat::angleAxis(rollDegrees, {0, 0, 1});
    return p;
}

} // namespace

void Bench::room()
{
    const sim::SimRoom& roomDef = sim::SimRoom::standard();
    sim::RoomRaster raster(roomDef);
    const std::string root = std::string(MV_SOURCE_DIR) + "/scene/";
    for (const sim::RoomMarker& m : roomDef.markers) {
        std::string err;
        auto img = eng::png::readPngFile(root + m.picture, err);
        // A missing picture ends this part with a note in the report, before any of the room's
        // targets is recorded. The other parts and the summary go on.
        if (!img) {
            line("Room not measured: " + err);
            return;
        }
        raster.setPicture(m.picture, *img);
    }
    // Two descriptions of one camera, for the rasterizer and for the tracker, made from the same
    // three numbers. They must not be changed one without the other, or each pose would carry a
    // scale error.
    const sim::PinholeCamera pin = sim::PinholeCamera::fromVerticalFov(kRoomW, kRoomH, kRoomFov);
    const vision::Intrinsics k = vision::Intrinsics::fromVerticalFov(kRoomW, kRoomH, kRoomFov);
    cv::Mat img(kRoomH, kRoomW, CV_8U);
    // One picture is drawn over and over into the same memory, with OpenCV's row length passed
    // along. Misses writes its files before it returns, so nothing keeps the old contents.
    auto draw = [&](const eng::Pose& cam) { raster.drawGrey(cam, pin, img.data, static_cast<int>(img.step[0])); };
    // Every marker the rule does not call out of view, with its ground truth.
    struct Seen {
        // Three lists in step: entry i of each speaks of the same marker. judge() returns its
        // verdicts in the order of `truths`, so the same i serves there too.
        std::vector<Truth> truths;
        std::vector<eng::TrackingState> states;
        std::vector<int> index; // into roomDef.markers
    };
    auto truthsFor = [&](const eng::Pose& cam) {
        Seen s;
        const sim::CameraView view = roomView(cam);
        for (std::size_t i = 0; i < roomDef.markers.size(); ++i) {
            const eng::TrackingState st = sim::markerSighting(roomDef.markers[i], view);
            if (st == eng::TrackingState::None)
                continue;
            Truth t;
            // A marker in sight by the rule but with a corner behind the camera cannot be
            // projected. It stays in the list with corners far outside, so a sighting of it is
            // counted as misplaced and not as a marker that is not there.
            if (!roomTruth(roomDef.markers[i], cam, pin, t))
                for (auto& c : t.corners)
                    c = {1e6, 1e6};
            s.truths.push_back(t);
            s.states.push_back(st);
            s.index.push_back(int(i));
        }
        return s;
    };
    // A sanity check of the conventions: the truth's axes must be a rotation.
    {
        Truth t;
        roomTruth(roomDef.markers[2], lookFrom({2.8f, 1.4f, 2.5f}, roomDef.markers[2].position), pin, t);
        // A rotation has the determinant 1; axes that were mirrored by a wrong sign have -1. The
        // angle between such axes would look like a plain pose error, so the report says it
        // outright.
        if (cv::determinant(t.pose.axes) < 0.99)
            line("WARNING: the room's ground-truth axes are not a rotation; the pose figures below are wrong.");
    }

    Series roomMs, roomCorner, roomPosCm, roomRotDeg;
    long wrong = 0, misplaced = 0;

    // ---- views from many poses, each on its own (detect)
    {
        cv::RNG rng(m_o.seed * 1000 + 5);
        const int frames = m_o.quick ? 200 : 3000;
        std::map<int, Rate> byDistance; // half-metre bins
        Rate all, walls, table;
        for (int f = 0; f < frames; ++f) {
            // Mostly in front of a marker, within reach of the rule; a quarter anywhere in the room.
            const sim::RoomMarker& aim = roomDef.markers[rng.uniform(0, int(roomDef.markers.size()))];
            // Drawn for each frame and replaced for three in four of them below, so the number of
            // random values before the branch is the same for all.
            eng::Vec3 from{float(rng.uniform(-3.6, 3.6)), float(rng.uniform(1.0, 1.9)), float(rng.uniform(-3.6, 3.6))};
            if (f % 4 != 0) {
                const eng::Vec3 n = aim.normal();
                // A direction along the marker's surface. For a marker lying on the table the
                // normal is vertical and the cross product with up would vanish, so the x axis is
                // taken.
                const eng::Vec3 side = std::fabs(n.y) > 0.9f ? eng::Vec3{1, 0, 0} : eng::normalize(eng::cross({0, 1, 0}, n));
                const eng::Vec3 other = eng::cross(n, side);
                const double tilt = rng.uniform(0.0, 70.0) * kDeg, turn = rng.uniform(0.0, 2 * kPi), dist = rng.uniform(0.4, 2.7);
                // A point on a cone round the normal: `tilt` away from it and `turn` about it. The
                // three directions are at right angles, so the result has length 1 and `dist` is
                // the true distance.
                const eng::Vec3 dir = n * float(std::cos(tilt)) + (side * float(std::cos(turn)) + other * float(std::sin(turn))) * float(std::sin(tilt));
                // The camera is brought back into the room and to a height of 0.9 to 1.9 m. Both
                // can change the distance and the angle just drawn, which is why the figures below
                // are computed from the truth and not from those values.
                from = roomDef.keepInside(aim.position + dir * float(dist), 0.2f);
                from.y = std::clamp(from.y, 0.9f, 1.9f);
            }
            const eng::Vec3 at = aim.position + eng::Vec3{float(rng.uniform(-0.4, 0.4)), float(rng.uniform(-0.4, 0.4)), float(rng.uniform(-0.4, 0.4))};
            const eng::Pose cam = lookFrom(from, at, float(rng.uniform(-20.0, 20.0)));
            draw(cam);
            const Seen s = truthsFor(cam);
            cv::setRNGSeed(static_cast<int>(m_o.seed));
            const double t0 = threadMs();
            const auto seen = m_tracker->detect(img, k);
            const double ms = threadMs() - t0;
            std::vector<Verdict> v;
            const int w = judge(seen, s.truths, v);
            wrong += w;
            bool any = false;
            for (std::size_t i = 0; i < s.truths.size(); ++i) {
                misplaced += v[i].misplaced;
                // Markers the rule calls limited are not asked of the tracker: they are left out
                // of the rates but remain in `truths`, so naming one of them is not a wrong
                // marker.
                if (s.states[i] != eng::TrackingState::Tracking)
                    continue;
                any = true;
                const double dist = cv::norm(s.truths[i].pose.position);
                // The table's markers are the smaller ones; 0.29 m separates them from those on
                // the walls. The next section uses the same limit.
                const bool onTable = roomDef.markers[s.index[i]].size < 0.29f;
                all.add(v[i].found);
                (onTable ? table : walls).add(v[i].found);
                // Half-metre bins by cutting off the fraction: 1.3 m gives bin 2, printed as
                // 1.0-1.5 m.
                byDistance[static_cast<int>(dist / 0.5)].add(v[i].found);
                if (v[i].found) {
                    roomPosCm.add(v[i].positionCm);
                    roomRotDeg.add(v[i].rotationDeg);
                    for (const auto& sg : seen)
                        if (sg.name == s.truths[i].name)
                            for (int c = 0; c < 4; ++c)
                                roomCorner.add(cv::norm(sg.corners[c] - s.truths[i].corners[c]));
                } else {
                    m_misses.add(onTable ? "room-missed-table-marker" : "room-missed-wall-marker", img,
                                 fmt("%s at %.2f m, %.0f deg, %.0f-%.0f px a side; camera at (%.2f, %.2f, %.2f); tracker: %s",
                                     s.truths[i].name.c_str(), dist, facingDegrees(s.truths[i].pose), minSide(s.truths[i].corners),
                                     maxSide(s.truths[i].corners), from.x, from.y, from.z, v[i].got.c_str()),
                                 {s.truths[i]}, seen);
                }
            }
            // Frames in which no marker should be tracked are left out of the timing, as the
            // figure is meant for pictures with one in view.
            if (any)
                roomMs.add(ms);
            if (w > 0)
                m_misses.add("room-wrong-marker", img, fmt("camera at (%.2f, %.2f, %.2f); tracker: %s", from.x, from.y, from.z, describe(seen).c_str()),
                             s.truths, seen);
        }
        line("## The simulated room (480 x 640 portrait, 60 degrees vertical field of view, drawn by the room rasterizer)");
        line("");
        line(fmt("Views from %d random poses in the room (0.9-1.9 m high; three in four within 2.7 m and 70 deg of a marker's front; aimed near it), each detected on its own:", frames));
        line("");
        line("| markers the room's rule calls tracked | views | found |");
        line("|---|---|---|");
        for (const auto& [bin, r] : byDistance)
            line(fmt("| %.1f-%.1f m | %ld | %s |", bin * 0.5, bin * 0.5 + 0.5, r.total, pct(r).c_str()));
        line(fmt("| wall markers | %ld | %s |", walls.total, pct(walls).c_str()));
        line(fmt("| table markers | %ld | %s |", table.total, pct(table).c_str()));
        line(fmt("| all | %ld | %s |", all.total, pct(all).c_str()));
        line("");
        line(fmt("Wrong markers %ld, misplaced %ld; corners median %.3f px, p95 %.3f px; pose p95 %.2f cm, %.2f deg; ms per detection "
                 "with a marker tracked: median %.2f, p95 %.2f.",
                 wrong, misplaced, roomCorner.median(), roomCorner.p95(), roomPosCm.p95(), roomRotDeg.p95(), roomMs.median(), roomMs.p95()));
        line("");
    }

    // ---- the table markers from standing height
    {
        cv::RNG rng(m_o.seed * 1000 + 6);
        const int frames = m_o.quick ? 100 : 1500;
        // Relies on the table being the first piece of furniture in the room, as the next lines
        // rely on its two markers having the indices 7 and 8. Reordering either list in the room
        // would quietly change what is measured.
        const sim::RoomBox& top = roomDef.furniture[0];
        Rate table;
        std::map<int, Rate> byAngle; // 10-degree bins
        long tw = 0;
        for (int f = 0; f < frames; ++f) {
            const double az = rng.uniform(0.0, 2 * kPi), r = rng.uniform(0.6, 2.2);
            eng::Vec3 from{top.center.x + float(r * std::sin(az)), float(rng.uniform(1.45, 1.75)), top.center.z + float(r * std::cos(az))};
            // May pull a far camera in front of a wall, so the distances in use can be shorter
            // than the radius drawn.
            from = roomDef.keepInside(from, 0.15f);
            const sim::RoomMarker& aim = roomDef.markers[rng.uniform(0, 2) ? 7 : 8];
            const eng::Vec3 at = aim.position + eng::Vec3{float(rng.uniform(-0.15, 0.15)), 0, float(rng.uniform(-0.15, 0.15))};
            const eng::Pose cam = lookFrom(from, at, float(rng.uniform(-10.0, 10.0)));
            draw(cam);
            const Seen s = truthsFor(cam);
            const auto seen = m_tracker->detect(img, k);
            std::vector<Verdict> v;
            const int w = judge(seen, s.truths, v);
            tw += w;
            for (std::size_t i = 0; i < s.truths.size(); ++i) {
                misplaced += v[i].misplaced;
                // Wall markers in the background are skipped here: they were judged in the section
                // before and would raise the table's rate.
                if (s.states[i] != eng::TrackingState::Tracking || roomDef.markers[s.index[i]].size > 0.29f)
                    continue;
                const double ang = facingDegrees(s.truths[i].pose);
                table.add(v[i].found);
                // Ten-degree bins: 37 degrees goes to bin 3, printed as 30-40. The angle is the
                // true one at the marker, which grows as the camera stands further away at the
                // same height.
                byAngle[static_cast<int>(ang / 10)].add(v[i].found);
                if (!v[i].found)
                    m_misses.add("table-missed-from-standing-height", img,
                                 fmt("%s at %.2f m, %.0f deg, %.0f-%.0f px a side; camera at (%.2f, %.2f, %.2f); tracker: %s",
                                     s.truths[i].name.c_str(), cv::norm(s.truths[i].pose.position), ang, minSide(s.truths[i].corners),
                                     maxSide(s.truths[i].corners), from.x, from.y, from.z, v[i].got.c_str()),
                                 {s.truths[i]}, seen);
            }
            if (w > 0)
                m_misses.add("room-wrong-marker", img, fmt("table view, camera at (%.2f, %.2f, %.2f); tracker: %s", from.x, from.y, from.z,
                                                           describe(seen).c_str()),
                             s.truths, seen);
        }
        wrong += tw;
        line(fmt("The table markers from standing height (camera 1.45-1.75 m high, 0.6-2.2 m from the table, %d views): found in %s of "
                 "the views where the rule calls them tracked (%ld); wrong markers %ld.",
                 frames, pct(table).c_str(), table.total, tw));
        std::string byA = "By angle from the marker's normal: ";
        for (const auto& [bin, r] : byAngle)
            byA += fmt("%d-%d deg %s (%ld); ", bin * 10, bin * 10 + 10, pct(r).c_str(), r.total);
        line(byA);
        line("");
        target("table markers from standing height (views the rule calls tracked)", pct(table), ">= 80 %", table.percent() >= 80);
    }

    // ---- camera paths through track()
    {
        cv::RNG rng(m_o.seed * 1000 + 7);
        struct Shake {
            double phase[6][3];
            // The same hand shake as in sequences(), written for the engine's pose: angles in
            // degrees and the turn as a quaternion multiplied from the left, in the room's frame.
            eng::Pose operator()(eng::Pose p, double seconds) const
            {
                const double freq[3] = {0.7, 1.9, 4.3};
                double v[6];
                for (int a = 0; a < 6; ++a) {
                    v[a] = 0;
                    for (int i = 0; i < 3; ++i)
                        v[a] += std::sin(2 * kPi * freq[i] * seconds + phase[a][i]) / (i + 1);
                }
                const eng::Vec3 axis{float(v[0]), float(v[1]), float(v[2])};
                const float deg = float(0.12 * std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
                // Without this, a moment in which all three wobbles pass through zero would ask
                // for a turn about an axis of no length.
                if (deg > 1e-6f)
                    p.rotation = eng::Quat::angleAxis(deg, axis) * p.rotation;
                p.position += eng::Vec3{float(v[3]), float(v[4]), float(v[5])} * 0.0012f;
                return p;
            }
        } shake;
        for (auto& a : shake.phase)
            for (double& ph : a)
                ph = rng.uniform(0.0, 2 * kPi);
        // Looked up by name and used at once without a test, so the standard room has to contain
        // both markers.
        const sim::RoomMarker& m3 = *roomDef.marker("Marker03");
        const sim::RoomMarker& m6 = *roomDef.marker("Marker06");
        const sim::RoomBox& top = roomDef.furniture[0];
        struct Path {
            std::string name;
            int frames;
            std::function<eng::Pose(double t)> at;
        };
        const std::vector<Path> paths{
            {"walking up to Marker03 (0.5 m/s)", 300,
             [&](double t) {
                 // 5 m in 299 steps of 1/30 s, about 0.5 m/s. The point looked at sways by 0.2 m
                 // to either side, so the marker also moves across the picture on the way.
                 const float z = float(-1.5 + 5.0 * t);
                 return lookFrom({m3.position.x - 0.1f, 1.5f, z}, m3.position + eng::Vec3{0.2f * float(std::sin(5 * t)), 0, 0});
             }},
            {"panning across Marker04 and Marker05 (20 deg/s)", 150,
             [&](double t) {
                 const double yaw = (-55 + 110 * t) * kDeg;
                 const eng::Vec3 from{2.0f, 1.45f, 0.25f};
                 return lookFrom(from, from + eng::Vec3{float(std::cos(yaw)), -0.05f, float(std::sin(yaw))});
             }},
            {"orbiting Marker06 at 1.3 m (0.4 m/s)", 240,
             [&](double t) {
                 const double az = (-70 + 140 * t) * kDeg;
                 return lookFrom({m6.position.x + float(1.3 * std::cos(az)), 1.5f, m6.position.z + float(1.3 * std::sin(az))}, m6.position);
             }},
            {"walking round the table at 1.55 m high (0.5 m/s)", 377,
             [&](double t) {
                 const double az = 2 * kPi * t;
                 const eng::Vec3 c{top.center.x, 0.745f, top.center.z};
                 return lookFrom({c.x + float(std::sin(az)), 1.55f, c.z + float(std::cos(az))}, c);
             }},
        };
        line("Camera paths through track() (30 pictures a second, a smooth hand shake of about 0.2 deg and 2 mm):");
        line("");
        line("| path | frames | marker-frames the rule calls tracked | tracker tracking | wrong | misplaced | jitter px RMS | track ms median |");
        line("|---|---|---|---|---|---|---|---|");
        SeqFigures all;
        Series allMs;
        for (const Path& path : paths) {
            // The tracker is shared with the sections above and with the path before, so its
            // tracks have to be cleared; otherwise the first frames would begin with markers from
            // another place.
            m_tracker->reset();
            cv::setRNGSeed(static_cast<int>(m_o.seed));
            SeqFigures f;
            Series ms;
            // Kept by name, as several markers can be in view at once and each has its own chain
            // of errors.
            std::map<std::string, std::array<cv::Point2d, 4>> lastResidual;
            bool hadTrack = false;
            int savedLost = 0, jumps = 0;
            // The quick run walks the first half of each path, at the same pace.
            for (int i = 0; i < (m_o.quick ? path.frames / 2 : path.frames); ++i) {
                const eng::Pose cam = shake(path.at(double(i) / (path.frames - 1)), i / 30.0);
                draw(cam);
                const Seen s = truthsFor(cam);
                const double t0 = threadMs();
                const auto seen = m_tracker->track(img, k);
                const double t = threadMs() - t0;
                if (hadTrack) {
                    ms.add(t);
                    m_trackMs.add(t);
                }
                hadTrack = false;
                for (const auto& sg : seen)
                    hadTrack = hadTrack || sg.state != vision::State::None;
                ++f.frames;
                std::vector<Verdict> v;
                const int w = judge(seen, s.truths, v);
                f.wrong += w;
                // Filled with this frame's good tracks and then put in place of the last frame's
                // map. A marker that was lost drops out by itself, and no step is measured across
                // the gap.
                std::map<std::string, std::array<cv::Point2d, 4>> residual;
                for (std::size_t m = 0; m < s.truths.size(); ++m) {
                    f.misplaced += v[m].misplaced;
                    if (v[m].misplaced)
                        m_misses.add("room-misplaced-in-paths", img,
                                     fmt("%s frame %d: %s (%s) at %.2f m, %.0f deg, mean corner error %.1f px; tracker: %s", path.name.c_str(), i,
                                         s.truths[m].name.c_str(), s.states[m] == eng::TrackingState::Tracking ? "rule: tracked" : "rule: limited",
                                         cv::norm(s.truths[m].pose.position), facingDegrees(s.truths[m].pose), v[m].meanCorner, v[m].got.c_str()),
                                     {s.truths[m]}, seen);
                    if (s.states[m] != eng::TrackingState::Tracking)
                        continue;
                    ++f.ruleTracked;
                    const vision::Sighting* mine = nullptr;
                    for (const auto& sg : seen)
                        if (sg.name == s.truths[m].name && sg.state == vision::State::Tracking)
                            mine = &sg;
                    const bool ok = mine && v[m].found;
                    f.tracked += ok;
                    // The first and then each fourth loss is offered for saving, counted over all
                    // the markers of the path.
                    if (!ok && savedLost++ % 4 == 0)
                        m_misses.add("room-path-not-tracked", img,
                                     fmt("%s frame %d: %s at %.2f m, %.0f deg, %.0f-%.0f px; tracker: %s", path.name.c_str(), i,
                                         s.truths[m].name.c_str(), cv::norm(s.truths[m].pose.position), facingDegrees(s.truths[m].pose),
                                         minSide(s.truths[m].corners), maxSide(s.truths[m].corners), v[m].got.c_str()),
                                     {s.truths[m]}, seen);
                    if (ok) {
                        std::array<cv::Point2d, 4> r;
                        for (int c = 0; c < 4; ++c)
                            r[c] = mine->corners[c] - s.truths[m].corners[c];
                        auto it = lastResidual.find(s.truths[m].name);
                        double worstStep = 0;
                        int worstCorner = 0;
                        if (it != lastResidual.end())
                            for (int c = 0; c < 4; ++c) {
                                const cv::Point2d d = r[c] - it->second[c];
                                f.jitterSq += d.dot(d);
                                ++f.jitterN;
                                if (cv::norm(d) > worstStep) {
                                    worstStep = cv::norm(d);
                                    worstCorner = c;
                                }
                            }
                        const char* cornerName[] = {"top-left", "top-right", "bottom-right", "bottom-left"};
                        // A step above 1 px can exist only if the marker had an error in the last
                        // frame, so `it` is valid whenever the note below reads it. One jump in
                        // three is saved.
                        if (worstStep > 1.0 && jumps++ % 3 == 0)
                            m_misses.add("room-path-jump-over-1px", img,
                                         fmt("%s frame %d: %s at %.2f m, %.0f deg, %.0f-%.0f px: its %s corner's error went from (%.2f, %.2f) to "
                                             "(%.2f, %.2f) px since the last picture; tracker: %s",
                                             path.name.c_str(), i, s.truths[m].name.c_str(), cv::norm(s.truths[m].pose.position),
                                             facingDegrees(s.truths[m].pose), minSide(s.truths[m].corners), maxSide(s.truths[m].corners),
                                             cornerName[worstCorner], it->second[worstCorner].x, it->second[worstCorner].y, r[worstCorner].x,
                                             r[worstCorner].y, v[m].got.c_str()),
                                         {s.truths[m]}, seen);
                        residual[s.truths[m].name] = r;
                    }
                }
                lastResidual = residual;
                if (w > 0)
                    m_misses.add("room-wrong-marker", img, fmt("%s frame %d; tracker: %s", path.name.c_str(), i, describe(seen).c_str()), s.truths,
                                 seen);
            }
            line(fmt("| %s | %ld | %ld | %s | %ld | %ld | %.3f | %.2f |", path.name.c_str(), f.frames, f.ruleTracked,
                     pct(Rate{f.tracked, f.ruleTracked}).c_str(), f.wrong, f.misplaced, f.jitterN ? std::sqrt(f.jitterSq / f.jitterN) : NAN,
                     ms.median()));
            all.ruleTracked += f.ruleTracked;
            all.tracked += f.tracked;
            all.wrong += f.wrong;
            all.misplaced += f.misplaced;
            all.jitterSq += f.jitterSq;
            all.jitterN += f.jitterN;
            all.frames += f.frames;
            // The times themselves are pooled, since a median of all frames cannot be had from the
            // medians of the paths.
            for (double x : ms.v)
                allMs.add(x);
        }
        const Rate tr{all.tracked, all.ruleTracked};
        const double jitter = all.jitterN ? std::sqrt(all.jitterSq / all.jitterN) : NAN;
        line(fmt("| all | %ld | %ld | %s | %ld | %ld | %.3f | %.2f |", all.frames, all.ruleTracked, pct(tr).c_str(), all.wrong, all.misplaced,
                 jitter, allMs.median()));
        line("");
        wrong += all.wrong;
        misplaced += all.misplaced;
        target("room paths: marker-frames the rule calls tracked that are tracked", pct(tr), ">= 95 %", tr.percent() >= 95);
        target("room paths: jitter (frame-to-frame change of the corner error)", fmt("%.3f px RMS", jitter), "<= 0.3 px", jitter <= 0.3);
    }
    // Both counters gather from the three sections above and join those of the other parts here,
    // so an early return from this method would leave them out.
    m_wrong += wrong;
    m_misplaced += misplaced;
}

#else

void Bench::room()
{
    line("## The simulated room");
    line("");
    line("Not measured: this build has no room rasterizer (platform/sim/RoomRaster).");
    line("");
    // Recorded as not judged: the row appears in the table as a reminder but does not count as a
    // failure.
    target("table markers from standing height", "not measured", ">= 80 %", false, false);
}

#endif

// ---- the verdicts ---------------------------------------------------------------------------

void Bench::summary()
{
    // Needs the series of the parts before it. With --only, the series of the parts that did not
    // run are empty; their figures print as nan and their comparisons are false.
    target("detection with a marker present, median", fmt("%.2f ms", m_detectMs.median()), "<= 8 ms", m_detectMs.median() <= 8);
    target("detection with a marker present, 95th percentile", fmt("%.2f ms", m_detectMs.p95()), "<= 15 ms", m_detectMs.p95() <= 15);
    target("tracking frame, median", fmt("%.2f ms", m_trackMs.median()), "<= 1.5 ms", m_trackMs.median() <= 1.5);
    // Counted over all the parts that ran, and a single one is enough to fail: naming a marker
    // that is not there would show the wrong content.
    target("wrong markers (every set)", fmt("%ld", m_wrong), "0", m_wrong == 0);
    line(fmt("Misplaced sightings (the right marker, its corners off by more than max(4 px, a tenth of its side)), every set: %ld, "
             "of which reported as tracking: %ld (the others limited: held by flow while leaving the picture or partly hidden).",
             g_misplaced, g_misplacedTracking));
    target("corner error, median (views up to 2.5 m and 60 deg)", fmt("%.3f px", m_cornerErr.median()), "<= 0.5 px",
           m_cornerErr.median() <= 0.5);
    target("corner error, 95th percentile", fmt("%.3f px", m_cornerErr.p95()), "<= 1.5 px", m_cornerErr.p95() <= 1.5);
    target("pose position error, 95th percentile (up to 2.5 m, 60 deg)", fmt("%.2f cm", m_posCm.p95()), "<= 2 cm", m_posCm.p95() <= 2);
    target("pose rotation error, 95th percentile (up to 2.5 m, 60 deg)", fmt("%.2f deg", m_rotDeg.p95()), "<= 3 deg", m_rotDeg.p95() <= 3);

    line(fmt("By the state reported (views up to 2.5 m and 60 deg): tracking %zu, pose p95 %.2f cm, %.2f deg, worst corner p95 %.2f px; "
             "limited %zu, pose p95 %.2f cm, %.2f deg, worst corner p95 %.2f px. Tracking face-on at 2-2.5 m: rotation p95 %.2f deg "
             "(the square's two poses are nearly alike there).",
             m_posCmTracking.v.size(), m_posCmTracking.p95(), m_rotDegTracking.p95(), m_cornerTracking.p95(), m_posCmLimited.v.size(),
             m_posCmLimited.p95(), m_rotDegLimited.p95(), m_cornerLimited.p95(), m_rotDegFarFaceOn.p95()));
    line(fmt("Pose error p95 up to 2.5 m at every angle (0-75 deg): %.2f cm, %.2f deg; median %.2f cm, %.2f deg.", m_posCmAll.p95(),
             m_rotDegAll.p95(), m_posCmAll.median(), m_rotDegAll.median()));
    line(fmt("Detection with a marker present: %zu timed, median %.2f ms, p95 %.2f ms; without a marker: median %.2f ms, p95 %.2f ms.",
             m_detectMs.v.size(), m_detectMs.median(), m_detectMs.p95(), m_negativeMs.median(), m_negativeMs.p95()));
    line("");
    line("## Targets");
    line("");
    line("| target | figure | goal | verdict |");
    line("|---|---|---|---|");
    int failed = 0;
    for (const Target& t : m_targets) {
        // Targets without enough cases are neither passed nor failed, and the count of failures
        // below leaves them out.
        const char* verdict = !t.judged ? "NOT JUDGED" : t.pass ? "PASS" : "FAIL";
        failed += t.judged && !t.pass;
        line(fmt("| %s | %s | %s | %s |", t.what.c_str(), t.figure.c_str(), t.target.c_str(), verdict));
    }
    line("");
    line(fmt("%d of %zu targets failed%s.", failed, m_targets.size(), m_o.quick ? " (quick run: fewer cases; the full run judges)" : ""));
    line("");
    line("## README rows");
    line("");
    // The same rows again in another shape, without the verdict, ready to be copied.
    for (const Target& t : m_targets)
        line(fmt("| tracker: %s | %s (%s) |", t.what.c_str(), t.figure.c_str(), t.target.c_str()));
    line("");
    line("## Misses saved under " + m_misses.dir());
    line("");
    // Passed on as one long text that already ends in a line break. It can be far longer than the
    // buffer of fmt(), so it is not formatted again.
    line(m_misses.index());
}

int Bench::run()
{
    // Makes OpenCV work on the calling thread alone. Without it, work handed to helper threads
    // would be missing from the thread's CPU time, and the tracker would seem faster than it is.
    cv::setNumThreads(0);
    cv::setRNGSeed(static_cast<int>(m_o.seed));
    if (!load())
        return 1;
    const auto t0 = std::chrono::steady_clock::now();
    line(fmt("# Marker tracker bench (%s run, seed %u)", m_o.quick ? "quick" : "full", m_o.seed));
    line("");
    // Names and methods in the order of the report; the names are what --only accepts. A new part
    // is added here and in the usage text. An unknown name runs no part, and the summary is still
    // printed.
    for (auto [name, part] : std::initializer_list<std::pair<const char*, void (Bench::*)()>>{
             {"views", &Bench::views}, {"nuisances", &Bench::nuisances}, {"negatives", &Bench::negatives},
             {"sequences", &Bench::sequences}, {"room", &Bench::room}}) {
        if (!m_o.only.empty() && m_o.only != name)
            continue;
        const auto p0 = std::chrono::steady_clock::now();
        (this->*part)();
        // Goes to standard error, so the report on standard output can be redirected without the
        // progress lines.
        std::fprintf(stderr, "[%s: %.1f s]\n", name, msSince(p0) / 1000);
    }
    summary();
    line(fmt("Bench ran %.1f s.", msSince(t0) / 1000));
    // Written in one go at the end; a run that is broken off leaves no report file, though its
    // lines were already printed.
    if (!m_o.report.empty()) {
        std::ofstream f(m_o.report);
        f << m_out.str();
    }
    // Missed targets do not change the exit status: 0 says the bench ran to its end, and 1 that a
    // marker picture could not be read. A script has to look for the verdicts in the text.
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that takes a value is accepted only if another argument follows it; as the
        // last word it falls through to the usage text and status 2, like an unknown one. The
        // value is taken as it stands, even if it begins with a dash.
        if (a == "--quick")
            o.quick = true;
        else if (a == "--misses" && i + 1 < argc)
            o.misses = argv[++i];
        else if (a == "--report" && i + 1 < argc)
            o.report = argv[++i];
        else if (a == "--seed" && i + 1 < argc)
            o.seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--only" && i + 1 < argc)
            o.only = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--quick] [--only views|nuisances|negatives|sequences|room] [--misses DIR] [--report FILE] [--seed N]\n",
                         argv[0]);
            return 2;
        }
    }
    Bench b(o);
    return b.run();
}
