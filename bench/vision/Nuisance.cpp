/*
 * Turns a set of camera faults into changes to a grey picture, and into words for a note. The
 * picture is worked on as floats, so values may leave 0-255 between steps, and it is rounded to
 * bytes once, just before JPEG. Both the drawing of mild faults and the noise advance the caller's
 * generator, so a repeatable run needs the same calls in the same order.
 */
#include "bench/vision/Nuisance.h"

#include "bench/vision/Figures.h"
#include "bench/vision/Geometry.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace visionbench {

std::string Nuisance::describe() const
{
    std::string s;
    if (blur > 0)
        s += fmt("blur %.1f px, ", blur);
    if (motion > 0)
        s += fmt("motion blur %.0f px, ", motion);
    if (noise > 0)
        s += fmt("noise %.0f, ", noise);
    // The sign of the offset separates the two numbers: gain 0.85 with offset -7 reads "gain
    // 0.85-7".
    if (gain != 1 || offset != 0)
        s += fmt("gain %.2f%+.0f, ", gain, offset);
    if (gradient > 0)
        s += fmt("gradient %.0f %%, ", gradient * 100);
    if (jpeg > 0)
        s += fmt("JPEG q%d, ", jpeg);
    if (s.empty())
        return "clean";
    // Every part ends in a comma and a space, cut here from the last one; the return above keeps
    // the size from going below zero.
    s.resize(s.size() - 2);
    return s;
}

Nuisance mildNuisance(cv::RNG& rng)
{
    Nuisance n;
    n.blur = rng.uniform(0.0, 0.8);
    n.noise = rng.uniform(0.0, 3.0);
    n.gain = rng.uniform(0.7, 1.15);
    n.offset = rng.uniform(-10.0, 10.0);
    n.gradient = rng.uniform(0.0, 0.25);
    n.gradientAngle = rng.uniform(0.0, 2 * kPi);
    // The integer upper bound is exclusive: half the views get a quality of 70 to 95, the rest no
    // JPEG.
    n.jpeg = rng.uniform(0, 2) ? rng.uniform(70, 96) : 0;
    return n;
}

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
                // With gain 1 and gradient 0.25 the factor falls from 1 at one end, through 0.875
                // at the centre, to 0.75 at the other.
                const double light = n.gain * (1 - n.gradient * 0.5 * (1 + along));
                row[x] = static_cast<float>(row[x] * light + n.offset);
            }
        }
    }
    if (n.blur > 0)
        cv::GaussianBlur(f, f, cv::Size(0, 0), n.blur);
    if (n.motion > 0) {
        // Forces an odd size so that the kernel has a middle pixel: 6.2 gives 7, 8 gives 9.
        const int k = static_cast<int>(std::ceil(n.motion)) | 1;
        cv::Mat kernel = cv::Mat::zeros(k, k, CV_32F);
        const cv::Point2d c(k / 2.0, k / 2.0), d(std::cos(n.motionAngle) * n.motion / 2, std::sin(n.motionAngle) * n.motion / 2);
        cv::line(kernel, cv::Point(cvRound((c - d).x * 16), cvRound((c - d).y * 16)), cv::Point(cvRound((c + d).x * 16), cvRound((c + d).y * 16)),
                 cv::Scalar(1), 1, cv::LINE_AA, 4);
        // Weights that sum to 1 keep the picture's brightness.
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
        cv::imencode(".jpg", grey, bytes, {cv::IMWRITE_JPEG_QUALITY, n.jpeg});
        grey = cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
    }
}

} // namespace visionbench
