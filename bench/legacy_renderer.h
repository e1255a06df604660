#pragma once
// The renderer as it was before drawing was reworked (platform/sdl/SdlRenderer), kept only so
// that the drawing benchmark can run the old full-resolution path beside the new one on the
// same frames. Not used by the app.
//
// Draws the scene as the phone shows it, with SDL2 (software rendering), SDL2_image and
// SDL2_ttf: the simulated camera picture of a room (platform/sim/SimRoom, markers included)
// seen from the main camera, the 3D shapes in perspective (flat-shaded, painter's order),
// then the UI in draw order. The picture is made in an offscreen surface, which needs no
// display at all; a window, when asked for, shows that surface scaled to fit the window with
// the phone's aspect kept (letterboxed), and an overlay of text lines over it that is never
// part of the phone's picture. A draw first records the frame as a list of commands
// (cheap); the pixels are made at once (every frame) or only when someone reads them
// (on demand: headless runs that draw nothing but captures). Owned by the runner; main
// thread only. Textures a frame shows must live until the next frame is drawn.
#include "engine/core/Log.h"
#include "engine/math/Math.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Ui.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;
typedef struct _TTF_Font TTF_Font;

namespace legacy {
using namespace eng;

enum class Target { Offscreen, Window };
enum class Rasterize { EveryFrame, OnDemand };

struct RendererOptions {
    int width = 1080, height = 2340;
    Target target = Target::Offscreen;
    Rasterize rasterize = Rasterize::EveryFrame; // a window always rasterizes every frame
    // Window size relative to the screen; 0: as large as fits 90 % of the display.
    float windowScale = 0;
    std::string windowTitle = "Moonvale AR";
    std::string fontFile;                        // empty: DejaVu Sans
};

class LegacyRenderer final : public Renderer {
public:
    LegacyRenderer(RendererOptions options, Log* log = nullptr);
    ~LegacyRenderer() override;
    LegacyRenderer(const LegacyRenderer&) = delete;
    LegacyRenderer& operator=(const LegacyRenderer&) = delete;

    void draw(Scene& scene) override;
    bool capture(Texture& rgbOut) override;

    // Why the last rasterization failed (no font, no window, ...); empty when it did not.
    const std::string& error() const { return m_error; }
    std::uint64_t framesDrawn() const { return m_framesDrawn; }
    static std::string defaultFontFile();

    // A window target opens its window now (else at the first draw); false with the
    // reason in error() when there is no display or SDL cannot open one.
    bool openWindow();
    // Text lines shown over the picture in the window (empty: none), as they are when the
    // next frame is presented.
    void setOverlay(std::vector<std::string> lines) { m_overlay = std::move(lines); }
    // Where the phone's picture lies in the window: SDL window pixels, origin top-left.
    Rect pictureRect() const;
    // A point of the window (SDL pixels, origin top-left) in screen pixels of the phone
    // (origin bottom-left), clamped to the picture.
    Vec2 windowToScreen(float x, float y) const;
    Vec2 windowSize() const;
    // The full-resolution picture drawn last (for the benchmark's shrink to a window's size).
    SDL_Surface* surface() const { return m_surface; }
    // Shows the frame drawn last again (after the window was resized or uncovered).
    void presentAgain() { present(); }

    // Where the phone's picture of width x height goes in a window of windowW x windowH:
    // as large as fits, centred.
    static Rect letterbox(int width, int height, int windowW, int windowH);

    // One recorded drawing command; public for the implementation's helpers only.
    struct Source {
        std::string file;                 // a picture file (full path), or
        const Texture* texture = nullptr; // pixels made at run time
        Rect rect;                        // the part used, pixels, origin bottom-left
    };
    struct Command {
        enum class Kind { Clear, Triangles, Lines, Fill, Picture, Text } kind;
        Color color;
        std::size_t first = 0, count = 0; // vertices (triangles, lines)
        Source source;
        Rect dst;                         // SDL pixels, origin top-left
        std::string text;
        float fontPixels = 0;
        Text::Align align = Text::Align::Center;
    };
    struct Vertex {
        float x, y;   // SDL pixels
        float u, v;   // texture coordinates
        Color color;
    };

private:
    void record(Scene& scene);
    void recordWorld(Scene& scene);
    void recordUi(Scene& scene);
    bool rasterize();
    bool ensureTarget();
    SDL_Texture* fileTexture(const std::string& file);
    SDL_Texture* runtimeTexture(const Source& s);
    SDL_Texture* textTexture(const std::string& line, int pixels, TTF_Font* font);
    TTF_Font* font(int pixels);
    void present();
    void drawOverlay(SDL_Surface* windowSurface);
    void fail(const std::string& why);
    // The full path of a picture of the room, or empty when the scene does not have it.
    std::string roomPicture(const Scene& scene, const std::string& relative);

    RendererOptions m_options;
    Log* m_log;
    std::string m_error;
    std::vector<Command> m_commands;
    std::vector<Vertex> m_vertices;
    bool m_recorded = false; // a frame has been drawn
    bool m_stale = false;    // its pixels are not made yet
    std::uint64_t m_framesDrawn = 0;

    bool m_ttf = false, m_video = false;
    SDL_Surface* m_surface = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Window* m_window = nullptr;
    std::map<std::string, SDL_Texture*> m_files;
    std::map<int, TTF_Font*> m_fonts;
    struct CachedText {
        SDL_Texture* texture;
        int w, h;
        bool used;
    };
    std::map<std::pair<int, std::string>, CachedText> m_texts;
    std::vector<SDL_Texture*> m_frameTextures; // run-time pictures of one rasterization
    std::map<std::string, std::string> m_roomPictures;
    std::vector<std::string> m_overlay;
};

} // namespace legacy
