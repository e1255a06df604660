// The web page's module: its entry, which the page calls once the bundle and the store are in
// the module's files, and the functions the page's script calls on its events.
#include "hosts/web/WebBridge.h"
#include "hosts/web/WebHost.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::unique_ptr<web::WebHost> g_host;

void animationFrame()
{
    if (g_host)
        g_host->frame(web::nowMs());
}

} // namespace

extern "C" {

// The page's settings come as arguments, three words each: where it was given (settings.js,
// the page's address), its key and its value, in that order, a later one winning. A bad one
// stops the app with its line on the page, as a bad settings line stops the desktop's: the
// camera would otherwise track with a wrong size and the content stand off the marker.
int main(int argc, char** argv)
{
    web::WebSettings settings;
    for (int i = 1; i + 2 < argc; i += 3) {
        const std::string from = argv[i], key = argv[i + 1], value = argv[i + 2];
        std::string why;
        if (key == "content-url")
            settings.contentUrl = value;
        else if (web::isCameraSetting(key))
            why = web::applyCameraSetting(settings.camera, key, value);
        else
            why = "unknown setting " + key;
        if (!why.empty()) {
            web::notice("The app's settings are wrong (" + from + "): " + why);
            web::traceLine("error " + from + ": " + why);
            return 0;
        }
    }
    g_host = std::make_unique<web::WebHost>(settings);
    if (!g_host->start())
        return 0;
    // The browser's animation frames; the module stays alive after main returns.
    emscripten_set_main_loop(animationFrame, 0, false);
    return 0;
}

EMSCRIPTEN_KEEPALIVE void mv_pointer(int kind, int id, float x, float y)
{
    if (g_host && g_host->renderer())
        g_host->input().pointer(kind == 0 ? web::PointerEvent::Down : kind == 1 ? web::PointerEvent::Move : web::PointerEvent::Up, id, x, y);
}

EMSCRIPTEN_KEEPALIVE void mv_back(int down)
{
    if (g_host && g_host->renderer())
        g_host->input().back(down != 0);
}

EMSCRIPTEN_KEEPALIVE void mv_visibility(int hidden)
{
    if (g_host)
        g_host->visibility(hidden != 0);
}

EMSCRIPTEN_KEEPALIVE void mv_online(int on)
{
    if (g_host)
        g_host->online(on != 0);
}

EMSCRIPTEN_KEEPALIVE void mv_resized()
{
    if (g_host && g_host->renderer())
        g_host->resized();
}

EMSCRIPTEN_KEEPALIVE void mv_relaunch()
{
    if (g_host)
        g_host->relaunch();
}

// fetch's answer to request `id`: `status` 0 and `error` when no answer came.
EMSCRIPTEN_KEEPALIVE void mv_http_done(unsigned id, int status, const char* body, int size, const char* error)
{
    web::WebHttp* http = web::WebHttp::current();
    if (!http)
        return;
    eng::HttpResponse r;
    r.status = status;
    r.body.assign(body ? body : "", body ? std::size_t(size) : 0);
    if (error && *error)
        r.error = error;
    else if (status < 200 || status > 299)
        r.error = eng::httpStatusLine(status);
    http->answered(id, std::move(r));
}

EMSCRIPTEN_KEEPALIVE void mv_notice_gallery_failed(const char* reason)
{
    web::notice(std::string("Picture not saved: ") + reason);
}

} // extern "C"
