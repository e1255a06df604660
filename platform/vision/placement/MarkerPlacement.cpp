#include "platform/vision/placement/MarkerPlacement.h"

#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vision {

namespace {

// OpenCV's camera frame has y down; the engine's camera looks along +z with y up.
eng::Vec3 fromCamera(double x, double y, double z) { return {static_cast<float>(x), static_cast<float>(-y), static_cast<float>(z)}; }

// A marker that moved less than this is not reported again.
constexpr float kStillMetres = 0.004f;
constexpr float kStillDegrees = 0.75f;

bool moved(const eng::Pose& a, const eng::Pose& b)
{
    return length(a.position - b.position) > kStillMetres || eng::angleBetween(a.rotation, b.rotation) > kStillDegrees;
}

// A pose that changed less than `metres` and `degrees` (the measuring's own noise) moves only
// `blend` of the way; a larger change is taken at once.
eng::Pose smoothed(const eng::Pose& was, const eng::Pose& now, float metres, float degrees, float blend)
{
    if (length(now.position - was.position) > metres || eng::angleBetween(was.rotation, now.rotation) > degrees)
        return now;
    return {eng::lerp(was.position, now.position, blend), eng::nlerp(was.rotation, now.rotation, blend)};
}

// A printed marker stays where it is while the camera moves: below this its moves in the
// world are the measurement's noise (a far marker's tilt wavers by a degree).
constexpr float kMarkerNoiseMetres = 0.03f;
constexpr float kMarkerNoiseDegrees = 6.0f;
constexpr float kMarkerBlend = 0.35f;

// A real camera's pose is only smoothed where it barely moved: the tracker's own jitter is
// held still, a real movement is followed at once.
constexpr float kSteadyMetres = 0.006f;
constexpr float kSteadyDegrees = 0.6f;
constexpr float kSteadyBlend = 0.3f;
// A marker lies flat when its normal is this near the world's up.
constexpr float kFlatDegrees = 20.0f;
// A flat marker's plane moves to where the marker is seen by this share a picture, unless it
// jumped further than kPlaneJumpMetres (the marker was moved): then at once.
constexpr float kPlaneBlend = 0.25f;
constexpr float kPlaneJumpMetres = 0.05f;

// The camera's pose from a marker's pose in the world and in the camera.
eng::Pose cameraFrom(const eng::Pose& markerWorld, const eng::Pose& markerInCamera)
{
    const eng::Quat r = eng::normalize(markerWorld.rotation * markerInCamera.rotation.inverse());
    return {markerWorld.position - r * markerInCamera.position, r};
}

// The same pose turned so that its normal (the y axis, out of the picture) is straight up.
// Its heading is that of its picture's up and its back, together: a marker lying flat has
// only the first, one held up facing the camera only the second, and between the two they
// agree, so the heading never turns on a hair of tilt.
eng::Pose levelled(const eng::Pose& p)
{
    eng::Vec3 ahead = p.rotation * eng::Vec3{0, 0, 1} - p.rotation * eng::Vec3{0, 1, 0};
    ahead.y = 0;
    if (length(ahead) < 1e-3f)
        ahead = {0, 0, 1};
    return {p.position, eng::Quat::lookRotation(eng::normalize(ahead), {0, 1, 0})};
}

} // namespace

eng::Pose worldPose(const Found& s, const eng::Pose& camera)
{
    const auto& a = s.axes;
    const eng::Vec3 up = camera.rotation * fromCamera(a[1], a[4], a[7]);
    const eng::Vec3 out = camera.rotation * fromCamera(a[2], a[5], a[8]);
    // A tracked image's object has its y axis out of the picture and its z axis up it.
    return {camera.position + camera.rotation * fromCamera(s.position[0], s.position[1], s.position[2]),
            eng::Quat::lookRotation(up, out)};
}

eng::ArTrackedImageManager* imageTracking(eng::Scene& scene)
{
    eng::ArTrackedImageManager* images = nullptr;
    scene.root().forEach([&](eng::SceneObject& o) {
        if (!images)
            images = o.get<eng::ArTrackedImageManager>();
    });
    return images;
}

void MarkerPlacement::attach(eng::Scene& scene, PictureLooker& looker)
{
    eng::ArTrackedImageManager* images = imageTracking(scene);
    m_reported.clear();
    m_seenWhileOff.clear();
    m_lastSeen.clear();
    m_rig = {};
    m_planes.clear();
    eng::ArPlaneManager* planes = nullptr;
    scene.root().forEach([&](eng::SceneObject& o) {
        if (!planes)
            planes = o.get<eng::ArPlaneManager>();
    });
    scene.addPlatformUpdate([this, &looker, &scene, images, planes, first = true]() mutable {
        // A real camera is not looked through before the app has started (the first frame's
        // platform updates come before that, with every manager as the scene left it).
        if (std::exchange(first, false) && looker.poseFromMarkers())
            return;
        // Images are reported while image tracking runs (enabled, with its library). The room
        // is looked at only then; a real camera whenever image tracking is enabled or planes
        // are looked for, since its pictures also place the camera.
        const bool tracking = images && images->tracks();
        const bool realCamera = looker.poseFromMarkers() && ((images && images->isActive()) || (planes && planes->isActive()));
        if (!tracking && !realCamera)
            return;
        eng::Camera* cam = scene.mainCamera();
        eng::Pose camera;
        if (cam)
            camera = {cam->object().position(), cam->object().rotation()};
        looker.submit(camera);
        Report r = report(looker.takePlaced());
        if (r.camera && cam) {
            cam->object().setPosition(r.camera->position);
            cam->object().setRotation(r.camera->rotation);
        }
        if (r.picture && cam) {
            // The picture covers the screen, its principal point at the screen's centre: the
            // content is drawn with the field of view of what is seen of it.
            const Intrinsics& k = r.intrinsics;
            const double sw = scene.screenWidth(), sh = scene.screenHeight();
            const double scale = std::max(sw / k.width, sh / k.height);
            cam->fieldOfView = static_cast<float>(2 * std::atan(sh / (2 * k.fy * scale)) * eng::kRadToDeg);
            if (m_onPicture)
                m_onPicture(r.picture, k);
        }
        for (const MarkerPlane& p : r.planes)
            m_planes[p.id] = {p, true};
        if (planes && planes->isActive())
            reportPlanes(*planes);
        if (!tracking) {
            m_reported.clear(); // what is in view is news once image tracking is on again
            if (r.looked)
                m_seenWhileOff = std::move(r.images);
            return;
        }
        // Image tracking is on again and no new picture came: what is in view is what the last
        // one showed.
        if (!r.looked)
            for (const WorldSighting& s : m_seenWhileOff)
                r.images.push_back(m_reported[s.name] = s);
        m_seenWhileOff.clear();
        eng::ArTrackedImagesChanged changes;
        for (const WorldSighting& s : r.images)
            images->report(s.name, s.state, s.pose, changes);
        images->notify(changes);
    });
}

// Planes found while plane finding was off are told once it is on, as a framework would.
void MarkerPlacement::reportPlanes(eng::ArPlaneManager& manager)
{
    for (auto& [id, p] : m_planes) {
        if (!manager.plane(id))
            manager.addPlane(id, p.plane.center, p.plane.size);
        else if (p.changed)
            manager.updatePlane(id, p.plane.center, p.plane.size);
        p.changed = false;
    }
}

MarkerPlacement::Report MarkerPlacement::report(std::vector<Placed> placed)
{
    Report out;
    std::map<int, MarkerPlane> planes;
    for (Placed& picture : placed) {
        out.looked = out.looked || picture.looked;
        for (const WorldSighting& s : picture.images) {
            auto it = m_reported.find(s.name);
            if (it == m_reported.end() ? s.state == eng::TrackingState::None
                                       : it->second.state == s.state && !moved(it->second.pose, s.pose))
                continue;
            m_reported[s.name] = s;
            out.images.push_back(s);
        }
        if (picture.camera)
            out.camera = picture.camera;
        for (const MarkerPlane& p : picture.planes)
            planes[p.id] = p;
        if (picture.picture) {
            out.picture = std::move(picture.picture);
            out.intrinsics = picture.intrinsics;
        }
    }
    for (const auto& [id, p] : planes)
        out.planes.push_back(p);
    return out;
}

eng::Pose MarkerPlacement::placeCamera(const std::vector<Found>& found, const Findings& in, Placed& out)
{
    Rig& rig = m_rig;
    const eng::Pose before = rig.camera ? *rig.camera : in.cameraPose;
    eng::Pose camera = before;
    const Found* anchor = nullptr;
    for (const Found& s : found)
        if (s.seen && s.state != eng::TrackingState::None &&
            (rig.anchor.empty() ? s.state == eng::TrackingState::Tracking : s.name == rig.anchor))
            anchor = &s;
    if (anchor) {
        const eng::Pose inCamera = worldPose(*anchor, {});
        if (rig.anchor.empty()) {
            // The first marker tracked holds the world where it was seen, levelled: its normal
            // is the world's up, so that a marker on a desk gives a floor to place things on.
            rig.anchor = anchor->name;
            rig.anchorWorld = levelled(worldPose(*anchor, before));
            camera = cameraFrom(rig.anchorWorld, inCamera);
        } else {
            camera = smoothed(before, cameraFrom(rig.anchorWorld, inCamera), kSteadyMetres, kSteadyDegrees, kSteadyBlend);
        }
        rig.camera = camera;
        out.camera = camera;
    }
    return camera;
}

eng::Pose MarkerPlacement::asDesigned(const std::string& name, eng::Pose pose, const eng::Pose& camera) const
{
    const auto at = std::find(m_names.begin(), m_names.end(), name);
    const std::size_t index = std::size_t(at - m_names.begin());
    if (index < m_toDesign.size() && m_toDesign[index] != 1.0)
        pose.position = camera.position + (pose.position - camera.position) * float(m_toDesign[index]);
    return pose;
}

Placed MarkerPlacement::place(Findings in)
{
    Placed out;
    out.looked = true;
    const std::vector<Found> found = std::move(in.found);
    const eng::Pose camera = in.poseKnown ? in.cameraPose : placeCamera(found, in, out);
    out.picture = std::move(in.picture);
    out.intrinsics = in.camera;
    for (const Found& s : found) {
        // A marker not seen in this picture stays where it was last seen in the world.
        auto last = m_lastSeen.find(s.name);
        eng::Pose pose = s.seen || last == m_lastSeen.end() ? worldPose(s, camera) : last->second;
        if (s.seen && last != m_lastSeen.end())
            pose = smoothed(last->second, pose, kMarkerNoiseMetres, kMarkerNoiseDegrees, kMarkerBlend);
        if (!in.poseKnown && s.name == m_rig.anchor)
            pose = m_rig.anchorWorld;
        if (s.seen)
            m_lastSeen[s.name] = pose;
        out.images.push_back({s.name, s.state, asDesigned(s.name, pose, camera)});
        if (in.poseKnown || !s.seen || s.state != eng::TrackingState::Tracking)
            continue;
        // A marker lying flat gives its plane; the plane follows it, smoothed.
        if (eng::dot(pose.rotation * eng::Vec3{0, 1, 0}, {0, 1, 0}) < std::cos(kFlatDegrees * eng::kDegToRad))
            continue;
        int index = 0;
        while (index < int(m_names.size()) && m_names[std::size_t(index)] != s.name)
            ++index;
        MarkerPlane& plane = m_rig.planes[s.name];
        const bool fresh = plane.id == 0;
        eng::Vec3 centre = pose.position;
        if (!fresh && length(centre - plane.center) <= kPlaneJumpMetres)
            centre = eng::lerp(plane.center, centre, kPlaneBlend);
        if (fresh || length(centre - plane.center) > 0.001f) {
            plane = {kMarkerPlaneIds + index, centre, {kMarkerPlaneMetres, kMarkerPlaneMetres}};
            out.planes.push_back(plane);
        }
    }
    return out;
}

} // namespace vision
