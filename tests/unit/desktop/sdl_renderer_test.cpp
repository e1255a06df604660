// The window's presents: a frame is put on the window only when what it shows at the
// window's size changed, and then only the rows that changed, so that the window always
// shows exactly the frame drawn last. SDL's dummy video driver stands for a display.
#include "platform/sdl/SdlRenderer.h"
#include "../support/CaptureWorld.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const char* kScene = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [108, 234]},
      {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
   "children": [
    {"name": "Back", "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Image", "color": "#203040"}]},
    {"name": "Bar", "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [0, 100],
        "sizeDelta": [108, 20]}, {"type": "Image", "color": "#00FF00", "filled": true, "fill": 0.5}]},
    {"name": "Video", "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [10, 10],
        "sizeDelta": [40, 40]}, {"type": "RawImage"}]}
  ]}
]})";

// The window's pixels, as SDL holds them.
std::vector<std::uint32_t> windowPixels()
{
    SDL_Window* w = SDL_GetWindowFromID(1);
    SDL_Surface* s = w ? SDL_GetWindowSurface(w) : nullptr;
    std::vector<std::uint32_t> out;
    if (!s || s->format->BytesPerPixel != 4)
        return out;
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) + std::size_t(y) * std::size_t(s->pitch));
        out.insert(out.end(), row, row + s->w);
    }
    return out;
}

} // namespace

TEST(SdlRendererTest, OnlyAFrameThatLooksDifferentAtTheWindowsSizeIsPresented)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    CaptureWorld w;
    w.load(kScene);
    eng::Texture video;
    video.width = 2;
    video.height = 2;
    video.pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    w.at("/Canvas/Video").get<eng::RawImage>()->texture = &video;
    eng::sdl::RendererOptions o;
    o.width = CaptureWorld::kWidth;
    o.height = CaptureWorld::kHeight;
    o.target = eng::sdl::Target::Window;
    o.windowScale = 0.5f; // 54 x 117: a screen pixel is half a window pixel
    eng::sdl::SdlRenderer window(o);
    ASSERT_TRUE(window.openWindow()) << window.error();
    window.draw(*w.scene);
    ASSERT_EQ(window.presents(), 1u);

    eng::Image& bar = *w.at("/Canvas/Bar").get<eng::Image>();
    struct Step {
        const char* change;
        std::function<void()> make;
        bool presented;
    };
    const Step steps[] = {
        {"nothing", [] {}, false},
        {"the bar a fifth of a window pixel longer", [&] { bar.fillAmount += 0.4f / 108; }, false},
        {"the video's next picture, the same pixels", [&] { video.changed(); }, false},
        {"the bar ten pixels longer", [&] { bar.fillAmount += 10.0f / 108; }, true},
        {"the video's next picture, new pixels", [&] { video.pixels[0] = 0; video.changed(); }, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.change);
        const std::uint64_t before = window.presents();
        s.make();
        window.draw(*w.scene);
        EXPECT_EQ(window.presents() - before, s.presented ? 1u : 0u);
        // What the window shows is the frame drawn last, in full, whatever was put on it.
        const std::vector<std::uint32_t> shown = windowPixels();
        window.presentAgain();
        ASSERT_FALSE(shown.empty());
        EXPECT_TRUE(shown == windowPixels());
    }
}
