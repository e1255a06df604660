#include "hosts/web/media/WebAudio.h"

#include <emscripten/emscripten.h>

#include <cstdint>

namespace {

EM_JS(void, jsSoundPlay, (double source, const char* url, int oneShot, int loop, double volume), {
    if (Module.mvMedia.unlocked) Module.mvMedia.soundPlay(source, UTF8ToString(url), !!oneShot, !!loop, volume);
});
EM_JS(void, jsSoundStop, (double source), { Module.mvMedia.soundStop(source); });
EM_JS(void, jsSoundVolume, (double source, double volume), { Module.mvMedia.soundVolume(source, volume); });

// A source is known to the page by its address in the module's memory.
double key(const eng::AudioSource& s) { return double(reinterpret_cast<std::uintptr_t>(&s)); }

} // namespace

namespace web {

void WebAudio::play(const eng::AudioSource& source, const eng::AudioClip& clip, bool oneShot)
{
    const std::string url = m_address ? m_address(clip.path) : clip.path;
    jsSoundPlay(key(source), url.c_str(), oneShot ? 1 : 0, source.loop ? 1 : 0, source.volume);
}

void WebAudio::stop(const eng::AudioSource& source) { jsSoundStop(key(source)); }

void WebAudio::setVolume(const eng::AudioSource& source, float volume) { jsSoundVolume(key(source), volume); }

} // namespace web
