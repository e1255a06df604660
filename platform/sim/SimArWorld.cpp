/*
 * Holds the scripted camera pose, planes and images, and passes them to a scene's AR components
 * once per scene update. The setters only store a value and mark it changed; attach() hooks
 * update() into the scene, which delivers what is marked and clears the mark. A change that cannot
 * be delivered yet keeps its mark and waits. Removals are marked too, and the entry is erased once
 * the removal is passed on.
 */
#include "platform/sim/SimArWorld.h"

#include "engine/ar/ArComponents.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

namespace sim {

void SimArWorld::attach(eng::Scene& scene)
{
    // Whatever the script said before launch is new to this scene.
    m_cameraChanged = m_camera.has_value();
    for (auto& [id, p] : m_planes)
        p.changed = true;
    for (auto& [name, i] : m_images)
        i.changed = true;
    eng::ArPlaneManager* planes = nullptr;
    eng::ArTrackedImageManager* images = nullptr;
    scene.root().forEach([&](eng::SceneObject& o) {
        if (!planes)
            planes = o.get<eng::ArPlaneManager>();
        if (!images)
            images = o.get<eng::ArTrackedImageManager>();
    });
    // The managers are looked up once, here, and the callback keeps `this`, so this object must
    // outlive the scene's updates.
    scene.addPlatformUpdate([this, &scene, planes, images] { update(scene, planes, images); });
}

void SimArWorld::setCamera(eng::Vec3 position, eng::Vec3 euler)
{
    m_camera = eng::Pose{position, eng::Quat::euler(euler)};
    m_cameraChanged = true;
}

// Replaces the whole entry, so it also cancels a pending removal: removePlane(2) then setPlane(2,
// ...) before the next update reaches a listed plane as an update.
void SimArWorld::setPlane(int id, eng::Vec3 center, eng::Vec2 size) { m_planes[id] = {center, size, false, true}; }

void SimArWorld::removePlane(int id)
{
    auto it = m_planes.find(id);
    if (it != m_planes.end()) {
        it->second.removed = true;
        it->second.changed = true;
    }
}

void SimArWorld::setImage(const std::string& name, eng::TrackingState state, std::optional<eng::Vec3> position,
                          std::optional<eng::Quat> rotation)
{
    // A new name starts from the default pose; one whose removal is still pending keeps its old
    // pose.
    Image& i = m_images[name];
    i.state = state;
    if (position)
        i.pose.position = *position;
    if (rotation)
        i.pose.rotation = *rotation;
    i.removed = false;
    i.changed = true;
}

void SimArWorld::removeImage(const std::string& name)
{
    auto it = m_images.find(name);
    if (it != m_images.end()) {
        it->second.removed = true;
        it->second.changed = true;
    }
}

void SimArWorld::updateImages(eng::ArTrackedImageManager& images)
{
    // A disabled manager, or one without a library, tracks nothing; what changed meanwhile
    // is reported once it tracks.
    if (!images.tracks())
        return;
    eng::ArTrackedImagesChanged changes;
    for (auto it = m_images.begin(); it != m_images.end();) {
        Image& i = it->second;
        if (i.changed) {
            if (i.removed)
                images.destroy(it->first, changes);
            else
                images.report(it->first, i.state, i.pose, changes);
            i.changed = false;
        }
        // `removed` is only ever set together with `changed`, so destroy() has run before the
        // entry goes.
        if (i.removed)
            it = m_images.erase(it);
        else
            ++it;
    }
    images.notify(changes);
}

void SimArWorld::update(eng::Scene& scene, eng::ArPlaneManager* manager, eng::ArTrackedImageManager* images)
{
    if (images)
        updateImages(*images);
    // m_cameraChanged implies that m_camera holds a pose; without a main camera the mark stays for
    // a later frame.
    if (m_cameraChanged)
        if (eng::Camera* cam = scene.mainCamera()) {
            cam->object().setPosition(m_camera->position);
            cam->object().setRotation(m_camera->rotation);
            m_cameraChanged = false;
        }
    if (!manager)
        return;
    for (auto it = m_planes.begin(); it != m_planes.end();) {
        Plane& p = it->second;
        if (p.removed) {
            manager->removePlane(it->first);
            it = m_planes.erase(it);
            continue;
        }
        const bool listed = manager->plane(it->first) != nullptr;
        // Asks the manager rather than `changed`, so an unchanged plane it no longer lists is
        // added again.
        if (!listed && manager->isActive()) {
            manager->addPlane(it->first, p.center, p.size);
            p.changed = false;
        } else if (listed && p.changed && manager->isActive()) {
            manager->updatePlane(it->first, p.center, p.size);
            p.changed = false;
        }
        ++it;
    }
}

} // namespace sim
