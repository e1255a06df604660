#pragma once
// Image tracking from what the AR camera sees: each frame a camera source makes a picture
// (the simulated room drawn from the AR camera's pose, later a clip or a webcam), the marker
// tracker looks at it, and what it finds is reported into the scene's image tracking in
// step 3, posed in the world (the camera's pose times the marker's pose in the camera: the
// placement, MarkerPlacement, which needs no OpenCV and is shared with a web page). In
// the window the tracker runs on a worker and the main thread never waits for it: a result
// reaches the scene in a later frame, posed with the camera pose of its own picture (a real
// camera's picture is taken by the worker as soon as the camera gives it). In
// scenario runs every picture's result is waited for and reported in the same frame, so a
// run is the same every time. Owned by the runner; its public calls are main thread only.
#include "engine/ar/ArComponents.h"
#include "engine/math/Math.h"
#include "platform/vision/MarkerTracker.h"
#include "platform/vision/placement/MarkerPlacement.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace eng {
class Scene;
}

namespace vision {

// One picture of the AR camera and where the camera was when it was taken.
struct CameraPicture {
    cv::Mat grey;
    Intrinsics camera;
    eng::Pose cameraPose;
    // False for a real camera, whose pose nobody tells: it is worked out from the markers
    // (cameraPose is then the AR camera's pose before any marker was seen).
    bool poseKnown = true;
    // The picture as a person sees it (a real camera's), shared with whoever shows it.
    std::shared_ptr<const cv::Mat> colour;
};

// Where pictures come from. capture() runs on the main thread in step 3 with the AR camera's
// pose of this frame and returns the work that makes the picture, which may run on the
// worker; an empty function (or one returning false) means no new picture this frame. A
// source that tells its arrivals is captured on the worker instead, and only there.
class CameraSource {
public:
    virtual ~CameraSource() = default;
    virtual std::function<bool(CameraPicture&)> capture(const eng::Pose& arCamera) = 0;
    // A real camera: its pose comes from the markers it sees, so it is looked through
    // whenever the AR camera is used (plane finding too), not only while images are tracked.
    virtual bool poseFromMarkers() const { return false; }
    // A camera whose pictures come by themselves may call `arrived` on a thread of its own as
    // each one comes (briefly, without calling the source), so that the worker takes it then
    // rather than at the next frame's step 3; false when it cannot. Null stops the calls:
    // once that returns, none is running or will run.
    virtual bool tellArrivals(std::function<void()> arrived)
    {
        (void)arrived;
        return false;
    }
    // Set when the camera stopped giving pictures (one line); empty while it works.
    virtual std::string failure() const { return {}; }
};

enum class Waiting { EveryPicture, Never };

class VisionAr final : private PictureLooker {
public:
    VisionAr(std::vector<Reference> references, std::unique_ptr<CameraSource> source, Waiting waiting);
    ~VisionAr();
    VisionAr(const VisionAr&) = delete;
    VisionAr& operator=(const VisionAr&) = delete;

    // Reports into `scene`'s image tracking in step 3 of each of its frames, while image
    // tracking is on; the AR camera's pose is read from the scene's main camera after the AR
    // world has placed it.
    void attach(eng::Scene& scene);

    // For a runner that reports itself (the desktop app records what it reports): a picture
    // of the camera at `camera` is made and looked at (at once, or on the worker), and poll()
    // returns the sightings that are new since the last report of each marker (a marker that
    // did not move is not reported again), oldest picture first. On the worker, a camera that
    // tells its arrivals is not asked here: each submit lets the worker take one picture, a
    // new one that is waiting at once, else the next as soon as it comes.
    void submit(const eng::Pose& camera) override;
    std::vector<WorldSighting> poll();
    // The same, with what a real camera's pictures also tell: where the camera is (from the
    // markers), the planes of the markers lying flat, and the newest picture looked at.
    struct Report {
        std::vector<WorldSighting> images;
        std::optional<eng::Pose> camera;
        std::vector<MarkerPlane> planes; // the ones that are new or moved
        std::shared_ptr<const cv::Mat> picture;
        Intrinsics intrinsics; // the picture's
        bool looked = false;   // a picture was looked at since the last poll
    };
    Report pollReport();
    // With attach(): called on the main thread in step 3 with each newest real-camera picture
    // whose result was just reported (to show it behind the content posed from it).
    using PictureShown = std::function<void(std::shared_ptr<const cv::Mat>, const Intrinsics&)>;
    void onPicture(PictureShown f);
    const CameraSource& source() const { return *m_source; }

    // Figures of the pictures looked at, for people (the window's help overlay).
    struct Stats {
        std::uint64_t pictures = 0;
        double lastMilliseconds = 0;
    };
    Stats stats() const;

private:
    std::vector<Placed> takePlaced() override;
    bool poseFromMarkers() const override { return m_source->poseFromMarkers(); }
    Placed look(const std::function<bool(CameraPicture&)>& make);
    void work();

    MarkerTracker m_tracker;
    std::unique_ptr<CameraSource> m_source;
    Waiting m_waiting;
    MarkerPlacement m_placement;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<bool(CameraPicture&)> m_job; // the newest picture to look at; older ones are dropped
    // With a camera that tells its arrivals: a picture came that was not taken yet, and a
    // submit since the last one taken asks for one (from where the AR camera was then).
    bool m_arrivals = false;
    bool m_pictureCame = false, m_asked = false;
    eng::Pose m_askedFrom;
    std::vector<Placed> m_results;
    Stats m_stats;
    bool m_stop = false;
    std::thread m_worker;
};

// The simulated room as the AR camera films it, through a drawing function (the room's
// rasterizer): a grey picture of `camera` from the given pose.
class RoomSource final : public CameraSource {
public:
    using Draw = std::function<void(const eng::Pose& pose, const Intrinsics& camera, cv::Mat& grey)>;
    RoomSource(Intrinsics camera, Draw draw) : m_camera(camera), m_draw(std::move(draw)) {}
    std::function<bool(CameraPicture&)> capture(const eng::Pose& arCamera) override;

private:
    Intrinsics m_camera;
    Draw m_draw;
    bool m_taken = false; // a picture was taken, from m_last
    eng::Pose m_last;
};

} // namespace vision
