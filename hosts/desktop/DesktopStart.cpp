// The desktop session's start: the host's services put together and the app loaded on them.
#include "hosts/desktop/DesktopSession.h"

#include "hosts/desktop/RecordingText.h"

#include "app/online/HideWeb.h"

#include <fmt/format.h>

namespace runner {

int DesktopSession::start(DesktopDriver& driver)
{
    eng::Services s;
    if (const int failed = openDevice(s))
        return failed;
    if (const int failed = m_recording ? startRecording(s) : startLive(s, driver))
        return failed;
    cameraLine();
    return loadApp(s);
}

// The phone's own services on the desktop: the camera (if real), the store, the system, the
// gallery, the drawing and the sound.
int DesktopSession::openDevice(eng::Services& s)
{
    const DesktopSettings& st = m_o.settings;
    std::error_code ec;
    std::filesystem::create_directories(st.dataDir, ec);
    // A second instance on the same folder would write its own memory of the store over
    // the first one's values: it says who holds the folder and does not start.
    {
        std::string error;
        m_folderLock = eng::desktop::FolderLock::acquire(st.dataDir, error);
        if (!m_folderLock) {
            m_err << "moonvale-ar: " << error << '\n';
            return 2;
        }
        // A store that is a link is written where it leads, which may be another data
        // folder's store (two folders linked to one kept with the dotfiles): that folder is
        // held too, or two instances would each write their memory over the other's.
        const std::filesystem::path store = st.dataDir / "store.txt";
        if (std::filesystem::is_symlink(store, ec)) {
            const std::filesystem::path real = std::filesystem::canonical(store, ec);
            std::error_code ours;
            if (!ec && real.parent_path() != std::filesystem::canonical(st.dataDir, ours)) {
                m_storeLock = eng::desktop::FolderLock::acquire(real.parent_path(), error);
                if (!m_storeLock) {
                    m_err << "moonvale-ar: " << error << '\n';
                    return 2;
                }
            }
        }
    }
    if (realCamera()) {
        std::string error;
        if (!openCamera(error)) {
            m_err << "moonvale-ar: " << error << '\n';
            return 2;
        }
    }
    m_fileStore = std::make_unique<eng::desktop::FileStore>(st.dataDir / "store.txt", m_platformLog);
    // A store that cannot be read (its line is on standard error already) must not
    // be replaced by a fresh one, so the app does not start on it.
    if (!m_fileStore->readError().empty())
        return 2;
    m_store = std::make_unique<RecordingStore>(*m_fileStore, m_effects);
    m_desktopSystem = std::make_unique<eng::desktop::DesktopSystem>(m_platformLog, "xdg-open",
                                                                  eng::desktop::NetworkReachability(st.network));
    m_desktopSystem->onOpenFailure([this](const std::string& reason) { notice("Link not opened: " + reason); });
    m_system = std::make_unique<HostSystem>(*m_desktopSystem, m_effects);
    m_system->setReachable(m_system->probe());
    m_folderGallery = std::make_unique<eng::desktop::FolderGallery>(st.galleryDir, m_png, m_background, m_log);
    m_folderGallery->onFailure([this](const std::string& reason) {
        m_err << "moonvale-ar: a picture could not be saved to " << m_o.settings.galleryDir.string() << ": " << reason << '\n';
        m_picturesLost = true;
        notice("Picture not saved: " + reason);
    });
    m_gallery = std::make_unique<sim::RecordingGallery>(*m_folderGallery, m_effects);
    m_assets = std::make_unique<eng::desktop::FolderAssets>(std::filesystem::path(scenePath()).parent_path());

    if (!m_renderer && m_o.render != RenderMode::Off) {
        eng::sdl::RendererOptions ro;
        ro.width = st.screenWidth;
        ro.height = st.screenHeight;
        ro.rasterize = m_o.render == RenderMode::EveryFrame ? eng::sdl::Rasterize::EveryFrame : eng::sdl::Rasterize::OnDemand;
        m_renderer = std::make_unique<eng::sdl::SdlRenderer>(ro, &m_log);
        handRoom();
    }
    if (m_window) {
        m_audio = std::make_unique<eng::sdl::SdlAudio>(m_assets.get());
        std::string why;
        if (!m_audio->open(why)) {
            m_err << "moonvale-ar: no sound (" << why << ")\n";
            m_audio.reset();
        }
    }

    s.log = &m_log;
    s.effects = &m_effects;
    s.store = m_store.get();
    s.system = m_system.get();
    s.audio = m_audio.get();
    s.assets = m_assets.get();
    s.screenWidth = st.screenWidth;
    s.screenHeight = st.screenHeight;
    s.renderer = m_renderer.get();
    s.imageEncoder = &m_png;
    s.files = &m_files;
    s.gallery = m_gallery.get();
    s.background = &m_background;
    s.dataDir = std::filesystem::absolute(st.dataDir, ec).string();
    return 0;
}

// A session that can be replayed runs on a scenario's services where the real ones would not
// repeat: the clock, HTTP timing and video timing; the script starts with the set-up.
int DesktopSession::startRecording(eng::Services& s)
{
    const DesktopSettings& st = m_o.settings;
    std::string error;
    if (!m_recorder.open(m_o.recordFile, error)) {
        m_err << "moonvale-ar: " << error << '\n';
        return 1;
    }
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
        m_timedVideo = std::make_unique<TimedVideo>(m_simVideo, *watched(*m_video), [this](const std::string& location) {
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
    if (!m_o.scenePath.empty()) {
        std::error_code ec;
        m_recorder.line("scene " + word(std::filesystem::absolute(m_o.scenePath, ec).string()));
    }
    return 0;
}

// The real services: the system clock, the window's (or the script's) input, HTTP over the
// network to our content server or the one the settings name, the decoder's videos.
int DesktopSession::startLive(eng::Services& s, DesktopDriver& driver)
{
    const DesktopSettings& st = m_o.settings;
    s.wallClock = &m_systemClock;
    s.input = &driver.input();
    eng::curl::CurlOptions http;
    http.openAtOnce = false; // after the first frame
    http.caFile = st.caFile.string();
    m_curl = std::make_unique<eng::curl::CurlHttpClient>(http);
    m_http = std::make_unique<TracedHttp>(*m_curl, m_effects, [this](const std::string& url, const eng::HttpResponse& r) { contentAnswer(url, r); });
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
    s.video = watched(*m_video);
    return 0;
}

// The app on those services, its tracker before its first frame where one runs from the start.
int DesktopSession::loadApp(const eng::Services& s)
{
    const DesktopSettings& st = m_o.settings;
    const std::string scenePath = this->scenePath();
    if (!m_clipName.empty())
        m_recorder.line("camera-file " + word(m_clipName));
    m_recorder.line("launch");
    if (eng::LoadResult r = m_session.load(s, scenePath); !r.ok) {
        m_err << r.error << '\n';
        return 2;
    }
    if (m_camera) {
        std::string error;
        m_vision = m_kit->cameraTracker(m_session.scene(), std::move(m_camera), pictureWait(), m_renderer ? Backdrop::Kept : Backdrop::None, error);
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
        m_visionWanted = true;
        if (pictureWait() == PictureWait::EveryPicture && !roomTracker(visionKit(m_visionError))) {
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

void DesktopSession::watchRequests()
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
    w.answered = [this](const std::string& url, const eng::HttpResponse& r) { contentAnswer(url, r); };
    m_network->setWatch(std::move(w));
}

eng::VideoService* DesktopSession::watched(eng::VideoService& decoder)
{
    m_watchedVideo = std::make_unique<WatchedVideo>(decoder, [this](const std::string& location, VideoFailure how) { videoFailed(location, how); });
    return m_watchedVideo.get();
}

void DesktopSession::contentAnswer(const std::string& url, const eng::HttpResponse& r)
{
    std::string why = r.error;
    const std::string_view document = HideWeb::kDocumentPath;
    if (why.empty() && url.size() >= document.size() && url.compare(url.size() - document.size(), document.size(), document) == 0)
        why = HideWeb::DocumentProblem(r.body);
    // Once for each reason: the switch asks again at every visit to the menu.
    if (why.empty() || !m_httpFailures.insert(why).second)
        return;
    m_err << "moonvale-ar: the content server: " << eng::escapeControls(url) << ": " << eng::escapeControls(why) << '\n';
    notice("Content server: " + why);
}

void DesktopSession::videoFailed(const std::string& location, VideoFailure how)
{
    const std::string why = how == VideoFailure::Lost ? "the video stopped (its source stalled or went away); it is asked again every 2 s"
                                                      : "the video could not be opened";
    m_err << "moonvale-ar: " << eng::escapeControls(location) << ": " << why << '\n';
    notice(how == VideoFailure::Lost ? "Video lost: asked again every 2 s" : "Video not opened");
}

std::unique_ptr<ModuleVideo> DesktopSession::decoder()
{
    return std::make_unique<ModuleVideo>(m_simVideo, [sink = m_audio.get(), caFile = m_o.settings.caFile.string()](std::string& error) {
        return loadFfmpegModule(sink, caFile, error);
    });
}

bool DesktopSession::openCamera(std::string& error)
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
        m_clipName = clipBeside(m_o.recordFile).filename().string();
        r.recordTo = clipBeside(m_o.recordFile).string();
    }
    m_camera = m_kit->openCamera(r, error);
    if (!m_camera)
        m_clipName.clear();
    return m_camera != nullptr;
}

} // namespace runner
