#pragma once
// A pinhole camera's intrinsics in pixels: the picture's size, focal lengths and principal
// point (origin at the top-left pixel's top-left corner, x right, y down). Plain value.
#include <cmath>

namespace vision {

struct Intrinsics {
    int width = 640, height = 480;
    double fx = 0, fy = 0, cx = 0, cy = 0;

    // Square pixels, the principal point at the centre, `degrees` the vertical field of view.
    static Intrinsics fromVerticalFov(int width, int height, double degrees)
    {
        Intrinsics k;
        k.width = width;
        k.height = height;
        k.fy = k.fx = 0.5 * height / std::tan(0.5 * degrees * 3.14159265358979323846 / 180.0);
        k.cx = 0.5 * width;
        k.cy = 0.5 * height;
        return k;
    }
};

} // namespace vision
