#include "platform/vision/QuadFinder.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace vision {

namespace {

constexpr double kMinSide = 12;     // pixels: smaller borders are not looked at
constexpr double kAccept = 0.78;    // likeness needed to name a marker
constexpr double kMargin = 0.25;    // ... and by how much it must beat every other reading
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

cv::Mat smoothPatch(const cv::Mat& patch8)
{
    cv::Mat f;
    patch8.convertTo(f, CV_32F);
    cv::GaussianBlur(f, f, cv::Size(5, 5), 1.0, 1.0, cv::BORDER_REPLICATE);
    return f;
}

double cross(cv::Point2d a, cv::Point2d b) { return a.x * b.y - a.y * b.x; }

// How many quarters of two straightened insides (as normalised() makes them) look alike on
// their own: a picture made of a marker's quarters in other places matches in few of them.
int alikeQuarters(const std::vector<float>& a, const std::vector<float>& b)
{
    const int side = QuadFinder::kPatch - 2 * kInset, half = side / 2;
    int alike = 0;
    for (int qy = 0; qy < 2; ++qy)
        for (int qx = 0; qx < 2; ++qx) {
            double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
            int n = 0;
            for (int y = qy * half; y < (qy + 1) * half; ++y)
                for (int x = qx * half; x < (qx + 1) * half; ++x) {
                    const double u = a[static_cast<std::size_t>(y * side + x)], w = b[static_cast<std::size_t>(y * side + x)];
                    sa += u;
                    sb += w;
                    saa += u * u;
                    sbb += w * w;
                    sab += u * w;
                    ++n;
                }
            const double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
            if (va > 1e-12 && vb > 1e-12 && (sab - sa * sb / n) / std::sqrt(va * vb) > 0.6)
                ++alike;
        }
    return alike;
}

// Intensity at a point between pixels (bilinear); -1 outside the picture.
inline float sample(const cv::Mat& g, double x, double y)
{
    if (x < 0 || y < 0 || x > g.cols - 1.001 || y > g.rows - 1.001)
        return -1;
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const float fx = static_cast<float>(x - ix), fy = static_cast<float>(y - iy);
    const unsigned char* r0 = g.ptr<unsigned char>(iy) + ix;
    const unsigned char* r1 = r0 + g.step[0];
    return (r0[0] * (1 - fx) + r0[1] * fx) * (1 - fy) + (r1[0] * (1 - fx) + r1[1] * fx) * fy;
}

struct Line {
    cv::Point2d point, dir;
};

bool intersect(const Line& a, const Line& b, cv::Point2d& out)
{
    const double d = cross(a.dir, b.dir);
    if (std::abs(d) < 1e-9)
        return false;
    const double t = cross(b.point - a.point, b.dir) / d;
    out = a.point + a.dir * t;
    return true;
}

// Least-squares line through points (direction of largest spread).
Line fit(const std::vector<cv::Point2d>& pts)
{
    cv::Point2d m;
    for (const auto& p : pts)
        m += p;
    m *= 1.0 / pts.size();
    double sxx = 0, sxy = 0, syy = 0;
    for (const auto& p : pts) {
        const cv::Point2d d = p - m;
        sxx += d.x * d.x;
        sxy += d.x * d.y;
        syy += d.y * d.y;
    }
    const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    return {m, {std::cos(angle), std::sin(angle)}};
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

bool QuadFinder::fitEdges(const cv::Mat& grey, std::array<cv::Point2d, 4>& c, double radius) const
{
    std::array<Line, 4> lines;
    std::vector<cv::Point2d> pts;
    std::vector<float> profile;
    for (int side = 0; side < 4; ++side) {
        const cv::Point2d a = c[side], b = c[(side + 1) % 4];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (length < 4)
            return false;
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
                profile[s] = sample(grey, q.x, q.y);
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
        if (static_cast<int>(pts.size()) < std::max(4, samples / 2))
            return false;
        Line line = fit(pts);
        // Once more without the points far off the line (a shape touching the border, a glint).
        std::vector<cv::Point2d> kept;
        for (const auto& p : pts)
            if (std::abs(cross(line.dir, p - line.point)) < 0.75)
                kept.push_back(p);
        if (static_cast<int>(kept.size()) < std::max(4, samples / 2))
            return false;
        lines[side] = fit(kept);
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

std::vector<float> QuadFinder::straightened(const cv::Mat& grey, const std::array<cv::Point2d, 4>& c) const
{
    // Straighten from a smaller copy of the picture when the marker is large, so that the
    // straightened pixels average the picture's rather than skip them.
    double side = 0;
    for (int i = 0; i < 4; ++i)
        side = std::max(side, cv::norm(c[i] - c[(i + 1) % 4]));
    cv::Mat src = grey;
    double scale = 1;
    while (side * scale > 3.0 * kPatch && src.cols > 2 * kPatch) {
        cv::Mat half;
        cv::pyrDown(src, half);
        src = half;
        scale *= 0.5;
    }
    const float n = static_cast<float>(kPatch);
    const std::vector<cv::Point2f> from{{-0.5f, -0.5f}, {n - 0.5f, -0.5f}, {n - 0.5f, n - 0.5f}, {-0.5f, n - 0.5f}};
    std::vector<cv::Point2f> to;
    for (const cv::Point2d& p : c)
        to.emplace_back(static_cast<float>((p.x + 0.5) * scale - 0.5), static_cast<float>((p.y + 0.5) * scale - 0.5));
    const cv::Mat H = cv::getPerspectiveTransform(from, to);
    cv::Mat patch;
    cv::warpPerspective(src, patch, H, cv::Size(kPatch, kPatch), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    return normalised(smoothPatch(patch));
}

int QuadFinder::identify(const cv::Mat& grey, const std::array<cv::Point2d, 4>& c, int only, int& turn, double& score) const
{
    const std::vector<float> v = straightened(grey, c);
    double best = -2, second = -2;
    int bestRef = -1, bestTurn = 0;
    for (int r = 0; r < static_cast<int>(m_patterns.size()); ++r)
        for (int k = 0; k < 4; ++k) {
            const std::vector<float>& p = m_patterns[r].turns[k];
            double dot = 0;
            for (std::size_t i = 0; i < v.size(); ++i)
                dot += v[i] * p[i];
            if (dot > best) {
                second = best;
                best = dot;
                bestRef = r;
                bestTurn = k;
            } else if (dot > second) {
                second = dot;
            }
        }
    double decoy = -2;
    for (const Pattern& m : m_mirrored)
        for (const std::vector<float>& p : m.turns) {
            double dot = 0;
            for (std::size_t i = 0; i < v.size(); ++i)
                dot += v[i] * p[i];
            decoy = std::max(decoy, dot);
        }
    score = best;
    if (best < kAccept || best - second < kMargin || best < decoy + 0.05 || (only >= 0 && bestRef != only))
        return -1;
    turn = bestTurn;
    return bestRef;
}

std::vector<QuadFinder::Found> QuadFinder::find(const cv::Mat& grey) const
{
    std::vector<Found> out;
    cv::Mat bin;
    // Twice: a mild threshold finds faint borders; a strict one keeps the border apart from
    // dark shapes of the background that touch it (which join its outline at the mild one).
    std::vector<std::vector<cv::Point>> contours, more;
    cv::adaptiveThreshold(grey, bin, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, 21, 10);
    cv::findContours(bin, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    cv::adaptiveThreshold(grey, bin, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, 21, 30);
    cv::findContours(bin, more, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    contours.insert(contours.end(), more.begin(), more.end());

    struct Candidate {
        std::array<cv::Point2d, 4> corners;
        double area;
    };
    std::vector<Candidate> candidates;
    std::vector<cv::Point> approx;
    for (const auto& contour : contours) {
        if (contour.size() < 4 * kMinSide)
            continue;
        cv::approxPolyDP(contour, approx, 0.03 * contour.size(), true);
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
        if (cross(cand.corners[1] - cand.corners[0], cand.corners[2] - cand.corners[1]) < 0)
            std::reverse(cand.corners.begin(), cand.corners.end());
        bool small = false;
        for (int i = 0; i < 4; ++i)
            small = small || cv::norm(cand.corners[i] - cand.corners[(i + 1) % 4]) < kMinSide;
        if (small)
            continue;
        cand.area = std::abs(cross(cand.corners[2] - cand.corners[0], cand.corners[3] - cand.corners[1])) / 2;
        candidates.push_back(cand);
    }
    // Largest first, so that the inner edge of a border already read is skipped.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.area > b.area; });
    std::vector<std::vector<cv::Point2f>> taken;
    for (Candidate& cand : candidates) {
        cv::Point2d centre;
        for (const auto& p : cand.corners)
            centre += p * 0.25;
        bool inside = false;
        for (const auto& poly : taken)
            inside = inside || cv::pointPolygonTest(poly, cv::Point2f(centre), false) >= 0;
        if (inside)
            continue;
        std::array<cv::Point2d, 4> c = cand.corners;
        if (!fitEdges(grey, c, 3.0) || !fitEdges(grey, c, 1.5))
            continue;
        int turn = 0;
        double score = 0;
        const int ref = identify(grey, c, -1, turn, score);
        if (ref < 0)
            continue;
        Found f;
        f.reference = ref;
        f.score = score;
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
    // Part of it covered: what shows must still look like the marker, the right way up.
    const std::vector<float> v = straightened(grey, corners);
    const std::vector<float>& p = m_patterns[static_cast<std::size_t>(reference)].turns[0];
    double dot = 0;
    for (std::size_t i = 0; i < v.size(); ++i)
        dot += v[i] * p[i];
    if (dot < 0.62 || alikeQuarters(v, p) < 3)
        return false;
    out.reference = reference;
    out.corners = corners;
    out.score = dot;
    out.whole = false;
    return true;
}

bool QuadFinder::refine(const cv::Mat& grey, const std::array<cv::Point2d, 4>& predicted, int reference, Found& out) const
{
    std::array<cv::Point2d, 4> c = predicted;
    double side = 1e9;
    for (int i = 0; i < 4; ++i)
        side = std::min(side, cv::norm(c[i] - c[(i + 1) % 4]));
    if (!plausible(c) || side < kMinSide)
        return false;
    if (!fitEdges(grey, c, std::clamp(side * 0.08, 3.0, 8.0)) || !fitEdges(grey, c, 1.5))
        return false;
    int turn = 0;
    double score = 0;
    // The marker must still be the one expected, the same way up.
    if (identify(grey, c, reference, turn, score) != reference || turn != 0)
        return false;
    out.reference = reference;
    out.corners = c;
    out.score = score;
    return true;
}

} // namespace vision
