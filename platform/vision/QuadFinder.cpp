#include "platform/vision/QuadFinder.h"

#include "platform/vision/LinearEdges.h"
#include "platform/vision/Lines.h"
#include "platform/vision/Sampling.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <unordered_map>

namespace vision {

namespace {

constexpr double kMinSide = 12;     // pixels: smaller borders are not looked at
constexpr double kAccept = 0.78;    // likeness needed to name a marker
constexpr double kMargin = 0.25;    // ... and by how much it must beat every other reading
constexpr double kPartlyAlike = 0.62; // likeness of a marker partly covered or washed out, its other signs seen
constexpr int kInset = 5;           // straightened pixels of border left out of the comparison

cv::Mat toGrey(const cv::Mat& picture)
{
    cv::Mat grey;
    if (picture.channels() == 3)
        cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    else if (picture.channels() == 4)
        cv::cvtColor(picture, grey, cv::COLOR_BGRA2GRAY);
    else
        grey = picture;
    return grey;
}

// The inside of a straightened square as a zero-mean, unit-length vector, so that a dot
// product of two is their normalised cross-correlation.
std::vector<float> normalised(const cv::Mat& patch)
{
    std::vector<float> v;
    const int n = QuadFinder::kPatch;
    v.reserve((n - 2 * kInset) * (n - 2 * kInset));
    double sum = 0;
    for (int y = kInset; y < n - kInset; ++y)
        for (int x = kInset; x < n - kInset; ++x) {
            v.push_back(patch.at<float>(y, x));
            sum += v.back();
        }
    const float mean = static_cast<float>(sum / v.size());
    double sq = 0;
    for (float& f : v) {
        f -= mean;
        sq += static_cast<double>(f) * f;
    }
    const float inv = sq > 1e-9 ? static_cast<float>(1.0 / std::sqrt(sq)) : 0.f;
    for (float& f : v)
        f *= inv;
    return v;
}

// Eight sums side by side, which the compiler turns into vector instructions: the finder
// compares every candidate with every reference in four turns.
inline double dot(const std::vector<float>& a, const std::vector<float>& b)
{
    float s[8] = {};
    const std::size_t n = a.size(), blocks = n / 8 * 8;
    for (std::size_t i = 0; i < blocks; i += 8)
        for (int k = 0; k < 8; ++k)
            s[k] += a[i + static_cast<std::size_t>(k)] * b[i + static_cast<std::size_t>(k)];
    double sum = 0;
    for (float f : s)
        sum += f;
    for (std::size_t i = blocks; i < n; ++i)
        sum += static_cast<double>(a[i]) * b[i];
    return sum;
}

// Whether a straightened square has what every marker has: a border clearly darker than
// the picture inside it. Tiles, checks and dark rectangles do not, and are not compared.
bool framed(const cv::Mat& patch)
{
    const int n = QuadFinder::kPatch;
    double band = 0, inner = 0;
    int nb = 0, ni = 0;
    for (int y = 0; y < n; ++y) {
        const float* row = patch.ptr<float>(y);
        for (int x = 0; x < n; ++x) {
            const int edge = std::min(std::min(x, y), std::min(n - 1 - x, n - 1 - y));
            if (edge < 2) {
                band += row[x];
                ++nb;
            } else if (edge >= kInset) {
                inner += row[x];
                ++ni;
            }
        }
    }
    band /= nb;
    inner /= ni;
    return inner - band > 8 && band < 0.8 * inner;
}

cv::Mat smoothPatch(const cv::Mat& patch8)
{
    cv::Mat f;
    patch8.convertTo(f, CV_32F);
    cv::GaussianBlur(f, f, cv::Size(5, 5), 1.0, 1.0, cv::BORDER_REPLICATE);
    return f;
}

// Two stretches of straightened inside with a plane (a constant and a slope each way) taken out
// of both: a glare spot's reflection lifts part of the marker by a smooth ramp that a plain
// correlation takes for a difference. Entries 0 in both are left out (washed out). Adds the
// residuals' sums of squares and products to `sums` (aa, bb, ab); false when too few remain.
bool addDetrended(const std::vector<float>& a, const std::vector<float>& b, int side, int x0, int y0, int size, cv::Vec3d& sums)
{
    // Least squares of each on [1 x y] over the kept points, from their moments: with k = M^-1 r
    // the fit's coefficients, the residuals' sum of u w is a.b - r_a.k_b.
    cv::Matx33d m = cv::Matx33d::zeros();
    cv::Vec3d ra, rb, raw;
    int n = 0;
    for (int y = y0; y < y0 + size; ++y)
        for (int x = x0; x < x0 + size; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * side + x);
            if (a[i] == 0 && b[i] == 0)
                continue;
            const cv::Vec3d r(1, x - x0 - size / 2.0, y - y0 - size / 2.0);
            const double u = a[i], w = b[i];
            m += r * r.t();
            ra += r * u;
            rb += r * w;
            raw += cv::Vec3d(u * u, w * w, u * w);
            ++n;
        }
    if (n * 5 < size * size * 2)
        return false;
    cv::Vec3d ka, kb;
    if (!cv::solve(m, ra, ka, cv::DECOMP_CHOLESKY) || !cv::solve(m, rb, kb, cv::DECOMP_CHOLESKY))
        return false;
    sums += raw - cv::Vec3d(ra.dot(ka), rb.dot(kb), ra.dot(kb));
    return true;
}

double correlation(const cv::Vec3d& sums) { return sums[0] > 1e-12 && sums[1] > 1e-12 ? sums[2] / std::sqrt(sums[0] * sums[1]) : -2; }

double detrendedAlike(const std::vector<float>& a, const std::vector<float>& b, int side, int x0, int y0, int size)
{
    cv::Vec3d sums;
    return addDetrended(a, b, side, x0, y0, size, sums) ? correlation(sums) : -2;
}

// The likeness of two straightened insides with each quarter's ramp taken out (what a glare spot
// adds), over the quarters not washed out; -2 when fewer than three remain.
double detrendedLikeness(const std::vector<float>& a, const std::vector<float>& b)
{
    const int side = QuadFinder::kPatch - 2 * kInset, half = side / 2;
    cv::Vec3d sums;
    int quarters = 0;
    for (int qy = 0; qy < 2; ++qy)
        for (int qx = 0; qx < 2; ++qx)
            quarters += addDetrended(a, b, side, qx * half, qy * half, half, sums);
    return quarters >= 3 ? correlation(sums) : -2;
}

// How many quarters of two straightened insides (as normalised() makes them) look alike on
// their own: a picture made of a marker's quarters in other places matches in few of them.
// A quarter mostly washed out by glare (entries 0 in both, as maskedLike() leaves them) counts
// as alike when at least two others are; one that glare has lifted by a ramp is compared
// without the ramp.
int alikeQuarters(const std::vector<float>& a, const std::vector<float>& b, QuadFinder::Ramps ramps)
{
    const int side = QuadFinder::kPatch - 2 * kInset, half = side / 2;
    int alike = 0, washed = 0;
    for (int qy = 0; qy < 2; ++qy)
        for (int qx = 0; qx < 2; ++qx) {
            double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
            int n = 0;
            for (int y = qy * half; y < (qy + 1) * half; ++y)
                for (int x = qx * half; x < (qx + 1) * half; ++x) {
                    const double u = a[static_cast<std::size_t>(y * side + x)], w = b[static_cast<std::size_t>(y * side + x)];
                    if (u == 0 && w == 0)
                        continue;
                    sa += u;
                    sb += w;
                    saa += u * u;
                    sbb += w * w;
                    sab += u * w;
                    ++n;
                }
            if (n * 5 < half * half * 2) {
                ++washed;
                continue;
            }
            const double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
            if ((va > 1e-12 && vb > 1e-12 && (sab - sa * sb / n) / std::sqrt(va * vb) > 0.6) ||
                (ramps == QuadFinder::Ramps::TakenOut && detrendedAlike(a, b, side, qx * half, qy * half, half) > 0.6))
                ++alike;
        }
    return alike >= 2 ? alike + washed : alike;
}

// How much a straightened inside that is partly covered or lifted by glare looks like the
// reference (both as maskedLike() leaves them): as it is or with each quarter's ramp taken out,
// and in at least three quarters on their own; -1 when not enough.
double partlyAlike(const std::vector<float>& v, const std::vector<float>& ref, QuadFinder::Ramps ramps)
{
    // Twelve ramps taken out make anything a little more alike: that likeness must be what
    // names a marker seen whole (a picture made of a marker's quarters reaches 0.72 that way).
    const double plain = dot(v, ref), ramped = ramps == QuadFinder::Ramps::TakenOut ? detrendedLikeness(v, ref) : -2;
    const double alike = plain >= kPartlyAlike ? std::max(plain, ramped) : ramped >= kAccept ? ramped : -1;
    return alike >= 0 && alikeQuarters(v, ref, ramps) >= 3 ? alike : -1;
}

// The border's outer edge along the side from `a` to `b` (clockwise corners), searched within
// `radius` across it at samples along its middle 80 %: the points found go in `pts`; returns
// how many samples were taken (-1 when the side is too short).
int edgePoints(const cv::Mat& grey, cv::Point2d a, cv::Point2d b, double radius, std::vector<cv::Point2d>& pts)
{
    std::vector<float> profile;
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (length < 4)
        return -1;
    const cv::Point2d d = (b - a) * (1.0 / length);
    const cv::Point2d inward(-d.y, d.x); // clockwise corners: the inside is to the right
    const int samples = std::clamp(static_cast<int>(length / 2.5), 6, 48);
    const double step = 0.5;
    const int steps = static_cast<int>(2 * radius / step) + 1;
    pts.clear();
    for (int k = 0; k < samples; ++k) {
        const double t = 0.1 + 0.8 * (k + 0.5) / samples;
        const cv::Point2d p = a + (b - a) * t;
        profile.resize(steps);
        bool inside = true;
        for (int s = 0; s < steps; ++s) {
            const cv::Point2d q = p + inward * (-radius + s * step);
            profile[s] = bilinear(grey, q.x, q.y);
            if (profile[s] < 0) {
                inside = false;
                break;
            }
        }
        if (!inside)
            continue;
        // The border's outer edge: light outside, dark inside, so the steepest fall.
        int best = -1;
        float fall = 0;
        for (int s = 1; s + 1 < steps; ++s) {
            const float g = profile[s - 1] - profile[s + 1];
            if (g > fall) {
                fall = g;
                best = s;
            }
        }
        if (best < 0 || fall < 2 * 6.f * static_cast<float>(step))
            continue;
        // Sub-sample peak of the fall by a parabola through it and its neighbours.
        double offset = 0;
        if (best > 1 && best + 2 < steps) {
            const double gm = profile[best - 2] - profile[best], g0 = fall, gp = profile[best] - profile[best + 2];
            const double den = gm - 2 * g0 + gp;
            if (std::abs(den) > 1e-9)
                offset = std::clamp(0.5 * (gm - gp) / den, -0.5, 0.5);
        }
        pts.push_back(p + inward * (-radius + (best + offset) * step));
    }
    return samples;
}

// The line of a side's edge from `pts` (its edge points, as edgePoints() finds them) where
// it shows at both ends, as it does when glare washes out its middle: the line through two of
// them that most others lie on, with at least two in each outer third of the side from `a` to
// `b`, and running about as that side does. False, `out` untouched, when there is none.
bool lineAtBothEnds(const std::vector<cv::Point2d>& pts, cv::Point2d a, cv::Point2d b, Line& out)
{
    const double length = cv::norm(b - a);
    const cv::Point2d d = (b - a) * (1.0 / length);
    std::size_t most = 0;
    std::vector<cv::Point2d> best, on;
    for (std::size_t i = 0; i < pts.size(); ++i)
        for (std::size_t j = i + 1; j < pts.size(); ++j) {
            const double gap = cv::norm(pts[j] - pts[i]);
            if (gap < 0.5 * length || std::abs(cross(d, (pts[j] - pts[i]) * (1.0 / gap))) > 0.1)
                continue;
            const Line l{pts[i], (pts[j] - pts[i]) * (1.0 / gap)};
            on.clear();
            int first = 0, last = 0;
            for (const cv::Point2d& p : pts)
                if (std::abs(cross(l.dir, p - l.point)) < 0.75) {
                    on.push_back(p);
                    const double t = (p - a).dot(d) / length;
                    first += t < 1.0 / 3;
                    last += t > 2.0 / 3;
                }
            if (first >= 2 && last >= 2 && on.size() > most) {
                most = on.size();
                best = on;
            }
        }
    if (best.size() < 4)
        return false;
    out = fitLine(best);
    return true;
}

double minSideOf(const std::array<cv::Point2d, 4>& c)
{
    double side = 1e9;
    for (int i = 0; i < 4; ++i)
        side = std::min(side, cv::norm(c[i] - c[(i + 1) % 4]));
    return side;
}

// A sheet bent about one axis (a print curling off a table): two opposite sides of its border
// stay straight and the other two bow alike, the same way. The straight sides are fitted as
// lines and the bowed ones as parabolas across their side; the corners are where they meet.
// `c` is moved there; false when no pair of opposite sides reads that way, or a corner would
// move further than `reach` (by default as far as the search reaches, and 2 px).
bool fitBent(const cv::Mat& grey, std::array<cv::Point2d, 4>& c, double radius, double reach = -1)
{
    if (reach < 0)
        reach = radius + 2;
    constexpr double kBand = 0.75; // pixels a fitted edge point may lie off its line or curve
    // Each side's edge once, read either way.
    std::array<std::vector<cv::Point2d>, 4> edges;
    std::array<int, 4> sampled;
    for (int side = 0; side < 4; ++side) {
        sampled[side] = edgePoints(grey, c[side], c[(side + 1) % 4], radius, edges[side]);
        if (sampled[side] <= 0 || static_cast<int>(edges[side].size()) < std::max(6, sampled[side] / 2))
            return false;
    }
    for (int straight = 0; straight < 2; ++straight) {
        std::array<Line, 4> lines;
        std::array<cv::Vec3d, 4> bows; // offset inward = b0 + b1 x + b2 x^2, x along the side from its start
        bool ok = true;
        for (int side = 0; side < 4 && ok; ++side) {
            const cv::Point2d a = c[side], b = c[(side + 1) % 4];
            const std::vector<cv::Point2d>& pts = edges[side];
            const int samples = sampled[side];
            if (side % 2 == straight) {
                Line line = fitLine(pts);
                std::vector<cv::Point2d> kept;
                for (const auto& p : pts)
                    if (std::abs(cross(line.dir, p - line.point)) < kBand)
                        kept.push_back(p);
                ok = static_cast<int>(kept.size()) >= std::max(6, samples / 2);
                if (ok)
                    lines[side] = fitLine(kept);
                continue;
            }
            const cv::Point2d d = (b - a) * (1.0 / cv::norm(b - a)), inward(-d.y, d.x);
            cv::Mat A(static_cast<int>(pts.size()), 3, CV_64F), y(static_cast<int>(pts.size()), 1, CV_64F), k;
            for (int i = 0; i < A.rows; ++i) {
                const double x = (pts[i] - a).dot(d);
                A.at<double>(i, 0) = 1;
                A.at<double>(i, 1) = x;
                A.at<double>(i, 2) = x * x;
                y.at<double>(i) = (pts[i] - a).dot(inward);
            }
            ok = cv::solve(A, y, k, cv::DECOMP_SVD);
            int near = 0;
            for (int i = 0; ok && i < A.rows; ++i)
                near += std::abs(cv::Mat(A.row(i) * k).at<double>(0) - y.at<double>(i)) < kBand;
            ok = ok && near >= std::max(6, samples / 2);
            if (ok)
                bows[side] = cv::Vec3d(k.at<double>(0), k.at<double>(1), k.at<double>(2));
        }
        if (!ok)
            continue;
        // Both bowed sides bulge the same way (outward, or both inward), and visibly: a straight
        // border is read by the straight fit.
        const int b1 = 1 - straight, b2 = 3 - straight;
        const double len1 = cv::norm(c[(b1 + 1) % 4] - c[b1]), len2 = cv::norm(c[(b2 + 1) % 4] - c[b2]);
        const double sag1 = -bows[b1][2] * len1 * len1 / 4, sag2 = -bows[b2][2] * len2 * len2 / 4; // inward positive
        const double least = std::max(2.0, 0.01 * std::min(len1, len2));
        if (sag1 * sag2 <= 0 || std::min(std::abs(sag1), std::abs(sag2)) < least || std::max(std::abs(sag1), std::abs(sag2)) > radius)
            continue;
        // Corner i: where the straight side ending or starting there meets the bowed one.
        std::array<cv::Point2d, 4> out;
        for (int i = 0; i < 4 && ok; ++i) {
            const int bowed = (i % 2 == straight) ? (i + 3) % 4 : i;
            const int line = (i % 2 == straight) ? i : (i + 3) % 4;
            const cv::Point2d a = c[bowed], d = (c[(bowed + 1) % 4] - a) * (1.0 / cv::norm(c[(bowed + 1) % 4] - a)), inward(-d.y, d.x);
            // The line in the bowed side's frame: x = x0 + t ex, y = y0 + t ey.
            const double x0 = (lines[line].point - a).dot(d), y0 = (lines[line].point - a).dot(inward);
            const double ex = lines[line].dir.dot(d), ey = lines[line].dir.dot(inward);
            const cv::Vec3d& k = bows[bowed];
            // k2 (x0 + t ex)^2 + k1 (x0 + t ex) + k0 - (y0 + t ey) = 0
            const double qa = k[2] * ex * ex, qb = 2 * k[2] * x0 * ex + k[1] * ex - ey, qc = k[2] * x0 * x0 + k[1] * x0 + k[0] - y0;
            std::vector<double> roots;
            if (std::abs(qa) < 1e-12) {
                if (std::abs(qb) > 1e-12)
                    roots.push_back(-qc / qb);
            } else if (const double disc = qb * qb - 4 * qa * qc; disc >= 0) {
                roots.push_back((-qb + std::sqrt(disc)) / (2 * qa));
                roots.push_back((-qb - std::sqrt(disc)) / (2 * qa));
            }
            double bestDistance = 1e18;
            for (double t : roots) {
                const cv::Point2d p = lines[line].point + lines[line].dir * t;
                if (cv::norm(p - c[i]) < bestDistance) {
                    bestDistance = cv::norm(p - c[i]);
                    out[i] = p;
                }
            }
            ok = bestDistance <= reach;
        }
        if (!ok || !QuadFinder::plausible(out))
            continue;
        c = out;
        return true;
    }
    return false;
}

// What framed() tells of a straightened square, roughly and at a few points, for a candidate
// before its sides are fitted: most dark quadrilaterals of a busy picture (tiles, checks) are
// turned away here for the cost of a hundred samples.
bool looksFramed(const cv::Mat& grey, const std::array<cv::Point2d, 4>& c)
{
    auto at = [&](double u, double v) {
        const cv::Point2d p = c[0] * ((1 - u) * (1 - v)) + c[1] * (u * (1 - v)) + c[2] * (u * v) + c[3] * ((1 - u) * v);
        return bilinear(grey, p.x, p.y);
    };
    double band = 0;
    int nb = 0;
    for (int k = 0; k < 8; ++k) {
        const double t = (k + 0.5) / 8, e = 0.035;
        for (const float f : {at(t, e), at(1 - e, t), at(t, 1 - e), at(e, t)})
            if (f >= 0) {
                band += f;
                ++nb;
            }
    }
    double inner = 0, lightest = 0;
    int ni = 0;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            const float f = at(0.15 + 0.7 * (i + 0.5) / 6, 0.15 + 0.7 * (j + 0.5) / 6);
            if (f >= 0) {
                inner += f;
                lightest = std::max(lightest, static_cast<double>(f));
                ++ni;
            }
        }
    if (nb < 16 || ni < 18)
        return false;
    band /= nb;
    inner /= ni;
    return inner - band > 8 && lightest - band > 20;
}

// Whether the whole picture is smeared along one direction (the phone moved while it was
// exposed): its gradients along that direction much weaker than across it. Read on a quarter
// of the searched picture, where it costs next to nothing.
bool smearedAll(const cv::Mat& small)
{
    cv::Mat quarter, gx, gy;
    cv::pyrDown(small, quarter);
    cv::pyrDown(quarter, quarter);
    cv::Sobel(quarter, gx, CV_32F, 1, 0);
    cv::Sobel(quarter, gy, CV_32F, 0, 1);
    const double jxx = gx.dot(gx), jyy = gy.dot(gy), jxy = gx.dot(gy);
    const double half = 0.5 * (jxx + jyy), root = std::sqrt(0.25 * (jxx - jyy) * (jxx - jyy) + jxy * jxy);
    return half + root > 0 && half - root < 0.4 * (half + root);
}

// The convex quadrilateral of largest area whose corners are vertices of `poly`: when a
// dark shape touches the border it joins the border's outline, but the border's four
// corners are usually still among the outline's vertices.
bool largestQuad(const std::vector<cv::Point>& poly, std::array<cv::Point2d, 4>& out)
{
    const int n = static_cast<int>(poly.size());
    double best = 0;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            for (int c = b + 1; c < n; ++c)
                for (int d = c + 1; d < n; ++d) {
                    const cv::Point2d p[4] = {poly[a], poly[b], poly[c], poly[d]};
                    const std::vector<cv::Point> q{poly[a], poly[b], poly[c], poly[d]};
                    if (!cv::isContourConvex(q))
                        continue;
                    const double area = std::abs(cross(p[2] - p[0], p[3] - p[1])) / 2;
                    if (area > best) {
                        best = area;
                        out = {p[0], p[1], p[2], p[3]};
                    }
                }
    return best > 0;
}

// Douglas-Peucker on a closed outline: the indices of the kept points strictly between `from`
// and `to` (which may run past the end: indices are taken modulo the outline's size), in
// order. With a stack of its own, as an outline may be thousands of points long.
void simplify(const std::vector<cv::Point>& c, int from, int to, double eps, std::vector<int>& out)
{
    const int n = static_cast<int>(c.size());
    std::vector<std::pair<int, int>> spans{{from, to}};
    while (!spans.empty()) {
        const auto [lo, hi] = spans.back();
        spans.pop_back();
        if (lo < 0) { // a point kept, in order
            out.push_back(hi % n);
            continue;
        }
        const cv::Point2d a = c[static_cast<std::size_t>(lo % n)], b = c[static_cast<std::size_t>(hi % n)];
        const cv::Point2d d = b - a;
        const double len = std::hypot(d.x, d.y);
        double worst = -1;
        int at = -1;
        if (len > 1e-9) {
            // The farthest from the chord is the one of largest cross product with it (whole
            // numbers, as the outline's points are): one division for the span, not one a point.
            // In two runs, before and after the outline's end, so that no index is wrapped.
            const std::int64_t ax = static_cast<std::int64_t>(a.x), ay = static_cast<std::int64_t>(a.y), dx = static_cast<std::int64_t>(d.x),
                               dy = static_cast<std::int64_t>(d.y);
            std::int64_t most = -1;
            const auto scan = [&](int from, int to, int shift) {
                for (int i = from; i < to; ++i) {
                    const cv::Point& q = c[static_cast<std::size_t>(i)];
                    const std::int64_t signedArea = dx * (q.y - ay) - dy * (q.x - ax), area = signedArea < 0 ? -signedArea : signedArea;
                    if (area > most) {
                        most = area;
                        at = i + shift;
                    }
                }
            };
            const int first = lo + 1, wrap = std::max(first, std::min(hi, n));
            scan(first, wrap, 0);
            for (int base = n; base < hi; base += n) // (spans are at most one turn long)
                scan(std::max(first, base) - base, std::min(hi, base + n) - base, base);
            if (at >= 0)
                worst = static_cast<double>(most) / len;
        } else {
            for (int i = lo + 1; i < hi; ++i) {
                const cv::Point2d p = cv::Point2d(c[static_cast<std::size_t>(i % n)]) - a;
                const double dist = std::hypot(p.x, p.y);
                if (dist > worst) {
                    worst = dist;
                    at = i;
                }
            }
        }
        if (at < 0 || worst <= eps)
            continue;
        // The first half, then the point, then the second half (popped in that order).
        spans.emplace_back(at, hi);
        spans.emplace_back(-1, at);
        spans.emplace_back(lo, at);
    }
}

// A sharp convex turn of a dark shape's outline between two straight runs, with the lines
// of those runs (directions along the outline's walk).
struct Corner {
    cv::Point2d at;
    Line in, out;
};

// The corners of one outline. OpenCV walks every outline, outer or hole, with the dark side
// on the same hand, so a corner of the dark shape turns the same way on both.
void outlineCorners(const std::vector<cv::Point>& contour, double minSide, std::vector<Corner>& corners)
{
    const int n = static_cast<int>(contour.size());
    if (n < 2 * minSide)
        return;
    std::vector<int> keep{0};
    int far = 0;
    double farthest = -1;
    for (int i = 1; i < n; ++i) {
        const double d = cv::norm(contour[static_cast<std::size_t>(i)] - contour[0]);
        if (d > farthest) {
            farthest = d;
            far = i;
        }
    }
    simplify(contour, 0, far, 1.5, keep);
    keep.push_back(far);
    simplify(contour, far, n, 1.5, keep);
    const int m = static_cast<int>(keep.size());
    if (m < 3)
        return;
    // Each run between kept points as a line fitted to the outline's own points (less their
    // ends, which round off at corners).
    struct Run {
        Line line;
        double length;
    };
    std::vector<Run> runs(static_cast<std::size_t>(m));
    std::vector<cv::Point2d> pts;
    for (int k = 0; k < m; ++k) {
        const int from = keep[static_cast<std::size_t>(k)];
        int to = keep[static_cast<std::size_t>((k + 1) % m)];
        if (to <= from)
            to += n;
        const cv::Point2d a = contour[static_cast<std::size_t>(from)], b = contour[static_cast<std::size_t>(to % n)];
        Run& r = runs[static_cast<std::size_t>(k)];
        r.length = cv::norm(b - a);
        if (r.length < 1e-9)
            continue;
        pts.clear();
        for (int i = from + 2; i <= to - 2; ++i)
            pts.emplace_back(contour[static_cast<std::size_t>(i % n)]);
        r.line = pts.size() >= 3 ? fitLine(pts) : Line{a, (b - a) * (1.0 / r.length)};
        if (r.line.dir.dot(b - a) < 0)
            r.line.dir = -r.line.dir;
    }
    const double minRun = std::max(6.0, minSide * 0.5);
    for (int k = 0; k < m; ++k) {
        const Run& in = runs[static_cast<std::size_t>((k + m - 1) % m)];
        const Run& out = runs[static_cast<std::size_t>(k)];
        if (in.length < minRun || out.length < minRun)
            continue;
        // The dark shape's convex corners turn negatively; the inside angle 35-145 deg.
        const double turn = cross(in.line.dir, out.line.dir), along = in.line.dir.dot(out.line.dir);
        const double inside = 180 - std::atan2(std::abs(turn), along) * 180 / 3.14159265358979323846;
        if (turn >= 0 || inside < 35 || inside > 145)
            continue;
        cv::Point2d at;
        if (!intersect(in.line, out.line, at) || cv::norm(at - cv::Point2d(contour[static_cast<std::size_t>(keep[static_cast<std::size_t>(k)])])) > 3)
            continue;
        corners.push_back({at, in.line, out.line});
    }
}

// Quadrilaterals from corners, for borders whose outline a dark shape of the background has
// joined (or cut into pieces, as the lines of a tiled wall do): the border's corners are
// still there, and each one's runs lie on the lines of two of the border's sides. Three
// corners in a row, each on the line leaving the one before, give the fourth where the lines
// leaving the first and the third meet, so one corner may be hidden.
void linkCorners(const std::vector<Corner>& corners, double minSide, std::vector<std::array<cv::Point2d, 4>>& out)
{
    const double parallel = std::cos(6 * 3.14159265358979323846 / 180);
    auto onLine = [&](const Line& l, cv::Point2d p, const Line& other) {
        return std::abs(cross(l.dir, p - l.point)) < 2.0 && l.dir.dot(other.dir) > parallel;
    };
    // The corners by the line of each of their runs: its direction in 6-degree bins, and
    // within a bin sorted by the line's distance from the picture's middle, so that a
    // corner's partners are looked for only among those on about the same line (a corner
    // whose run is parallel within 6 degrees and that lies on the line is at most 2 px off
    // it, plus the turn times its distance from the middle along the line).
    constexpr int kBins = 60;
    auto bin = [](cv::Point2d d) {
        const double a = std::atan2(d.y, d.x) + 3.14159265358979323846;
        return std::clamp(static_cast<int>(a / (2 * 3.14159265358979323846) * kBins), 0, kBins - 1);
    };
    cv::Point2d middle;
    for (const Corner& c : corners)
        middle += c.at * (1.0 / std::max<std::size_t>(1, corners.size()));
    double farthest = 0;
    for (const Corner& c : corners)
        farthest = std::max(farthest, cv::norm(c.at - middle));
    const double reach = 2.0 + 2 * std::sin(3 * 3.14159265358979323846 / 180) * farthest;
    auto rho = [&](const Line& l, cv::Point2d p) { return cross(l.dir, p - middle); };
    struct Entry {
        double rho;
        const Corner* corner;
    };
    std::array<std::vector<Entry>, kBins> byIn, byOut;
    for (const Corner& c : corners) {
        byIn[static_cast<std::size_t>(bin(c.in.dir))].push_back({rho(c.in, c.at), &c});
        byOut[static_cast<std::size_t>(bin(c.out.dir))].push_back({rho(c.out, c.at), &c});
    }
    for (int b = 0; b < kBins; ++b) {
        auto byRho = [](const Entry& x, const Entry& y) { return x.rho < y.rho; };
        std::sort(byIn[static_cast<std::size_t>(b)].begin(), byIn[static_cast<std::size_t>(b)].end(), byRho);
        std::sort(byOut[static_cast<std::size_t>(b)].begin(), byOut[static_cast<std::size_t>(b)].end(), byRho);
    }
    // Those of a bin whose line's distance is within `reach` of `r`.
    auto near = [](const std::vector<Entry>& entries, double r, double reach) {
        auto lo = std::lower_bound(entries.begin(), entries.end(), r - reach, [](const Entry& e, double v) { return e.rho < v; });
        auto hi = std::upper_bound(lo, entries.end(), r + reach, [](double v, const Entry& e) { return v < e.rho; });
        return std::make_pair(lo, hi);
    };
    std::unordered_map<long long, std::vector<std::size_t>> byCentre;
    auto cellKey = [](int x, int y) { return (static_cast<long long>(x) << 32) ^ static_cast<unsigned>(y); };
    for (const Corner& c1 : corners) {
        const Corner *c0 = nullptr, *c2 = nullptr;
        double d0 = 1e9, d2 = 1e9;
        for (int db = -1; db <= 1; ++db) {
            const auto [lo2, hi2] = near(byIn[static_cast<std::size_t>((bin(c1.out.dir) + db + kBins) % kBins)], rho(c1.out, c1.at), reach);
            for (auto e = lo2; e != hi2; ++e) {
                const Corner* c = e->corner;
                const double ahead = c1.out.dir.dot(c->at - c1.at);
                if (c != &c1 && ahead >= minSide && ahead < d2 && onLine(c1.out, c->at, c->in)) {
                    d2 = ahead;
                    c2 = c;
                }
            }
            const auto [lo0, hi0] = near(byOut[static_cast<std::size_t>((bin(c1.in.dir) + db + kBins) % kBins)], rho(c1.in, c1.at), reach);
            for (auto e = lo0; e != hi0; ++e) {
                const Corner* c = e->corner;
                const double behind = c1.in.dir.dot(c1.at - c->at);
                if (c != &c1 && behind >= minSide && behind < d0 && onLine(c1.in, c->at, c->out)) {
                    d0 = behind;
                    c0 = c;
                }
            }
        }
        if (!c0 || !c2)
            continue;
        cv::Point2d fourth;
        if (!intersect(c2->out, c0->in, fourth))
            continue;
        // The walk goes anticlockwise on the screen; the finder's corners run clockwise.
        std::array<cv::Point2d, 4> q{c1.at, c0->at, fourth, c2->at};
        if (!QuadFinder::plausible(q))
            continue;
        bool small = false;
        for (int i = 0; i < 4; ++i)
            small = small || cv::norm(q[static_cast<std::size_t>(i)] - q[static_cast<std::size_t>((i + 1) % 4)]) < minSide;
        if (small)
            continue;
        // Once each: the same border is reached from each of its corners, and at every
        // threshold; the same quadrilateral has its centre within a few pixels.
        const cv::Point2d centre = (q[0] + q[1] + q[2] + q[3]) * 0.25;
        const int cx = static_cast<int>(std::floor(centre.x / 4)), cy = static_cast<int>(std::floor(centre.y / 4));
        bool seen = false;
        for (int dy = -1; dy <= 1 && !seen; ++dy)
            for (int dx = -1; dx <= 1 && !seen; ++dx) {
                auto cell = byCentre.find(cellKey(cx + dx, cy + dy));
                if (cell == byCentre.end())
                    continue;
                for (std::size_t i : cell->second) {
                    double worst = 0;
                    for (const cv::Point2d& p : q) {
                        double nearest = 1e9;
                        for (const cv::Point2d& o : out[i])
                            nearest = std::min(nearest, cv::norm(p - o));
                        worst = std::max(worst, nearest);
                    }
                    if (worst < 3) {
                        seen = true;
                        break;
                    }
                }
            }
        if (!seen) {
            byCentre[cellKey(cx, cy)].push_back(out.size());
            out.push_back(q);
        }
    }
}

} // namespace

QuadFinder::QuadFinder(const std::vector<Reference>& references)
{
    for (const Reference& r : references) {
        cv::Mat grey = toGrey(r.picture), small;
        cv::resize(grey, small, cv::Size(kPatch, kPatch), 0, 0, cv::INTER_AREA);
        auto pattern = [](cv::Mat turned) {
            Pattern p;
            for (int k = 0; k < 4; ++k) {
                p.turns[k] = normalised(smoothPatch(turned));
                cv::rotate(turned, turned, cv::ROTATE_90_CLOCKWISE);
            }
            return p;
        };
        m_patterns.push_back(pattern(small));
        cv::Mat mirrored;
        cv::flip(small, mirrored, 1);
        m_mirrored.push_back(pattern(mirrored));
        m_pictures.push_back(small);
        m_mirroredPictures.push_back(mirrored);
    }
}

bool QuadFinder::plausible(const std::array<cv::Point2d, 4>& c)
{
    // Clockwise in the picture (y down) as the picture's corners are, and convex.
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = c[(i + 1) % 4] - c[i], b = c[(i + 2) % 4] - c[(i + 1) % 4];
        if (cross(a, b) <= 0)
            return false;
        if (std::hypot(a.x, a.y) < 4)
            return false;
    }
    return true;
}

bool QuadFinder::fitEdges(const cv::Mat& grey, std::array<cv::Point2d, 4>& c, double radius, int share, int* missing) const
{
    std::array<Line, 4> lines;
    if (missing)
        *missing = -1;
    std::vector<cv::Point2d> pts;
    // A side that cannot be fitted: refused, or, when one side may be missing, the line its
    // edge gives where it shows at both ends, else the line the corners give it (the first
    // such side only).
    auto unfitted = [&](int side) {
        if (!missing || *missing >= 0)
            return false;
        *missing = side;
        const cv::Point2d a = c[side], b = c[(side + 1) % 4];
        const double length = cv::norm(b - a);
        lines[side] = {a, (b - a) * (1.0 / length)};
        lineAtBothEnds(pts, a, b, lines[side]);
        return true;
    };
    for (int side = 0; side < 4; ++side) {
        const cv::Point2d a = c[side], b = c[(side + 1) % 4];
        const int samples = edgePoints(grey, a, b, radius, pts);
        if (samples < 0)
            return false;
        if (static_cast<int>(pts.size()) < std::max(4, samples / share)) {
            if (unfitted(side))
                continue;
            return false;
        }
        Line line = fitLine(pts);
        // Once more without the points far off the line (a shape touching the border, a glint).
        std::vector<cv::Point2d> kept;
        for (const auto& p : pts)
            if (std::abs(cross(line.dir, p - line.point)) < 0.75)
                kept.push_back(p);
        if (static_cast<int>(kept.size()) < std::max(4, samples / share)) {
            if (unfitted(side))
                continue;
            return false;
        }
        lines[side] = fitLine(kept);
    }
    std::array<cv::Point2d, 4> out;
    for (int i = 0; i < 4; ++i) {
        // Corner i is where the side ending there (i-1) meets the side starting there (i).
        if (!intersect(lines[(i + 3) % 4], lines[i], out[i]))
            return false;
        if (cv::norm(out[i] - c[i]) > radius + 2)
            return false;
    }
    if (!plausible(out))
        return false;
    c = out;
    return true;
}

std::vector<float> QuadFinder::straightened(const cv::Mat& grey, const std::array<cv::Point2d, 4>& c, bool onlyFramed) const
{
    // Straighten from a smaller copy of the picture when the marker is large, so that the
    // straightened pixels average the picture's rather than skip them.
    double side = 0;
    for (int i = 0; i < 4; ++i)
        side = std::max(side, cv::norm(c[i] - c[(i + 1) % 4]));
    // Only the marker's box is reduced: halving the whole of a phone's picture for each
    // candidate would cost more than the search.
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const cv::Point2d& p : c) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    const cv::Rect box = cv::Rect(cv::Point(static_cast<int>(std::floor(x0)) - 2, static_cast<int>(std::floor(y0)) - 2),
                                  cv::Point(static_cast<int>(std::ceil(x1)) + 3, static_cast<int>(std::ceil(y1)) + 3)) &
                         cv::Rect(0, 0, grey.cols, grey.rows);
    if (box.width < 2 || box.height < 2)
        return {};
    cv::Mat src = grey(box);
    double scale = 1;
    while (side * scale > 3.0 * kPatch && src.cols > 2 * kPatch && src.rows > 2 * kPatch) {
        cv::Mat half;
        cv::pyrDown(src, half);
        src = half;
        scale *= 0.5;
    }
    const float n = static_cast<float>(kPatch);
    const std::vector<cv::Point2f> from{{-0.5f, -0.5f}, {n - 0.5f, -0.5f}, {n - 0.5f, n - 0.5f}, {-0.5f, n - 0.5f}};
    std::vector<cv::Point2f> to;
    for (const cv::Point2d& p : c)
        to.emplace_back(static_cast<float>((p.x - box.x + 0.5) * scale - 0.5), static_cast<float>((p.y - box.y + 0.5) * scale - 0.5));
    const cv::Mat H = cv::getPerspectiveTransform(from, to);
    cv::Mat patch;
    cv::warpPerspective(src, patch, H, cv::Size(kPatch, kPatch), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    const cv::Mat smooth = smoothPatch(patch);
    if (onlyFramed && !framed(smooth))
        return {};
    return normalised(smooth);
}

std::vector<float> QuadFinder::straightenedUnwashed(const cv::Mat& grey, const std::array<cv::Point2d, 4>& c) const
{
    // The straightened inside with the pixels a reflection washed out (near white, and a pixel
    // round them) set to NaN, the rest normalised as normalised() does. Empty when most of it
    // is washed out.
    const float n = static_cast<float>(kPatch);
    const std::vector<cv::Point2f> from{{-0.5f, -0.5f}, {n - 0.5f, -0.5f}, {n - 0.5f, n - 0.5f}, {-0.5f, n - 0.5f}};
    std::vector<cv::Point2f> to;
    for (const cv::Point2d& p : c)
        to.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    const std::vector<float> plain = straightened(grey, c, false);
    if (plain.empty())
        return {};
    cv::Mat patch;
    cv::warpPerspective(grey, patch, cv::getPerspectiveTransform(from, to), cv::Size(kPatch, kPatch), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                        cv::BORDER_REPLICATE);
    cv::Mat washed;
    cv::compare(patch, kWashed, washed, cv::CMP_GE);
    if (cv::countNonZero(washed) == 0)
        return plain;
    cv::dilate(washed, washed, cv::Mat());
    std::vector<float> v = plain;
    double sum = 0, sq = 0;
    int kept = 0;
    std::size_t i = 0;
    for (int y = kInset; y < kPatch - kInset; ++y)
        for (int x = kInset; x < kPatch - kInset; ++x, ++i)
            if (washed.at<unsigned char>(y, x))
                v[i] = std::numeric_limits<float>::quiet_NaN();
            else {
                sum += v[i];
                ++kept;
            }
    if (kept * 2 < static_cast<int>(v.size()))
        return {};
    const float mean = static_cast<float>(sum / kept);
    for (float& f : v)
        if (!std::isnan(f)) {
            f -= mean;
            sq += static_cast<double>(f) * f;
        }
    const float inv = sq > 1e-12 ? static_cast<float>(1.0 / std::sqrt(sq)) : 0.f;
    for (float& f : v)
        f = std::isnan(f) ? 0.f : f * inv;
    // Washed pixels are 0 here; maskedLike() takes them out of the reference too.
    return v;
}

std::vector<float> QuadFinder::maskedLike(const std::vector<float>& reference, const std::vector<float>& v)
{
    // The reference over the pixels `v` kept (its zeros are washed out, or exactly its mean),
    // normalised again there.
    std::vector<float> r(reference.size(), 0.f);
    double sum = 0;
    int kept = 0;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.f) {
            sum += reference[i];
            ++kept;
        }
    if (kept == 0)
        return r;
    const double mean = sum / kept;
    double sq = 0;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.f) {
            r[i] = static_cast<float>(reference[i] - mean);
            sq += static_cast<double>(r[i]) * r[i];
        }
    const float inv = sq > 1e-12 ? static_cast<float>(1.0 / std::sqrt(sq)) : 0.f;
    for (float& f : r)
        f *= inv;
    return r;
}

bool QuadFinder::washedOut(const cv::Mat& grey, const std::array<cv::Point2d, 4>& c, int side)
{
    // Most of the side's border band near white: a reflection, not something in front of it.
    const cv::Point2d a = c[side], b = c[(side + 1) % 4];
    const cv::Point2d centre = (c[0] + c[1] + c[2] + c[3]) * 0.25;
    int washed = 0, n = 0;
    for (int k = 0; k < 16; ++k) {
        const cv::Point2d p = a + (b - a) * (0.1 + 0.8 * (k + 0.5) / 16);
        const cv::Point2d q = p + (centre - p) * 0.05; // inside the border's band
        const float f = bilinear(grey, q.x, q.y);
        if (f < 0)
            continue;
        ++n;
        washed += f >= kWashed - 20;
    }
    return n >= 8 && washed * 2 >= n;
}

int QuadFinder::reading(const std::function<double(const std::vector<float>&)>& alike, int& turn, double& score) const
{
    return reading(alike, m_patterns, m_mirrored, turn, score);
}

int QuadFinder::reading(const std::function<double(const std::vector<float>&)>& alike, const std::vector<Pattern>& patterns,
                        const std::vector<Pattern>& mirrored, int& turn, double& score) const
{
    double best = -2, second = -2;
    int bestRef = -1, bestTurn = 0;
    for (int r = 0; r < static_cast<int>(patterns.size()); ++r)
        for (int k = 0; k < 4; ++k) {
            const double d = alike(patterns[r].turns[k]);
            if (d > best) {
                second = best;
                best = d;
                bestRef = r;
                bestTurn = k;
            } else if (d > second) {
                second = d;
            }
        }
    double decoy = -2;
    for (const Pattern& m : mirrored)
        for (const std::vector<float>& p : m.turns)
            decoy = std::max(decoy, alike(p));
    score = best;
    if (best < kAccept || best - second < kMargin || best < decoy + 0.05)
        return -1;
    turn = bestTurn;
    return bestRef;
}

int QuadFinder::identify(const cv::Mat& grey, const std::array<cv::Point2d, 4>& c, int only, int& turn, double& score) const
{
    const std::vector<float> v = straightened(grey, c, true);
    if (v.empty())
        return -1;
    int k = 0;
    const int ref = reading([&](const std::vector<float>& p) { return dot(v, p); }, k, score);
    if (ref < 0 || (only >= 0 && ref != only))
        return -1;
    turn = k;
    return ref;
}

int QuadFinder::identifySmeared(const cv::Mat& grey, const std::array<cv::Point2d, 4>& c, const Smear& smear, int& turn, double& score) const
{
    // (Its border is smeared into the sheet round it: not asked to be darker than the inside.)
    const std::vector<float> v = straightened(grey, c, false);
    if (v.empty())
        return -1;
    // The motion in the straightened square's pixels (the square's sides as a parallelogram).
    const cv::Point2d u = ((c[1] - c[0]) + (c[2] - c[3])) * (0.5 / kPatch), w = ((c[3] - c[0]) + (c[2] - c[1])) * (0.5 / kPatch);
    const double det = cross(u, w);
    if (std::abs(det) < 1e-9)
        return -1;
    const cv::Point2d m = smear.along * smear.length;
    const cv::Point2d inPatch(cross(m, w) / det, cross(u, m) / det);
    const double length = cv::norm(inPatch);
    if (length < 1e-6)
        return -1;
    const cv::Mat kernel = smearKernel(inPatch * (1.0 / length), length);
    // Smeared in light, beside the white sheet the marker lies on, and encoded again.
    const int r = kernel.rows / 2;
    auto smeared = [&](const std::vector<cv::Mat>& pictures) {
        std::vector<Pattern> out;
        out.reserve(pictures.size());
        for (const cv::Mat& picture : pictures) {
            cv::Mat light;
            picture.convertTo(light, CV_32F, 1.0 / 255);
            cv::pow(light, 2.2, light);
            cv::copyMakeBorder(light, light, r, r, r, r, cv::BORDER_CONSTANT, cv::Scalar(0.9));
            Pattern p;
            for (int k = 0; k < 4; ++k) {
                cv::Mat blurred;
                cv::filter2D(light, blurred, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
                blurred = blurred(cv::Rect(r, r, kPatch, kPatch)).clone();
                cv::pow(blurred, 1 / 2.2, blurred);
                p.turns[static_cast<std::size_t>(k)] = normalised(smoothPatch(blurred * 255));
                cv::rotate(light, light, cv::ROTATE_90_CLOCKWISE);
            }
            out.push_back(std::move(p));
        }
        return out;
    };
    const std::vector<Pattern> patterns = smeared(m_pictures), mirrored = smeared(m_mirroredPictures);
    return reading([&](const std::vector<float>& p) { return dot(v, p); }, patterns, mirrored, turn, score);
}

int QuadFinder::identifyWashed(const cv::Mat& grey, const std::array<cv::Point2d, 4>& c, int& turn, double& score) const
{
    // On what is not washed out, with glare's ramps taken out; alike in three quarters on their own.
    const std::vector<float> v = straightenedUnwashed(grey, c);
    if (v.empty())
        return -1;
    int k = 0;
    const int ref = reading(
        [&](const std::vector<float>& p) {
            const std::vector<float> masked = maskedLike(p, v);
            return std::max(dot(v, masked), detrendedLikeness(v, masked));
        },
        k, score);
    if (ref < 0 || alikeQuarters(v, maskedLike(m_patterns[static_cast<std::size_t>(ref)].turns[static_cast<std::size_t>(k)], v), Ramps::TakenOut) < 3)
        return -1;
    turn = k;
    return ref;
}

double QuadFinder::reduction(const cv::Size& size)
{
    double f = 1;
    while (size.height / (2 * f) >= kSearchRows * 3 / 4)
        f *= 2;
    return f;
}

cv::Mat QuadFinder::searched(const cv::Mat& grey)
{
    cv::Mat small = grey;
    for (double k = 1; k < reduction(grey.size()); k *= 2) {
        cv::Mat half;
        cv::pyrDown(small, half);
        small = half;
    }
    return small;
}

std::vector<QuadFinder::Found> QuadFinder::find(const cv::Mat& grey, const cv::Mat& small) const
{
    // A phone's picture is searched for borders halved to 360-720 rows, where the search costs
    // what it does on a small camera's picture, and the borders found are fitted in the full one.
    const double f = reduction(grey.size());
    auto full = [f](cv::Point2d p) { return (p + cv::Point2d(0.5, 0.5)) * f - cv::Point2d(0.5, 0.5); };
    std::vector<Found> out;
    cv::Mat bin;
    // Twice: a mild threshold finds faint borders; a strict one keeps the border apart from
    // dark shapes of the background that touch it (which join its outline at the mild one).
    std::vector<std::vector<cv::Point>> contours, more;
    // (What cv::adaptiveThreshold does with a mean of 21 x 21 and a C of 10 and of 30, with
    // the mean taken once.)
    cv::Mat mean, below;
    cv::boxFilter(small, mean, small.type(), cv::Size(21, 21), cv::Point(-1, -1), true, cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
    cv::subtract(small, mean, below, cv::noArray(), CV_16S);
    cv::compare(below, -10, bin, cv::CMP_LE);
    cv::findContours(bin, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    cv::compare(below, -30, bin, cv::CMP_LE);
    cv::findContours(bin, more, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    contours.insert(contours.end(), more.begin(), more.end());
    // And dark against the darkest and the lightest nearby (a third of the way up from the
    // darkest): a grey shape touching the black border is lighter than that wherever the
    // border is near, so it stays apart from the border where both adaptive thresholds join
    // them. (Halfway is not enough: a mid-grey is about halfway between black and white.)
    {
        static const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(15, 15));
        cv::Mat lo, hi, mid, spread;
        cv::erode(small, lo, kernel);
        cv::dilate(small, hi, kernel);
        cv::addWeighted(lo, 2.0 / 3, hi, 1.0 / 3, 0, mid);
        cv::subtract(hi, lo, spread);
        cv::compare(small, mid, bin, cv::CMP_LT);
        cv::threshold(spread, spread, 40, 255, cv::THRESH_BINARY);
        cv::bitwise_and(bin, spread, bin);
        more.clear();
        cv::findContours(bin, more, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
        contours.insert(contours.end(), more.begin(), more.end());
    }

    // A picture smeared by the phone's motion smears its borders wider than the mean the
    // thresholds above compare with, and their outlines break up along the smeared sides: it
    // is thresholded against a mean as wide as the smear can be as well.
    const bool smearedPicture = smearedAll(small);
    if (smearedPicture) {
        cv::boxFilter(small, mean, small.type(), cv::Size(61, 61), cv::Point(-1, -1), true, cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
        cv::subtract(small, mean, below, cv::noArray(), CV_16S);
        cv::compare(below, -10, bin, cv::CMP_LE);
        more.clear();
        cv::findContours(bin, more, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
        contours.insert(contours.end(), more.begin(), more.end());
    }

    struct Candidate {
        std::array<cv::Point2d, 4> corners;
        double area;
    };
    std::vector<Candidate> candidates;
    std::vector<const std::vector<cv::Point>*> others; // outlines that are not a clean quadrilateral
    std::vector<cv::Point> approx;
    for (const auto& contour : contours) {
        // Too short to be a border, or a hole (a light shape's outline inside a dark one: a
        // tile between dark joints, the inside of a border): never a border's outer edge by
        // itself, but perhaps with a piece of one, cut by a dark network.
        // (Not a speck of noise, though: a shape holding a border's corner is at least as large
        // as a small marker.)
        if (contour.size() < 4 * kMinSide || cv::contourArea(contour, true) > 0) {
            if (contour.size() >= 2 * kMinSide && std::abs(cv::contourArea(contour)) >= kMinSide * kMinSide)
                others.push_back(&contour);
            continue;
        }
        cv::approxPolyDP(contour, approx, 0.03 * contour.size(), true);
        if (approx.size() != 4 || !cv::isContourConvex(approx))
            others.push_back(&contour);
        if (approx.size() < 4 || approx.size() > 10)
            continue;
        Candidate cand;
        if (approx.size() == 4) {
            if (!cv::isContourConvex(approx))
                continue;
            for (int i = 0; i < 4; ++i)
                cand.corners[i] = cv::Point2d(approx[i].x, approx[i].y);
        } else if (!largestQuad(approx, cand.corners)) {
            continue;
        }
        for (cv::Point2d& p : cand.corners)
            p = full(p);
        if (cross(cand.corners[1] - cand.corners[0], cand.corners[2] - cand.corners[1]) < 0)
            std::reverse(cand.corners.begin(), cand.corners.end());
        bool tiny = false;
        for (int i = 0; i < 4; ++i)
            tiny = tiny || cv::norm(cand.corners[i] - cand.corners[(i + 1) % 4]) < kMinSide * f;
        if (tiny)
            continue;
        cand.area = std::abs(cross(cand.corners[2] - cand.corners[0], cand.corners[3] - cand.corners[1])) / 2;
        candidates.push_back(cand);
    }

    std::vector<std::vector<cv::Point2f>> taken;
    auto insideTaken = [&](cv::Point2f p) {
        for (const auto& poly : taken)
            if (cv::pointPolygonTest(poly, p, false) >= 0)
                return true;
        return false;
    };
    // Largest first, so that the inner edge of a border already read is skipped.
    auto read = [&](std::vector<Candidate>& list, int share) {
        std::sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) { return a.area > b.area; });
        for (Candidate& cand : list) {
            cv::Point2d centre;
            for (const auto& p : cand.corners)
                centre += p * 0.25;
            if (insideTaken(cv::Point2f(centre)))
                continue;
            std::array<cv::Point2d, 4> c = cand.corners;
            if (!looksFramed(grey, c))
                continue;
            bool washed = false, smeared = false;
            Smear smear;
            if (!fitEdges(grey, c, 3.0 * f, share) || !fitEdges(grey, c, 1.5, share)) {
                // A side washed out by a reflection: still a border, by the other three sides
                // and the corners they imply, if the inside (where it is not washed out) is
                // clearly one marker's.
                auto washedBorder = [&] {
                    c = cand.corners;
                    int missing = -1, again = -1;
                    if (!fitEdges(grey, c, 3.0 * f, share, &missing) || missing < 0 || !washedOut(grey, c, missing) ||
                        !fitEdges(grey, c, 1.5, share, &again) || again != missing)
                        return false;
                    // (Its corners where its edge shows at both ends: an outline's corner by a
                    // washed-out side is rarely the border's.)
                    std::vector<cv::Point2d> pts;
                    Line line;
                    return edgePoints(grey, c[missing], c[(missing + 1) % 4], 1.5, pts) >= 0 &&
                           lineAtBothEnds(pts, c[missing], c[(missing + 1) % 4], line);
                };
                // Or smeared by motion: its sides ramps as wide as the motion across them (only
                // looked for in a picture smeared as a whole, as the phone's motion smears it).
                auto smearedBorder = [&] {
                    c = cand.corners;
                    return estimateSmear(grey, c, smear) && fitSmearedEdges(grey, c, smear);
                };
                washed = washedBorder();
                smeared = !washed && smearedPicture && smearedBorder();
                if (!washed && !smeared)
                    continue;
            }
            // A bent sheet's bowed sides pass for straight ones fitted near their chords: its
            // corners are where its straight sides meet the bowed ones.
            std::array<cv::Point2d, 4> bentCorners = c;
            const bool bent = !washed && !smeared && fitBent(grey, bentCorners, std::clamp(minSideOf(c) * 0.08, 3.0, 8.0));
            if (bent)
                c = bentCorners;
            // Settled in linear light; a settling that loses the marker's likeness is not kept.
            const std::array<cv::Point2d, 4> fitted = c;
            const bool settled = !bent && !washed && !smeared && settleEdgesInLinearLight(grey, c) && c != fitted;
            int turn = 0;
            double score = 0;
            int ref = washed    ? identifyWashed(grey, c, turn, score)
                      : smeared ? identifySmeared(grey, c, smear, turn, score)
                                : identify(grey, c, -1, turn, score);
            if (ref < 0 && settled) {
                c = fitted;
                ref = identify(grey, c, -1, turn, score);
            }
            if (ref < 0)
                continue;
            Found f;
            f.reference = ref;
            f.score = score;
            f.smeared = smeared;
            for (int i = 0; i < 4; ++i)
                f.corners[i] = c[(i + turn) % 4];
            // One sighting a marker: a second border of the same picture is the weaker reading.
            auto same = std::find_if(out.begin(), out.end(), [&](const Found& o) { return o.reference == ref; });
            if (same != out.end()) {
                if (same->score >= score)
                    continue;
                *same = f;
            } else {
                out.push_back(f);
            }
            taken.push_back({c[0], c[1], c[2], c[3]});
        }
    };
    read(candidates, 2);

    // Then the borders that dark shapes joined or cut, from the corners of the other outlines
    // (not those inside a marker already read: a near marker's own picture has plenty). A
    // picture busy with corners everywhere is not searched this way: its cost grows with
    // their square, and a border among so many is rarely whole.
    constexpr std::size_t kMostCorners = 3000;
    std::vector<Corner> pool;
    for (const std::vector<cv::Point>* contour : others)
        if (!insideTaken(cv::Point2f(full((*contour)[0]))) && pool.size() <= kMostCorners)
            outlineCorners(*contour, kMinSide, pool);
    if (pool.size() > kMostCorners)
        return out;
    std::vector<std::array<cv::Point2d, 4>> joined;
    linkCorners(pool, kMinSide, joined);
    candidates.clear();
    for (auto q : joined) {
        for (cv::Point2d& p : q)
            p = full(p);
        candidates.push_back({q, std::abs(cross(q[2] - q[0], q[3] - q[1])) / 2});
    }
    // A shape lying along a side hides more of its edge: a third of it seen is enough.
    read(candidates, 3);
    return out;
}

bool QuadFinder::confirm(const cv::Mat& grey, const std::array<cv::Point2d, 4>& corners, int reference, Found& out) const
{
    Found f;
    if (refine(grey, corners, reference, f)) {
        out = f;
        return true;
    }
    if (!plausible(corners))
        return false;
    const std::vector<float>& p = m_patterns[static_cast<std::size_t>(reference)].turns[0];
    // Glare: the border's sides fitted where they show, one side washed out by a reflection
    // left where the features put it; the inside compared where it is not washed out. The
    // border is then seen whole (nothing covers it: it is too bright to be seen).
    {
        std::array<cv::Point2d, 4> c = corners;
        double side = 1e9;
        for (int i = 0; i < 4; ++i)
            side = std::min(side, cv::norm(c[i] - c[(i + 1) % 4]));
        int washedSide = -1, again = -1;
        if (side >= kMinSide && fitEdges(grey, c, std::clamp(side * 0.08, 3.0, 8.0), 3, &washedSide) &&
            (washedSide < 0 || washedOut(grey, c, washedSide)) && fitEdges(grey, c, 1.5, 3, &again) && again == washedSide) {
            const std::vector<float> v = straightenedUnwashed(grey, c);
            if (const double alike = v.empty() ? -1 : partlyAlike(v, maskedLike(p, v), Ramps::TakenOut); alike >= 0) {
                out.reference = reference;
                out.corners = c;
                out.score = alike;
                out.whole = true;
                return true;
            }
        }
    }
    // Part of it covered: what shows must still look like the marker, the right way up.
    const double alike = likeness(grey, corners, reference, Ramps::TakenOut);
    if (alike < 0)
        return false;
    out.reference = reference;
    out.corners = corners;
    out.score = alike;
    out.whole = false;
    return true;
}

double QuadFinder::likeness(const cv::Mat& grey, const std::array<cv::Point2d, 4>& corners, int reference, Ramps ramps) const
{
    // As it is, or where no reflection washed it out; -1 when neither is alike enough.
    const std::vector<float>& p = m_patterns[static_cast<std::size_t>(reference)].turns[0];
    double alike = -1;
    for (const std::vector<float>& v : {straightened(grey, corners, false), straightenedUnwashed(grey, corners)}) {
        if (v.empty())
            continue;
        alike = std::max(alike, partlyAlike(v, maskedLike(p, v), ramps));
    }
    return alike;
}

bool QuadFinder::resembles(const cv::Mat& grey, const std::array<cv::Point2d, 4>& corners, int reference) const
{
    // (Strictly: flow gone astray on a blurred picture can leave corners where a ramp taken out
    // would pass what is only near the marker.)
    return plausible(corners) && likeness(grey, corners, reference, Ramps::Kept) >= 0;
}

bool QuadFinder::refine(const cv::Mat& grey, const std::array<cv::Point2d, 4>& predicted, int reference, Found& out) const
{
    std::array<cv::Point2d, 4> c = predicted;
    double side = 1e9;
    for (int i = 0; i < 4; ++i)
        side = std::min(side, cv::norm(c[i] - c[(i + 1) % 4]));
    if (!plausible(c) || side < kMinSide)
        return false;
    const double radius = std::clamp(side * 0.08, 3.0, 8.0);
    bool bent = false;
    if (!fitEdges(grey, c, radius) || !fitEdges(grey, c, 1.5)) {
        // Perhaps a bent sheet: searched as far again, its bow can be as deep as that.
        // (Corners from features can be further off: searched wider first.)
        c = predicted;
        // (A corner where a bowed side meets a straight one may be further from the one
        // given along the side than the bow reaches across it: corners features put off the
        // border of a sheet bent through 90 degrees and more are.)
        if (!fitBent(grey, c, 2 * radius, 3 * radius + 2)) {
            c = predicted;
            if (!fitBent(grey, c, 3 * radius, 4.5 * radius + 2) || !fitBent(grey, c, 2 * radius, 3 * radius + 2))
                return false;
        }
        bent = true;
    }
    const std::array<cv::Point2d, 4> fitted = c;
    // (Settling moves straight sides only.)
    const bool settled = !bent && settleEdgesInLinearLight(grey, c) && c != fitted;
    int turn = 0;
    double score = 0;
    // The marker must still be the one expected, the same way up.
    if (identify(grey, c, reference, turn, score) != reference || turn != 0) {
        c = fitted;
        if (!settled || identify(grey, c, reference, turn, score) != reference || turn != 0)
            return false;
    }
    out.reference = reference;
    out.corners = c;
    out.score = score;
    return true;
}

} // namespace vision
