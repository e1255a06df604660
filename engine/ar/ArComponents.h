#pragma once
// Components of the AR framework as the scene sees them: the session, image tracking, plane
// detection and raycasts against detected planes. A backend (the simulated AR world, later a
// phone's framework) reports what the camera sees into them in step 3 of a frame.
// Main thread only.
#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/ui/Ui.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class SceneObject;

class ArSession final : public Component {
    MV_OBJECT(ArSession)
};

// A stored library of reference images: the names the framework can recognise and their
// pictures. Scene content.
class ArReferenceImageLibrary final : public Component {
    MV_OBJECT(ArReferenceImageLibrary)
public:
    std::vector<std::string> names;
    std::vector<Sprite*> images;
};

// The library the framework tracks with at run time, made from a stored one.
class ArRuntimeImageLibrary final : public Object {
    MV_OBJECT(ArRuntimeImageLibrary)
public:
    std::vector<std::string> names;
    bool contains(const std::string& name) const;
};

enum class TrackingState { None, Limited, Tracking };

// A reference image the framework has found, on a scene object of its own that follows the
// printed picture. The framework may destroy it; objects are never freed while the scene
// runs, so a destroyed image stays readable and answers destroyed().
class ArTrackedImage final : public Component {
    MV_OBJECT(ArTrackedImage)
public:
    std::string referenceName;
    TrackingState trackingState = TrackingState::None;
    bool destroyed() const { return m_destroyed; }
    void markDestroyed() { m_destroyed = true; }

private:
    bool m_destroyed = false;
};

struct ArTrackedImagesChanged {
    std::vector<ArTrackedImage*> added, updated, removed;
};

// Image tracking: the reference library in use, how many moving images to track at once,
// and the notification of images found, changed and lost.
class ArTrackedImageManager final : public Component {
    MV_OBJECT(ArTrackedImageManager)
public:
    using Handler = std::function<void(const ArTrackedImagesChanged&)>;

    int maxMovingImages = 1;
    ArRuntimeImageLibrary* referenceLibrary = nullptr;

    ArRuntimeImageLibrary* createRuntimeLibrary(const ArReferenceImageLibrary& stored);
    // Returns a token for unsubscribe.
    int subscribe(Handler handler);
    void unsubscribe(int token);

    // Whether images are looked for now: enabled on a shown object, with a reference library
    // to look for (as a framework's image tracking, which runs only with one).
    bool tracks() const { return isActive() && referenceLibrary != nullptr; }

    const std::vector<ArTrackedImage*>& trackables() const { return m_images; }
    ArTrackedImage* find(const std::string& referenceName) const;

    // Called by backends in step 3: new or changed images and the notification.
    ArTrackedImage& report(const std::string& referenceName, TrackingState state, const Pose& pose, ArTrackedImagesChanged& changes);
    void destroy(const std::string& referenceName, ArTrackedImagesChanged& changes);
    void notify(const ArTrackedImagesChanged& changes);

private:
    std::vector<std::pair<int, Handler>> m_handlers;
    int m_nextToken = 1;
    std::vector<ArTrackedImage*> m_images;
    std::vector<std::unique_ptr<ArRuntimeImageLibrary>> m_libraries;
};

// A detected plane, on its own scene object: horizontal, a rectangle of `size` (x by z)
// centred on the object, whose boundary polygon is that rectangle.
class ArPlane final : public Component {
    MV_OBJECT(ArPlane)
public:
    int trackableId = 0;
    Vec2 size;
    // Boundary in the plane object's local space (y = 0), counter-clockwise seen from above.
    std::vector<Vec2> boundary() const;
    bool containsWorld(Vec3 p) const;
};

// Plane detection. Planes are listed only while it is enabled; turning it off keeps the
// planes found so far and their objects, and lists no new ones.
class ArPlaneManager final : public Component {
    MV_OBJECT(ArPlaneManager)
public:
    SceneObject* planePrefab = nullptr; // optional look of a plane, copied for each one

    const std::vector<SceneObject*>& trackables() const { return m_planes; }
    SceneObject* plane(int id) const;
    // Called by backends.
    SceneObject& addPlane(int id, Vec3 center, Vec2 size);
    void updatePlane(int id, Vec3 center, Vec2 size);
    void removePlane(int id);

private:
    std::vector<SceneObject*> m_planes;
};

struct ArRaycastHit {
    Pose pose;
    float distance = 0;
    SceneObject* plane = nullptr;
};

// Raycasts from a screen point against detected planes, counting only hits inside a plane's
// boundary polygon. Disabled, it finds nothing.
class ArRaycastManager final : public Component {
    MV_OBJECT(ArRaycastManager)
public:
    // Clears `hits` and fills it nearest first; true when anything was hit.
    bool raycast(Vec2 screenPoint, std::vector<ArRaycastHit>& hits) const;
};

void registerArTypes(Registry& registry);

} // namespace eng

MV_ENUM_NAMES(eng::TrackingState, "None", "Limited", "Tracking");
