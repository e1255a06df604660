/*
 * Passes play, stop and volume calls on to the page's Module.mvMedia, which knows a source by its
 * address and a clip by its path. The first play of a clip once sound is unlocked hands over its
 * bytes; later ones send the path alone.
 */
#include "hosts/web/media/WebAudio.h"

#include "engine/assets/AssetSource.h"

#include <emscripten/emscripten.h>

#include <cstdint>

namespace {

EM_JS(int, jsSoundUnlocked, (), { return Module.mvMedia.unlocked ? 1 : 0; });
// slice copies the bytes out of the module's memory, since the caller's buffer is freed soon after
// this returns.
EM_JS(void, jsSoundLoad, (const char* name, const std::uint8_t* bytes, int size), {
    Module.mvMedia.soundLoad(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, jsSoundPlay, (double source, const char* name, int oneShot, int loop, double volume), {
    Module.mvMedia.soundPlay(source, UTF8ToString(name), !!oneShot, !!loop, volume);
});
EM_JS(void, jsSoundStop, (double source), { Module.mvMedia.soundStop(source); });
EM_JS(void, jsSoundVolume, (double source, double volume), { Module.mvMedia.soundVolume(source, volume); });

// A source is known to the page by its address in the module's memory.
double key(const eng::AudioSource& s) { return double(reinterpret_cast<std::uintptr_t>(&s)); }

} // namespace

namespace web {

void WebAudio::play(const eng::AudioSource& source, const eng::AudioClip& clip, bool oneShot)
{
    if (!jsSoundUnlocked() || !m_assets)
        return;
    // The path goes in before the read, so an unreadable file is tried once and not at every play.
    // The unlock check comes earlier, so a silent play marks nothing as loaded.
    if (m_loaded.insert(clip.path).second) {
        std::string why;
        if (auto bytes = m_assets->read(clip.path, eng::kMaxAssetBytes, why))
            jsSoundLoad(clip.path.c_str(), bytes->data(), int(bytes->size()));
    }
    jsSoundPlay(key(source), clip.path.c_str(), oneShot ? 1 : 0, source.loop ? 1 : 0, source.volume);
}

void WebAudio::stop(const eng::AudioSource& source) { jsSoundStop(key(source)); }

void WebAudio::setVolume(const eng::AudioSource& source, float volume) { jsSoundVolume(key(source), volume); }

} // namespace web
