#pragma once
// The engine's sound in a browser: each clip decoded once by Web Audio (media.js), each
// audio source a gain of its own, its clip restarted or a one-shot laid over it. Silent until
// the first touch unlocks the page's sound (what is asked before then is not queued). Made
// by the host's composition with the scene's assets (for a clip's address); main thread only;
// WebAssembly builds only.
#include "engine/media/Audio.h"

#include <functional>
#include <string>

namespace web {

class WebAudio final : public eng::AudioOutput {
public:
    explicit WebAudio(std::function<std::string(const std::string&)> address) : m_address(std::move(address)) {}
    void play(const eng::AudioSource& source, const eng::AudioClip& clip, bool oneShot) override;
    void stop(const eng::AudioSource& source) override;
    void setVolume(const eng::AudioSource& source, float volume) override;

private:
    std::function<std::string(const std::string&)> m_address;
};

} // namespace web
