#pragma once
// What the runner asks of the marker tracker, the real cameras and their clips. They live in
// the vision module (libmv_vision.so, with OpenCV and its libraries), opened by the first
// mode that tracks images from pictures: `--ar vision`, `--camera`, `--camera-file`,
// `--track`, `--detect`, `--calibrate` and a scenario's `ar vision` or `camera-file`. No
// OpenCV type crosses this interface. Main thread only.
#include "engine/ar/ArComponents.h"
#include "engine/math/Math.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace eng {
class Scene;
namespace draw {
class CameraBackground;
}
} // namespace eng

namespace runner {

// How a tracker's results reach the frames: each picture's in its own frame (a run that is
// the same every time), or whenever they are ready, never holding a frame up (the window).
enum class PictureWait { EveryPicture, Never };
// Whether a camera's pictures are kept for drawing behind the content.
enum class Backdrop { Kept, None };
// `--track` takes the pictures as one camera's frames in order; `--detect` each alone.
enum class TrackMode { Sequence, EachAlone };

// A sighting posed in the world, as the AR framework reports it.
struct SeenImage {
    std::string name;
    eng::TrackingState state = eng::TrackingState::None;
    eng::Pose pose;
};

// A webcam or a clip as the AR camera, open (its first picture had) before the app starts.
class OpenCamera {
public:
    virtual ~OpenCamera() = default;
};

struct CameraRequest {
    std::string device; // a webcam, or
    std::string clip;   // a clip
    // The clip's pictures at the session's own times (a scripted session, a scenario), read
    // in order on the main thread; otherwise it plays in real time, as a webcam does.
    bool inStep = false;
    bool loop = false;           // the clip starts again at its end
    double verticalFov = 60;     // the camera's, unless calibrated
    std::string calibration;     // a camera-calibration setting; empty: from the field of view
    double markerWidth = 0.15;   // the printed markers' width in metres
    bool fromClipTags = false;   // a recorded clip's own camera and marker width win
    std::function<double()> now; // the session's time in seconds
    std::string recordTo;        // a clip the pictures handed to the tracker are kept in; empty: none
};

// The marker tracker at work for one scene.
class ImageTracker {
public:
    virtual ~ImageTracker() = default;
    // It reports into the scene's image tracking itself, in step 3 of each frame...
    virtual void attach(eng::Scene& scene) = 0;
    // ... or the runner reports what it finds (to record it): a picture of the room from
    // `camera` is looked at, and poll() returns what is new, oldest picture first.
    virtual void submit(const eng::Pose& camera) = 0;
    virtual std::vector<SeenImage> poll() = 0;
    // Whether the scene's image tracking is on (pictures are worth taking).
    virtual bool tracking() const = 0;
    // A real camera that stopped giving pictures says why (one line); empty while it works.
    virtual std::string cameraFailure() const = 0;
    // A real camera's newest reported picture, to draw behind the content; null for the room.
    virtual eng::draw::CameraBackground* backdrop() = 0;
    // Writes the rest of the recorded clip, if any; false with `error` set when that failed.
    virtual bool finish(std::string& error) = 0;
};

class VisionKit {
public:
    virtual ~VisionKit() = default;
    // `--track FILE...` (one camera's frames in order) or `--detect FILE...` (each alone), the
    // markers `markerWidth` metres wide (0: each as wide as in the room), the camera's
    // intrinsics from `calibration` ("W H FX FY CX CY") or, when it is empty, the field of view.
    virtual int track(const std::vector<std::string>& files, double verticalFov, double markerWidth, const std::string& calibration,
                      TrackMode mode, std::ostream& out, std::ostream& err) = 0;
    // `--calibrate` from a webcam or a clip, stored in `configFile`.
    virtual int calibrate(const std::string& camera, const std::string& clip, double markerWidth, double verticalFov,
                          const std::string& configFile, std::ostream& out, std::ostream& err) = 0;
    // Whether `clip` opens and has a picture (`error` says why not).
    virtual bool clipReadable(const std::string& clip, std::string& error) = 0;
    virtual std::unique_ptr<OpenCamera> openCamera(const CameraRequest& request, std::string& error) = 0;
    // Tracking from the simulated room filmed from the AR camera's pose, or from `camera`.
    // `wait`: see PictureWait; `backdrop`: the camera's pictures are kept for drawing behind
    // the content. The marker pictures are the
    // scene's assets.
    virtual std::unique_ptr<ImageTracker> roomTracker(eng::Scene& scene, PictureWait wait, std::string& error) = 0;
    // The room's tracker for a window that must not wait for it: what it needs of the scene
    // is read now, on the main thread; the work returned makes it on any thread (once).
    // Empty with `error` set when the scene gives it nothing to look for.
    using TrackerWork = std::function<std::unique_ptr<ImageTracker>(std::string& error)>;
    virtual TrackerWork roomTrackerWork(eng::Scene& scene, PictureWait wait, std::string& error) = 0;
    virtual std::unique_ptr<ImageTracker> cameraTracker(eng::Scene& scene, std::unique_ptr<OpenCamera> camera, PictureWait wait,
                                                        Backdrop backdrop, std::string& error) = 0;
};

// How the program gets its kit: a desktop binary opens the vision module, a program that
// links the tracker hands it over. Set by the program's entry before the first visionKit().
using VisionKitLoader = std::function<VisionKit*(std::string& error)>;
void setVisionKitLoader(VisionKitLoader loader);
// The kit, from the loader at the first call; null with `error` set (one line) when this
// build has none or it cannot be loaded. Later calls give the same answer.
VisionKit* visionKit(std::string& error);
// A program that links the tracker itself (the tests) hands it over: no module is opened.
void useVisionKit(VisionKit* kit);
// The kit itself, in the programs that link the tracker (the module and the tests).
VisionKit& linkedVisionKit();

} // namespace runner
