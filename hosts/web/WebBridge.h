#pragma once
// The page's side of the web host: calls into the page's script (hosts/web/site/app.js, its
// `Module.mvHost` object) for what only the browser does (history, IndexedDB, fetch, share,
// the notice line), and the page's calls back into the host, which arrive as exported C
// functions (WebExports.cpp). Main thread only: the page has no threads of its own.
#include <cstdint>
#include <string>

namespace web {

// The canvas's size in device pixels, and the device's pixel ratio.
struct CanvasSize {
    int width = 0, height = 0;
    double pixelRatio = 1;
};
CanvasSize canvasSize();

// The app's screen changed: one history entry per screen (a new one forward, or the entry
// before it again when the app went back itself).
void screenEntered(const std::string& name);
// A line for the page's trace (what the tests and the bench read) and the console.
void traceLine(const std::string& line);
// The one line over the picture (no camera, offline, a picture not kept); empty hides it.
void notice(const std::string& line);

// The store's file (and a damaged original kept beside it) written whole to IndexedDB.
void persistData(const std::string& folder);

// A GET by fetch; the answer comes back through mv_http_done with the same id.
void fetchStart(std::uint32_t id, const std::string& url);

// A saved picture handed to the page's album (IndexedDB), then offered to share or download.
void galleryPut(const std::string& album, const std::string& name, const std::uint8_t* bytes, std::size_t size);

void openTab(const std::string& url);
bool online();
// The app closed itself: the page says so and offers to open it again.
void closed();
// A new frame went to the canvas (the page counts them, for the bench and the tests), and
// the milliseconds its painting and upload took.
void presented(std::uint64_t frame, std::uint64_t presents, double paintMs);
// Milliseconds since the page opened (performance.now()).
double nowMs();

} // namespace web
