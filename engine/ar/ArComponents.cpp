/*
 * Keeps scene objects in step with planes and reference images that a caller reports by id or
 * name, and answers screen-point raycasts against those planes. Plane reports add, move or hide
 * objects in the manager's list, and a raycast walks that same list, so a removed plane stops
 * being hit at once. Image reports fill a change batch that the caller passes to notify() once the
 * batch is complete. Removed planes and images are hidden and dropped from the lists, not deleted
 * here. The closing part describes the classes for the registry.
 */
#include "engine/ar/ArComponents.h"

#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <algorithm>
#include <cmath>

namespace eng {

// Corners are in the plane's own space, centred on its origin, with each Vec2's y holding local z.
// A size of (2, 4) gives (-1, -2), (1, -2), (1, 2), (-1, 2).
std::vector<Vec2> ArPlane::boundary() const
{
    const float hx = size.x * 0.5f, hz = size.y * 0.5f;
    return {{-hx, -hz}, {hx, -hz}, {hx, hz}, {-hx, hz}};
}

// Works in the plane's local space and ignores height: local y is never tested, so a point far
// above the rectangle also counts as inside. raycast() passes points already lying on the plane.
bool ArPlane::containsWorld(Vec3 p) const
{
    const Vec3 local = object().rotation().inverse() * (p - object().position());
    // Even-odd rule, so that boundaries of any shape a backend reports work alike.
    const std::vector<Vec2> poly = boundary();
    bool inside = false;
    // j trails i by one and starts at the last corner, so the closing edge is tested too.
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Vec2 a = poly[i], b = poly[j];
        // The first test passes only for edges that straddle local.z, which also keeps the divisor
        // from being zero. For size (2, 2) and local (0.5, 0, 0), the edge at x = 1 toggles and
        // the one at x = -1 doesn't: one crossing, so inside.
        if ((a.y > local.z) != (b.y > local.z) && local.x <= (b.x - a.x) * (local.z - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// Relies on every listed object having an ArPlane, which addPlane() ensures before it appends.
// Returns null for an unknown id.
SceneObject* ArPlaneManager::plane(int id) const
{
    for (SceneObject* p : m_planes)
        if (p->get<ArPlane>()->trackableId == id)
            return p;
    return nullptr;
}

// An id already listed becomes an update, so ids stay unique in the list. An id that was removed
// earlier gets a new object, because the hidden one is no longer listed.
SceneObject& ArPlaneManager::addPlane(int id, Vec3 center, Vec2 size)
{
    if (SceneObject* existing = plane(id)) {
        updatePlane(id, center, size);
        return *existing;
    }
    SceneObject* o = nullptr;
    if (planePrefab) {
        o = &planePrefab->instantiate(center, Quat::identity());
    } else {
        o = &object().scene().root().addChild(std::make_unique<SceneObject>("", object().scene()));
    }
    o->setName("Plane " + std::to_string(id));
    // A prefab may bring its own ArPlane; adding a second would leave two competing for the id and
    // size.
    auto* p = o->get<ArPlane>();
    if (!p)
        p = static_cast<ArPlane*>(&o->addComponent(std::make_unique<ArPlane>()));
    p->trackableId = id;
    p->size = size;
    // Needed for the bare object, which, unlike a prefab instance, was created without a position.
    o->setPosition(center);
    o->show();
    m_planes.push_back(o);
    return *o;
}

// Changes position and size only; rotation stays as it was. Unknown ids are ignored.
void ArPlaneManager::updatePlane(int id, Vec3 center, Vec2 size)
{
    if (SceneObject* o = plane(id)) {
        o->setPosition(center);
        o->get<ArPlane>()->size = size;
    }
}

void ArPlaneManager::removePlane(int id)
{
    auto it = std::find_if(m_planes.begin(), m_planes.end(), [id](SceneObject* p) { return p->get<ArPlane>()->trackableId == id; });
    if (it == m_planes.end())
        return;
    // Objects are never destroyed while the scene runs; a plane that is gone is hidden.
    (*it)->hide();
    m_planes.erase(it);
}

// Old hits are cleared before any early return, so a false result always leaves the list empty.
bool ArRaycastManager::raycast(Vec2 screenPoint, std::vector<ArRaycastHit>& hits) const
{
    hits.clear();
    if (!isActive())
        return false;
    const Camera* cam = nullptr;
    // The visit continues after a match, so the null check is what keeps the first camera found.
    object().forEach([&](SceneObject& o) {
        if (!cam)
            cam = o.get<Camera>();
    });
    if (!cam)
        cam = object().scene().mainCamera();
    // The plane manager must sit on the same object as this component.
    const ArPlaneManager* planes = object().get<ArPlaneManager>();
    if (!cam || !planes)
        return false;
    const Ray ray = cam->screenPointToRay(screenPoint);
    for (SceneObject* o : planes->trackables()) {
        const ArPlane* p = o->get<ArPlane>();
        const Vec3 normal = o->up();
        const float denom = dot(normal, ray.direction);
        // A ray almost parallel to the plane would make the division below blow up. The sign of
        // denom is not checked, so planes are hit from both sides.
        if (std::fabs(denom) < 1e-6f)
            continue;
        // Distance along the ray, in lengths of its direction. From height 1.5 looking straight
        // down at a level plane at height 0, this is -1.5 / -1 = 1.5; a negative value means the
        // plane lies behind the origin.
        const float t = dot(o->position() - ray.origin, normal) / denom;
        if (t < 0)
            continue;
        const Vec3 at = ray.origin + ray.direction * t;
        if (!p->containsWorld(at))
            continue;
        hits.push_back({{at, o->rotation()}, t, o});
    }
    // Nearest first; hits at equal distance come in no particular order.
    std::sort(hits.begin(), hits.end(), [](const ArRaycastHit& a, const ArRaycastHit& b) { return a.distance < b.distance; });
    return !hits.empty();
}

bool ArRuntimeImageLibrary::contains(const std::string& name) const
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The manager keeps ownership and the caller gets a plain pointer. Names are copied, so later
// edits to the stored library don't reach this one.
ArRuntimeImageLibrary* ArTrackedImageManager::createRuntimeLibrary(const ArReferenceImageLibrary& stored)
{
    auto lib = std::make_unique<ArRuntimeImageLibrary>();
    lib->names = stored.names;
    m_libraries.push_back(std::move(lib));
    return m_libraries.back().get();
}

// Returns the token stored with the handler, then advances the counter, so unsubscribing never
// frees a token for reuse.
int ArTrackedImageManager::subscribe(Handler handler)
{
    m_handlers.emplace_back(m_nextToken, std::move(handler));
    return m_nextToken++;
}

void ArTrackedImageManager::unsubscribe(int token)
{
    std::erase_if(m_handlers, [token](const auto& h) { return h.first == token; });
}

ArTrackedImage* ArTrackedImageManager::find(const std::string& referenceName) const
{
    for (ArTrackedImage* i : m_images)
        if (i->referenceName == referenceName && !i->destroyed())
            return i;
    return nullptr;
}

// Creates the image on first sight of a name, otherwise reuses it, and records which happened in
// the batch. Handlers aren't called here. A new name reported twice in one batch lands in both
// added and updated.
ArTrackedImage& ArTrackedImageManager::report(const std::string& referenceName, TrackingState state, const Pose& pose,
                                              ArTrackedImagesChanged& changes)
{
    ArTrackedImage* image = find(referenceName);
    if (!image) {
        SceneObject& o = object().addChild(std::make_unique<SceneObject>("Tracked " + referenceName, object().scene()));
        image = static_cast<ArTrackedImage*>(&o.addComponent(std::make_unique<ArTrackedImage>()));
        image->referenceName = referenceName;
        m_images.push_back(image);
        changes.added.push_back(image);
    } else {
        changes.updated.push_back(image);
    }
    image->trackingState = state;
    image->object().setPosition(pose.position);
    image->object().setRotation(pose.rotation);
    return *image;
}

// The image leaves the list but its object stays in the scene, hidden, so handlers can still read
// the pointer in removed. Reporting the name again creates a fresh image.
void ArTrackedImageManager::destroy(const std::string& referenceName, ArTrackedImagesChanged& changes)
{
    if (ArTrackedImage* image = find(referenceName)) {
        image->trackingState = TrackingState::None;
        image->markDestroyed();
        image->object().hide();
        std::erase(m_images, image);
        changes.removed.push_back(image);
    }
}

// Handlers run from a snapshot: one unsubscribed during the pass is still called in it, and one
// subscribed during it waits for the next. An empty batch calls nobody.
void ArTrackedImageManager::notify(const ArTrackedImagesChanged& changes)
{
    if (changes.added.empty() && changes.updated.empty() && changes.removed.empty())
        return;
    // Copied: a handler may unsubscribe.
    const auto handlers = m_handlers;
    for (const auto& [token, h] : handlers)
        h(changes);
}

// Like the other staticClass() functions, builds its description once, on first call, and requests
// the parent's first.
const ClassInfo& ArReferenceImageLibrary::staticClass()
{
    static const ClassInfo info = ClassBuilder<ArReferenceImageLibrary>("ArReferenceImageLibrary", &Component::staticClass())
                                      .creatable()
                                      .field("names", &ArReferenceImageLibrary::names)
                                      .field("images", &ArReferenceImageLibrary::images)
                                      .build();
    return info;
}

const ClassInfo& ArRuntimeImageLibrary::staticClass()
{
    static const ClassInfo info =
        ClassBuilder<ArRuntimeImageLibrary>("ArRuntimeImageLibrary", &Object::staticClass()).state("names", &ArRuntimeImageLibrary::names).build();
    return info;
}

// Not marked creatable: instances come from report(), which also gives them their name.
const ClassInfo& ArTrackedImage::staticClass()
{
    static const ClassInfo info = ClassBuilder<ArTrackedImage>("ArTrackedImage", &Component::staticClass())
                                      .state("referenceName", &ArTrackedImage::referenceName)
                                      .state("trackingState", &ArTrackedImage::trackingState)
                                      .property<bool>("destroyed", [](const ArTrackedImage& i) { return i.destroyed(); }, nullptr)
                                      .build();
    return info;
}

const ClassInfo& ArSession::staticClass()
{
    static const ClassInfo info = ClassBuilder<ArSession>("ArSession", &Component::staticClass()).creatable().build();
    return info;
}

const ClassInfo& ArTrackedImageManager::staticClass()
{
    static const ClassInfo info = ClassBuilder<ArTrackedImageManager>("ArTrackedImageManager", &Component::staticClass())
                                      .creatable()
                                      .field("maxMovingImages", &ArTrackedImageManager::maxMovingImages)
                                      .state("referenceLibrary", &ArTrackedImageManager::referenceLibrary)
                                      .property<int>("count", [](const ArTrackedImageManager& m) { return int(m.trackables().size()); }, nullptr)
                                      .build();
    return info;
}

const ClassInfo& ArPlane::staticClass()
{
    static const ClassInfo info = ClassBuilder<ArPlane>("ArPlane", &Component::staticClass())
                                      .creatable()
                                      .state("trackableId", &ArPlane::trackableId)
                                      .field("size", &ArPlane::size)
                                      .build();
    return info;
}

const ClassInfo& ArPlaneManager::staticClass()
{
    static const ClassInfo info = ClassBuilder<ArPlaneManager>("ArPlaneManager", &Component::staticClass())
                                      .creatable()
                                      .field("planePrefab", &ArPlaneManager::planePrefab)
                                      .property<int>("count", [](const ArPlaneManager& m) { return int(m.trackables().size()); }, nullptr)
                                      .build();
    return info;
}

const ClassInfo& ArRaycastManager::staticClass()
{
    static const ClassInfo info = ClassBuilder<ArRaycastManager>("ArRaycastManager", &Component::staticClass()).creatable().build();
    return info;
}

// The registered descriptions are function-local statics, so they outlive this call. A class added
// above needs its own line here to be registered with the rest.
void registerArTypes(Registry& r)
{
    r.add(ArSession::staticClass());
    r.add(ArTrackedImageManager::staticClass());
    r.add(ArReferenceImageLibrary::staticClass());
    r.add(ArRuntimeImageLibrary::staticClass());
    r.add(ArTrackedImage::staticClass());
    r.add(ArPlane::staticClass());
    r.add(ArPlaneManager::staticClass());
    r.add(ArRaycastManager::staticClass());
}

} // namespace eng
