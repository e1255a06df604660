// The desktop session's loop, its frames' hooks, notices, screenshots and the trace.
#include "hosts/desktop/DesktopSession.h"

#include "harness/Limits.h"
#include "harness/OutputFolder.h"

#include <fmt/format.h>

namespace runner {

DesktopSession::DesktopSession(const DesktopRunOptions& o, std::ostream& out, std::ostream& err)
    : m_o(o), m_out(out), m_err(err), m_recording(!o.recordFile.empty()), m_sensor(sim::SimRoom::standard())
{
    m_effects.setSink([this](std::string_view e) { traceEffect(e); });
    m_log.addListener([this](std::string_view line) { m_effects.emit("log " + std::string(line)); });
    // The platform's own diagnostics are not the app's log: they go to standard error.
    m_platformLog.addListener([this](std::string_view line) { m_err << "moonvale-ar: " << line << '\n'; });
}

DesktopSession::~DesktopSession()
{
    m_background.waitIdle();
    m_session.quit();
    if (m_audio)
        m_audio->stopAll();
}

bool DesktopSession::openWindow(std::string& error)
{
    // SDL would also try a console's graphics or an off-screen driver; without a display
    // there is no window a person could see, unless SDL_VIDEODRIVER asks for one.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!displayConfigured() && !(driver && *driver)) {
        error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    eng::sdl::RendererOptions ro;
    ro.width = m_o.settings.screenWidth;
    ro.height = m_o.settings.screenHeight;
    ro.target = eng::sdl::Target::Window;
    ro.windowTitle = m_recording ? "Moonvale AR (recording) - H: help" : "Moonvale AR - H: help";
    m_renderer = std::make_unique<eng::sdl::SdlRenderer>(ro, &m_log);
    handRoom();
    if (!m_renderer->openWindow()) {
        error = m_renderer->error();
        m_renderer.reset();
        return false;
    }
    m_window = true;
    return true;
}

void DesktopSession::handRoom()
{
    m_room = std::make_unique<glue::RoomPicture>();
    if (m_renderer->paintsSmall())
        m_room->shareOutLarge(int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)),
                              long(m_o.settings.screenWidth) * m_o.settings.screenHeight / 2);
    m_renderer->setCameraBackground(m_room.get());
}

int DesktopSession::run(DesktopDriver& driver)
{
    // The script was read whole before this, so nothing else would stop its being replaced.
    const auto overScript = [&](const char* option, const std::string& file) {
        std::error_code ec;
        if (m_o.inputScript.empty() || !std::filesystem::equivalent(file, m_o.inputScript, ec))
            return false;
        m_err << "moonvale-ar: " << option << ": " << file << ": that is the --input script\n";
        return true;
    };
    if (!m_o.recordFile.empty() && overScript("--record", m_o.recordFile))
        return 2;
    for (const Screenshot& shot : m_o.screenshots)
        if (overScript("--screenshot-at", shot.file))
            return 2;
    for (const Screenshot& shot : m_o.screenshots)
        if (std::string why = eng::desktop::replaceableTarget(shot.file); !why.empty()) {
            m_err << "moonvale-ar: --screenshot-at: " << shot.file << ": " << why << '\n';
            return 2;
        }
    // The recording and the camera's clip beside it are new or regular files only: a link
    // there would have its target written, a FIFO would block, a device take the bytes.
    if (!m_o.recordFile.empty()) {
        std::vector<std::string> written = {m_o.recordFile};
        if (realCamera())
            written.push_back(clipBeside(m_o.recordFile).string());
        for (const std::string& file : written)
            if (std::string why = eng::desktop::replaceableTarget(file); !why.empty()) {
                m_err << "moonvale-ar: --record: " << file << ": " << why << '\n';
                return 2;
            }
    }
    if (const int failed = start(driver))
        return failed;
    while (!m_system->quitRequested()) {
        ControlInput controls;
        double realDt = 0;
        if (!driver.nextFrame(controls, realDt))
            break;
        const double dt = frameTime(realDt, driver.waited());
        applyControls(controls, dt);
        world(dt);
        if (m_recording)
            recordInput(driver.input());
        m_recorder.frame();
        m_session.iterate(dt);
        endOfFrame();
        driver.mayWait(stillFor());
        // FFmpeg's, OpenCV's and libcurl's libraries are mapped while the app runs, not
        // before it shows itself.
        if (m_session.frame() == kLoadAfterFrames)
            loadLibraries();
    }
    if (m_network)
        m_network->appClosed();
    // Pictures still being written when the session ends are written, and one that could
    // not be is said (and fails the run) like one that failed before the end.
    m_background.waitIdle();
    m_background.deliverFinished();
    m_recorder.finish();
    writesNotice();
    if (m_vision) {
        std::string error;
        if (!m_vision->finish(error)) {
            m_err << "moonvale-ar: " << error << '\n';
            return 1;
        }
    }
    // A save that failed fails the run: the store behind what the session did, a recording
    // cut short.
    const bool storeBehind = m_fileStore && !m_fileStore->writeError().empty();
    return screenshotsMissed() || m_picturesLost || storeBehind || m_recorder.failed() ? 1 : 0;
}

double DesktopSession::frameTime(double realDt, double waited)
{
    // A wait the driver chose (a still screen, ending by the app's next due time) is the app's
    // time in full, so that it stays the clock's; the rest of the gap is the frame's own, and a
    // stall there (the process stopped, a window dragged) still counts as the longest frame,
    // not as a jump.
    waited = std::clamp(waited, 0.0, std::min(realDt, kMaxFrameSeconds - kLongestFrame));
    const double most = kLongestFrame + waited;
    m_realTime += waited + std::clamp(realDt - waited, 0.0, kLongestFrame);
    if (m_realTime - m_session.time() > most)
        m_realTime = m_session.time() + most;
    const long steps = std::clamp(std::lround((m_realTime - m_session.time()) / SessionRecorder::kDtStep), 1L,
                                  std::lround(most / SessionRecorder::kDtStep));
    const std::string text = SessionRecorder::number(double(steps) * SessionRecorder::kDtStep, 3);
    if (text != m_dtText) {
        m_recorder.line("dt " + text);
        m_dtText = text;
        m_dt = SessionRecorder::secondsAsRead(text);
    }
    return m_dt;
}

double DesktopSession::stillFor()
{
    if (!m_window || !m_renderer || !m_session.hasApp() || m_renderer->unchangedFrames() < kStillFrames ||
        m_session.frame() < kLoadAfterFrames)
        return 0;
    // What a worker finishes (a picture written) is shown in the frame after; a wait would
    // hold it back.
    if (!m_background.idle())
        return 0;
    const double now = m_session.time();
    double due = m_session.scene().scheduler().nextDue();
    if (!m_notice.empty())
        due = std::min(due, m_noticeUntil);
    for (std::size_t i = 0; i < m_o.screenshots.size(); ++i)
        if (!m_screenshotTried[i])
            due = std::min(due, m_o.screenshots[i].seconds);
    return std::max(0.0, due - now);
}

void DesktopSession::beforeFrame(const FrameTime& t)
{
    if (!m_recording)
        return;
    m_simClock.advance(t.dt);
    m_network->beforeFrame(t.time, t.frame);
    m_background.waitIdle();
}

void DesktopSession::afterFrame(const FrameTime&)
{
    if (m_recording)
        m_network->afterFrame();
    m_system->reap();
}

void DesktopSession::notice(const std::string& text)
{
    m_notice = text;
    m_noticeUntil = m_session.time() + kNoticeSeconds;
    showOverlay();
}

void DesktopSession::showOverlay()
{
    if (!m_renderer)
        return;
    std::vector<std::string> lines = m_help ? helpLines() : std::vector<std::string>();
    if (!m_notice.empty())
        lines.insert(lines.begin(), m_notice);
    m_renderer->setOverlay(std::move(lines));
}

void DesktopSession::endOfFrame()
{
    if (!m_notice.empty() && m_session.time() >= m_noticeUntil) {
        m_notice.clear();
        showOverlay();
    }
    cameraNotice();
    if (m_audio)
        m_audio->rest();
    if (m_video)
        if (const std::string why = m_video->takeFailure(); !why.empty())
            m_err << "moonvale-ar: the video decoder cannot be loaded (" << why << "); videos play without pictures\n";
    for (std::size_t i = 0; i < m_o.screenshots.size(); ++i)
        if (!m_screenshotTried[i] && m_session.time() + 1e-9 >= m_o.screenshots[i].seconds) {
            m_screenshotTried[i] = true;
            if (!screenshot(m_o.screenshots[i].file))
                m_screenshotFailed = true;
        }
    flushTrace();
    if (m_session.frame() % 60 == 0)
        m_recorder.flush();
    writesNotice();
}

void DesktopSession::writesNotice()
{
    if (const std::string why = m_recorder.takeFailure(); !why.empty()) {
        m_err << "moonvale-ar: --record: " << why << '\n';
        notice("Recording stopped: " + why);
    }
    // The store says its own line (once while writes fail the same way); the screen too.
    const std::string& store = m_fileStore ? m_fileStore->writeError() : std::string();
    if (store != m_storeNoticed) {
        m_storeNoticed = store;
        if (!store.empty())
            notice("Progress not saved: " + store);
    }
}

bool DesktopSession::screenshot(const std::string& file)
{
    std::string error;
    eng::Texture frame;
    std::vector<std::uint8_t> png;
    if (!m_renderer || !m_renderer->capture(frame))
        error = m_renderer ? m_renderer->error() : "nothing is drawn (--no-render)";
    // Missing folders are made, as a scenario's `screenshot` makes them.
    else if (m_png.encodePng({frame.width, frame.height, std::move(frame.pixels)}, png, error) && makeParentFolders(file, error))
        eng::desktop::writeFileAtomically(file, png, error);
    if (error.empty())
        return true;
    m_err << "moonvale-ar: no screenshot " << file << ": " << error << '\n';
    return false;
}

bool DesktopSession::screenshotsMissed()
{
    bool missed = m_screenshotFailed;
    for (std::size_t i = 0; i < m_o.screenshots.size(); ++i)
        if (!m_screenshotTried[i]) {
            m_err << "moonvale-ar: no screenshot " << m_o.screenshots[i].file << ": the session ended at "
                  << fmt::format("{:.3f}", m_session.time()) << " s, before " << m_o.screenshots[i].seconds << " s\n";
            missed = true;
        }
    return missed;
}

bool DesktopSession::videoAvailable(const std::string& location) const
{
    return m_network->videoAvailable(location, *m_system, m_session.hasApp() ? m_session.scene().services().contentBaseUrl : std::string());
}

void DesktopSession::traceEffect(std::string_view e)
{
    if (!m_o.trace)
        return;
    m_out << m_session.frame() << ' ' << fmt::format("{:.3f}", m_session.time()) << ' ' << e << '\n';
    m_traced = true;
}

void DesktopSession::flushTrace()
{
    if (m_traced)
        m_out.flush();
    m_traced = false;
}

} // namespace runner
