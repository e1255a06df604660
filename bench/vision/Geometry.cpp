/*
 * Places flat pictures before a pinhole camera and measures the quadrilateral they make. A pose
 * from inCamera goes through pictureToImage to become a homography H, which apply, applyW,
 * pictureCorners and inFront then use; the side and margin measures work on the resulting corners.
 */
#include "bench/vision/Geometry.h"

#include <opencv2/calib3d.hpp>

#include <algorithm>
#include <cmath>

namespace visionbench {

Vec3 unit(Vec3 v)
{
    const double n = cv::norm(v);
    // A vector too short to have a direction comes back unchanged, not as NaN.
    return n > 1e-12 ? v * (1.0 / n) : v;
}

Mat3 rotation(Vec3 a, double angle)
{
    cv::Vec3d r = unit(a) * angle;
    cv::Matx33d R;
    cv::Rodrigues(r, R);
    return R;
}

double rotationDegrees(const Mat3& a, const Mat3& b)
{
    const Mat3 d = a.t() * b;
    // A rotation by t has trace 1 + 2 cos t. Rounding can push the quotient just past 1, where
    // acos would give NaN, hence the clamp.
    const double c = std::clamp((cv::trace(d) - 1) / 2, -1.0, 1.0);
    return std::acos(c) / kDeg;
}

Mat3 cameraMatrix(const vision::Intrinsics& k) { return {k.fx, 0, k.cx, 0, k.fy, k.cy, 0, 0, 1}; }

Mat3 pictureToImage(const PlanePose& p, double w, double h, int cols, int rows, const vision::Intrinsics& k)
{
    // Pixels to metres on the picture's plane, origin at its centre and y turned up: with w = 0.2
    // and 480 columns, s = 0 gives -0.1 and s = 480 gives 0.1.
    const Mat3 A(w / cols, 0, -w / 2, 0, -h / rows, h / 2, 0, 0, 1);
    // Points on the plane have no part along the out axis, so that column is replaced by the
    // centre. The last row yields depth in metres, which makes the 0.05 in inFront 5 cm.
    const Mat3 M(p.axes(0, 0), p.axes(0, 1), p.position[0], p.axes(1, 0), p.axes(1, 1), p.position[1], p.axes(2, 0), p.axes(2, 1),
                 p.position[2]);
    return cameraMatrix(k) * M * A;
}

Mat3 translate(double x, double y) { return {1, 0, x, 0, 1, y, 0, 0, 1}; }
Mat3 scale(double sx, double sy) { return {sx, 0, 0, 0, sy, 0, 0, 0, 1}; }

cv::Point2d apply(const Mat3& H, cv::Point2d p)
{
    const Vec3 q = H * Vec3(p.x, p.y, 1);
    return {q[0] / q[2], q[1] / q[2]};
}

double applyW(const Mat3& H, cv::Point2d p) { return (H * Vec3(p.x, p.y, 1))[2]; }

Quad pictureCorners(const Mat3& H, int cols, int rows)
{
    return {apply(H, {0, 0}), apply(H, {double(cols), 0}), apply(H, {double(cols), double(rows)}), apply(H, {0, double(rows)})};
}

bool inFront(const Mat3& H, int cols, int rows)
{
    // The negated comparison also rejects a NaN weight.
    for (const auto& p : {cv::Point2d(0, 0), cv::Point2d(cols, 0), cv::Point2d(cols, rows), cv::Point2d(0, rows)})
        if (!(applyW(H, p) > 0.05))
            return false;
    return true;
}

double minSide(const Quad& c)
{
    double m = 1e18;
    for (int i = 0; i < 4; ++i)
        m = std::min(m, cv::norm(c[i] - c[(i + 1) % 4]));
    return m;
}

double maxSide(const Quad& c)
{
    double m = 0;
    for (int i = 0; i < 4; ++i)
        m = std::max(m, cv::norm(c[i] - c[(i + 1) % 4]));
    return m;
}

bool allInside(const Quad& c, cv::Size size, double margin)
{
    for (const auto& p : c)
        if (p.x < margin || p.y < margin || p.x > size.width - margin || p.y > size.height - margin)
            return false;
    return true;
}

double facingDegrees(const PlanePose& p)
{
    // Zero is seen straight on, 90 edge on, and more than 90 from behind.
    const Vec3 toCamera = unit(-p.position);
    const Vec3 out(p.axes(0, 2), p.axes(1, 2), p.axes(2, 2));
    return std::acos(std::clamp(out.dot(toCamera), -1.0, 1.0)) / kDeg;
}

CameraPose lookAt(Vec3 from, Vec3 at, Vec3 up)
{
    const Vec3 f = unit(at - from);
    Vec3 r = f.cross(up);
    // Looking along `up` leaves no sideways direction, so z stands in for it.
    if (cv::norm(r) < 1e-6)
        r = f.cross(Vec3(0, 0, 1));
    r = unit(r);
    const Vec3 d = f.cross(r);
    return {from, Mat3(r[0], d[0], f[0], r[1], d[1], f[1], r[2], d[2], f[2])};
}

PlanePose inCamera(const CameraPose& c, const Mat3& axes, Vec3 centre)
{
    // The transpose serves as the inverse, which holds only while the camera's axes are
    // orthonormal.
    return {c.axes.t() * axes, c.axes.t() * (centre - c.position)};
}

} // namespace visionbench
