#pragma once
// Runs a scene-authored event list at once: each time its object is shown (beStart) or when
// a click list calls OnClick. A scene behaviour; main thread only.
#include "engine/scene/Component.h"
#include "engine/scene/EventList.h"

class C_Event_Runner_k final : public eng::Behaviour {
    MV_OBJECT(C_Event_Runner_k)
public:
    eng::EventList events;
    bool beStart = false;

    void OnClick();
    void RunEvent();

protected:
    void onShown() override;
};
