/*
 * Thin C++ wrappers over the page's script, so the rest of the host never deals with JavaScript.
 * Strings cross as pointers into the module's memory, are decoded during the call, and stay owned
 * by the C++ caller. Nothing here keeps state or waits: a fetch is only started, and its answer
 * comes back separately under the same id.
 */
#include "hosts/web/WebBridge.h"

#include <emscripten.h>

// Each call is one line into the page's host object, which app.js sets up before the module
// starts; the strings are UTF-8 in the module's memory.
EM_JS(int, mv_js_canvas_width, (), { return Module.mvHost.canvasPixels()[0]; });
EM_JS(int, mv_js_canvas_height, (), { return Module.mvHost.canvasPixels()[1]; });
// A missing or zero ratio becomes 1, since WebHost::screenToPage divides by it.
EM_JS(double, mv_js_pixel_ratio, (), { return window.devicePixelRatio || 1; });
EM_JS(void, mv_js_screen, (const char* name), { Module.mvHost.screenEntered(UTF8ToString(name)); });
EM_JS(void, mv_js_trace, (const char* line), { Module.mvHost.trace(UTF8ToString(line)); });
EM_JS(void, mv_js_notice, (const char* line), { Module.mvHost.notice(UTF8ToString(line)); });
EM_JS(void, mv_js_persist, (const char* folder), { Module.mvHost.persistData(UTF8ToString(folder)); });
EM_JS(void, mv_js_fetch, (unsigned id, const char* url), { Module.mvHost.fetch(id, UTF8ToString(url)); });
// slice copies the bytes out of the module's heap, so the page can go on using them after the
// caller's buffer is freed; a subarray view would not survive that.
EM_JS(void, mv_js_gallery, (const char* album, const char* name, const unsigned char* bytes, int size), {
    Module.mvHost.galleryPut(UTF8ToString(album), UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, mv_js_open, (const char* url), { Module.mvHost.openTab(UTF8ToString(url)); });
EM_JS(int, mv_js_online, (), { return navigator.onLine ? 1 : 0; });
// The counters cross as doubles, which are plain numbers in JavaScript and exact for whole values
// up to 2 to the 53rd.
EM_JS(void, mv_js_presented, (double frame, double presents, double ms), { Module.mvHost.presented(frame, presents, ms); });
EM_JS(void, mv_js_closed, (), { Module.mvHost.closed(); });

namespace web {

CanvasSize canvasSize() { return {mv_js_canvas_width(), mv_js_canvas_height(), mv_js_pixel_ratio()}; }
void screenEntered(const std::string& name) { mv_js_screen(name.c_str()); }
void traceLine(const std::string& line) { mv_js_trace(line.c_str()); }
void notice(const std::string& line) { mv_js_notice(line.c_str()); }
void persistData(const std::string& folder) { mv_js_persist(folder.c_str()); }
void fetchStart(std::uint32_t id, const std::string& url) { mv_js_fetch(id, url.c_str()); }
void galleryPut(const std::string& album, const std::string& name, const std::uint8_t* bytes, std::size_t size)
{
    mv_js_gallery(album.c_str(), name.c_str(), bytes, int(size));
}
void openTab(const std::string& url) { mv_js_open(url.c_str()); }
bool online() { return mv_js_online() != 0; }
void closed() { mv_js_closed(); }
void presented(std::uint64_t frame, std::uint64_t presents, double paintMs) { mv_js_presented(double(frame), double(presents), paintMs); }
double nowMs() { return emscripten_get_now(); }

} // namespace web
