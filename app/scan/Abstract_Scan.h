#pragma once
// The AR marker scan screen: while it is current the marker tracker runs; this state owns
// the scan view, its two exits and the controls of the current marker's video (restart,
// pause, play, mute). Main thread only.
#include "app/core/Abstract_Core.h"
#include "engine/scene/Sequence.h"

#include <span>

class UITemplate;
struct ViewNeeds;

namespace eng {
class RawImage;
class SceneObject;
class VideoPlayer;
} // namespace eng

namespace States {

class Abstract_Scan final : public Abstract_Core {
    MV_OBJECT(Abstract_Scan)
    MV_SCREEN_STATE(Abstract_Scan)
public:

    void Enter(GameManager* host) override;
    void Stay(GameManager* host) override;
    void Exit(GameManager* host) override;

    void ExitButton();
    void ExitButton2();
    void RestartButton() { VideoButtonListener(0); }
    void PauseButton() { VideoButtonListener(1); }
    void PlayButton() { VideoButtonListener(3); }
    void VideoButtonListener(int _index);
    eng::Sequence WaitAndPlay(eng::VideoPlayer* player, eng::RawImage* surface);
    void MuteControl(bool _isMute);
    eng::Sequence WaitExit(float _time, Abstract_Core* _core);

    // The view elements this screen indexes (checked when the scene loads).
    static std::span<const ViewNeeds> viewNeeds();

    UITemplate* ui = nullptr;
    eng::SceneObject* currRenderCamera = nullptr;
    eng::VideoPlayer* currVideoPlayer = nullptr;

private:
    void SetButtonListener();
    // The current marker's camera and player; false when there is none.
    bool lookUpCurrent();
    Abstract_Core* core = nullptr;
    UITemplate* m_boundTo = nullptr; // handlers are added once per view
};

} // namespace States
