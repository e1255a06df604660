#include "hosts/desktop/DesktopRun.h"

#include "engine/core/BackgroundWork.h"
#include "engine/core/Text.h"
#include "engine/net/HttpClient.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "platform/curl/CurlHttpClient.h"
#include "platform/desktop/DesktopFiles.h"
#include "platform/desktop/DesktopSystem.h"
#include "platform/desktop/FileStore.h"
#include "platform/desktop/FolderGallery.h"
#include "platform/desktop/SystemClock.h"
#include "platform/png/PngCodec.h"
#include "glue/room/RoomPicture.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlInput.h"
#include "platform/sdl/SdlRenderer.h"
#include "platform/sim/RecordingGallery.h"
#include "platform/sim/SimArWorld.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/SimInput.h"
#include "platform/sim/SimRoom.h"
#include "platform/sim/SimVideo.h"
#include "session/AppSession.h"
#include "session/Session.h"
#include "harness/ContentProbe.h"
#include "harness/ContentServer.h"
#include "hosts/desktop/DesktopDriver.h"
#include "hosts/desktop/DesktopScript.h"
#include "hosts/desktop/ModuleVideo.h"
#include "session/DataRoot.h"
#include "harness/RecordingStore.h"
#include "harness/ScriptedNetwork.h"
#include "harness/SessionRecorder.h"
#include "session/VisionKit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <map>
#include <ostream>
#include <thread>

namespace runner {

namespace {

// Real frames are paced at 60 a second; a frame that came later than this counts as this long.
constexpr std::chrono::nanoseconds kFramePeriod{16'666'667};
// The libraries the window loads on workers, from this frame on. Loaded from the first frame
// on, they held frame 4 up by 30-40 ms (once 190 ms): most likely the renderer's helper
// threads, started in the first frames, waited for the dynamic loader's lock. From the
// tenth frame (about 0.17 s) on, no frame waits for them.
constexpr std::uint64_t kLoadAfterFrames = 10;
constexpr double kLongestFrame = 0.1;
// How often the network's reachability is looked at, in frames.
constexpr std::uint64_t kNetworkProbeFrames = 30;
// A recording waits this long between frames for HTTP answers (see watchRequests).
constexpr std::chrono::milliseconds kRecordingSettleBound{50};
// How long a notice stays over the picture.
constexpr double kNoticeSeconds = 4;

// The window: frames paced in real time, input from SDL.
class WindowDriver final : public DesktopDriver {
public:
    WindowDriver(eng::sdl::SdlRenderer& window, eng::RuntimePlatform platform)
        : m_window(window), m_input(eng::sdl::SdlInput::mappingOf(window), platform)
    {
    }

    bool nextFrame(ControlInput& c, double& dt) override
    {
        using Clock = std::chrono::steady_clock;
        Clock::time_point now = Clock::now();
        if (!m_started) {
            m_started = true;
            dt = 1.0 / 60.0;
            m_due = now + kFramePeriod;
        } else {
            if (now < m_due) {
                std::this_thread::sleep_until(m_due);
                now = Clock::now();
            }
            dt = std::chrono::duration<double>(now - m_last).count();
            m_due += kFramePeriod;
            if (m_due < now) // behind: go on from now rather than racing to catch up
                m_due = now + kFramePeriod;
        }
        m_last = now;
        m_input.poll();
        if (m_input.quitRequested())
            return false;
        c.keysHeld = m_input.keysHeld();
        c.keysPressed = m_input.takeKeysPressed();
        c.turnDrag = m_input.takeTurnDrag();
        if (m_input.takeExposed())
            m_window.presentAgain();
        return true;
    }

    eng::InputSource& input() override { return m_input; }

private:
    eng::sdl::SdlRenderer& m_window;
    eng::sdl::SdlInput m_input;
    bool m_started = false;
    std::chrono::steady_clock::time_point m_due, m_last;
};

// The host system as the app sees it on the desktop: pages open in the browser and quitting
// ends the loop, both also effects; the network's reachability as last looked at, so that it
// changes only between frames (and a recording can say when).
class HostSystem final : public eng::SystemServices {
public:
    HostSystem(eng::desktop::DesktopSystem& real, const eng::Effects& effects) : m_real(real), m_effects(effects) {}
    void openUrl(const std::string& url) override
    {
        m_effects.emit("open " + url);
        m_real.openUrl(url);
    }
    void quit() override
    {
        m_effects.emit("quit");
        m_real.quit();
    }
    bool networkReachable() const override { return m_reachable; }

    bool probe() const { return m_real.networkReachable(); }
    void setReachable(bool r) { m_reachable = r; }
    bool quitRequested() const { return m_real.quitRequested(); }
    void reap() { m_real.reapOpeners(); }

private:
    eng::desktop::DesktopSystem& m_real;
    const eng::Effects& m_effects;
    bool m_reachable = true;
};

// HTTP straight over the network, results as they come; each finished request an effect.
class TracedHttp final : public eng::HttpClient {
public:
    TracedHttp(eng::HttpClient& real, const eng::Effects& effects) : m_real(real), m_effects(effects) {}
    void get(std::string url, eng::HttpCompletion done) override
    {
        m_real.get(url, [url, done = std::move(done), &effects = m_effects](const eng::HttpResponse& r) {
            effects.emit("http GET " + url + " " + (r.transportError() ? std::string("error") : std::to_string(r.status)));
            done(r);
        });
    }
    void update() override { m_real.update(); }

private:
    eng::HttpClient& m_real;
    const eng::Effects& m_effects;
};

// The video of a recorded session: the timing of a simulated player (which is all a replay
// has, so both see the same), the pictures and sound of a real one.
class TimedVideo final : public eng::VideoService {
public:
    using Locate = std::function<std::string(const std::string&)>;
    TimedVideo(eng::VideoService& timing, eng::VideoService& pictures, Locate locate)
        : m_timing(timing), m_pictures(pictures), m_locate(std::move(locate))
    {
    }

    std::unique_ptr<eng::VideoMedia> open(const std::string& location) override
    {
        return std::make_unique<Media>(m_timing.open(location), m_pictures.open(m_locate(location)));
    }

private:
    class Media final : public eng::VideoMedia {
    public:
        Media(std::unique_ptr<eng::VideoMedia> timing, std::unique_ptr<eng::VideoMedia> pictures)
            : m_timing(std::move(timing)), m_pictures(std::move(pictures))
        {
        }
        void prepare(double now) override
        {
            m_timing->prepare(now);
            m_pictures->prepare(now);
        }
        void update(double now) override
        {
            m_timing->update(now);
            m_pictures->update(now);
        }
        eng::MediaStatus status() const override { return m_timing->status(); }
        double length() const override { return m_timing->length(); }
        void seek(double seconds) override
        {
            m_timing->seek(seconds);
            m_pictures->seek(seconds);
        }
        eng::VideoFrame* frameAt(double t) override { return m_pictures->frameAt(t); }
        void setTrackMuted(int track, bool muted) override
        {
            m_timing->setTrackMuted(track, muted);
            m_pictures->setTrackMuted(track, muted);
        }

    private:
        std::unique_ptr<eng::VideoMedia> m_timing, m_pictures;
    };

    eng::VideoService& m_timing;
    eng::VideoService& m_pictures;
    Locate m_locate;
};

std::string clockText(eng::DateTime utc)
{
    const eng::CivilTime c = utc.civil();
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:07}Z", c.year, c.month, c.day, c.hour, c.minute, c.second, c.fraction);
}

std::string offsetText(int minutes)
{
    const int a = std::abs(minutes);
    return fmt::format("{}{:02}:{:02}", minutes < 0 ? '-' : '+', a / 60, a % 60);
}

// A store key as one scenario word.
std::string word(const std::string& s)
{
    return s.find_first_of(" \t\"") == std::string::npos && !s.empty() ? s : "\"" + s + "\"";
}

// The `content` lines that make a replay's server answer as the folder did: a one-line text
// file with its text, anything else with a stand-in body (a simulated video reads no bytes).
std::vector<std::string> contentLines(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec); !ec && it != std::filesystem::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec))
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> lines;
    for (const auto& file : files) {
        std::string body = "stand-in";
        if (std::filesystem::file_size(file, ec) <= 4096 && !ec) {
            std::ifstream in(file, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            if (!text.empty() && text.find_first_of(std::string("\n\r\0", 3)) == std::string::npos)
                body = text;
        }
        std::string path;
        for (const auto& part : std::filesystem::relative(file, folder, ec))
            path += "/" + part.string();
        lines.push_back("content " + word(path) + " 200 " + body);
    }
    return lines;
}

const char* stateWord(eng::TrackingState s)
{
    switch (s) {
    case eng::TrackingState::Tracking: return "tracking";
    case eng::TrackingState::Limited: return "limited";
    default: return "none";
    }
}

class DesktopSession final : private FrameHook {
public:
    DesktopSession(const DesktopRunOptions& o, std::ostream& out, std::ostream& err)
        : m_o(o), m_out(out), m_err(err), m_recording(!o.recordFile.empty()), m_sensor(sim::SimRoom::standard())
    {
        m_effects.setSink([this](std::string_view e) { traceEffect(e); });
        m_log.addListener([this](std::string_view line) { m_effects.emit("log " + std::string(line)); });
        // The platform's own diagnostics are not the app's log: they go to standard error.
        m_platformLog.addListener([this](std::string_view line) { m_err << "moonvale-ar: " << line << '\n'; });
    }

    ~DesktopSession()
    {
        m_background.waitIdle();
        m_session.quit();
        if (m_audio)
            m_audio->stopAll();
    }

    // The window, before anything else, so that a missing display is found at once.
    bool openWindow(std::string& error)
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

    eng::sdl::SdlRenderer& window() { return *m_renderer; }

    // The simulated room is what the camera sees until a real camera's pictures take its
    // place. A capture while the camera moves cannot use the room's picture made ahead;
    // shared out, the phone-sized room costs the capture about a quarter of its time alone.
    void handRoom()
    {
        m_room = std::make_unique<glue::RoomPicture>();
        if (m_renderer->paintsSmall())
            m_room->shareOutLarge(int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)),
                                  long(m_o.settings.screenWidth) * m_o.settings.screenHeight / 2);
        m_renderer->setCameraBackground(m_room.get());
    }

    int run(DesktopDriver& driver)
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
        if (const int failed = start(driver))
            return failed;
        while (!m_system->quitRequested()) {
            ControlInput controls;
            double realDt = 0;
            if (!driver.nextFrame(controls, realDt))
                break;
            const double dt = frameTime(realDt);
            applyControls(controls, dt);
            world(dt);
            if (m_recording)
                recordInput(driver.input());
            m_recorder.frame();
            m_session.iterate(dt);
            afterFrame();
            // FFmpeg's, OpenCV's and libcurl's libraries are mapped while the app runs, not
            // before it shows itself.
            if (m_session.frame() == kLoadAfterFrames)
                loadLibraries();
        }
        if (m_network)
            m_network->appClosed();
        m_recorder.finish();
        if (m_vision) {
            std::string error;
            if (!m_vision->finish(error)) {
                m_err << "moonvale-ar: " << error << '\n';
                return 1;
            }
        }
        return screenshotsMissed() ? 1 : 0;
    }

private:
    // 0 when the app has started; 1 when a service cannot start, 2 for a malformed scene or
    // an unreadable store.
    int start(DesktopDriver& driver)
    {
        const DesktopSettings& st = m_o.settings;
        if (realCamera()) {
            std::string error;
            if (!openCamera(error)) {
                m_err << "moonvale-ar: " << error << '\n';
                return 2;
            }
        }
        std::error_code ec;
        std::filesystem::create_directories(st.dataDir, ec);
        m_fileStore = std::make_unique<eng::desktop::FileStore>(st.dataDir / "store.txt", m_platformLog);
        // A store that cannot be read (its line is on standard error already) must not
        // be replaced by a fresh one, so the app does not start on it.
        if (!m_fileStore->readError().empty())
            return 2;
        m_store = std::make_unique<RecordingStore>(*m_fileStore, m_effects);
        m_desktopSystem = std::make_unique<eng::desktop::DesktopSystem>(m_platformLog, "xdg-open",
                                                                      eng::desktop::NetworkReachability(st.network));
        m_system = std::make_unique<HostSystem>(*m_desktopSystem, m_effects);
        m_system->setReachable(m_system->probe());
        m_folderGallery = std::make_unique<eng::desktop::FolderGallery>(st.galleryDir, m_png, m_background, m_log);
        m_folderGallery->onFailure([this](const std::string& reason) {
            m_err << "moonvale-ar: a picture could not be saved to " << m_o.settings.galleryDir.string() << ": " << reason << '\n';
            m_notice = "Picture not saved: " + reason;
            m_noticeUntil = m_session.time() + kNoticeSeconds;
            showOverlay();
        });
        m_gallery = std::make_unique<sim::RecordingGallery>(*m_folderGallery, m_effects);
        const std::string scenePath = m_o.scenePath.empty() ? defaultScenePath() : m_o.scenePath;

        if (!m_renderer && m_o.render != RenderMode::Off) {
            eng::sdl::RendererOptions ro;
            ro.width = st.screenWidth;
            ro.height = st.screenHeight;
            ro.rasterize = m_o.render == RenderMode::EveryFrame ? eng::sdl::Rasterize::EveryFrame : eng::sdl::Rasterize::OnDemand;
            m_renderer = std::make_unique<eng::sdl::SdlRenderer>(ro, &m_log);
            handRoom();
        }
        if (m_window) {
            m_audio = std::make_unique<eng::sdl::SdlAudio>(std::filesystem::path(scenePath).parent_path().string());
            std::string why;
            if (!m_audio->open(why)) {
                m_err << "moonvale-ar: no sound (" << why << ")\n";
                m_audio.reset();
            }
        }

        eng::Services s;
        s.log = &m_log;
        s.effects = &m_effects;
        s.store = m_store.get();
        s.system = m_system.get();
        s.audio = m_audio.get();
        s.screenWidth = st.screenWidth;
        s.screenHeight = st.screenHeight;
        s.renderer = m_renderer.get();
        s.imageEncoder = &m_png;
        s.files = &m_files;
        s.gallery = m_gallery.get();
        s.background = &m_background;
        s.dataDir = std::filesystem::absolute(st.dataDir, ec).string();

        if (m_recording) {
            std::string error;
            if (!m_recorder.open(m_o.recordFile, error)) {
                m_err << "moonvale-ar: " << error << '\n';
                return 1;
            }
            // A session that can be replayed runs on a scenario's services where the real
            // ones would not repeat: the clock, HTTP timing and video timing.
            const eng::desktop::SystemClock now;
            const std::string utc = clockText(now.utcNow()), offset = offsetText(now.localOffsetMinutes());
            m_simClock.set(*eng::parseIsoUtc(utc), *eng::parseUtcOffset(offset));
            s.wallClock = &m_simClock;
            m_recordedInput.setPlatform(st.platform);
            s.input = &m_recordedInput;
            m_network = std::make_unique<ScriptedNetwork>(m_effects, st.contentUrl,
                                                          st.contentUrl.empty() ? dataRoot() / "content" : std::filesystem::path());
            watchRequests();
            if (std::string e = m_network->prepare(s); !e.empty()) {
                m_err << "moonvale-ar: " << e << '\n';
                return 1;
            }
            m_simVideo.setAvailability([this](const std::string& location) { return videoAvailable(location); });
            s.video = &m_simVideo;
            if (m_window) {
                // A person watching sees and hears the videos; their timing stays simulated.
                m_video = decoder();
                m_timedVideo = std::make_unique<TimedVideo>(m_simVideo, *m_video, [this](const std::string& location) {
                    const std::string base = ScriptedNetwork::kContentBase;
                    return location.rfind(base, 0) == 0 ? m_network->realContentBase() + location.substr(base.size()) : location;
                });
                s.video = m_timedVideo.get();
            }

            m_recorder.line("# A desktop session of moonvale-ar, recorded " + utc + ". Replay it with");
            m_recorder.line("#   moonvale-ar --scenario FILE --trace" + (st.contentUrl.empty() ? std::string() : " --content-url " + st.contentUrl));
            m_recorder.line("# Frame times are the real ones in steps of 1 ms; positions in screen pixels and metres.");
            m_recorder.line(fmt::format("screen {} {}", st.screenWidth, st.screenHeight));
            m_recorder.line(std::string("platform ") + (st.platform == eng::RuntimePlatform::Android ? "android" : "desktop"));
            m_recorder.line("clock " + utc + " " + offset);
            for (const auto& [key, value] : m_fileStore->entries())
                m_recorder.line("store " + word(key) + " " + std::to_string(value));
            m_recorder.line(std::string("network ") + (m_system->networkReachable() ? "on" : "off"));
            if (st.contentUrl.empty()) {
                m_recorder.line("# The content server served content/; the replay's answers the same.");
                for (const std::string& l : contentLines(dataRoot() / "content"))
                    m_recorder.line(l);
            }
            if (!m_o.scenePath.empty())
                m_recorder.line("scene " + word(std::filesystem::absolute(m_o.scenePath, ec).string()));
        } else {
            s.wallClock = &m_systemClock;
            s.input = &driver.input();
            eng::curl::CurlOptions http;
            http.openAtOnce = false; // after the first frame
            m_curl = std::make_unique<eng::curl::CurlHttpClient>(http);
            m_http = std::make_unique<TracedHttp>(*m_curl, m_effects);
            s.http = m_http.get();
            if (st.contentUrl.empty()) {
                m_server = std::make_unique<ContentServer>(dataRoot() / "content");
                std::string error;
                if (!m_server->start(error)) {
                    m_err << "moonvale-ar: the content server cannot start: " << error << '\n';
                    return 1;
                }
                s.contentBaseUrl = m_server->address();
            } else {
                s.contentBaseUrl = st.contentUrl;
            }
            m_video = decoder();
            s.video = m_video.get();
        }
        cameraLine();

        if (!m_clipName.empty())
            m_recorder.line("camera-file " + word(m_clipName));
        m_recorder.line("launch");
        if (eng::LoadResult r = m_session.load(s, scenePath); !r.ok) {
            m_err << r.error << '\n';
            return 2;
        }
        const std::string assetRoot = std::filesystem::path(scenePath).parent_path().string();
        if (m_camera) {
            std::string error;
            m_vision = m_kit->cameraTracker(m_session.scene(), assetRoot, std::move(m_camera), waitEveryPicture(), m_renderer != nullptr, error);
            if (!m_vision) {
                m_err << "moonvale-ar: " << error << '\n';
                m_session.quit();
                return 2;
            }
            // Reported as a scenario reports a camera-file's: the replay works them out again.
            m_vision->attach(m_session.scene());
            if (m_renderer)
                m_renderer->setCameraBackground(m_vision->backdrop());
        } else if (st.ar == ArSource::Vision) {
            // A scripted or recorded session has the tracker from its first frame, so that it
            // runs the same every time; the window loads it once it shows its first frame,
            // and its first pictures are looked at when it is there.
            m_assetRoot = assetRoot;
            m_visionWanted = true;
            if (waitEveryPicture() && !roomTracker(visionKit(m_visionError))) {
                m_session.quit();
                return 2;
            }
        }
        m_session.start();
        m_session.addHook(*this);
        if (const eng::Camera* cam = m_session.scene().mainCamera()) {
            m_view.verticalFov = cam->fieldOfView;
            m_view.nearClip = cam->nearClip;
        }
        m_view.aspect = float(st.screenWidth) / float(st.screenHeight);
        flushTrace();
        return 0;
    }

    // The window must not freeze while a request stalls, so the frames wait for answers only
    // briefly; an answer that came frames later than a replay would release it becomes a
    // `content PATH delay` around the frame of its request, which the recorder holds back
    // until then.
    void watchRequests()
    {
        m_network->setSettleBound(kRecordingSettleBound);
        SimulatedHttp::Watch w;
        w.requested = [this](std::uint64_t id) { m_heldRequests[id] = m_recorder.hold(); };
        // A replay answers in the frame after the request unless told otherwise; a request
        // that the session left unanswered must stay unanswered there too, so it is delayed
        // a second past the time it had waited.
        const auto delayed = [this](std::uint64_t id, std::string_view path, double waited, bool late) {
            const auto it = m_heldRequests.find(id);
            if (it == m_heldRequests.end())
                return;
            const bool plainPath = !path.empty() && path.find_first_of(" \t\"#") == std::string_view::npos;
            if (late && plainPath) {
                m_recorder.insert(it->second.before, "content " + std::string(path) + " delay " + SessionRecorder::number(waited, 6));
                m_recorder.insert(it->second.after, "content " + std::string(path) + " delay 0");
            }
            m_heldRequests.erase(it);
            m_recorder.release();
        };
        w.released = [delayed](std::uint64_t id, std::string_view path, double waited, std::uint64_t requestFrame, std::uint64_t now) {
            delayed(id, path, waited, now > requestFrame + 1);
        };
        w.dropped = [delayed](std::uint64_t id, std::string_view path, double waited, std::uint64_t requestFrame, std::uint64_t now) {
            delayed(id, path, waited + 1.0, now > requestFrame);
        };
        m_network->setWatch(std::move(w));
    }

    bool realCamera() const { return !m_o.settings.camera.empty() || !m_o.settings.cameraFile.empty(); }

    // The tracker looking at the room, from the vision module's `kit`. Without the module the
    // room's own reports stand in, as with --ar oracle. False when the scene gives the
    // tracker nothing to look for (said on the error stream).
    bool roomTracker(VisionKit* kit)
    {
        m_visionWanted = false;
        if (!kit) {
            m_err << "moonvale-ar: --ar vision: " << m_visionError << "; the images are found as with --ar oracle\n";
            return true;
        }
        std::string error;
        m_vision = kit->roomTracker(m_session.scene(), m_assetRoot, waitEveryPicture(), error);
        if (!m_vision)
            m_err << "moonvale-ar: --ar vision: " << error << '\n';
        return m_vision != nullptr;
    }

    // The window's tracker, made away from the main thread (reading its pictures and learning
    // them takes a few frames' time): first the module, then the tracker. A failure is said
    // and the room's own reports stand in, as with --ar oracle.
    void visionLoading()
    {
        const auto ready = [](const auto& f) { return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
        if (ready(m_visionLoad)) {
            VisionKit* kit = m_visionLoad.get();
            std::string error;
            VisionKit::TrackerWork work = kit ? kit->roomTrackerWork(m_session.scene(), m_assetRoot, false, error) : VisionKit::TrackerWork();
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
            m_visionWanted = false;
            m_vision = std::move(made.tracker);
            if (!m_vision)
                m_err << "moonvale-ar: --ar vision: " << made.error << "; the images are found as with --ar oracle\n";
        }
    }

    void loadLibraries()
    {
        if (m_video)
            m_video->startLoading();
        if (m_curl)
            m_curl->open();
        if (m_visionWanted && !m_visionLoad.valid() && !m_visionMade.valid())
            m_visionLoad = std::async(std::launch::async, [this] { return visionKit(m_visionError); });
    }

    // A scripted or recorded session waits for every picture's result, so that it runs the
    // same every time; the window never waits for the tracker.
    bool waitEveryPicture() const { return !m_o.inputScript.empty() || m_recording; }

    // The decoder, from its module, which is loaded once the first frame is on the screen.
    std::unique_ptr<ModuleVideo> decoder()
    {
        return std::make_unique<ModuleVideo>(m_simVideo, [sink = m_audio.get()](std::string& error) { return loadFfmpegModule(sink, error); });
    }

    // The webcam or the clip, opened (and its first picture had) before anything else starts.
    bool openCamera(std::string& error)
    {
        const DesktopSettings& st = m_o.settings;
        if (!st.camera.empty() && !st.cameraFile.empty()) {
            error = "--camera and --camera-file exclude each other";
            return false;
        }
        m_kit = visionKit(error);
        if (!m_kit) {
            error += ", so no camera";
            return false;
        }
        CameraRequest r;
        r.device = st.camera;
        r.clip = st.cameraFile.string();
        // A scripted session plays the clip in step with its own frames.
        r.inStep = !r.clip.empty() && !m_o.inputScript.empty();
        r.loop = m_o.loop;
        r.verticalFov = m_o.verticalFov;
        r.calibration = st.cameraCalibration;
        r.markerWidth = st.markerWidth;
        r.now = [this] { return m_session.time(); };
        if (m_recording) {
            // A recording keeps the camera's pictures beside its script, so that the replay's
            // tracker looks at the same pictures at the same frames.
            const std::filesystem::path script(m_o.recordFile);
            m_clipName = script.stem().string() + ".camera.mkv";
            r.recordTo = (script.parent_path() / m_clipName).string();
        }
        m_camera = m_kit->openCamera(r, error);
        if (!m_camera)
            m_clipName.clear();
        return m_camera != nullptr;
    }

    // A camera that stopped giving pictures is said once, on the error stream and over the
    // picture; the app goes on with the last one.
    void cameraNotice()
    {
        if (!m_vision || m_cameraFailed)
            return;
        const std::string why = m_vision->cameraFailure();
        if (why.empty())
            return;
        m_cameraFailed = true;
        m_err << "moonvale-ar: " << why << '\n';
        m_notice = "The camera stopped: " + why;
        m_noticeUntil = m_session.time() + 3600; // stays: the picture does not come back
        showOverlay();
    }

    // The frame's time as a replay will see it: whole steps of 1 ms that keep the sum of
    // the frame times at the real time passed.
    double frameTime(double realDt)
    {
        m_realTime += std::clamp(realDt, 0.0, kLongestFrame);
        if (m_realTime - m_session.time() > kLongestFrame)
            m_realTime = m_session.time() + kLongestFrame;
        const long steps = std::clamp(std::lround((m_realTime - m_session.time()) / SessionRecorder::kDtStep), 1L, 100L);
        const std::string text = SessionRecorder::number(double(steps) * SessionRecorder::kDtStep, 3);
        if (text != m_dtText) {
            m_recorder.line("dt " + text);
            m_dtText = text;
            m_dt = SessionRecorder::secondsAsRead(text);
        }
        return m_dt;
    }

    void applyControls(const ControlInput& c, double dt)
    {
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

    // The AR camera's pose as written (and as replayed), when it changed.
    void cameraLine()
    {
        eng::Vec3 position, euler;
        const std::string text = "camera " + SessionRecorder::vector(m_rig.position(), 4, position) + " " +
                                 SessionRecorder::vector(m_rig.euler(), 2, euler);
        if (text == m_cameraText)
            return;
        m_cameraText = text;
        m_recorder.line(text);
        m_session.ar().setCamera(position, euler);
        m_view.pose = {position, eng::Quat::euler(euler)};
    }

    // What the camera sees of the room this frame, and the network as it is now.
    void world(double dt)
    {
        if (realCamera()) {
            network();
            return;
        }
        const sim::RoomSensor::Reports reports = m_sensor.update(m_view, dt);
        if (m_visionWanted)
            visionLoading();
        if (m_vision)
            visionReports();
        // While the tracker is being loaded nothing is found yet.
        const bool fromRoom = !m_vision && !m_visionWanted;
        for (const auto& r : fromRoom ? reports.images : std::vector<sim::RoomSensor::ImageReport>()) {
            std::string text = "image " + r.marker->name + " " + stateWord(r.state);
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
            m_session.ar().setPlane(p->id, center, {SessionRecorder::asRead(w), SessionRecorder::asRead(d)});
        }
        network();
    }

    void network()
    {
        if (m_session.frame() % kNetworkProbeFrames == 0) {
            const bool reachable = m_system->probe();
            if (reachable != m_system->networkReachable()) {
                m_system->setReachable(reachable);
                m_recorder.line(reachable ? "network on" : "network off");
            }
        }
    }

    // What the tracker found in the pictures of the room, reported (and recorded) as the
    // AR framework's image reports; the next picture is taken while image tracking is on.
    void visionReports()
    {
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

    // The window's pointer and back key as scenario commands, which the app then gets from
    // them (only the first touch: a scenario has one pointer).
    void recordInput(eng::InputSource& live)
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
            m_recorder.line("move " + where);
            m_recordedInput.move(at);
        }
        if (!s.pointerHeld && m_pointerHeld) {
            m_recorder.line("release");
            m_recordedInput.release();
        }
        if (s.pointerHeld || m_pointerHeld)
            m_pointerText = where;
        m_pointerHeld = s.pointerHeld;
        if (s.backHeld != m_backHeld) {
            m_recorder.line(s.backHeld ? "back down" : "back up");
            m_recordedInput.setBack(s.backHeld);
            m_backHeld = s.backHeld;
        }
    }

    // A recorded session's frames run on a scenario's services, in the order of a scenario
    // run's frames, so that its replay sees the same.
    void beforeFrame(const FrameTime& t) override
    {
        if (!m_recording)
            return;
        m_simClock.advance(t.dt);
        m_network->beforeFrame(t.time, t.frame);
        m_background.waitIdle();
    }

    void afterFrame(const FrameTime&) override
    {
        if (m_recording)
            m_network->afterFrame();
        m_system->reap();
    }

    // The help when asked for, and a notice (a picture not saved) for a few seconds.
    void showOverlay()
    {
        if (!m_renderer)
            return;
        std::vector<std::string> lines = m_help ? helpLines() : std::vector<std::string>();
        if (!m_notice.empty())
            lines.insert(lines.begin(), m_notice);
        m_renderer->setOverlay(std::move(lines));
    }

    void afterFrame()
    {
        if (!m_notice.empty() && m_session.time() >= m_noticeUntil) {
            m_notice.clear();
            showOverlay();
        }
        cameraNotice();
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
    }

    bool screenshot(const std::string& file)
    {
        std::string error;
        eng::Texture frame;
        std::vector<std::uint8_t> png;
        if (!m_renderer || !m_renderer->capture(frame))
            error = m_renderer ? m_renderer->error() : "nothing is drawn (--no-render)";
        else if (m_png.encodePng({frame.width, frame.height, std::move(frame.pixels)}, png, error))
            eng::desktop::writeFileAtomically(file, png, error);
        if (error.empty())
            return true;
        m_err << "moonvale-ar: no screenshot " << file << ": " << error << '\n';
        return false;
    }

    // Whether a picture asked for was not written: it failed, or the session ended first
    // (each such one is named on the error stream).
    bool screenshotsMissed()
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

    bool videoAvailable(const std::string& location) const
    {
        if (location.rfind("http://", 0) != 0 && location.rfind("https://", 0) != 0)
            return true;
        if (!m_system->networkReachable())
            return false;
        const std::string base = m_session.hasApp() ? m_session.scene().services().contentBaseUrl : std::string();
        if (base.empty() || location.compare(0, base.size(), base) != 0)
            return true;
        return answersOk(m_network->realContentBase(), location.substr(base.size()));
    }

    void traceEffect(std::string_view e)
    {
        if (!m_o.trace)
            return;
        m_out << m_session.frame() << ' ' << fmt::format("{:.3f}", m_session.time()) << ' ' << e << '\n';
        m_traced = true;
    }

    void flushTrace()
    {
        if (m_traced)
            m_out.flush();
        m_traced = false;
    }

    const DesktopRunOptions& m_o;
    std::ostream& m_out;
    std::ostream& m_err;
    const bool m_recording;

    eng::Effects m_effects;
    eng::Log m_log;
    eng::Log m_platformLog;
    std::unique_ptr<eng::desktop::FileStore> m_fileStore;
    std::unique_ptr<RecordingStore> m_store;
    eng::desktop::SystemClock m_systemClock;
    sim::SimClock m_simClock;
    std::unique_ptr<eng::desktop::DesktopSystem> m_desktopSystem;
    std::unique_ptr<HostSystem> m_system;
    eng::png::PngEncoder m_png;
    eng::desktop::DesktopFiles m_files;
    eng::BackgroundWork m_background;
    std::unique_ptr<eng::desktop::FolderGallery> m_folderGallery;
    std::unique_ptr<sim::RecordingGallery> m_gallery;
    std::unique_ptr<glue::RoomPicture> m_room;
    std::unique_ptr<eng::sdl::SdlRenderer> m_renderer;
    bool m_window = false;
    // The sound outlives the video service, whose decoders write into it until they end.
    std::unique_ptr<eng::sdl::SdlAudio> m_audio;
    std::unique_ptr<ScriptedNetwork> m_network; // a recording's
    std::unique_ptr<ContentServer> m_server;    // otherwise, unless outside
    std::unique_ptr<eng::curl::CurlHttpClient> m_curl;
    std::unique_ptr<TracedHttp> m_http;
    sim::SimVideoService m_simVideo;
    std::unique_ptr<ModuleVideo> m_video; // the decoder
    std::unique_ptr<TimedVideo> m_timedVideo;
    sim::SimInput m_recordedInput;
    sim::RoomSensor m_sensor;
    sim::CameraView m_view;
    CameraRig m_rig;
    SessionRecorder m_recorder;
    VisionKit* m_kit = nullptr;
    std::unique_ptr<OpenCamera> m_camera; // a real camera until the tracker takes it
    std::string m_clipName;               // a recording's camera pictures, beside its script
    std::unique_ptr<ImageTracker> m_vision; // image tracking from the room's (or the camera's) pictures
    bool m_visionWanted = false;            // --ar vision, until the tracker is there (or cannot be)
    std::string m_visionError, m_assetRoot;
    std::future<VisionKit*> m_visionLoad;   // the window's, on a worker
    struct MadeTracker {
        std::unique_ptr<ImageTracker> tracker;
        std::string error;
    };
    std::future<MadeTracker> m_visionMade; // ... then its tracker
    bool m_cameraFailed = false;
    Session m_session; // last: the app goes first

    double m_realTime = 0;
    double m_dt = 1.0 / 60.0;
    std::string m_dtText;
    std::string m_cameraText;
    std::string m_pointerText;
    bool m_pointerHeld = false;
    bool m_backHeld = false;
    bool m_help = false;
    std::string m_notice;
    double m_noticeUntil = 0;
    std::vector<bool> m_screenshotTried = std::vector<bool>(m_o.screenshots.size());
    bool m_screenshotFailed = false;
    std::map<std::uint64_t, SessionRecorder::Mark> m_heldRequests;
    bool m_traced = false;
};

} // namespace

bool displayConfigured()
{
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

int runDesktop(const DesktopRunOptions& options, std::ostream& out, std::ostream& err)
{
    std::unique_ptr<DesktopDriver> driver;
    if (!options.inputScript.empty()) {
        std::string error;
        driver = DesktopScript::load(options.inputScript, options.settings.platform, error);
        if (!driver) {
            err << eng::escapeControls(error) << '\n';
            return 2;
        }
    }
    DesktopSession session(options, out, err);
    if (!driver) {
        std::string error;
        if (!session.openWindow(error)) {
            err << "moonvale-ar: cannot open a window: " << error << '\n';
            return options.windowRequired ? 1 : kNoWindow;
        }
        driver = std::make_unique<WindowDriver>(session.window(), options.settings.platform);
    }
    return session.run(*driver);
}

} // namespace runner
