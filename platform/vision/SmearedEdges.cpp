#include "platform/vision/SmearedEdges.h"

#include "platform/vision/Lines.h"
#include "platform/vision/Sampling.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vision {

namespace {

constexpr double kStep = 0.5; // pixels between a profile's samples

// Encoded values to light, under each tone curve tried: none (a picture smeared after it was
// encoded) and the sRGB-like 2.2 of a phone's camera (smeared as light, then encoded). A smear
// mixes what it was made in evenly, so the right curve makes each ramp straight.
constexpr std::array<double, 2> kGammas{1.0, 2.2};

const std::array<float, 256>& toLinear(std::size_t curve)
{
    static const std::array<std::array<float, 256>, kGammas.size()> tables = [] {
        std::array<std::array<float, 256>, kGammas.size()> t{};
        for (std::size_t g = 0; g < kGammas.size(); ++g)
            for (int v = 0; v < 256; ++v)
                t[g][static_cast<std::size_t>(v)] = static_cast<float>(std::pow(v / 255.0, kGammas[g]));
        return t;
    }();
    return tables[curve];
}

// Profiles across the side from `a` to `b`, from `reach` outside to `reach` inside, in light.
struct Profiles {
    cv::Point2d inward;
    std::vector<cv::Point2d> bases;
    std::vector<std::vector<float>> values;
    std::vector<float> mean;
};

bool readProfiles(const cv::Mat& grey, cv::Point2d a, cv::Point2d b, double reach, std::size_t curve, Profiles& out)
{
    const double length = cv::norm(b - a);
    if (length < 8)
        return false;
    const cv::Point2d d = (b - a) * (1.0 / length);
    out.inward = cv::Point2d(-d.y, d.x);
    const int steps = static_cast<int>(2 * reach / kStep) + 1;
    const int samples = std::clamp(static_cast<int>(length / 3), 8, 48);
    out.mean.assign(static_cast<std::size_t>(steps), 0.f);
    std::vector<float> p(static_cast<std::size_t>(steps));
    for (int k = 0; k < samples; ++k) {
        const cv::Point2d base = a + (b - a) * (0.15 + 0.7 * (k + 0.5) / samples);
        bool inside = true;
        for (int s = 0; s < steps && inside; ++s) {
            const cv::Point2d q = base + out.inward * (-reach + s * kStep);
            p[static_cast<std::size_t>(s)] = bilinear(grey, q.x, q.y, toLinear(curve));
            inside = p[static_cast<std::size_t>(s)] >= 0;
        }
        if (!inside)
            continue;
        out.bases.push_back(base);
        out.values.push_back(p);
        for (int s = 0; s < steps; ++s)
            out.mean[static_cast<std::size_t>(s)] += p[static_cast<std::size_t>(s)];
    }
    if (static_cast<int>(out.bases.size()) < samples / 2)
        return false;
    for (float& v : out.mean)
        v /= static_cast<float>(out.bases.size());
    return true;
}

float meanOf(const std::vector<float>& p, int from, int to)
{
    float sum = 0;
    int n = 0;
    for (int s = std::max(0, from); s <= std::min(static_cast<int>(p.size()) - 1, to); ++s, ++n)
        sum += p[static_cast<std::size_t>(s)];
    return n ? sum / static_cast<float>(n) : 0.f;
}

// The first fall through `level` from the outside (the border's outer edge comes before any
// dark shape inside it), from sample `from`; -1 if none.
double firstFall(const std::vector<float>& p, double level, int from = 0)
{
    for (int s = std::max(0, from); s + 1 < static_cast<int>(p.size()); ++s)
        if (p[static_cast<std::size_t>(s)] >= level && p[static_cast<std::size_t>(s + 1)] < level)
            return s + (p[static_cast<std::size_t>(s)] - level) / (p[static_cast<std::size_t>(s)] - p[static_cast<std::size_t>(s + 1)]);
    return -1;
}

// How wide the side's fall from the light outside to the border's dark is, in pixels: a smear
// falls evenly from one level to the other, so its middle 60 % is 60 % of its width (its
// steepest slope is not: noise steepens a shallow ramp anywhere). -1 when the side shows no
// border.
double rampWidth(const std::vector<float>& m)
{
    const int span = static_cast<int>(2 / kStep);
    const float light = meanOf(m, 0, span), dark = *std::min_element(m.begin(), m.end());
    if (light - dark < 0.08f)
        return -1;
    const double from = firstFall(m, light - 0.2 * (light - dark));
    const double to = from < 0 ? -1 : firstFall(m, light - 0.8 * (light - dark), static_cast<int>(from));
    return to < 0 ? -1 : (to - from) * kStep / 0.6;
}

} // namespace

bool estimateSmear(const cv::Mat& grey, const std::array<cv::Point2d, 4>& c, Smear& out)
{
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9, minSide = 1e9;
    for (int i = 0; i < 4; ++i) {
        x0 = std::min(x0, c[static_cast<std::size_t>(i)].x);
        y0 = std::min(y0, c[static_cast<std::size_t>(i)].y);
        x1 = std::max(x1, c[static_cast<std::size_t>(i)].x);
        y1 = std::max(y1, c[static_cast<std::size_t>(i)].y);
        minSide = std::min(minSide, cv::norm(c[static_cast<std::size_t>(i)] - c[static_cast<std::size_t>((i + 1) % 4)]));
    }
    const cv::Rect box = cv::Rect(cv::Point(static_cast<int>(x0), static_cast<int>(y0)), cv::Point(static_cast<int>(x1) + 1, static_cast<int>(y1) + 1)) &
                         cv::Rect(0, 0, grey.cols, grey.rows);
    if (box.width < 16 || box.height < 16)
        return false;
    // Motion leaves the gradients across it and takes out those along it: its direction is
    // the structure tensor's weaker axis.
    cv::Mat gx, gy;
    cv::Sobel(grey(box), gx, CV_32F, 1, 0);
    cv::Sobel(grey(box), gy, CV_32F, 0, 1);
    const double jxx = gx.dot(gx), jyy = gy.dot(gy), jxy = gx.dot(gy);
    const double half = 0.5 * (jxx + jyy), root = std::sqrt(0.25 * (jxx - jyy) * (jxx - jyy) + jxy * jxy);
    const double strong = half + root, weak = half - root;
    if (strong <= 0 || weak > 0.5 * strong)
        return false;
    // The weaker axis is across the stronger one.
    const double angle = 0.5 * std::atan2(2 * jxy, jxx - jyy) + CV_PI / 2;
    const cv::Point2d along(std::cos(angle), std::sin(angle));
    // Its length from the sides' ramps, each as wide as the motion across it (and a couple of
    // pixels of the lens's own blur).
    double num = 0, den = 0;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = c[static_cast<std::size_t>(i)], b = c[static_cast<std::size_t>((i + 1) % 4)];
        Profiles p;
        if (!readProfiles(grey, a, b, std::clamp(0.15 * cv::norm(b - a), 6.0, 40.0), 0, p))
            continue;
        const double w = rampWidth(p.mean);
        if (w < 0)
            continue;
        const double across = std::abs(along.dot(p.inward));
        num += across * std::max(0.0, w - 2);
        den += across * across;
    }
    if (den < 0.5)
        return false;
    out.along = along;
    out.length = std::min(num / den, 0.5 * minSide);
    return out.length >= 6;
}

// The sides fitted under tone curve `curve`; `asymmetry` how far from straight that curve
// leaves the smeared sides' ramps.
bool fitUnder(const cv::Mat& grey, std::array<cv::Point2d, 4>& c, const Smear& smear, std::size_t curve, double& asymmetry)
{
    asymmetry = 0;
    std::array<Line, 4> lines;
    double least = 1e9;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = c[static_cast<std::size_t>(i)], b = c[static_cast<std::size_t>((i + 1) % 4)];
        const double length = cv::norm(b - a);
        least = std::min(least, length);
        if (length < 8)
            return false;
        const cv::Point2d inward = cv::Point2d(-(b - a).y, (b - a).x) * (1.0 / length);
        // The outline lies somewhere on the ramp: searched a ramp's width either way.
        const double ramp = smear.length * std::abs(smear.along.dot(inward));
        const double reach = ramp + 6;
        Profiles p;
        if (!readProfiles(grey, a, b, reach, curve, p))
            return false;
        // In light, a step smeared evenly passes half-way between its levels where the step was.
        const int outer = static_cast<int>(2 / kStep);
        const float light = meanOf(p.mean, 0, outer), dark = *std::min_element(p.mean.begin(), p.mean.end());
        if (light - dark < 0.08f)
            return false;
        const double middle = firstFall(p.mean, 0.5 * (light + dark));
        if (middle < 0)
            return false;
        const double window = (0.5 * ramp + 3) / kStep;
        if (ramp >= 4) {
            const int n = static_cast<int>(p.mean.size());
            auto at = [&](double x) {
                const int k = std::clamp(static_cast<int>(std::floor(x)), 0, n - 2);
                const double f = std::clamp(x - k, 0.0, 1.0);
                return p.mean[static_cast<std::size_t>(k)] * (1 - f) + p.mean[static_cast<std::size_t>(k + 1)] * f;
            };
            double sum = 0;
            int count = 0;
            for (double off = 1; off < 0.4 * ramp / kStep; ++off, ++count) {
                const double e = (at(middle - off) + at(middle + off) - light - dark) / (light - dark);
                sum += e * e;
            }
            asymmetry += count ? sum / count : 0;
        }
        std::vector<cv::Point2d> pts;
        for (std::size_t k = 0; k < p.bases.size(); ++k) {
            const std::vector<float>& v = p.values[k];
            const float own = meanOf(v, 0, outer);
            if (own - dark < 0.05f)
                continue;
            const double x = firstFall(v, 0.5 * (own + dark), static_cast<int>(middle - window));
            if (x >= 0 && std::abs(x - middle) <= window)
                pts.push_back(p.bases[k] + p.inward * (-reach + x * kStep));
        }
        const int need = std::max(6, static_cast<int>(p.bases.size()) / 2);
        if (static_cast<int>(pts.size()) < need)
            return false;
        Line line = fitLine(pts);
        // Noise moves a crossing on a shallow ramp further than on a steep one.
        const double keep = 1.0 + 0.1 * ramp;
        std::vector<cv::Point2d> kept;
        for (const cv::Point2d& q : pts)
            if (std::abs(cross(line.dir, q - line.point)) < keep)
                kept.push_back(q);
        if (static_cast<int>(kept.size()) < need)
            return false;
        lines[static_cast<std::size_t>(i)] = fitLine(kept);
    }
    return cornersOfSides(lines, c, [&](std::size_t) { return smear.length + 0.15 * least; });
}

bool fitSmearedEdges(const cv::Mat& grey, std::array<cv::Point2d, 4>& c, const Smear& smear)
{
    double least = 1e18;
    std::array<cv::Point2d, 4> best = c;
    for (std::size_t g = 0; g < kGammas.size(); ++g) {
        std::array<cv::Point2d, 4> fitted = c;
        double asymmetry = 0;
        if (fitUnder(grey, fitted, smear, g, asymmetry) && asymmetry < least) {
            least = asymmetry;
            best = fitted;
        }
    }
    if (least > 1e17)
        return false;
    c = best;
    return true;
}

cv::Mat smearKernel(cv::Point2d along, double length)
{
    const int k = static_cast<int>(std::ceil(std::max(1.0, length))) | 1;
    cv::Mat kernel = cv::Mat::zeros(k, k, CV_32F);
    const cv::Point2d c(k / 2.0, k / 2.0), d = along * (length / 2);
    cv::line(kernel, cv::Point(cvRound((c - d).x * 16), cvRound((c - d).y * 16)), cv::Point(cvRound((c + d).x * 16), cvRound((c + d).y * 16)),
             cv::Scalar(1), 1, cv::LINE_AA, 4);
    const double sum = cv::sum(kernel)[0];
    if (sum <= 0)
        kernel.at<float>(k / 2, k / 2) = 1;
    else
        kernel /= sum;
    return kernel;
}

} // namespace vision
