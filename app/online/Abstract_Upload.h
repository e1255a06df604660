#pragma once
// The streaming video screen: plays the host's uploadVideo on a raw image of its view, with
// pause, play and exit buttons (the progress bar is a VideoScrollFilled of the view). Exit
// returns to the main menu after a 1.1 s transition. A screen state created on first use and
// kept for the run; main thread only.
#include "app/core/Abstract_Core.h"
#include "engine/scene/Sequence.h"

#include <span>

class UITemplate;
struct ViewNeeds;

namespace States {

class Abstract_Upload final : public Abstract_Core {
    MV_OBJECT(Abstract_Upload)
    MV_SCREEN_STATE(Abstract_Upload)
public:

    void Enter(GameManager* host) override;
    void Stay(GameManager* host) override;
    void Exit(GameManager* host) override;

    void PauseButton();
    void PlayButton();
    void ExitButton();
    eng::Sequence WaitExit(float _time, Abstract_Core* _core);

    // The view elements this screen indexes (checked when the scene loads).
    static std::span<const ViewNeeds> viewNeeds();

    UITemplate* ui = nullptr;

private:
    void SetButtonListener();
    Abstract_Core* core = nullptr;
    UITemplate* m_boundTo = nullptr; // handlers are added once per view
};

} // namespace States
