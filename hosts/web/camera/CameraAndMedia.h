#pragma once
// What the web host plugs in for the AR camera and the media, in two calls: addTo() puts the
// video service and the sound in the session's services before it loads, attach() gives each
// loaded scene the camera's tracker (reporting into its AR world) and paints the camera's
// picture behind the content. The page's side is camera.js and media.js. Owned by the web
// host beside its session; main thread only; WebAssembly builds only.
#include "hosts/web/camera/WebCamera.h"

#include <memory>
#include <string>

namespace eng {
class AssetSource;
class AudioOutput;
class Scene;
class VideoService;
struct Services;
namespace draw {
class SoftRenderer;
}
} // namespace eng

namespace web {

class CameraAndMedia {
public:
    CameraAndMedia(const CameraSettings& settings, const eng::AssetSource& assets);
    ~CameraAndMedia();
    void addTo(eng::Services& services);
    // False with `error` set when the scene has nothing to track (the app goes on without it).
    bool attach(eng::Scene& scene, eng::draw::SoftRenderer& renderer, std::string& error);
    WebCamera& camera() { return *m_camera; }

private:
    std::unique_ptr<eng::VideoService> m_video;
    std::unique_ptr<eng::AudioOutput> m_audio;
    std::unique_ptr<WebCamera> m_camera;
    std::unique_ptr<runner::ImageTracker> m_tracker;
};

} // namespace web
