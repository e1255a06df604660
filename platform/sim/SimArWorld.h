#pragma once
// The simulated AR world of scenario runs: the AR camera's pose and the planes the framework
// would detect, reported into the scene's AR components in step 3 of each frame, as a phone's
// framework reports what its camera sees. Owned by the runner; main thread only.
#include "engine/ar/ArComponents.h"
#include "engine/math/Math.h"

#include <map>
#include <optional>
#include <string>

namespace eng {
class ArPlaneManager;
class ArTrackedImageManager;
class Scene;
} // namespace eng

namespace sim {

class SimArWorld {
public:
    // Reports into `scene` from its next frame on.
    void attach(eng::Scene& scene);

    void setCamera(eng::Vec3 position, eng::Vec3 euler);
    void setPlane(int id, eng::Vec3 center, eng::Vec2 size);
    void removePlane(int id);
    // The framework sees the reference image `name` in `state`; what is not given of its pose
    // stays as it was (the origin, unturned, at first).
    void setImage(const std::string& name, eng::TrackingState state, std::optional<eng::Vec3> position, std::optional<eng::Quat> rotation);
    void removeImage(const std::string& name);

private:
    void update(eng::Scene& scene, eng::ArPlaneManager* planes, eng::ArTrackedImageManager* images);
    void updateImages(eng::ArTrackedImageManager& images);

    struct Plane {
        eng::Vec3 center;
        eng::Vec2 size;
        bool removed = false;
        bool changed = true;
    };
    std::optional<eng::Pose> m_camera;
    bool m_cameraChanged = false;
    std::map<int, Plane> m_planes;
    struct Image {
        eng::TrackingState state = eng::TrackingState::None;
        eng::Pose pose;
        bool removed = false;
        bool changed = true;
    };
    std::map<std::string, Image> m_images;
};

} // namespace sim
