#pragma once
// Plays the click sound of every press and the event sounds of entering and leaving a mode
// through one audio source. A scene behaviour referenced by the host; main thread only.
#include "engine/media/Audio.h"
#include "engine/scene/Component.h"

#include <vector>

class SoundManager final : public eng::Behaviour {
    MV_OBJECT(SoundManager)
public:
    eng::AudioSource* eventSound = nullptr;
    eng::AudioSource* eventSound02 = nullptr;
    std::vector<eng::AudioClip*> audioClips;

    // 0 and 2: overlapping one-shots; 3 and 4: become the source's clip and restart it;
    // any other index: silence.
    void OnClickSound(int index);
};
