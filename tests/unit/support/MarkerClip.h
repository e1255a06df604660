#pragma once
// Clips of a printed marker filmed by a pinhole camera, made at test time: the marker's
// picture warped to where a 15 cm print at a given pose falls in a 640 x 480 picture with a
// 60 degree vertical field of view, on a textured background, blurred a little and with
// noise; written as Motion-JPEG into an AVI file, at a fixed frame rate. Poses are in the
// camera's frame (OpenCV's: x right, y down, z forward): the marker's centre and its rotation
// (columns: the picture's right, its down, into its back).
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cmath>
#include <functional>
#include <string>

namespace testclip {

struct MarkerPose {
    cv::Matx33d rotation = cv::Matx33d::eye();
    cv::Vec3d centre{0, 0, 0.5};
    bool shown = true;
};

// Face-on, tilted back about the picture's x axis by `degrees` (0: facing the camera; 90:
// lying flat below a camera that looks straight ahead).
inline cv::Matx33d tiltedBack(double degrees)
{
    const double a = degrees * CV_PI / 180, c = std::cos(a), s = std::sin(a);
    return {1, 0, 0, 0, c, s, 0, -s, c};
}

struct ClipSpec {
    std::string markerPicture; // a marker PNG
    double markerWidth = 0.15;
    int width = 640, height = 480;
    double verticalFov = 60;
    double cxShift = 0, cyShift = 0; // the principal point's offset from the centre, pixels
    double fps = 15;
    int frames = 30;
    std::function<MarkerPose(int frame, double seconds)> pose;
    double blur = 0.8, noise = 3;
};

inline bool makeClip(const ClipSpec& spec, const std::string& path)
{
    cv::Mat marker = cv::imread(spec.markerPicture, cv::IMREAD_COLOR);
    if (marker.empty())
        return false;
    const double f = 0.5 * spec.height / std::tan(0.5 * spec.verticalFov * CV_PI / 180);
    const double cx = 0.5 * spec.width - 0.5 + spec.cxShift, cy = 0.5 * spec.height - 0.5 + spec.cyShift; // pixel centres
    cv::RNG rng(12345);
    cv::Mat background(spec.height, spec.width, CV_8UC3);
    rng.fill(background, cv::RNG::UNIFORM, cv::Scalar(90, 90, 90), cv::Scalar(200, 190, 180));
    cv::GaussianBlur(background, background, cv::Size(0, 0), 6);
    cv::VideoWriter writer(path, cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), spec.fps,
                           cv::Size(spec.width, spec.height), true);
    if (!writer.isOpened())
        return false;
    const double h = spec.markerWidth / 2;
    const cv::Vec3d local[4] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    // Pixel centres at whole numbers, as OpenCV warps: a picture's outer corner is at -0.5.
    const float mw = float(marker.cols) - 0.5f, mh = float(marker.rows) - 0.5f;
    const cv::Point2f src[4] = {{-0.5f, -0.5f}, {mw, -0.5f}, {mw, mh}, {-0.5f, mh}};
    for (int i = 0; i < spec.frames; ++i) {
        cv::Mat frame = background.clone();
        const MarkerPose p = spec.pose(i, i / spec.fps);
        if (p.shown) {
            cv::Point2f dst[4];
            for (int k = 0; k < 4; ++k) {
                const cv::Vec3d c = p.rotation * local[k] + p.centre;
                dst[k] = {float(f * c[0] / c[2] + cx), float(f * c[1] / c[2] + cy)};
            }
            const cv::Mat H = cv::getPerspectiveTransform(src, dst);
            cv::Mat warped, mask;
            cv::warpPerspective(marker, warped, H, frame.size(), cv::INTER_LINEAR);
            cv::warpPerspective(cv::Mat(marker.size(), CV_8U, cv::Scalar(255)), mask, H, frame.size(), cv::INTER_LINEAR);
            warped.copyTo(frame, mask > 128);
        }
        if (spec.blur > 0)
            cv::GaussianBlur(frame, frame, cv::Size(0, 0), spec.blur);
        cv::Mat noise(frame.size(), CV_16SC3);
        rng.fill(noise, cv::RNG::NORMAL, 0, spec.noise);
        cv::Mat noisy;
        frame.convertTo(noisy, CV_16SC3);
        noisy += noise;
        noisy.convertTo(frame, CV_8UC3);
        writer.write(frame);
    }
    return true;
}

} // namespace testclip
