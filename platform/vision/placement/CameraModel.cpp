/*
 * Fits a calibration to a picture's size, or falls back on the field of view, and reads and writes
 * calibrations as six numbers in one fixed order.
 */
#include "platform/vision/placement/CameraModel.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace vision {

Intrinsics CameraModel::at(int width, int height) const
{
    if (!calibrated || calibrated->width <= 0 || calibrated->height <= 0)
        return Intrinsics::fromVerticalFov(width, height, verticalFov);
    Intrinsics k = *calibrated;
    // Each axis scales by its own ratio: fx 1000 at 1280 wide becomes 500 at 640. The check above
    // keeps these divisors from being zero.
    const double sx = double(width) / k.width, sy = double(height) / k.height;
    k.width = width;
    k.height = height;
    k.fx *= sx;
    k.cx *= sx;
    k.fy *= sy;
    k.cy *= sy;
    return k;
}

std::optional<Intrinsics> CameraModel::parseCalibration(const std::string& text)
{
    std::istringstream in(text);
    Intrinsics k;
    if (!(in >> k.width >> k.height >> k.fx >> k.fy >> k.cx >> k.cy))
        return std::nullopt;
    std::string rest;
    if (in >> rest)
        return std::nullopt;
    // Negated comparisons refuse NaN too; a centre exactly on the picture's edge passes.
    if (k.width <= 0 || k.height <= 0 || !(k.fx > 0) || !(k.fy > 0) || !std::isfinite(k.fx) || !std::isfinite(k.fy) ||
        !(k.cx >= 0 && k.cx <= k.width) || !(k.cy >= 0 && k.cy <= k.height))
        return std::nullopt;
    return k;
}

std::string CameraModel::calibrationText(const Intrinsics& k)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d %d %.2f %.2f %.2f %.2f", k.width, k.height, k.fx, k.fy, k.cx, k.cy);
    return buf;
}

} // namespace vision
