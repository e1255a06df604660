/*
 * Shows or hides two of the host's camera objects once a delay has passed. A caller may let
 * OnParticleOnOff start the sequence here or start WaitParticleOnOff itself.
 */
#include "app/core/ParticleManager.h"

#include "app/core/GameManager.h"

void ParticleManager::OnParticleOnOff(bool on, float time) { startSequence(WaitParticleOnOff(on, time)); }

eng::Sequence ParticleManager::WaitParticleOnOff(bool on, float time)
{
    co_await eng::seconds(time);
    // The cameras are read after the wait, so the host's references at that moment count; a null
    // one is skipped. Overlapping calls do not cancel each other.
    for (eng::Camera* cam : {gameManager->particleCam, gameManager->particleCam02})
        if (cam)
            cam->object().setShown(on);
}

const eng::ClassInfo& ParticleManager::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<ParticleManager>("ParticleManager", &eng::Behaviour::staticClass())
                                           .creatable()
                                           .field("gameManager", &ParticleManager::gameManager, true)
                                           .op("OnParticleOnOff", &ParticleManager::OnParticleOnOff)
                                           .op("WaitParticleOnOff", &ParticleManager::WaitParticleOnOff)
                                           .build();
    return info;
}
