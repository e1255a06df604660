#pragma once
// A camera's intrinsics at the size of its pictures: from a vertical field of view, or from a
// calibration scaled to the picture. Plain value; needs no OpenCV (a web page's module uses
// it without linking any).
#include "platform/vision/Intrinsics.h"

#include <optional>
#include <string>

namespace vision {

struct CameraModel {
    double verticalFov = 60;             // degrees; used without a calibration
    std::optional<Intrinsics> calibrated; // at its own size; scaled to another

    Intrinsics at(int width, int height) const;
    // "W H FX FY CX CY", as the settings keep a calibration; nullopt when malformed.
    static std::optional<Intrinsics> parseCalibration(const std::string& text);
    static std::string calibrationText(const Intrinsics& k);
};

} // namespace vision
