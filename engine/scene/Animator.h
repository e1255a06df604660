#pragma once
// A small animation controller: named triggers start its motion (drawn by the renderer
// from `progress()`); it can play when shown and hide its object when the motion ends.
// Main thread only.
#include "engine/scene/Component.h"

#include <string>

namespace eng {

class Sequence;

class Animator final : public Behaviour {
    MV_OBJECT(Animator)
public:
    enum class Motion { None, Fade, Pulse, Shine, SlideUp, Spin };
    Motion motion = Motion::None;
    float duration = 1;       // seconds
    bool playOnShow = false;
    bool hideWhenDone = false;

    void SetTrigger(std::string name);
    const std::string& lastTrigger() const { return m_lastTrigger; }
    bool playing() const { return m_playing; }
    float progress() const; // 0 to 1 through the current motion

protected:
    void onShown() override;
    void onHidden() override;

private:
    void play();
    Sequence run(unsigned generation);
    std::string m_lastTrigger;
    bool m_playing = false;
    double m_startedAt = 0;
    unsigned m_generation = 0;
};

} // namespace eng

MV_ENUM_NAMES(eng::Animator::Motion, "None", "Fade", "Pulse", "Shine", "SlideUp", "Spin");
