#pragma once
// What the runner needs to let the marker tracker do the image tracking: the reference
// library read from the scene (its stored library's names and pictures, with the printed
// widths the room gives them), the room as a camera source, and the `--track` and
// `--detect` commands that run the tracker on picture files. Main thread only.
#include "glue/vision/ReferenceFiles.h"
#include "platform/vision/VisionAr.h"
#include "session/VisionKit.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace eng {
class AssetSource;
class Scene;
}

namespace runner {

// The vertical field of view and picture of the room's AR camera: the phone held upright.
constexpr int kRoomPictureWidth = 480, kRoomPictureHeight = 640;
constexpr double kRoomFieldOfView = 60;

// The scene's stored reference library as the tracker's references, its pictures read
// through the scene's assets; empty with `error` set when the scene has none or a picture
// cannot be read.
std::vector<vision::Reference> sceneReferences(const eng::Scene& scene, std::string& error);
// The same in two steps, so that the pictures can be read away from the main thread: the
// library's names and picture assets, read from the scene (ReferenceFiles.h), then their pictures.
std::vector<vision::Reference> readReferences(const std::vector<ReferenceFile>& files, std::string& error);

// The printed sheet's width of every marker (each on a page of its own), for the real
// cameras; a setting changes it for a sheet printed at another scale.
constexpr double kPrintedMarkerWidth = 0.15;

// Image tracking from the room filmed from the AR camera's pose, for `scene`.
std::unique_ptr<vision::VisionAr> roomVision(const eng::Scene& scene, vision::Waiting waiting, std::string& error);
// ... from the references already read (on any thread), the room's markers showing the
// pictures of `assets`.
std::unique_ptr<vision::VisionAr> roomVision(std::vector<vision::Reference> refs, const eng::AssetSource& assets, vision::Waiting waiting);

// Image tracking from a real camera (a clip or a webcam) looking at the printed markers,
// `markerWidth` metres wide.
std::unique_ptr<vision::VisionAr> cameraVision(const eng::Scene& scene, std::unique_ptr<vision::CameraSource> source, double markerWidth,
                                               vision::Waiting waiting, std::string& error);

// `--track FILE...` (one camera's consecutive frames) or `--detect FILE...` (each alone):
// a line per frame and marker found. Returns the exit status.
struct TrackCamera {
    double verticalFov = 60;  // degrees, without a calibration
    double markerWidth = 0;   // the printed markers' width in metres; 0: each as wide as in the room
    std::string calibration;  // "W H FX FY CX CY" (scaled to the pictures' size); empty: none
};
int runTrackCommand(const std::vector<std::string>& files, const TrackCamera& camera, TrackMode mode, std::ostream& out, std::ostream& err);

// `--calibrate`: the camera's focal length and principal point from views of the printed
// markers in `camera` (a device) or `clip`, stored as `camera-calibration` in `configFile`
// (its other lines kept). Returns the exit status: 0 stored, 1 too few usable views or no
// agreement between them, 2 a camera or file that cannot be used.
int runCalibrateCommand(const std::string& camera, const std::string& clip, double markerWidth, double verticalFov,
                        const std::string& configFile, std::ostream& out, std::ostream& err);

} // namespace runner
