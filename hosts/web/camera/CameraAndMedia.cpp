/*
 * Creates the video, audio and camera services, lends the first two to the session, and replaces
 * the camera's tracker for each scene attached.
 */
#include "hosts/web/camera/CameraAndMedia.h"

#include "engine/scene/Scene.h"
#include "hosts/web/camera/CameraExports.h"
#include "hosts/web/media/WebMedia.h"
#include "platform/draw/SoftRenderer.h"

namespace web {

CameraAndMedia::CameraAndMedia(const CameraSettings& settings, const eng::AssetSource& assets)
    : m_video(makeVideoService()), m_audio(makeAudioOutput(assets)), m_camera(makeWebCamera(settings))
{
}

CameraAndMedia::~CameraAndMedia() { forgetWebCamera(m_camera.get()); }

void CameraAndMedia::addTo(eng::Services& services)
{
    services.video = m_video.get();
    services.audio = m_audio.get();
}

bool CameraAndMedia::attach(eng::Scene& scene, eng::draw::SoftRenderer& renderer, std::string& error)
{
    // Detached first, because the assignment below destroys the previous scene's tracker; on
    // failure the renderer is left without a background.
    renderer.setCameraBackground(nullptr);
    m_tracker = m_camera->tracker(scene, error);
    if (!m_tracker)
        return false;
    m_tracker->attach(scene);
    renderer.setCameraBackground(m_tracker->backdrop());
    return true;
}

} // namespace web
