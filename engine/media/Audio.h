#pragma once
// Audio clips (assets) and audio sources (components). A source plays one clip as its own
// (restarting it) or any clip as an overlapping one-shot. Sound reaches the speakers through
// an optional AudioOutput backend. Main thread only.
#include "engine/scene/Component.h"

#include <functional>
#include <string>
#include <vector>

namespace eng {

class AudioClip final : public Object {
    MV_OBJECT(AudioClip)
public:
    std::string path;    // relative to the asset root
    double length = 0;   // seconds
    std::string displayName() const override { return path; }
};

class AudioSource;

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void play(const AudioSource& source, const AudioClip& clip, bool oneShot) = 0;
    virtual void stop(const AudioSource& source) = 0;
    virtual void setVolume(const AudioSource& source, float volume) = 0;
};

enum class AudioEvent { Play, OneShot, Stop };

class AudioSource final : public Component {
    MV_OBJECT(AudioSource)
public:
    AudioClip* clip = nullptr;
    float volume = 1;
    bool loop = false;

    void play();
    void playOneShot(AudioClip* c);
    void stop();
    bool isPlaying() const;
    void setVolume(float v);

    using Listener = std::function<void(AudioEvent, const AudioClip*)>;
    void addListener(Listener l) { m_listeners.push_back(std::move(l)); }

private:
    void notify(AudioEvent e, const AudioClip* c);
    bool m_playing = false;
    double m_startedAt = 0;
    std::vector<Listener> m_listeners;
};

} // namespace eng
