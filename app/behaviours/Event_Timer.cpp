#include "app/behaviours/Event_Timer.h"

#include "engine/scene/Scene.h"

namespace {

// `time` sums frame durations in single precision, which falls short of round totals
// (sixty frames of 1/60 s give 0.99999976); without slack the events would run a frame late.
constexpr float kCountSlack = 1e-4f;

} // namespace

void Event_Timer::onShown()
{
    time = 0;
    startSequence(WaitEvent());
}

void Event_Timer::OnClickEvent()
{
    isStart = true;
    time = 0;
}

eng::Sequence Event_Timer::WaitEvent()
{
    co_await eng::nextFrame();
    while (!(isStart && time + kCountSlack >= m_time)) {
        time += static_cast<float>(scene().deltaTime());
        co_await eng::nextFrame();
    }
    events.invoke(scene());
}

const eng::ClassInfo& Event_Timer::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<Event_Timer>("Event_Timer", &eng::Behaviour::staticClass())
                                           .creatable()
                                           .field("events", &Event_Timer::events)
                                           .field("m_time", &Event_Timer::m_time)
                                           .state("time", &Event_Timer::time)
                                           .field("isStart", &Event_Timer::isStart)
                                           .op("OnClickEvent", &Event_Timer::OnClickEvent)
                                           .op("WaitEvent", &Event_Timer::WaitEvent)
                                           .build();
    return info;
}
