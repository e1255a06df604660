#include "platform/vision/VisionAr.h"

#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <chrono>
#include <cmath>

namespace vision {

namespace {

eng::TrackingState toEngine(State s)
{
    switch (s) {
    case State::Tracking: return eng::TrackingState::Tracking;
    case State::Limited: return eng::TrackingState::Limited;
    case State::None: break;
    }
    return eng::TrackingState::None;
}

// OpenCV's camera frame has y down; the engine's camera looks along +z with y up.
eng::Vec3 fromCamera(double x, double y, double z) { return {static_cast<float>(x), static_cast<float>(-y), static_cast<float>(z)}; }

// A marker that moved less than this is not reported again.
constexpr float kStillMetres = 0.004f;
constexpr float kStillDegrees = 0.75f;

bool moved(const eng::Pose& a, const eng::Pose& b)
{
    const eng::Vec3 d = a.position - b.position;
    if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > kStillMetres)
        return true;
    const eng::Quat q = a.rotation.inverse() * b.rotation;
    const float w = std::min(1.0f, std::abs(q.w));
    return 2 * std::acos(w) * eng::kRadToDeg > kStillDegrees;
}

} // namespace

eng::Pose worldPose(const Sighting& s, const eng::Pose& camera)
{
    const eng::Vec3 up = camera.rotation * fromCamera(s.axes(0, 1), s.axes(1, 1), s.axes(2, 1));
    const eng::Vec3 out = camera.rotation * fromCamera(s.axes(0, 2), s.axes(1, 2), s.axes(2, 2));
    // A tracked image's object has its y axis out of the picture and its z axis up it.
    return {camera.position + camera.rotation * fromCamera(s.position[0], s.position[1], s.position[2]),
            eng::Quat::lookRotation(up, out)};
}

std::function<bool(CameraPicture&)> RoomSource::capture(const eng::Pose& arCamera)
{
    return [this, arCamera](CameraPicture& p) {
        p.camera = m_camera;
        p.cameraPose = arCamera;
        m_draw(arCamera, m_camera, p.grey);
        return !p.grey.empty();
    };
}

VisionAr::VisionAr(std::vector<Reference> references, std::unique_ptr<CameraSource> source, Waiting waiting)
    : m_tracker(std::move(references)), m_source(std::move(source)), m_waiting(waiting)
{
    if (m_waiting == Waiting::Never)
        m_worker = std::thread([this] { work(); });
}

VisionAr::~VisionAr()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

VisionAr::Stats VisionAr::stats() const
{
    std::lock_guard lock(m_mutex);
    return m_stats;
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

void VisionAr::attach(eng::Scene& scene)
{
    eng::ArTrackedImageManager* images = imageTracking(scene);
    m_reported.clear();
    m_lastSeen.clear();
    m_tracker.reset();
    scene.addPlatformUpdate([this, &scene, images] {
        // Nothing looks while image tracking is off (the scan screen is not up).
        if (!images || !images->isActive())
            return;
        eng::Pose camera;
        if (eng::Camera* cam = scene.mainCamera())
            camera = {cam->object().position(), cam->object().rotation()};
        submit(camera);
        eng::ArTrackedImagesChanged changes;
        for (const WorldSighting& s : poll())
            images->report(s.name, s.state, s.pose, changes);
        images->notify(changes);
    });
}

void VisionAr::submit(const eng::Pose& camera)
{
    auto job = m_source->capture(camera);
    if (!job)
        return;
    if (m_waiting == Waiting::EveryPicture) {
        std::vector<WorldSighting> r = look(job);
        std::lock_guard lock(m_mutex);
        m_results.push_back(std::move(r));
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_job = std::move(job);
    }
    m_wake.notify_one();
}

std::vector<WorldSighting> VisionAr::poll()
{
    std::vector<std::vector<WorldSighting>> results;
    {
        std::lock_guard lock(m_mutex);
        results.swap(m_results);
    }
    std::vector<WorldSighting> out;
    for (const auto& picture : results)
        for (const WorldSighting& s : picture) {
            auto it = m_reported.find(s.name);
            if (it == m_reported.end() ? s.state == eng::TrackingState::None
                                       : it->second.state == s.state && !moved(it->second.pose, s.pose))
                continue;
            m_reported[s.name] = s;
            out.push_back(s);
        }
    return out;
}

std::vector<WorldSighting> VisionAr::look(const std::function<bool(CameraPicture&)>& make)
{
    const auto start = std::chrono::steady_clock::now();
    CameraPicture picture;
    std::vector<WorldSighting> out;
    if (!make(picture))
        return out;
    for (const Sighting& s : m_tracker.track(picture.grey, picture.camera)) {
        // A marker not seen in this picture stays where it was last seen in the world.
        auto last = m_lastSeen.find(s.name);
        const eng::Pose pose = s.seen || last == m_lastSeen.end() ? worldPose(s, picture.cameraPose) : last->second;
        if (s.seen)
            m_lastSeen[s.name] = pose;
        out.push_back({s.name, toEngine(s.state), pose});
    }
    std::lock_guard lock(m_mutex);
    ++m_stats.pictures;
    m_stats.lastMilliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return out;
}

void VisionAr::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_job; });
        if (m_stop)
            return;
        auto job = std::move(m_job);
        m_job = nullptr;
        lock.unlock();
        std::vector<WorldSighting> result = look(job);
        lock.lock();
        m_results.push_back(std::move(result));
    }
}

} // namespace vision
