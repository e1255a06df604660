#pragma once
// The web camera's settings: the site's settings.js and the page's address give them as
// `key` and `value` words (the keys are the desktop's settings file's), checked here as the
// desktop checks its own, so that a bad value is said in one line rather than tracking with a
// wrong camera or marker size. Plain values; main thread.
#include <string>

namespace web {

struct CameraSettings {
    double verticalFov = 60;     // degrees, unless calibrated (a browser does not tell it)
    std::string calibration;     // camera-calibration: "W H FX FY CX CY"; empty: the field of view
    double markerWidth = 0.15;   // the printed sheet's markers, metres
    float floorBelow = 1.4f;     // the instant floor, metres below the phone
};

// Whether `key` is one of the camera's settings.
bool isCameraSetting(const std::string& key);
// The camera's setting `key` set from `value`; the reason when the value is bad (nothing set).
std::string applyCameraSetting(CameraSettings& settings, const std::string& key, const std::string& value);

} // namespace web
