#pragma once
// Runs a scene-authored event list a fixed delay after its object is shown (beStart) or
// after each OnClick; every trigger waits on its own, so quick repeats all run. The waits
// end when the object is hidden. A scene behaviour; main thread only.
#include "engine/scene/Component.h"
#include "engine/scene/EventList.h"
#include "engine/scene/Sequence.h"

class Event_Runner_Time_O final : public eng::Behaviour {
    MV_OBJECT(Event_Runner_Time_O)
public:
    eng::EventList events;
    bool beStart = false;
    float time = 1.0f; // seconds

    void OnClick();
    eng::Sequence RunEvents();

protected:
    void onShown() override;
};
