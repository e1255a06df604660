#pragma once
// The engine's sound in a browser: each clip's file read once through the scene's assets and
// decoded by Web Audio (media.js), each audio source a gain of its own, its clip restarted
// or a one-shot laid over it. Silent until the first touch unlocks the page's sound (what
// is asked before then is not queued). Made by the host's composition; main thread only;
// WebAssembly builds only.
#include "engine/media/Audio.h"

#include <set>
#include <string>

namespace eng {
class AssetSource;
}

namespace web {

class WebAudio final : public eng::AudioOutput {
public:
    // `assets` (null: none, nothing sounds) outlives the output.
    explicit WebAudio(const eng::AssetSource* assets) : m_assets(assets) {}
    void play(const eng::AudioSource& source, const eng::AudioClip& clip, bool oneShot) override;
    void stop(const eng::AudioSource& source) override;
    void setVolume(const eng::AudioSource& source, float volume) override;

private:
    const eng::AssetSource* m_assets;
    std::set<std::string> m_loaded; // handed to the page, or unreadable
};

} // namespace web
