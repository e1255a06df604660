/*
 * Turns camera pictures into marker placements, on a worker thread or on the caller's own.
 * submit() obtains a job that makes one picture, or leaves an ask for the worker to capture one;
 * look() runs the job, tracks the markers in it and places them; the results queue up until a poll
 * takes them. m_mutex guards the job slot, the two flags, the asked pose, the results and the
 * stats, and is released during capture and look(), which locks it itself.
 */
#include "platform/vision/VisionAr.h"

#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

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

// The tracker's sighting as placement takes it.
Found found(const Sighting& s)
{
    Found f;
    f.name = s.name;
    f.state = toEngine(s.state);
    f.seen = s.seen;
    f.position = {s.position[0], s.position[1], s.position[2]};
    // Row by row: row 1, column 2 goes to entry 5.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            f.axes[std::size_t(3 * r + c)] = s.axes(r, c);
    return f;
}

std::vector<std::string> namesOf(const std::vector<Reference>& refs)
{
    std::vector<std::string> names;
    for (const Reference& r : refs)
        names.push_back(r.name);
    return names;
}

// One factor per reference, in their order: 0.2 m designed and 0.1 m real gives 2. A width that is
// zero or negative gives 1, so nothing is divided by zero.
std::vector<double> toDesignOf(const std::vector<Reference>& refs)
{
    std::vector<double> scale;
    for (const Reference& r : refs)
        scale.push_back(r.designWidthMetres > 0 && r.widthMetres > 0 ? r.designWidthMetres / r.widthMetres : 1.0);
    return scale;
}

} // namespace

std::function<bool(CameraPicture&)> RoomSource::capture(const eng::Pose& arCamera)
{
    // The room does not change: from where the camera already stood it looks the same, and
    // the tracker would only say again what it said (a still screen costs nothing).
    const eng::Pose& q = arCamera;
    // Compared exactly, so the slightest movement draws again. The empty function returned
    // otherwise is how submit() learns there is nothing to look at.
    if (m_taken && q.position.x == m_last.position.x && q.position.y == m_last.position.y && q.position.z == m_last.position.z &&
        q.rotation.x == m_last.rotation.x && q.rotation.y == m_last.rotation.y && q.rotation.z == m_last.rotation.z &&
        q.rotation.w == m_last.rotation.w)
        return {};
    m_taken = true;
    m_last = arCamera;
    // The pose is copied because the worker may run this after the caller's reference has gone.
    return [this, arCamera](CameraPicture& p) {
        p.camera = m_camera;
        p.poseKnown = true;
        p.cameraPose = arCamera;
        m_draw(arCamera, m_camera, p.grey);
        return !p.grey.empty();
    };
}

VisionAr::VisionAr(std::vector<Reference> references, std::unique_ptr<CameraSource> source, Waiting waiting)
    : m_tracker(references), m_source(std::move(source)), m_waiting(waiting), m_placement(namesOf(references), toDesignOf(references))
{
    if (m_waiting != Waiting::Never)
        return;
    // A real camera's picture does not wait for the frame's pose: the worker takes it as it
    // comes, and a frame takes the result in its step 3.
    m_arrivals = m_source->poseFromMarkers() && m_source->tellArrivals([this] {
        {
            std::lock_guard lock(m_mutex);
            m_pictureCame = true;
        }
        m_wake.notify_one();
    });
    // A picture told before the worker first waits is not lost: its flag stays set, and the wait
    // tests it before sleeping.
    m_worker = std::thread([this] { work(); });
}

VisionAr::~VisionAr()
{
    if (m_arrivals)
        m_source->tellArrivals(nullptr); // not under m_mutex: the camera holds its lock to tell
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

void VisionAr::attach(eng::Scene& scene)
{
    m_tracker.reset();
    m_placement.attach(scene, *this);
}

void VisionAr::onPicture(PictureShown f)
{
    m_placement.onPicture([f = std::move(f)](std::shared_ptr<const void> picture, const Intrinsics& k) {
        // Every picture placed here came from a CameraPicture's colour.
        f(std::static_pointer_cast<const cv::Mat>(std::move(picture)), k);
    });
}

void VisionAr::submit(const eng::Pose& camera)
{
    // The worker needs both a picture and an ask. A later ask overwrites the pose of one not yet
    // taken; if no picture has come, the arrival wakes the worker instead.
    if (m_arrivals) {
        bool waiting;
        {
            std::lock_guard lock(m_mutex);
            m_asked = true;
            m_askedFrom = camera;
            waiting = m_pictureCame;
        }
        if (waiting)
            m_wake.notify_one();
        return;
    }
    auto job = m_source->capture(camera);
    if (!job)
        return;
    if (m_waiting == Waiting::EveryPicture) {
        Placed r = look(job);
        std::lock_guard lock(m_mutex);
        m_results.push_back(std::move(r));
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // Replaces a job not yet begun, so a slow worker skips pictures rather than falling
        // behind: of three submitted during one look, only the last is run.
        m_job = std::move(job);
    }
    m_wake.notify_one();
}

std::vector<WorldSighting> VisionAr::poll() { return pollReport().images; }

std::vector<Placed> VisionAr::takePlaced()
{
    std::vector<Placed> results;
    std::lock_guard lock(m_mutex);
    // Empties the queue, so a result goes to one caller only: poll() and pollReport() take from
    // each other.
    results.swap(m_results);
    return results;
}

VisionAr::Report VisionAr::pollReport()
{
    MarkerPlacement::Report r = m_placement.report(takePlaced());
    return {std::move(r.images), r.camera, std::move(r.planes), std::static_pointer_cast<const cv::Mat>(std::move(r.picture)), r.intrinsics,
            r.looked};
}

Placed VisionAr::look(const std::function<bool(CameraPicture&)>& make)
{
    const auto start = std::chrono::steady_clock::now();
    CameraPicture picture;
    if (!make(picture))
        return {};
    Findings in;
    for (const Sighting& s : m_tracker.track(picture.grey, picture.camera))
        in.found.push_back(found(s));
    in.camera = picture.camera;
    in.cameraPose = picture.cameraPose;
    in.poseKnown = picture.poseKnown;
    in.picture = std::move(picture.colour);
    Placed out = m_placement.place(std::move(in));
    std::lock_guard lock(m_mutex);
    ++m_stats.pictures;
    m_stats.lastMilliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return out;
}

void VisionAr::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_job || (m_pictureCame && m_asked); });
        if (m_stop)
            return;
        // A moved-from std::function may still hold something; without the reset the wait could
        // take it for a new job.
        auto job = std::move(m_job);
        m_job = nullptr;
        if (!job) {
            // Cleared before capturing, so a picture or an ask that comes meanwhile sets its flag
            // again and counts for the next round.
            m_pictureCame = m_asked = false;
            const eng::Pose from = m_askedFrom;
            lock.unlock();
            job = m_source->capture(from);
        } else {
            lock.unlock();
        }
        // A picture can arrive after the flags are cleared yet be the one capture() takes, leaving
        // its flag set for nothing. Without restoring the ask, the next picture would wait for
        // another submit().
        if (!job) { // told of a picture already taken: the ask stands
            lock.lock();
            m_asked = true;
            continue;
        }
        Placed result = look(job);
        lock.lock();
        m_results.push_back(std::move(result));
    }
}

} // namespace vision
