/*
 * Checks one camera setting at a time and stores it only if it is valid. The result is an empty
 * string on success, otherwise a message for the user, with the settings left unchanged.
 */
#include "hosts/web/camera/CameraSettings.h"

#include "engine/reflect/Type.h"
#include "platform/vision/placement/CameraModel.h"

#include <cmath>

namespace web {

bool isCameraSetting(const std::string& key)
{
    return key == "fov" || key == "camera-calibration" || key == "marker-width" || key == "floor-height";
}

std::string applyCameraSetting(CameraSettings& s, const std::string& key, const std::string& value)
{
    const auto number = eng::parseNumber(value);
    // Rules out text that is no number as well as infinities and NaN, before the range checks
    // below.
    const bool finite = number && std::isfinite(*number);
    if (key == "fov") {
        if (!finite || !(*number >= 1 && *number <= 179))
            return "fov needs a vertical field of view between 1 and 179 degrees, not \"" + value + "\"";
        s.verticalFov = *number;
    } else if (key == "camera-calibration") {
        // Parsed here only to check it; the text itself is what is stored.
        if (!vision::CameraModel::parseCalibration(value))
            return "camera-calibration is W H FX FY CX CY in pixels, not \"" + value + "\"";
        s.calibration = value;
    } else if (key == "marker-width") {
        // The limits also catch a width given in centimetres: "21" is refused, "0.21" is accepted.
        if (!finite || !(*number >= 0.01 && *number <= 5))
            return "marker-width is the printed width in metres (0.01 to 5), not \"" + value + "\"";
        s.markerWidth = *number;
    } else if (key == "floor-height") {
        // A phone held between a table top's height and above one's head.
        if (!finite || !(*number >= 0.1 && *number <= 3))
            return "floor-height is the phone's height above the floor in metres (0.1 to 3), not \"" + value + "\"";
        s.floorBelow = float(*number);
    } else {
        return "unknown setting " + key;
    }
    return {};
}

} // namespace web
