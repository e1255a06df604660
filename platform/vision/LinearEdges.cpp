#include "platform/vision/LinearEdges.h"

#include "platform/vision/Lines.h"
#include "platform/vision/Sampling.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vision {

namespace {

// The tone curves tried: none, and powers up to the sRGB curve's 2.2.
constexpr std::array<double, 3> kGammas{1.0, 1.6, 2.2};
constexpr double kStep = 0.5;     // pixels between a profile's samples
constexpr double kLeastBlur = 6.0; // pixels of transition below which a side is left as fitted

struct Tables {
    std::array<std::array<float, 256>, kGammas.size()> toLinear;
    Tables()
    {
        for (std::size_t g = 0; g < kGammas.size(); ++g)
            for (int v = 0; v < 256; ++v)
                toLinear[g][static_cast<std::size_t>(v)] = static_cast<float>(std::pow(v / 255.0, kGammas[g]));
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

// Where a falling profile crosses `level` nearest the index `near`, in samples; -1 if never.
double crossing(const std::vector<float>& p, int from, int to, double level, int near)
{
    double best = -1, bestGap = 1e9;
    for (int s = std::max(0, from); s < std::min(static_cast<int>(p.size()) - 1, to); ++s)
        if (p[static_cast<std::size_t>(s)] >= level && p[static_cast<std::size_t>(s + 1)] < level) {
            const double at = s + (p[static_cast<std::size_t>(s)] - level) / (p[static_cast<std::size_t>(s)] - p[static_cast<std::size_t>(s + 1)]);
            if (std::abs(at - near) < bestGap) {
                bestGap = std::abs(at - near);
                best = at;
            }
        }
    return best;
}

double mean(const std::vector<float>& p, int from, int to)
{
    double sum = 0;
    int n = 0;
    for (int s = std::max(0, from); s <= std::min(static_cast<int>(p.size()) - 1, to); ++s) {
        sum += p[static_cast<std::size_t>(s)];
        ++n;
    }
    return n ? sum / n : 0;
}

// One side's profiles across its edge, in every tone curve, and how symmetric each makes them.
struct Side {
    bool readable = false;
    cv::Point2d inward;
    double reach = 0;
    std::vector<cv::Point2d> bases;                       // where each profile crosses the side's line
    std::vector<std::vector<std::vector<float>>> profiles; // [curve][sample][step]
    int lo = 0, hi = 0, middle = 0;                       // the transition, in steps
    std::array<double, kGammas.size()> asymmetry{};
};

Side readSide(const cv::Mat& grey, cv::Point2d a, cv::Point2d b)
{
    Side side;
    const double length = cv::norm(b - a);
    if (length < 8)
        return side;
    const cv::Point2d d = (b - a) * (1.0 / length);
    side.inward = cv::Point2d(-d.y, d.x);
    // The profile reaches as far as a blur a border's width can bear.
    side.reach = std::clamp(0.07 * length, 2.0, 14.0);
    const int steps = static_cast<int>(2 * side.reach / kStep) + 1;
    const int samples = std::clamp(static_cast<int>(length / 3), 8, 64);
    const Tables& t = tables();

    side.profiles.assign(kGammas.size(), std::vector<std::vector<float>>(static_cast<std::size_t>(samples)));
    for (int k = 0; k < samples; ++k) {
        const cv::Point2d p = a + (b - a) * (0.12 + 0.76 * (k + 0.5) / samples);
        bool inside = true;
        for (std::size_t g = 0; g < kGammas.size() && inside; ++g) {
            std::vector<float>& prof = side.profiles[g][side.bases.size()];
            prof.resize(static_cast<std::size_t>(steps));
            for (int s = 0; s < steps && inside; ++s) {
                const cv::Point2d q = p + side.inward * (-side.reach + s * kStep);
                prof[static_cast<std::size_t>(s)] = bilinear(grey, q.x, q.y, t.toLinear[g]);
                inside = prof[static_cast<std::size_t>(s)] >= 0;
            }
        }
        if (inside)
            side.bases.push_back(p);
    }
    const int n = static_cast<int>(side.bases.size());
    if (n < samples / 2)
        return side;
    for (auto& curve : side.profiles)
        curve.resize(static_cast<std::size_t>(n));

    // The transition on the mean profile in encoded values: where its fall is above a tenth of
    // its steepest. A side whose transition reaches the profile's end is left as it is.
    std::vector<float> meanEnc(static_cast<std::size_t>(steps), 0.f);
    for (int k = 0; k < n; ++k)
        for (int s = 0; s < steps; ++s)
            meanEnc[static_cast<std::size_t>(s)] += side.profiles[0][static_cast<std::size_t>(k)][static_cast<std::size_t>(s)] / static_cast<float>(n);
    int peak = -1;
    float steepest = 0;
    std::vector<float> fall(static_cast<std::size_t>(steps), 0.f);
    for (int s = 1; s + 1 < steps; ++s) {
        fall[static_cast<std::size_t>(s)] = meanEnc[static_cast<std::size_t>(s - 1)] - meanEnc[static_cast<std::size_t>(s + 1)];
        if (fall[static_cast<std::size_t>(s)] > steepest) {
            steepest = fall[static_cast<std::size_t>(s)];
            peak = s;
        }
    }
    if (peak < 0 || steepest < 12.f / 255)
        return side;
    int lo = peak, hi = peak;
    while (lo > 1 && fall[static_cast<std::size_t>(lo - 1)] > 0.1f * steepest)
        --lo;
    while (hi + 2 < steps && fall[static_cast<std::size_t>(hi + 1)] > 0.1f * steepest)
        ++hi;
    // A sharp edge is left to the steepest fall, which places it as well whatever the tone
    // curve; a tone curve is read reliably only from a transition several pixels wide.
    if (lo <= 1 || hi + 2 >= steps || (hi - lo) * kStep < kLeastBlur)
        return side;
    side.lo = lo;
    side.hi = hi;
    // A box blur (motion) falls evenly across its width: the crossing sought is the one
    // nearest the transition's middle, not its steepest sample, which noise places anywhere.
    side.middle = (lo + hi) / 2;

    // How far from symmetric about its half-way point each tone curve makes the mean profile.
    for (std::size_t g = 0; g < kGammas.size(); ++g) {
        std::vector<float> m(static_cast<std::size_t>(steps), 0.f);
        for (int k = 0; k < n; ++k)
            for (int s = 0; s < steps; ++s)
                m[static_cast<std::size_t>(s)] += side.profiles[g][static_cast<std::size_t>(k)][static_cast<std::size_t>(s)] / static_cast<float>(n);
        const double light = mean(m, lo - 4, lo - 1), dark = mean(m, hi + 1, hi + 4);
        const double x0 = light - dark > 1e-6 ? crossing(m, lo - 1, hi + 1, 0.5 * (light + dark), side.middle) : -1;
        if (x0 < 0)
            return side;
        auto at = [&](double x) {
            const int i = std::clamp(static_cast<int>(std::floor(x)), 0, steps - 2);
            const double f = x - i;
            return m[static_cast<std::size_t>(i)] * (1 - f) + m[static_cast<std::size_t>(i + 1)] * f;
        };
        double asym = 0;
        const double span = std::max(x0 - lo, hi - x0) + 1;
        for (double off = 0.5; off <= span; off += 0.5) {
            const double e = (at(std::max(0.0, x0 - off)) + at(std::min(steps - 1.0, x0 + off)) - light - dark) / (light - dark);
            asym += e * e;
        }
        side.asymmetry[g] = asym / span;
    }
    side.readable = true;
    return side;
}

// The side's edge under tone curve `curve`: the line through the points where each profile
// crosses half-way between its light and dark levels.
bool settleSide(const Side& side, std::size_t curve, Line& out)
{
    std::vector<cv::Point2d> pts;
    const int n = static_cast<int>(side.bases.size());
    for (int k = 0; k < n; ++k) {
        const std::vector<float>& p = side.profiles[curve][static_cast<std::size_t>(k)];
        const double light = mean(p, side.lo - 4, side.lo - 1), dark = mean(p, side.hi + 1, side.hi + 4);
        if (light - dark < 0.05)
            continue;
        const double x = crossing(p, side.lo - 1, side.hi + 1, 0.5 * (light + dark), side.middle);
        if (x >= 0)
            pts.push_back(side.bases[static_cast<std::size_t>(k)] + side.inward * (-side.reach + x * kStep));
    }
    if (static_cast<int>(pts.size()) < std::max(6, n / 2))
        return false;
    Line line = fitLine(pts);
    std::vector<cv::Point2d> kept;
    for (const cv::Point2d& p : pts)
        if (std::abs(cross(line.dir, p - line.point)) < 0.75)
            kept.push_back(p);
    if (static_cast<int>(kept.size()) < std::max(6, n / 2))
        return false;
    out = fitLine(kept);
    return true;
}

} // namespace

bool settleEdgesInLinearLight(const cv::Mat& grey, std::array<cv::Point2d, 4>& c)
{
    std::array<Side, 4> sides;
    for (int i = 0; i < 4; ++i)
        sides[static_cast<std::size_t>(i)] = readSide(grey, c[static_cast<std::size_t>(i)], c[static_cast<std::size_t>((i + 1) % 4)]);
    // One tone curve for the picture: the one that makes the blurred sides most symmetric
    // together (a single side's shape tells curves near each other apart poorly).
    std::size_t curve = 0;
    double least = 1e18;
    for (std::size_t g = 0; g < kGammas.size(); ++g) {
        double sum = 0;
        for (const Side& s : sides)
            if (s.readable)
                sum += s.asymmetry[g];
        if (sum < least) {
            least = sum;
            curve = g;
        }
    }
    std::array<Line, 4> lines;
    for (int side = 0; side < 4; ++side) {
        const cv::Point2d a = c[static_cast<std::size_t>(side)], b = c[static_cast<std::size_t>((side + 1) % 4)];
        const Side& s = sides[static_cast<std::size_t>(side)];
        if (!s.readable || !settleSide(s, curve, lines[static_cast<std::size_t>(side)])) {
            const double length = cv::norm(b - a);
            if (length < 1e-9)
                return false;
            lines[static_cast<std::size_t>(side)] = {a, (b - a) * (1.0 / length)};
        }
    }
    return cornersOfSides(lines, c, [&c](std::size_t i) {
        const double side = std::min(cv::norm(c[i] - c[(i + 1) % 4]), cv::norm(c[i] - c[(i + 3) % 4]));
        return std::clamp(0.1 * side, 2.0, 14.0);
    });
}

} // namespace vision
