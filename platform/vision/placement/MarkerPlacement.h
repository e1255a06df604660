#pragma once
// What a marker tracker found in a camera's picture, placed in the scene's AR world: each
// marker posed in the world from its pose in the camera, a real camera placed from the marker
// that holds the world, the planes of the markers lying flat, and the reports into the
// scene's image tracking and planes in step 3. It looks at no picture and needs no OpenCV,
// so that a browser's page (whose tracker runs in a worker's module of its own) places the
// findings with the desktop's own rules. Owned by the one who runs the tracker (VisionAr, a
// web camera's tracker): place() runs where the tracker ran (a worker, or the waiting caller),
// the rest on the main thread.
#include "engine/ar/ArComponents.h"
#include "engine/math/Math.h"
#include "platform/vision/Intrinsics.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace eng {
class Scene;
}

namespace vision {

// A marker in one picture, as far as placing it goes (a tracker's sighting without its
// corners).
struct Found {
    std::string name;
    eng::TrackingState state = eng::TrackingState::None;
    // False when the marker was not seen in this picture and is only held where it was.
    bool seen = true;
    // The marker's centre in the camera's frame (OpenCV's: x right, y down, z forward),
    // metres, and its axes there, row by row (columns: right, up, out of the picture).
    std::array<double, 3> position{};
    std::array<double, 9> axes{};
};

// A plane that a marker lying flat gives (a real camera has no room to find planes in):
// the marker's own plane, about a metre square, centred on it.
struct MarkerPlane {
    int id = 0;
    eng::Vec3 center;
    eng::Vec2 size;
};
constexpr int kMarkerPlaneIds = 1000; // + the marker's index in the references
constexpr float kMarkerPlaneMetres = 1.0f;

// A sighting posed in the world, as the AR framework reports it.
struct WorldSighting {
    std::string name;
    eng::TrackingState state = eng::TrackingState::None;
    eng::Pose pose;
};

// The marker's pose in the world from its pose in the camera (OpenCV's camera frame).
eng::Pose worldPose(const Found& s, const eng::Pose& camera);

// The scene's image tracking (the first one), or null.
eng::ArTrackedImageManager* imageTracking(eng::Scene& scene);

// What one picture told, placed. `picture` is the picture as a person sees it, carried to
// whoever shows it (its type is the camera's: placement never looks into it).
struct Placed {
    std::vector<WorldSighting> images;
    std::optional<eng::Pose> camera;
    std::vector<MarkerPlane> planes;
    std::shared_ptr<const void> picture;
    Intrinsics intrinsics;
    bool looked = false;
};

// One picture's findings and where its camera was.
struct Findings {
    std::vector<Found> found;
    Intrinsics camera;
    eng::Pose cameraPose;
    // False for a real camera, whose pose nobody tells: it is worked out from the markers
    // (cameraPose is then the AR camera's pose before any marker was seen).
    bool poseKnown = true;
    std::shared_ptr<const void> picture;
};

// Who makes the pictures and runs the tracker, as the step-3 update drives it.
class PictureLooker {
public:
    virtual ~PictureLooker() = default;
    // A picture from the AR camera at `camera` is to be looked at (now or on a worker).
    virtual void submit(const eng::Pose& camera) = 0;
    // The pictures placed since the last call, oldest first.
    virtual std::vector<Placed> takePlaced() = 0;
    // A real camera, placed from its markers (looked through for plane finding too).
    virtual bool poseFromMarkers() const = 0;
};

class MarkerPlacement {
public:
    // `names`: the references in the tracker's order (a flat marker's plane id is its index).
    // `toDesign`, by the same index (none: all 1): how many times wider than the print the
    // marker its content was made for is. A marker is then reported that many times as far
    // along the camera's line of sight to it, where the marker its content was made for would
    // be to look as the print does: the content, made for that size, fits the print in the
    // picture. The world stays in metres (the camera, the planes, the marker's own pose).
    explicit MarkerPlacement(std::vector<std::string> names, std::vector<double> toDesign = {})
        : m_names(std::move(names)), m_toDesign(std::move(toDesign))
    {
    }

    // Where the tracker ran: the findings of one picture placed.
    Placed place(Findings in);

    // Main thread. Reports into `scene`'s image tracking and planes in step 3 of each of its
    // frames, from `looker` (which outlives the scene's updates); forgets what was placed.
    void attach(eng::Scene& scene, PictureLooker& looker);
    // What the placed pictures tell that is news, in one: the sightings new since the last
    // report of each marker (one that did not move is not reported again), the newest camera
    // pose and picture, the planes that are new or moved; `looked` when any picture was.
    using Report = Placed;
    Report report(std::vector<Placed> placed);
    // Called in step 3 with each newest real-camera picture whose findings were just reported.
    using PictureShown = std::function<void(std::shared_ptr<const void>, const Intrinsics&)>;
    void onPicture(PictureShown f) { m_onPicture = std::move(f); }
    const std::vector<std::string>& names() const { return m_names; }

private:
    // The marker's pose as reported to image tracking (see toDesign), seen from `camera`.
    eng::Pose asDesigned(const std::string& name, eng::Pose pose, const eng::Pose& camera) const;
    eng::Pose placeCamera(const std::vector<Found>& found, const Findings& in, Placed& out);
    void reportPlanes(eng::ArPlaneManager& manager);

    std::vector<std::string> m_names;
    std::vector<double> m_toDesign;
    std::map<std::string, WorldSighting> m_reported;
    // What the newest picture looked at while image tracking was off showed: a real camera is
    // looked through then too, and its picture may not change again (a clip at its end).
    std::vector<WorldSighting> m_seenWhileOff;
    struct KnownPlane {
        MarkerPlane plane;
        bool changed = true;
    };
    std::map<int, KnownPlane> m_planes; // the marker planes as the main thread knows them
    PictureShown m_onPicture;
    // place()'s side.
    std::map<std::string, eng::Pose> m_lastSeen;
    struct Rig {
        std::string anchor;     // the marker that holds the world; empty before one was tracked
        eng::Pose anchorWorld;  // where it lies: its normal is the world's up
        std::optional<eng::Pose> camera;
        std::map<std::string, MarkerPlane> planes;
    } m_rig;
};

} // namespace vision
