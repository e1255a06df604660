#pragma once
// The main menu, the hub of the app: five entries with a gliding highlight, the live and
// settings panels, and the ways into the photo, scan and streaming screens.
// FIXME: entry logic, handlers and transitions come with the menu work; for now it shows
// its view and runs the touch effect.
#include "app/core/Abstract_Core.h"
#include "engine/math/Math.h"

class UITemplate;

namespace States {

class Abstract_Main final : public Abstract_Core {
    MV_OBJECT(Abstract_Main)
public:
    enum class CoverState { DEFAULT = 0, PHOTO = 1, SCAN = 2, LIVE = 3, SETTINGS = 4 };

    static Abstract_Main* Instance(GameManager* host);

    void Enter(GameManager* host) override;
    void Stay(GameManager* host) override;
    void Exit(GameManager* host) override;

    CoverState coverState = CoverState::DEFAULT;
    eng::Color _color;
    bool isCover = false;

private:
    template <class T>
    friend T* InstanceOf(T*&, GameManager*);
    static Abstract_Main* _instance;
    Abstract_Core* core = nullptr;
    UITemplate* ui = nullptr;
    bool isFirst = true;
};

} // namespace States

MV_ENUM_NAMES(States::Abstract_Main::CoverState, "DEFAULT", "PHOTO", "SCAN", "LIVE", "SETTINGS");
