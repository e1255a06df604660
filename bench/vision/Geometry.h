#pragma once
// The small geometry of the tracker's bench: poses of flat pictures and of the camera, the
// homography that puts a picture into the camera's view, and measures of the quadrilateral it
// makes there. Plain values and free functions; any thread.
//
// Conventions everywhere in the bench, as in the tracker's sightings: picture coordinates with
// the origin at the top-left pixel's top-left corner (pixel (i, j) covers [i, i+1) x [j, j+1)),
// x right, y down. Camera frame: x right, y down, z forward, metres. A marker's pose: its
// centre and its axes (right, up, out of the picture's front) in the camera frame.
#include "platform/vision/Intrinsics.h"

#include <opencv2/core.hpp>

#include <array>

namespace visionbench {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

using Mat3 = cv::Matx33d;
using Vec3 = cv::Vec3d;
using Quad = std::array<cv::Point2d, 4>; // TL, TR, BR, BL

Vec3 unit(Vec3 v);
// Rotation by `angle` radians about the axis `a` (Rodrigues).
Mat3 rotation(Vec3 a, double angle);
double rotationDegrees(const Mat3& a, const Mat3& b);

// A marker (or any flat picture) placed in front of the camera.
struct PlanePose {
    Mat3 axes;     // columns: right, up, out (camera frame)
    Vec3 position; // centre, camera frame, metres
};

// The camera's pose in a surface's frame (x right along the marker, y up the marker, z out of
// it): where it is, and its axes (right, down, forward) as columns.
struct CameraPose {
    Vec3 position;
    Mat3 axes;
};

CameraPose lookAt(Vec3 from, Vec3 at, Vec3 up);
// A plane of the surface's frame (its axes and centre there) seen from the camera.
PlanePose inCamera(const CameraPose& c, const Mat3& axes, Vec3 centre);

Mat3 cameraMatrix(const vision::Intrinsics& k);
// Picture pixel (s, t) (corner origin, `cols` x `rows` pixels covering `w` x `h` metres) to
// picture-in-camera pixel (corner origin).
Mat3 pictureToImage(const PlanePose& p, double w, double h, int cols, int rows, const vision::Intrinsics& k);
Mat3 translate(double x, double y);
Mat3 scale(double sx, double sy);

cv::Point2d apply(const Mat3& H, cv::Point2d p);
// The homogeneous weight of `p` through H: not above zero behind the camera.
double applyW(const Mat3& H, cv::Point2d p);
Quad pictureCorners(const Mat3& H, int cols, int rows);
// Whether all four corners of a `cols` x `rows` picture drawn through H are in front of the
// camera by a margin.
bool inFront(const Mat3& H, int cols, int rows);

double minSide(const Quad& c);
double maxSide(const Quad& c);
bool allInside(const Quad& c, cv::Size size, double margin);
// Between the picture's normal and the way from its centre to the camera.
double facingDegrees(const PlanePose& p);

} // namespace visionbench
