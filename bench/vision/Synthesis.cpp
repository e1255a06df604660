/*
 * Draws the grey test pictures: flat pictures and surfaces seen in perspective, random backdrops,
 * things covering a marker, and the poses and hand shake to view them with. Pictures are kept as
 * pyramids of ever smaller copies, and the drawing code picks the level that suits the size on
 * screen before it warps. Homographies count from pixel corners, with the first pixel's centre at
 * 0.5, and are shifted by half a pixel where they meet OpenCV. Random choices come from the
 * caller's generator, so the order and number of draws are part of what makes a run repeatable.
 */
#include "bench/vision/Synthesis.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace visionbench {

// Builds the pyramid by halving until a side drops below 16: 480 gives 480, 240, 120, 60, 30 and
// 15. An empty alpha means fully opaque. Level 0 shares its pixels with the Mat passed in, so the
// caller must not draw into that afterwards.
Picture makePicture(std::string name, const cv::Mat& grey, const cv::Mat& alpha)
{
    Picture p;
    p.name = std::move(name);
    p.grey.push_back(grey);
    p.alpha.push_back(alpha.empty() ? cv::Mat(grey.size(), CV_8U, cv::Scalar(255)) : alpha);
    while (p.grey.back().cols >= 16 && p.grey.back().rows >= 16) {
        cv::Mat g, a;
        // Rounds up, so 25 becomes 13 and a level's scale is not an exact power of two; drawing
        // code takes the ratio from the real sizes.
        const cv::Size half((p.grey.back().cols + 1) / 2, (p.grey.back().rows + 1) / 2);
        cv::resize(p.grey.back(), g, half, 0, 0, cv::INTER_AREA);
        cv::resize(p.alpha.back(), a, half, 0, 0, cv::INTER_AREA);
        p.grey.push_back(g);
        p.alpha.push_back(a);
    }
    return p;
}

// Gives nothing if the file can't be read. Transparency is dropped unless asked for, and the
// picture then counts as opaque. The name is the file's name without folder or extension.
std::optional<Picture> loadPicture(const std::string& path, Alpha keep)
{
    cv::Mat raw = cv::imread(path, cv::IMREAD_UNCHANGED);
    if (raw.empty())
        return std::nullopt;
    cv::Mat grey, alpha;
    if (raw.channels() == 4) {
        cv::cvtColor(raw, grey, cv::COLOR_BGRA2GRAY);
        if (keep == Alpha::Keep)
            cv::extractChannel(raw, alpha, 3);
    } else if (raw.channels() == 3) {
        cv::cvtColor(raw, grey, cv::COLOR_BGR2GRAY);
    } else {
        grey = raw;
    }
    // Brings 16-bit pictures to 8 bits: 65535 / 257 = 255.
    if (grey.depth() != CV_8U)
        grey.convertTo(grey, CV_8U, 1.0 / 257);
    if (!alpha.empty() && alpha.depth() != CV_8U)
        alpha.convertTo(alpha, CV_8U, 1.0 / 257);
    return makePicture(std::filesystem::path(path).stem().string(), grey, alpha);
}

// Warps the picture at ss times the resolution into the part of the canvas it covers, then
// averages each ss x ss block, which gives smooth edges. H takes full-size picture pixels to
// canvas pixels. Nothing is drawn if a corner is behind the camera or the picture lies off the
// canvas.
void drawPicture(cv::Mat& canvas, const Picture& pic, const Mat3& H, int ss)
{
    const int N0 = pic.cols(), M0 = pic.rows();
    const auto c = pictureCorners(H, N0, M0);
    // The depth term is linear over the picture, so four positive corners mean that the whole of
    // it is in front.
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
    cv::Rect box(static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1, 0, 0);
    box.width = static_cast<int>(std::ceil(x1)) + 1 - box.x;
    box.height = static_cast<int>(std::ceil(y1)) + 1 - box.y;
    box &= cv::Rect(0, 0, canvas.cols, canvas.rows);
    if (box.width <= 0 || box.height <= 0)
        return;
    // The finest level not finer than needed.
    const double extent = ss * maxSide(c);
    int level = 0;
    // With ss = 4 and a longest side of 50 px, 200 samples are needed: the 240 level of a 480
    // picture is taken, as 120 would be too coarse.
    while (level + 1 < static_cast<int>(pic.grey.size()) && std::max(pic.grey[level + 1].cols, pic.grey[level + 1].rows) >= extent)
        ++level;
    const cv::Mat& src = pic.grey[level];
    const cv::Mat& srcA = pic.alpha[level];
    const Mat3 fromLevel = scale(double(N0) / src.cols, double(M0) / src.rows);
    // Read from the right: level pixels to full-size pixels, to the canvas, to the box's own
    // origin, to samples.
    const Mat3 H4 = scale(ss, ss) * translate(-box.x, -box.y) * H * fromLevel;
    // OpenCV warps between pixel centres.
    const Mat3 Hcv = translate(-0.5, -0.5) * H4 * translate(0.5, 0.5);
    cv::Mat warped, mask;
    const cv::Size big(box.width * ss, box.height * ss);
    // The grey is continued past the picture's border while the mask falls to 0 there, so edge
    // samples fade by cover alone and no dark rim is mixed in.
    cv::warpPerspective(src, warped, cv::Mat(Hcv), big, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::warpPerspective(srcA, mask, cv::Mat(Hcv), big, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    // The surface under it is one value over each block of ss x ss samples, so the block's
    // average is avg(picture * cover) + surface * (1 - avg(cover)).
    cv::Mat wf, mf, wm, wmSmall, mSmall;
    warped.convertTo(wf, CV_32F);
    mask.convertTo(mf, CV_32F, 1.0 / 255);
    // Multiplied before averaging, as the picture's grey may count only where it covers. A black
    // picture over half a pixel of a surface at 200 gives 0 + 200 * 0.5 = 100.
    cv::multiply(wf, mf, wm);
    cv::resize(wm, wmSmall, box.size(), 0, 0, cv::INTER_AREA);
    cv::resize(mf, mSmall, box.size(), 0, 0, cv::INTER_AREA);
    cv::Mat bg;
    canvas(box).convertTo(bg, CV_32F);
    cv::Mat small = wmSmall + bg.mul(1.0f - mSmall);
    small.convertTo(canvas(box), CV_8U);
}

Palette makePalette(const std::vector<Picture>& markers)
{
    // The markers' colours as the tracker sees them: the commonest grey levels of their pictures.
    Palette p;
    std::vector<int> hist(256, 0);
    for (const Picture& m : markers)
        for (int y = 0; y < m.rows(); y += 3)
            for (int x = 0; x < m.cols(); x += 3)
                ++hist[m.grey[0].at<unsigned char>(y, x)];
    std::vector<int> order(256);
    for (int i = 0; i < 256; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return hist[a] > hist[b]; });
    // Takes the commonest levels that lie at least 6 apart: after 0, level 3 is skipped and 6 may
    // be taken. Six are always found among 256, so with the room's greys the palette has 12
    // entries.
    for (int i : order) {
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

// Enlarges a coarse grid of normal noise into soft blobs about `cell` pixels high and `stretch`
// times as wide. The result is float around zero, for the caller to scale: 1600 x 1600 with cell
// 20 and stretch 4 starts from 80 rows of 20 values.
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
        const cv::Point c(rng.uniform(-20, W + 20), rng.uniform(-20, H + 20));
        // Even on a log scale, so small shapes are as likely as large ones: for a height of 1600
        // the radius runs from 4 to 560, half of them below about 47.
        const int r = static_cast<int>(std::exp(rng.uniform(std::log(4.0), std::log(H * 0.35))));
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
            cv::rectangle(img, rc, cv::Scalar(pal.pick(rng)), cv::FILLED);
            cv::rectangle(img, rc, cv::Scalar(rng.uniform(10, 60)), std::max(2, r / 6));
            break;
        }
        }
    }
}

// The upper bound is excluded, so this draws 0 to 3; a further kind of backdrop is not picked
// until the 4 is raised.
Backdrop anyBackdrop(cv::RNG& rng) { return Backdrop(rng.uniform(0, 4)); }

cv::Mat makeBackground(cv::Size size, cv::RNG& rng, const Palette& pal, Backdrop kind)
{
    // Walls, floors and furniture are lighter than the markers' black frame; a marker on a
    // black surface has no outer edge at all, and is a nuisance of its own.
    cv::Mat img(size, CV_8U, cv::Scalar(pal.pickLight(rng)));
    if (kind == Backdrop::Texture || kind == Backdrop::TextureAndShapes) {
        const double cell = std::exp(rng.uniform(std::log(2.0), std::log(60.0)));
        // Half of the textures are even in both directions, the others drawn out 3 to 12 times
        // sideways, like grain.
        cv::Mat t = noiseTexture(size, rng, cell, rng.uniform(0, 2) ? 1.0 : rng.uniform(3.0, 12.0));
        cv::Mat f;
        img.convertTo(f, CV_32F);
        f += t * rng.uniform(4.0, 25.0);
        f.convertTo(img, CV_8U);
    }
    if (kind == Backdrop::Pattern) {
        const int a = pal.pick(rng), b = pal.pickLight(rng);
        const int period = rng.uniform(6, 80);
        const double angle = rng.uniform(0.0, kPi);
        const int pattern = rng.uniform(0, 3);
        for (int y = 0; y < size.height; ++y) {
            unsigned char* row = img.ptr<unsigned char>(y);
            for (int x = 0; x < size.width; ++x) {
                const double u = x * std::cos(angle) + y * std::sin(angle), v = -x * std::sin(angle) + y * std::cos(angle);
                // Floor rather than a plain cast, since v and u go negative: a cast would put -0.5
                // and 0.5 in the same cell and make the one at zero twice as wide.
                const int iu = static_cast<int>(std::floor(u / period)), iv = static_cast<int>(std::floor(v / period));
                bool on = false;
                if (pattern == 0)
                    on = iu % 2 == 0;
                else if (pattern == 1)
                    on = (iu + iv) % 2 == 0;
                else { // bricks: mortar lines
                    // Bricks are two periods long and one high, so shifting odd rows by one period
                    // staggers them by half a brick.
                    const double bu = u + (iv % 2 ? period : 0);
                    on = std::fmod(std::abs(v), period) < 3 || std::fmod(std::abs(bu), 2.0 * period) < 3;
                }
                row[x] = static_cast<unsigned char>(on ? a : b);
            }
        }
        cv::GaussianBlur(img, img, cv::Size(0, 0), 0.7);
    }
    if (kind == Backdrop::Shapes || kind == Backdrop::TextureAndShapes)
        drawShapes(img, rng, pal, kind == Backdrop::Shapes ? rng.uniform(15, 70) : rng.uniform(5, 25));
    return img;
}

// Share of dark pixels in a ring about 3 px wide just outside the corners, from 0 to 1. It reads
// the picture as passed in, so that should be the surround before the marker is drawn. A ring
// wholly outside the picture gives 0.
double darkAround(const cv::Mat& surround, const Quad& corners)
{
    std::vector<cv::Point> poly;
    // Sixteenths of a pixel, counted from pixel centres as fillConvexPoly wants them: 10.5 becomes
    // 160, the centre of pixel 10.
    for (const auto& c : corners)
        poly.emplace_back(cvRound(c.x * 16 - 8), cvRound(c.y * 16 - 8));
    cv::Rect box = cv::boundingRect(std::vector<cv::Point>{poly[0] / 16, poly[1] / 16, poly[2] / 16, poly[3] / 16});
    box = cv::Rect(box.x - 6, box.y - 6, box.width + 12, box.height + 12) & cv::Rect(0, 0, surround.cols, surround.rows);
    if (box.area() <= 0)
        return 0;
    cv::Mat inside = cv::Mat::zeros(surround.size(), CV_8U), grown;
    cv::fillConvexPoly(inside, poly, cv::Scalar(255), cv::LINE_8, 4);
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
    // The 80th percentile stands for the surface, so dark patches along up to most of the ring
    // don't pull the reference down.
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() * 8 / 10, sorted.end());
    const int surface = sorted[sorted.size() * 8 / 10];
    long dark = 0;
    for (unsigned char v : values)
        dark += v < std::min(110, surface - 25) || v < surface - 40;
    return double(dark) / values.size();
}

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

// Covers the share f of the picture's area, laid out in picture pixels and then sent through H.
// For f = 0.25 and n = 480 that is a strip 120 deep, a corner square of 240, or a disc of radius
// 135. Kinds other than Edge and Corner get the disc.
void drawOccluder(cv::Mat& img, const Mat3& H, int n, Cover kind, double f, cv::RNG& rng, const Palette& pal)
{
    std::vector<cv::Point2d> poly; // picture pixels
    const double N = n;
    // How far the cover reaches beyond the picture, so that no rim of the marker shows outside it;
    // f counts only the part inside.
    const double out = rng.uniform(0.05, 0.4) * N;
    if (kind == Cover::Edge) {
        const double d = f * N;
        poly = {{-out, -out}, {N + out, -out}, {N + out, d}, {-out, d}};
    } else if (kind == Cover::Corner) {
        const double s = std::sqrt(f) * N;
        poly = {{-out, -out}, {s, -out}, {s, s}, {-out, s}};
    } else {
        const double r = std::sqrt(f / kPi) * N;
        for (int i = 0; i < 48; ++i)
            poly.push_back({N / 2 + r * std::cos(2 * kPi * i / 48), N / 2 + r * std::sin(2 * kPi * i / 48)});
    }
    if (kind != Cover::Centre) {
        // Turned to a random side or corner of the picture.
        const int turns = rng.uniform(0, 4);
        // Each pass is a quarter turn about the picture's centre: the corner (0, 0) goes to (N,
        // 0), then to (N, N).
        for (auto& p : poly)
            for (int t = 0; t < turns; ++t)
                p = {N - p.y, p.x};
    }
    std::vector<cv::Point> pts;
    for (const auto& p : poly) {
        // A point beside or behind the camera would project to nonsense, so the whole cover is
        // left out.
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
    cv::fillPoly(mask, polys, cv::Scalar(255), cv::LINE_8, 4);
    cv::Mat t = noiseTexture(img.size(), rng, rng.uniform(3.0, 20.0), 1.0);
    cv::Mat f32;
    img.convertTo(f32, CV_32F);
    cv::Mat tex = f32 + t * rng.uniform(3.0, 15.0);
    tex.copyTo(f32, mask);
    f32.convertTo(img, CV_8U);
}

// Fills the whole image, so it must come before anything that is to lie on the surface. The
// surface shares the plane z = 0 and the origin with a marker placed at the identity pose.
void drawSurface(cv::Mat& img, const SceneSurface& s, const CameraPose& cam, const vision::Intrinsics& k)
{
    img.setTo(cv::Scalar(s.background));
    const PlanePose p = inCamera(cam, Mat3::eye(), Vec3(0, 0, 0));
    const Mat3 H = pictureToImage(p, s.extent, s.extent, s.texture.cols(), s.texture.rows(), k);
    // The level by the scale at the picture's centre; only the part in front of the camera.
    const Mat3 Hinv = H.inv();
    const double texPerPixel = [&] {
        const cv::Point2d a = apply(Hinv, {k.cx, k.cy}), b = apply(Hinv, {k.cx + 1, k.cy});
        return cv::norm(a - b);
    }();
    int level = 0;
    // One level serves the whole image, chosen at the principal point: a step of 5 texels per
    // pixel gives level 2, as 5 / 4 is still at least 1 and 5 / 8 is not.
    while (level + 1 < int(s.texture.grey.size()) && texPerPixel / (1 << (level + 1)) >= 1.0)
        ++level;
    const cv::Mat& src = s.texture.grey[level];
    const Mat3 Hl = H * scale(double(s.texture.cols()) / src.cols, double(s.texture.rows()) / src.rows);
    const Mat3 Hcv = translate(-0.5, -0.5) * Hl * translate(0.5, 0.5);
    cv::Mat warped;
    cv::warpPerspective(src, warped, cv::Mat(Hcv), img.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(s.background));
    // Pixels whose ray misses the surface (above its horizon) keep the background.
    const Mat3 Hcvinv = Hcv.inv();
    // The inverse's third row gives 1 / w for the point a pixel sees, positive only in front of
    // the camera. warpPerspective doesn't test this and would paint a mirrored surface above the
    // horizon.
    for (int y = 0; y < img.rows; ++y) {
        const unsigned char* w = warped.ptr<unsigned char>(y);
        unsigned char* o = img.ptr<unsigned char>(y);
        for (int x = 0; x < img.cols; ++x)
            if (Hcvinv(2, 0) * x + Hcvinv(2, 1) * y + Hcvinv(2, 2) > 0)
                o[x] = w[x];
    }
}

// Looks for a pose at the given distance and tilt with the marker at least 3 px inside the image.
// Thirty tries go anywhere and ten to the centre. On false, pose holds the last failed try and
// must not be used.
bool placeMarker(double width, double distance, double angle, cv::RNG& rng, const vision::Intrinsics& k, PlanePose& pose, double roll)
{
    for (int attempt = 0; attempt < 40; ++attempt) {
        // Towards the picture's centre as the attempts fail.
        const double spread = attempt < 30 ? 1.0 : 0.0;
        const double u = k.cx + spread * rng.uniform(-0.5, 0.5) * k.width, v = k.cy + spread * rng.uniform(-0.5, 0.5) * k.height;
        const Vec3 dir = unit(Vec3((u - k.cx) / k.fx, (v - k.cy) / k.fy, 1));
        const Vec3 toCamera = -dir;
        // Tilted away from the camera by `angle` about a random axis in the picture's plane.
        Vec3 any = std::abs(toCamera[1]) < 0.9 ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
        const Vec3 a1 = unit(toCamera.cross(any)), a2 = toCamera.cross(a1);
        const double phi = rng.uniform(0.0, 2 * kPi);
        const Vec3 tiltAxis = a1 * std::cos(phi) + a2 * std::sin(phi);
        // The tilt is measured from the line of sight to the marker, not from the camera's axis,
        // so 60 means 60 degrees wherever it lands in the image.
        const Vec3 out = rotation(tiltAxis, angle * kDeg) * toCamera;
        // The picture's up: the camera's up laid into the picture's plane, then turned.
        Vec3 up = Vec3(0, -1, 0) - out * out.dot(Vec3(0, -1, 0));
        // With the normal along the camera's vertical nothing is left of up, so the depth axis
        // stands in for it.
        if (cv::norm(up) < 1e-3)
            up = Vec3(0, 0, 1) - out * out.dot(Vec3(0, 0, 1));
        // Drawn even when roll is given, so each attempt uses the same number of random values; a
        // NaN roll asks for the random turn.
        const double turn = rng.uniform(-kPi, kPi);
        up = rotation(out, std::isnan(roll) ? turn : roll * kDeg) * unit(up);
        const Vec3 right = up.cross(out);
        pose.axes = Mat3(right[0], up[0], out[0], right[1], up[1], out[1], right[2], up[2], out[2]);
        pose.position = dir * distance;
        const Mat3 H = pictureToImage(pose, width, width, 480, 480, k);
        if (inFront(H, 480, 480) && allInside(pictureCorners(H, 480, 480), cv::Size(k.width, k.height), 3))
            return true;
    }
    return false;
}

Tremor::Tremor(cv::RNG& rng)
{
    for (auto& a : phase)
        for (double& ph : a)
            ph = rng.uniform(0.0, 2 * kPi);
}

// Depends only on the time and the phases drawn at the start, so frames can be asked for in any
// order. Each value is a sum of sines weighted 1, 1/2 and 1/3 and stays within about 1.83 either
// way; the caller gives it a unit.
std::array<double, 6> Tremor::at(double seconds) const
{
    const double freq[3] = {0.7, 1.9, 4.3};
    std::array<double, 6> v;
    for (int a = 0; a < 6; ++a) {
        v[a] = 0;
        for (int i = 0; i < 3; ++i)
            v[a] += std::sin(2 * kPi * freq[i] * seconds + phase[a][i]) / (i + 1);
    }
    return v;
}

} // namespace visionbench
