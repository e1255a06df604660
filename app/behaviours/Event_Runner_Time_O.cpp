/*
 * Starts a waiting sequence on a trigger and invokes the event list when the wait is over. beStart
 * picks the trigger: with it set, showing the object starts the wait and clicks are ignored;
 * without it, only clicks do.
 */
#include "app/behaviours/Event_Runner_Time_O.h"

#include "engine/scene/Scene.h"

void Event_Runner_Time_O::onShown()
{
    if (beStart)
        startSequence(RunEvents());
}

void Event_Runner_Time_O::OnClick()
{
    // Each click starts a sequence of its own: with a time of 1, clicks at 0 s and 0.4 s run the
    // events at about 1 s and 1.4 s.
    if (!beStart)
        startSequence(RunEvents());
}

eng::Sequence Event_Runner_Time_O::RunEvents()
{
    // The delay is the one set when this wait begins; later changes affect later waits.
    const float delay = time;
    co_await eng::seconds(delay);
    events.invoke(scene());
}

const eng::ClassInfo& Event_Runner_Time_O::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<Event_Runner_Time_O>("Event_Runner_Time_O", &eng::Behaviour::staticClass())
                                           .creatable()
                                           .field("events", &Event_Runner_Time_O::events)
                                           .field("beStart", &Event_Runner_Time_O::beStart)
                                           .field("time", &Event_Runner_Time_O::time)
                                           .op("OnClick", &Event_Runner_Time_O::OnClick)
                                           .op("RunEvents", &Event_Runner_Time_O::RunEvents)
                                           .build();
    return info;
}
