#pragma once
// Keeps a video off the screen until it can really play: blanks its surface (a raw image),
// has the player on the same object prepare, waits until it is prepared and 0.3 s more, then
// shows the surface and plays. It does so each time its object is shown and on OnClick. With
// isMarker09 its player streams the Marker09 video from the content server. A scene behaviour
// on an object that carries a video player (marker cameras, the streaming screen's and the
// ticket view's players); main thread only.
#include "engine/media/VideoPlayer.h"
#include "engine/scene/Component.h"
#include "engine/scene/Sequence.h"
#include "engine/ui/Ui.h"

#include <string>

class UIVideoCtrl_b final : public eng::Behaviour {
    MV_OBJECT(UIVideoCtrl_b)
public:
    // The streamed marker video's path on the content server.
    static constexpr const char* kMarker09Path = "/ftp/1tamblinwork/3212/Harbell/Marker09.mp4";

    eng::VideoPlayer* videoPlayer = nullptr; // the player on this object, found when created
    eng::RawImage* m_RawImage = nullptr;     // the surface; while unset, nothing is played
    bool isMarker09 = false;

    // Stops a playing video, then prepares and plays it again on the surface.
    void OnClick();
    eng::Sequence WaitAndPlay();

    // The Marker09 video's address on the content server at `base`.
    static std::string Marker09Url(std::string base);

protected:
    void onCreated() override;
    void onShown() override;
    void onHidden() override;
};
