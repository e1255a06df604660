#pragma once
// The phone's camera in a browser as the session's AR camera: the page (camera.js) takes
// each camera picture, a worker's tracker (tracker-worker.js) finds the markers in it, and
// the picture comes here with what was found; the tracker made here reports it into the
// scene's image tracking and planes as the desktop's camera does (vision::MarkerPlacement: the
// camera placed from the markers, a flat marker's plane), and shows that very picture behind the
// content. Without a marker the phone's orientation turns the camera and gives an instant
// floor. Owned by the web host's composition; main thread only (the page's one thread).
#include "engine/math/Math.h"
#include "hosts/web/camera/CameraSettings.h"
#include "platform/vision/Intrinsics.h"
#include "session/VisionKit.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace eng {
class Scene;
}

namespace web {

// How a camera picture's bytes are laid out, as a VideoFrame's format names them.
enum class PixelFormat { I420, NV12, RGBA };

// What the page needs to do for the camera: hand the worker the references, start a new
// sequence, hear that a picture was taken up (so the next one may be sent).
struct CameraPage {
    std::function<void(const std::string& name, std::span<const std::uint8_t> picture, double widthMetres)> reference;
    std::function<void()> reset;
    std::function<void(std::uint64_t id)> taken;
    // The instant floor was reported: the page's help says that it is an estimate.
    std::function<void()> floorEstimated;
};

class WebCamera {
public:
    WebCamera(CameraSettings settings, CameraPage page);
    ~WebCamera();

    // The tracker for `scene`, which the host attaches and whose backdrop its renderer
    // paints, as for the desktop's camera; null with `error` set when the scene has nothing
    // to look for. The worker is handed the scene's marker pictures now.
    std::unique_ptr<runner::ImageTracker> tracker(eng::Scene& scene, std::string& error);

    // From the page: a picture (its bytes, copied) and what the worker found in it
    // (TrackerCore.h's numbers); the newest one not yet reported is reported next frame.
    void picture(std::uint64_t id, PixelFormat format, int width, int height, std::span<const std::uint8_t> bytes,
                 std::span<const double> found);
    // The camera's intrinsics for a picture of this size (the worker's tracker is told them):
    // the calibration scaled to it, else the field of view.
    vision::Intrinsics intrinsics(int width, int height) const;
    // A deviceorientation (or gravity sensor) reading, degrees.
    void orientation(double alpha, double beta, double gamma);
    // The page cannot get the camera (denied, none, an insecure page): one line.
    void failed(std::string why);
    const std::string& failure() const { return m_failure; }

    struct Shared; // what the tracker and the page's calls share

private:
    std::shared_ptr<Shared> m_shared;
    std::string m_failure;
};

} // namespace web
