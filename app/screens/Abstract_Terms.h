#pragma once
// The terms-of-use screen, shown on the very first launch: decline opens the pop-up view,
// agree leads to the main menu at once. Main thread only.
#include "app/core/Abstract_Core.h"

#include <span>

class UITemplate;
struct ViewNeeds;

namespace States {

class Abstract_Terms final : public Abstract_Core {
    MV_OBJECT(Abstract_Terms)
    MV_SCREEN_STATE(Abstract_Terms)
public:

    void Enter(GameManager* host) override;
    void Stay(GameManager* host) override;
    void Exit(GameManager* host) override;

    void ExitButton();
    void AgreeButton();

    // The view elements this screen indexes (checked when the scene loads).
    static std::span<const ViewNeeds> viewNeeds();

    UITemplate* ui = nullptr;

private:
    void SetButtonListener();
    Abstract_Core* core = nullptr;
    UITemplate* m_boundTo = nullptr; // handlers are added once per view
};

} // namespace States
