#pragma once
// The room's nine markers as the tracker's references (their pictures from the default scene's
// assets, their widths in the room), for the tracker's tests.
#include "platform/sim/SimRoom.h"
#include "platform/vision/MarkerTracker.h"
#include "session/AppSession.h"

#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <vector>

namespace testrefs {

inline std::vector<vision::Reference> roomReferences()
{
    const std::filesystem::path assets = std::filesystem::path(runner::defaultScenePath()).parent_path();
    std::vector<vision::Reference> refs;
    for (const sim::RoomMarker& m : sim::SimRoom::standard().markers)
        refs.push_back({m.name, cv::imread((assets / m.picture).string(), cv::IMREAD_GRAYSCALE), m.size});
    return refs;
}

} // namespace testrefs
