/*
 * Builds the page's services, loads the bundle into memory and drives one session from the
 * browser's frames. start() goes in order: trace and effects first, so later failures can be seen,
 * then files, services, renderer and input, and last loadApp(), which relaunch() uses again with
 * the same services. frame() turns page time into a bounded step and closes the app when it asks
 * to quit. Touch positions and screenToPage() convert through the same picture rectangle, in
 * opposite directions.
 */
#include "hosts/web/WebHost.h"

#include "hosts/web/WebBridge.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace web {

namespace {
WebHost* g_host = nullptr;
// A frame after the page was away (a background tab, a debugger) runs as one long frame at
// most: the app's timers do not leap ahead.
constexpr double kLongestFrame = 0.1;
} // namespace

// m_settings must stay declared before m_av, which is built from its camera settings.
WebHost::WebHost(WebSettings settings) : m_settings(std::move(settings)) { g_host = this; }

WebHost::~WebHost()
{
    // The session quits while the services it was loaded with still exist; the members are
    // destroyed only after this body.
    m_session.quit();
    if (g_host == this)
        g_host = nullptr;
}

WebHost* WebHost::current() { return g_host; }

// The bundle the page preloaded into the module's files, read once into memory: nothing
// touches a file while frames run.
bool WebHost::loadBundle(std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error_code overloads report instead of throwing; an error ends the loop and is picked up
    // by the check after it.
    for (fs::recursive_directory_iterator it(m_settings.bundle, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file())
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Keys are relative to the bundle with forward slashes, so "/bundle/img/a.png" is stored
        // as "img/a.png" and the scene is found by its plain name.
        m_assets.add(fs::relative(it->path(), m_settings.bundle).generic_string(), std::move(bytes));
    }
    if (ec || !m_assets.exists(m_settings.scene)) {
        error = "the app's files did not load (" + (ec ? ec.message() : m_settings.scene + " is missing") + ")";
        return false;
    }
    return true;
}

bool WebHost::start()
{
    m_log.addListener([](std::string_view line) { traceLine("log " + std::string(line)); });
    m_effects.setSink([](std::string_view effect) {
        const std::string e(effect);
        traceLine(e);
        // Only an effect that begins with "state " changes the page's history; "state Map" enters
        // the screen "Map".
        if (e.rfind("state ", 0) == 0)
            screenEntered(e.substr(6));
    });
    std::string error;
    if (!loadBundle(error)) {
        notice(error);
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(m_settings.dataDir, ec);
    m_store = std::make_unique<WebStore>(m_settings.dataDir, m_log);
    m_system = std::make_unique<WebSystem>(m_effects);
    // Only the starting value; later changes come through online(bool). The web:: prefix is needed
    // because that member hides the free function.
    m_system->setReachable(web::online());
    m_http = std::make_unique<WebHttp>(m_effects);
    m_gallery = std::make_unique<WebGallery>(m_png, m_log);

    // The phone's screen is the canvas in device pixels as the page opened, in the phone's
    // upright shape: a wider page (a desktop browser, a phone held sideways) shows it
    // letterboxed at the page's height.
    const CanvasSize canvas = canvasSize();
    int h = std::clamp(canvas.height, 64, 8192);
    int w = std::clamp(canvas.width, 64, 8192);
    // A canvas wider than half its height gets a 9:19 screen: 1920 x 1080 gives 1080 * 9 / 19 =
    // 511 wide. One of 1080 x 2400 is kept as it is.
    if (w * 2 > h * 1)
        w = std::clamp(h * 9 / 19, 64, 8192);
    m_renderer = std::make_unique<WebRenderer>(w, h, &m_log);
    if (!m_renderer->open(error)) {
        notice("Moonvale AR needs WebGL2, which this browser does not have.");
        traceLine("error " + error);
        return false;
    }
    m_renderer->resized(canvas.width, canvas.height);
    m_input = std::make_unique<WebInput>([this](float x, float y) {
        const eng::Rect r = m_renderer->pictureRect();
        const double k = canvasSize().pixelRatio;
        // CSS pixels to device pixels, then to a share of the picture, then to screen pixels. With
        // ratio 2, r.x 500, r.w 400 and a screen 800 wide, x = 300 gives (600 - 500) / 400 * 800 =
        // 200. A touch in the black margin is clamped to the nearest edge, and y is flipped to
        // count from the bottom.
        const float sx = (float(x * k) - r.x) / r.w * float(m_services.screenWidth);
        const float sy = (float(y * k) - r.y) / r.h * float(m_services.screenHeight);
        return eng::Vec2{std::clamp(sx, 0.0f, float(m_services.screenWidth)),
                         float(m_services.screenHeight) - std::clamp(sy, 0.0f, float(m_services.screenHeight))};
    });

    eng::Services& s = m_services;
    s.log = &m_log;
    s.effects = &m_effects;
    s.store = m_store.get();
    s.wallClock = &m_clock;
    s.input = m_input.get();
    s.system = m_system.get();
    s.http = m_http.get();
    s.contentBaseUrl = m_settings.contentUrl;
    s.assets = &m_assets;
    s.screenWidth = w;
    s.screenHeight = h;
    s.renderer = m_renderer.get();
    s.imageEncoder = &m_png;
    s.files = &m_files;
    s.gallery = m_gallery.get();
    s.background = &m_background;
    s.dataDir = m_settings.dataDir;
    m_av.addTo(s);
    // Added here and not in loadApp(), so a relaunch does not register the hook a second time.
    m_session.addHook(*this);
    traceLine("screen " + std::to_string(w) + " " + std::to_string(h));
    return loadApp();
}

bool WebHost::loadApp()
{
    if (eng::LoadResult r = m_session.load(m_services, m_settings.scene); !r.ok) {
        notice("The app could not start: " + r.error);
        traceLine("error " + r.error);
        return false;
    }
    // A camera that cannot track is only traced; the app still starts.
    if (std::string why; !m_av.attach(m_session.scene(), *m_renderer, why))
        traceLine("log the camera does not track: " + why);
    m_session.start();
    m_closed = false;
    return true;
}

void WebHost::relaunch()
{
    // Does nothing unless the app closed itself and its session is idle again. The quit request is
    // cleared before loading, or frame() could find it still set and close the app at once. If
    // loading fails m_closed stays true, so another attempt is possible.
    if (m_closed && m_session.state() == runner::SessionState::Idle) {
        m_system->clearQuit();
        loadApp();
    }
}

void WebHost::frame(double nowMs)
{
    // The first frame, or the first after a return to the page, counts as 1/60 s. A gap of 5000 ms
    // becomes 0.1 s, and two equal times give 0.0001 s, so the step is never zero or negative.
    const double dt = m_lastMs < 0 ? 1.0 / 60 : std::clamp((nowMs - m_lastMs) / 1000.0, 0.0001, kLongestFrame);
    // Kept current even when the frame is skipped below, so the time spent closed does not count
    // after a relaunch.
    m_lastMs = nowMs;
    if (m_hidden || m_closed)
        return;
    const double start = web::nowMs();
    m_session.iterate(dt);
    m_frameMs += web::nowMs() - start;
    ++m_framesRun;
    // Looked at after the iteration, so the frame in which the app asks to quit still runs to its
    // end.
    if (m_system->quitRequested()) {
        m_session.quit();
        m_closed = true;
        closed();
    }
}

void WebHost::visibility(bool hidden)
{
    m_hidden = hidden;
    if (hidden) {
        m_session.pause();
    } else {
        m_session.resume();
        m_lastMs = -1; // the time away is not a frame
    }
}

void WebHost::resized()
{
    const CanvasSize c = canvasSize();
    m_renderer->resized(c.width, c.height);
}

eng::Vec2 WebHost::screenToPage(eng::Vec2 p) const
{
    const eng::Rect r = m_renderer->pictureRect();
    const double k = canvasSize().pixelRatio;
    // The reverse of the input conversion, without clamping: with the same numbers, x = 200 gives
    // (500 + 200 / 800 * 400) / 2 = 300.
    return {float((r.x + p.x / float(m_services.screenWidth) * r.w) / k),
            float((r.y + (1.0f - p.y / float(m_services.screenHeight)) * r.h) / k)};
}

void WebHost::beforeFrame(const runner::FrameTime&) {}

void WebHost::afterFrame(const runner::FrameTime& t)
{
    // A session frame that put nothing new on the canvas leaves the count unchanged and is not
    // reported.
    if (m_renderer && m_renderer->presents() != m_lastPresents) {
        m_lastPresents = m_renderer->presents();
        presented(t.frame, m_lastPresents, m_renderer->lastPresentMs());
    }
}

} // namespace web
