#pragma once
// The web page's composition and pacing: puts the page's services together around one
// runner::Session (the scene from the preloaded bundle, the store and the album in
// IndexedDB, fetch, the canvas), and runs one session frame from each of the browser's
// animation frames with the time since the last; the frames stop while the page is hidden.
// The page's events arrive through WebExports.cpp. One per page; main thread only.
#include "engine/assets/MemoryAssets.h"
#include "engine/core/BackgroundWork.h"
#include "engine/core/Effects.h"
#include "engine/core/Log.h"
#include "hosts/web/WebGallery.h"
#include "hosts/web/camera/CameraAndMedia.h"
#include "hosts/web/WebHttp.h"
#include "hosts/web/WebInput.h"
#include "hosts/web/WebRenderer.h"
#include "hosts/web/WebStore.h"
#include "hosts/web/WebSystem.h"
#include "platform/desktop/DesktopFiles.h"
#include "platform/desktop/SystemClock.h"
#include "platform/png/PngCodec.h"
#include "session/Session.h"

#include <memory>
#include <string>

namespace web {

struct WebSettings {
    std::string bundle = "/bundle";        // the scene's files, preloaded by the page
    std::string dataDir = "/data";         // the store's folder, filled from IndexedDB
    std::string contentUrl;                // the content server; the page's own content/ by default
    std::string scene = "main.scene.json"; // within the bundle
    CameraSettings camera;                 // fov, camera-calibration, marker-width, floor-height
};

class WebHost final : public runner::FrameHook {
public:
    explicit WebHost(WebSettings settings);
    ~WebHost() override;

    // Services, the app loaded and started; false with the reason on the page when it cannot.
    bool start();
    // One animation frame at `nowMs` (performance.now()).
    void frame(double nowMs);

    void visibility(bool hidden);
    void online(bool on) { m_system->setReachable(on); }
    void resized();
    // The app opened again after it closed itself.
    void relaunch();

    WebInput& input() { return *m_input; }
    // A point of the phone's screen (pixels, origin bottom-left) in the canvas's CSS pixels.
    eng::Vec2 screenToPage(eng::Vec2 p) const;
    WebRenderer* renderer() { return m_renderer.get(); }
    runner::Session& session() { return m_session; }
    static WebHost* current();
    // Session frames run and the milliseconds they took, summed (the page's figures).
    std::uint64_t framesRun() const { return m_framesRun; }
    double frameMs() const { return m_frameMs; }

    void beforeFrame(const runner::FrameTime& t) override;
    void afterFrame(const runner::FrameTime& t) override;

private:
    bool loadBundle(std::string& error);
    bool loadApp();

    WebSettings m_settings;
    eng::Log m_log;
    eng::Effects m_effects;
    eng::MemoryAssets m_assets{"scene/"}; // a video's address is the site's copy of the scene
    eng::desktop::SystemClock m_clock;
    eng::desktop::DesktopFiles m_files;
    eng::png::PngEncoder m_png;
    eng::BackgroundWork m_background{eng::WorkMode::Inline};
    std::unique_ptr<WebStore> m_store;
    std::unique_ptr<WebSystem> m_system;
    std::unique_ptr<WebHttp> m_http;
    std::unique_ptr<WebGallery> m_gallery;
    std::unique_ptr<WebInput> m_input;
    std::unique_ptr<WebRenderer> m_renderer;
    CameraAndMedia m_av{m_settings.camera, m_assets};
    eng::Services m_services;
    runner::Session m_session;
    double m_lastMs = -1;
    bool m_hidden = false;
    bool m_closed = false;
    std::uint64_t m_lastPresents = 0;
    std::uint64_t m_framesRun = 0;
    double m_frameMs = 0;
};

} // namespace web
