// A page's module for the media test: one video medium and one audio source through the web
// backends, driven from the test page a frame at a time.
#include "engine/assets/MemoryAssets.h"
#include "engine/media/Audio.h"
#include "hosts/web/media/WebAudio.h"
#include "hosts/web/media/WebVideo.h"

#include <emscripten/emscripten.h>

#include <memory>

namespace {
web::WebVideo g_video(nullptr);
eng::MemoryAssets g_assets;
web::WebAudio g_audio(&g_assets);
std::unique_ptr<eng::VideoMedia> g_media;
eng::VideoFrame g_last;
eng::AudioSource g_source;
eng::AudioClip g_clip;
} // namespace

extern "C" {
EMSCRIPTEN_KEEPALIVE void probe_open(const char* url)
{
    g_media = g_video.open(url);
    g_media->prepare(0);
}
EMSCRIPTEN_KEEPALIVE int probe_status() { return g_media ? int(g_media->status()) : -1; }
EMSCRIPTEN_KEEPALIVE double probe_length() { return g_media->length(); }
// One frame at play position t: 1 when a new picture came.
EMSCRIPTEN_KEEPALIVE int probe_frame(double t)
{
    g_media->update(t);
    if (g_media->status() != eng::MediaStatus::Prepared)
        return 0;
    eng::VideoFrame* f = g_media->frameAt(t);
    if (!f)
        return 0;
    g_last.width = f->width, g_last.height = f->height, g_last.time = f->time, g_last.channels = f->channels;
    g_last.pixels.swap(f->pixels);
    return 1;
}
EMSCRIPTEN_KEEPALIVE int probe_width() { return g_last.width; }
EMSCRIPTEN_KEEPALIVE int probe_height() { return g_last.height; }
EMSCRIPTEN_KEEPALIVE double probe_time() { return g_last.time; }
// The picture's pixel (x, y from the top-left) as 0xRRGGBB.
EMSCRIPTEN_KEEPALIVE int probe_pixel(int x, int y)
{
    const std::uint8_t* p = g_last.pixels.data() + (std::size_t(g_last.height - 1 - y) * g_last.width + x) * 4;
    return p[0] << 16 | p[1] << 8 | p[2];
}
// A sound clip's file into the assets (the page fetched it), then played by name.
EMSCRIPTEN_KEEPALIVE void probe_add_sound(const char* name, const std::uint8_t* bytes, int size)
{
    g_assets.add(name, std::vector<std::uint8_t>(bytes, bytes + size));
}
EMSCRIPTEN_KEEPALIVE void probe_sound(const char* name)
{
    g_clip.path = name;
    g_audio.play(g_source, g_clip, false);
}
}
