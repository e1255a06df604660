/*
 * Plays the clip at the given position of audioClips through eventSound, in a way that depends on
 * the index.
 */
#include "app/core/SoundManager.h"

void SoundManager::OnClickSound(int index)
{
    // The upper bound is the loaded list: with three clips, index 3 stops here, while index 1
    // passes but matches neither branch below.
    if (!eventSound || index < 0 || static_cast<std::size_t>(index) >= audioClips.size())
        return;
    if (index == 3 || index == 4) {
        eventSound->clip = audioClips[static_cast<std::size_t>(index)];
        eventSound->play();
    } else if (index == 0 || index == 2) {
        // Leaves the source's clip as it is, so a one-shot does not replace the one set for 3 or
        // 4.
        eventSound->playOneShot(audioClips[static_cast<std::size_t>(index)]);
    }
}

const eng::ClassInfo& SoundManager::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<SoundManager>("SoundManager", &eng::Behaviour::staticClass())
                                           .creatable()
                                           .field("eventSound", &SoundManager::eventSound, true)
                                           .field("eventSound02", &SoundManager::eventSound02)
                                           .field("audioClips", &SoundManager::audioClips)
                                           .op("OnClickSound", &SoundManager::OnClickSound)
                                           .build();
    return info;
}
