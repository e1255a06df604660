// Set-up commands and the launch: the simulated device and the app's session on it.
#include "harness/ScenarioRun.h"

#include "harness/Limits.h"
#include "platform/draw/SoftRenderer.h"

#include <fmt/format.h>

namespace runner::scenario {

// The path is only resolved and stored here; launch() reads it. That is why this command is
// refused once an app exists: the change would go unnoticed until a relaunch.
void Run::sceneCommand()
{
    need(2);
    if (m_session.hasApp())
        malformed("scene comes before launch");
    m_scenePath = resolvePath(words()[1]);
}

void Run::platformCommand()
{
    const auto& w = words();
    need(2);
    if (m_session.hasApp())
        malformed("platform comes before launch");
    if (w[1] == "android")
        m_core.input.setPlatform(eng::RuntimePlatform::Android);
    else if (w[1] == "desktop")
        m_core.input.setPlatform(eng::RuntimePlatform::Desktop);
    else
        malformed("platform is android or desktop");
}

// The size is checked as a pair before either member changes. launch() later hands the same two
// values to the app's services and to the capture, so both work with one screen size.
void Run::screenCommand()
{
    need(3);
    if (m_session.hasApp())
        malformed("screen comes before launch");
    const int w = integer(words()[1]), h = integer(words()[2]);
    if (std::string why = screenSizeError(w, h); !why.empty())
        malformed(why);
    m_width = w;
    m_height = h;
}

// Unlike the other frame settings, this one may change while the app runs. It takes effect from
// the next frame, and it also shifts how many seconds a `wait` may ask for.
void Run::dtCommand()
{
    need(2);
    const double dt = positive(words()[1]);
    if (dt < kMinFrameSeconds || dt > kMaxFrameSeconds)
        malformed(fmt::format("dt: a frame lasts from {} to {} seconds, not {}", kMinFrameSeconds, kMaxFrameSeconds, words()[1]));
    m_dt = dt;
}

void Run::clockCommand()
{
    const auto& w = words();
    if (w.size() != 2 && w.size() != 3)
        malformed("clock UTC [OFFSET]");
    auto utc = eng::parseIsoUtc(w[1]);
    if (!utc)
        malformed("not an ISO 8601 UTC time: " + w[1]);
    // Without an OFFSET word the clock keeps the local offset it has, so a script can change the
    // time alone.
    int offset = m_core.clock.localOffsetMinutes();
    if (w.size() == 3) {
        auto o = eng::parseUtcOffset(w[2]);
        if (!o)
            malformed("not a UTC offset: " + w[2]);
        offset = *o;
    }
    m_core.clock.set(*utc, offset);
}

void Run::storeCommand()
{
    const auto& w = words();
    // Only the two-word form clears: `store clear 5` has three words and sets a key called
    // `clear`.
    if (w.size() == 2 && w[1] == "clear") {
        m_core.store.clear();
        return;
    }
    need(3);
    // Writes to the device's store directly and not through m_store, the wrapper that launch()
    // gives the app, so a preset does not pass through the recording layer.
    m_core.store.setInt(w[1], integer(w[2]));
}

void Run::networkCommand()
{
    const auto& w = words();
    need(2);
    if (w[1] != "on" && w[1] != "off")
        malformed("network on or off");
    m_core.system.setNetwork(w[1] == "on");
}

void Run::contentCommand()
{
    const auto& w = words();
    if (w.size() < 2)
        malformed("content PATH STATUS [BODY...], content PATH delay SECONDS, content down or content up");
    // rest(3) is the text from the fourth word on, so a body of several words arrives as one
    // piece. The network does the parsing and answers with an empty string when the command was
    // accepted.
    if (std::string error = m_network.command(w, m_line->rest(3)); !error.empty())
        malformed(error);
}

void Run::videosCommand()
{
    const auto& w = words();
    need(3);
    const double seconds = number(w[2]);
    // Zero is allowed, for a video that is ready at once, but infinity and NaN are not.
    if (seconds < 0 || !std::isfinite(seconds))
        malformed("videos: not a number of seconds: " + w[2]);
    if (w[1] == "prepare")
        m_video.setPrepareSeconds(seconds);
    else if (w[1] == "length")
        m_video.setLengthSeconds(seconds);
    else
        malformed("videos prepare SECONDS or videos length SECONDS");
}

void Run::launchCommand()
{
    need(1);
    if (m_session.hasApp())
        malformed("the app is launched already");
    launch();
}

// The app must be gone before the network is told so and before launch() replaces what the app was
// using. m_core is not rebuilt, so the store, the clock and the other device settings carry over
// to the new app.
void Run::relaunchCommand()
{
    need(1);
    m_session.quit();
    m_network.appClosed();
    launch();
}

void Run::arCommand()
{
    need(2);
    const auto& w = m_line->words;
    if (m_session.hasApp())
        malformed("ar comes before launch");
    if (w[1] != "vision" && w[1] != "oracle")
        malformed("ar oracle or ar vision");
    std::string error;
    // The kit is asked for now, though launch() is what uses it, so that a failure is reported on
    // the `ar` line and not at a later command.
    if (w[1] == "vision" && !visionKit(error))
        malformed(error);
    m_vision = w[1] == "vision";
}

void Run::cameraFileCommand()
{
    need(2);
    if (m_session.hasApp())
        malformed("camera-file comes before launch");
    std::string error;
    VisionKit* kit = visionKit(error);
    if (!kit)
        malformed(error);
    const std::filesystem::path file(words()[1]);
    // A relative path starts from the script's folder, not the working directory, and is then
    // tidied: for the script `tests/a.txt`, the word `../clips/b.mp4` becomes `clips/b.mp4`.
    m_cameraFile = (file.is_absolute() ? file : std::filesystem::path(m_name).parent_path() / file).lexically_normal().string();
    // The clip is read once here, so that a bad one is named on its own line.
    if (!kit->clipReadable(m_cameraFile, error))
        malformed("camera-file: " + error);
    m_vision = true;
}

// The first match wins: the path as written, then beside the script, then under the data root. The
// last is returned without a check, so a file found nowhere shows up only when it is loaded.
std::string Run::resolvePath(const std::string& p) const
{
    if (std::filesystem::exists(p))
        return p;
    const auto beside = std::filesystem::path(m_name).parent_path() / p;
    if (std::filesystem::exists(beside))
        return beside.string();
    return (dataRoot() / p).string();
}

// The content server's address comes from the running app's services, so before a launch it is
// passed as an empty string.
bool Run::videoAvailable(const std::string& location) const
{
    return m_network.videoAvailable(location, m_core.system, m_session.hasApp() ? m_session.scene().services().contentBaseUrl : std::string());
}

// Builds the app in a fixed order: the services are filled in first because load() receives them,
// the tracker needs the loaded scene, and start() comes last so that the app begins with its
// tracker attached. Any failure throws Malformed and start() is not reached.
void Run::launch()
{
    eng::Services s = m_core.services();
    s.store = &m_store;
    s.video = &m_video;
    s.screenWidth = m_width;
    s.screenHeight = m_height;
    if (std::string error = m_network.prepare(s); !error.empty())
        malformed(error);
    m_capture.attach(s, m_width, m_height);
    // The services hold a bare pointer to these assets, while m_assets owns them. Replacing them
    // is possible only because no app is running at this point; relaunchCommand() quits the old
    // one first.
    m_assets = std::make_unique<eng::desktop::FolderAssets>(std::filesystem::path(m_scenePath).parent_path());
    s.assets = m_assets.get();
    if (eng::LoadResult r = m_session.load(s, m_scenePath); !r.ok)
        malformed(r.error);
    // Drops the tracker of an earlier launch, which was made for that launch's scene. Without
    // vision it stays null.
    m_visionAr.reset();
    if (m_vision) {
        std::string error;
        VisionKit* kit = visionKit(error);
        if (!kit)
            malformed(error);
        if (!m_cameraFile.empty()) {
            CameraRequest r;
            r.clip = m_cameraFile;
            r.inStep = true;
            r.fromClipTags = true;
            // The clip follows the session's time, not the wall clock, so the pictures depend on
            // the frames run and not on how fast the machine is.
            r.now = [this] { return m_session.time(); };
            auto camera = kit->openCamera(r, error);
            if (!camera)
                malformed("camera-file: " + error);
            // Pictures of the screen show the clip behind the content, as the window does.
            const bool captured = m_capture.renderer() != nullptr;
            m_visionAr = kit->cameraTracker(m_session.scene(), std::move(camera), PictureWait::EveryPicture, captured ? Backdrop::Kept : Backdrop::None, error);
            if (m_visionAr && captured)
                m_capture.renderer()->setCameraBackground(m_visionAr->backdrop());
        } else {
            m_visionAr = kit->roomTracker(m_session.scene(), PictureWait::EveryPicture, error);
        }
        if (!m_visionAr)
            malformed("ar vision: " + error);
        m_visionAr->attach(m_session.scene());
    }
    m_session.start();
}

// Lets a script leave out `launch`: the first command that needs the app starts it with the
// settings made so far. From then on `scene`, `platform`, `screen`, `ar` and `camera-file` are
// refused.
void Run::ensureLaunched()
{
    if (!m_session.hasApp())
        launch();
}

} // namespace runner::scenario
