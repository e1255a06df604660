#pragma once
// Switches the host's two ambient particle cameras on or off after a delay, in step with
// the screen transitions. Its sequences run on itself, so they outlive every view.
// Main thread only.
#include "engine/scene/Component.h"
#include "engine/scene/Sequence.h"

class GameManager;

class ParticleManager final : public eng::Behaviour {
    MV_OBJECT(ParticleManager)
public:
    GameManager* gameManager = nullptr;

    void OnParticleOnOff(bool on, float time);
    eng::Sequence WaitParticleOnOff(bool on, float time);
};
