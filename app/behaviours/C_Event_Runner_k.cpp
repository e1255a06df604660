/*
 * Invokes the event list in the same call that triggers it, with beStart choosing which of the two
 * triggers counts: showing the object or clicking it, never both.
 */
#include "app/behaviours/C_Event_Runner_k.h"

#include "engine/scene/Scene.h"

void C_Event_Runner_k::onShown()
{
    if (beStart)
        RunEvent();
}

void C_Event_Runner_k::OnClick()
{
    if (!beStart)
        RunEvent();
}

// Does not look at beStart, so a direct call runs the events in either mode.
void C_Event_Runner_k::RunEvent() { events.invoke(scene()); }

const eng::ClassInfo& C_Event_Runner_k::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<C_Event_Runner_k>("C_Event_Runner_k", &eng::Behaviour::staticClass())
                                           .creatable()
                                           .field("events", &C_Event_Runner_k::events)
                                           .field("beStart", &C_Event_Runner_k::beStart)
                                           .op("OnClick", &C_Event_Runner_k::OnClick)
                                           .op("RunEvent", &C_Event_Runner_k::RunEvent)
                                           .build();
    return info;
}
