/*
 * Turns a trigger, or being shown, into a timed motion: play() stamps the start, progress()
 * derives the fraction from scene time, and run() waits out the duration and may hide the object.
 */
#include "engine/scene/Animator.h"

#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <algorithm>

namespace eng {

void Animator::SetTrigger(std::string name)
{
    m_lastTrigger = name;
    scene().effects().emit("trigger " + name);
    play();
}

float Animator::progress() const
{
    if (!m_playing || duration <= 0)
        return m_playing ? 0.0f : 1.0f;
    return static_cast<float>(std::clamp((scene().time() - m_startedAt) / duration, 0.0, 1.0));
}

void Animator::play()
{
    if (!isActive())
        return;
    m_playing = true;
    m_startedAt = scene().time();
    startSequence(run(++m_generation));
}

Sequence Animator::run(unsigned generation)
{
    co_await seconds(duration);
    // With duration 1 and triggers at 0 and 0.5, the first run wakes at 1 holding an old
    // generation and must not end the second motion.
    if (generation != m_generation)
        co_return;
    m_playing = false;
    if (hideWhenDone)
        object().hide();
}

void Animator::onShown()
{
    if (playOnShow)
        play();
}

void Animator::onHidden() { m_playing = false; }

} // namespace eng
