#pragma once
// The splash screen: a fixed 11 s intro of two pictures, then the terms screen on the very
// first launch or the main menu on every later one. Main thread only.
#include "app/core/Abstract_Core.h"
#include "engine/scene/Sequence.h"

#include <span>

class UITemplate;
struct ViewNeeds;

namespace States {

class Abstract_Splash final : public Abstract_Core {
    MV_OBJECT(Abstract_Splash)
    MV_SCREEN_STATE(Abstract_Splash)
public:

    void Enter(GameManager* host) override;
    void Stay(GameManager* host) override;
    void Exit(GameManager* host) override;

    eng::Sequence Intro(GameManager* host);

    // The view elements this screen indexes (checked when the scene loads).
    static std::span<const ViewNeeds> viewNeeds();

    UITemplate* ui = nullptr;

private:
    Abstract_Core* core = nullptr;
};

} // namespace States
