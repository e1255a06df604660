// What the AR camera sees each frame (the room, the tracker's findings), the controls, the recorded input, and the loading that waits for no frame.
#include "hosts/desktop/DesktopSession.h"

#include "hosts/desktop/RecordingText.h"

#include <fmt/format.h>

namespace runner {

// Makes the tracker at once on the calling thread, and clears m_visionWanted so that world() does
// not go on to visionLoading(). A null kit still counts as success, since the session can run on
// the room sensor's images; a kit that makes no tracker returns false and leaves the decision to
// the caller.
bool DesktopSession::roomTracker(VisionKit* kit)
{
    m_visionWanted = false;
    if (!kit) {
        m_err << "moonvale-ar: --ar vision: " << m_visionError << "; the images are found as with --ar oracle\n";
        return true;
    }
    std::string error;
    m_vision = kit->roomTracker(m_session.scene(), pictureWait(), error);
    if (!m_vision)
        m_err << "moonvale-ar: --ar vision: " << error << '\n';
    return m_vision != nullptr;
}

// Polled by world() and never blocking: m_visionLoad yields the kit, then m_visionMade the
// tracker. get() empties a future, so each result is taken once. m_visionWanted stays set until
// the tracker is made or a step fails, and until then world() holds the sensor's images back.
void DesktopSession::visionLoading()
{
    // valid() has to be asked first: waiting on a future that has no state is undefined. The wait
    // of zero seconds only asks.
    const auto ready = [](const auto& f) { return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    if (ready(m_visionLoad)) {
        VisionKit* kit = m_visionLoad.get();
        std::string error;
        // The scene is handed over here, on the calling thread; only the work that comes back runs
        // on the worker.
        VisionKit::TrackerWork work = kit ? kit->roomTrackerWork(m_session.scene(), PictureWait::Never, error) : VisionKit::TrackerWork();
        if (!work) {
            m_visionWanted = false;
            m_err << "moonvale-ar: --ar vision: " << (kit ? error : m_visionError) << "; the images are found as with --ar oracle\n";
            return;
        }
        m_visionMade = std::async(std::launch::async, [work = std::move(work)] {
            MadeTracker made;
            made.tracker = work(made.error);
            return made;
        });
    }
    if (ready(m_visionMade)) {
        MadeTracker made = m_visionMade.get();
        // Cleared even when no tracker was made, so that world() falls back to the sensor's
        // images.
        m_visionWanted = false;
        m_vision = std::move(made.tracker);
        if (!m_vision)
            m_err << "moonvale-ar: --ar vision: " << made.error << "; the images are found as with --ar oracle\n";
    }
}

void DesktopSession::loadLibraries()
{
    if (m_video)
        m_video->startLoading();
    if (m_curl)
        m_curl->open();
    // The two valid() checks keep a repeated call from starting a second load while either step is
    // under way. The worker writes m_visionError, and visionLoading() reads it only after get(),
    // which orders the write before the read.
    if (m_visionWanted && !m_visionLoad.valid() && !m_visionMade.valid())
        m_visionLoad = std::async(std::launch::async, [this] { return visionKit(m_visionError); });
}

void DesktopSession::cameraNotice()
{
    if (!m_vision || m_cameraFailed)
        return;
    const std::string why = m_vision->cameraFailure();
    if (why.empty())
        return;
    // Set once and checked on entry, so the failure is written and shown a single time though the
    // tracker may go on giving its reason.
    m_cameraFailed = true;
    m_err << "moonvale-ar: " << why << '\n';
    m_notice = "The camera stopped: " + why;
    m_noticeUntil = m_session.time() + 3600; // stays: the picture does not come back
    showOverlay();
}

void DesktopSession::applyControls(const ControlInput& c, double dt)
{
    // Keys come before the return below, so help can still be toggled with a real camera.
    for (const std::string& k : c.keysPressed) {
        if (isHelpKey(k)) {
            m_help = !m_help;
            showOverlay();
        } else if (isResetKey(k)) {
            m_rig.reset();
        }
    }
    // A real camera is moved by hand, not by keys: its pose comes from the markers.
    if (realCamera())
        return;
    m_rig.update(c, dt);
    cameraLine();
}

// The session and the view get the position and angles that SessionRecorder::vector fills in as it
// writes the text, not the rig's own values, so they go with the recorded line.
void DesktopSession::cameraLine()
{
    eng::Vec3 position, euler;
    const std::string text = "camera " + SessionRecorder::vector(m_rig.position(), 4, position) + " " +
                             SessionRecorder::vector(m_rig.euler(), 2, euler);
    // A movement too small to change the text is neither recorded nor applied. The rig keeps its
    // own pose, so a slow drift adds up there and is applied once the text differs.
    if (text == m_cameraText)
        return;
    m_cameraText = text;
    m_recorder.line(text);
    m_session.ar().setCamera(position, euler);
    m_view.pose = {position, eng::Quat::euler(euler)};
}

void DesktopSession::world(double dt)
{
    if (realCamera()) {
        network();
        return;
    }
    // Updated whoever finds the images, because the planes below come from this sensor in either
    // case.
    const sim::RoomSensor::Reports reports = m_sensor.update(m_view, dt);
    // Before the check of m_vision, so that a tracker that has just arrived reports in this same
    // frame.
    if (m_visionWanted)
        visionLoading();
    if (m_vision)
        visionReports();
    // While the tracker is being loaded nothing is found yet.
    const bool fromRoom = !m_vision && !m_visionWanted;
    for (const auto& r : fromRoom ? reports.images : std::vector<sim::RoomSensor::ImageReport>()) {
        std::string text = "image " + r.marker->name + " " + stateWord(r.state);
        // Only a report marked first carries the marker's pose; the others change the state and
        // pass no pose.
        if (r.first) {
            eng::Vec3 position, euler;
            text += " " + SessionRecorder::vector(r.marker->position, 4, position) + " " + SessionRecorder::vector(r.marker->euler, 2, euler);
            m_session.ar().setImage(r.marker->name, r.state, position, eng::Quat::euler(euler));
        } else {
            m_session.ar().setImage(r.marker->name, r.state, std::nullopt, std::nullopt);
        }
        m_recorder.line(text);
    }
    for (const sim::RoomPlane* p : reports.planes) {
        eng::Vec3 center;
        const std::string w = SessionRecorder::number(p->size.x, 4), d = SessionRecorder::number(p->size.y, 4);
        m_recorder.line(fmt::format("plane {} {} {} {}", p->id, SessionRecorder::vector(p->center, 4, center), w, d));
        // The size is read back from the written numbers, so the session's plane matches the
        // recorded line.
        m_session.ar().setPlane(p->id, center, {SessionRecorder::asRead(w), SessionRecorder::asRead(d)});
    }
    network();
}

void DesktopSession::network()
{
    // Probes on frame 0 and on each multiple of kNetworkProbeFrames; a line is recorded only when
    // the answer differs from the state the system holds.
    if (m_session.frame() % kNetworkProbeFrames == 0) {
        const bool reachable = m_system->probe();
        if (reachable != m_system->networkReachable()) {
            m_system->setReachable(reachable);
            m_recorder.line(reachable ? "network on" : "network off");
        }
    }
}

void DesktopSession::visionReports()
{
    // poll() below runs even when no pose is submitted, so findings that still come in are
    // applied.
    if (m_vision->tracking())
        m_vision->submit(m_view.pose);
    for (const SeenImage& s : m_vision->poll()) {
        eng::Vec3 position, euler;
        const std::string text = "image " + s.name + " " + stateWord(s.state) + " " + SessionRecorder::vector(s.pose.position, 4, position) +
                                 " " + SessionRecorder::vector(s.pose.rotation.toEuler(), 2, euler);
        m_session.ar().setImage(s.name, s.state, position, eng::Quat::euler(euler));
        m_recorder.line(text);
    }
}

// Turns the live state into events by comparing it with the previous sample, and gives the same
// events, in whole pixels, to the recorder and to m_recordedInput. Held at (10.4, 20.6) it presses
// at 10 21; held next at (10.3, 21.2) it rounds to the same place and adds nothing.
void DesktopSession::recordInput(eng::InputSource& live)
{
    const eng::InputSample s = live.sample();
    const std::string x = SessionRecorder::number(std::round(s.pointerPosition.x), 0);
    const std::string y = SessionRecorder::number(std::round(s.pointerPosition.y), 0);
    const eng::Vec2 at{SessionRecorder::asRead(x), SessionRecorder::asRead(y)};
    const std::string where = x + " " + y;
    if (s.pointerHeld && !m_pointerHeld) {
        m_recorder.line("press " + where);
        m_recordedInput.press(at);
    } else if (where != m_pointerText && (s.pointerHeld || m_pointerHeld)) {
        // Also taken on the sample that lets go: released at 15 30 after being held at 10 21, it
        // gives a move to 15 30 and then the release, so the release happens where the pointer
        // really was.
        m_recorder.line("move " + where);
        m_recordedInput.move(at);
    }
    if (!s.pointerHeld && m_pointerHeld) {
        m_recorder.line("release");
        m_recordedInput.release();
    }
    // Not updated while the pointer merely hovers, which records nothing.
    if (s.pointerHeld || m_pointerHeld)
        m_pointerText = where;
    m_pointerHeld = s.pointerHeld;
    if (s.backHeld != m_backHeld) {
        m_recorder.line(s.backHeld ? "back down" : "back up");
        m_recordedInput.setBack(s.backHeld);
        m_backHeld = s.backHeld;
    }
}

} // namespace runner
