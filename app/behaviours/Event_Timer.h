#pragma once
// Runs a scene-authored event list once per showing of its object, when an armed countdown
// has run out; OnClickEvent arms it and restarts the count. A scene behaviour; main thread
// only.
#include "engine/scene/Component.h"
#include "engine/scene/EventList.h"
#include "engine/scene/Sequence.h"

class Event_Timer final : public eng::Behaviour {
    MV_OBJECT(Event_Timer)
public:
    eng::EventList events;
    float m_time = 0;     // countdown length, seconds
    float time = 0;       // seconds counted so far (run-time state)
    bool isStart = false; // the countdown is armed

    void OnClickEvent();
    eng::Sequence WaitEvent();

protected:
    void onShown() override;
};
