// The offscreen renderer: the UI in draw order (fills, fill amount, sprites from files,
// text in a real font, raw images), 3D shapes in perspective from the main camera, frames
// made only when read, and the runner's screenshot command.
#include "engine/render/Shape.h"
#include "engine/ui/Ui.h"
#include "harness/Scenario.h"
#include "platform/desktop/FolderAssets.h"
#include "platform/draw/FramePainter.h"
#include "platform/draw/PictureDecode.h"
#include "glue/room/RoomPicture.h"
#include "support/CaptureWorld.h"

#include <gtest/gtest.h>
#include <png.h>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fmt/format.h>
#include <sstream>
#include <thread>

namespace {

// Wraps the children in a scene with a main camera and a canvas whose root rectangle stretches
// over the whole canvas. The children text is spliced in raw, so callers join several boxes with
// commas themselves and must pass valid JSON.
std::string canvas(const std::string& children)
{
    return R"({"objects": [
      {"name": "Camera", "localPosition": [0, 1.4, 0], "components": [{"type": "Camera", "isMain": true, "nearClip": 0.1}]},
      {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [108, 234]},
          {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
       "children": [)" + children + "]}]}";
}

// A UI rectangle with its lower-left corner at (x, y), in screen pixels.
std::string box(const char* name, int x, int y, int w, int h, const std::string& graphic)
{
    // Doubled braces are literal braces to fmt, and single ones are the slots. With both anchors
    // and the pivot at zero, anchoredPosition is the offset of the box's own lower-left corner.
    // The graphic goes in as the second component, after the UIRect.
    return fmt::format(R"({{"name": "{}", "components": [{{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
        "anchoredPosition": [{}, {}], "sizeDelta": [{}, {}]}}, {}]}})", name, x, y, w, h, graphic);
}

// Counts the pixels close to a colour. The upper bounds are exclusive, so bands such as 120 to 150
// and 150 to 180 share no row. Rows count from the bottom, like the boxes.
int countNear(const eng::RgbImage& img, int x0, int y0, int x1, int y1, Rgb colour, int tol)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += near(pixelAt(img, x, y), colour, tol);
    return n;
}

} // namespace

TEST(RendererTest, UiIsDrawnInOrderWithFillAmountSpritesAndText)
{
    TempFolder assets;
    {
        eng::RgbImage pic{4, 4, std::vector<std::uint8_t>(48)};
        for (std::size_t i = 0; i < pic.pixels.size(); i += 3)
            pic.pixels[i] = 200, pic.pixels[i + 1] = 100, pic.pixels[i + 2] = 50;
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(eng::png::PngEncoder().encodePng(pic, bytes, error)) << error;
        std::ofstream(assets.path / "pic.png", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    addProjectFont(assets.path);
    CaptureWorld w(assets.path.string());
    w.load(canvas(box("Back", 0, 0, 108, 234, R"({"type": "Image", "color": "#FF0000"})") + "," +
                  box("Bar", 0, 10, 100, 20, R"({"type": "Image", "color": "#00FF00", "filled": true, "fill": 0.25})") + "," +
                  box("Picture", 10, 50, 30, 30, R"({"type": "Image", "sprite": "pic.png"})") + "," +
                  box("Tinted", 60, 50, 30, 30, R"({"type": "Image", "sprite": "pic.png", "color": "#FFFFFF80"})") + "," +
                  box("Plate", 0, 120, 108, 60, R"({"type": "Image", "color": "#000000"})") + "," +
                  box("Label", 0, 120, 108, 60, R"({"type": "Text", "text": "Hi\nAR", "fontSize": 20, "color": "#FFFFFF"})") + "," +
                  box("Hidden", 0, 200, 108, 30, R"({"type": "Image", "color": "#0000FF"})")));
    w.at("/Canvas/Hidden").hide();
    w.frames(1);
    const auto img = w.screen();
    EXPECT_TRUE(near(pixelAt(img, 5, 20), {0, 255, 0})) << "the filled part of the bar";
    EXPECT_TRUE(near(pixelAt(img, 60, 20), {255, 0, 0})) << "beyond the fill amount the back shows";
    EXPECT_TRUE(near(pixelAt(img, 25, 65), {200, 100, 50})) << "the sprite's picture";
    EXPECT_TRUE(near(pixelAt(img, 75, 65), {228, 50, 25}, 4)) << "half transparent over red";
    EXPECT_TRUE(near(pixelAt(img, 54, 215), {255, 0, 0})) << "hidden objects are not drawn";
    // Two lines of glyphs: white and black pixels, in an upper and a lower band of the plate.
    const int upper = countNear(img, 0, 150, 108, 180, {255, 255, 255}, 60), lower = countNear(img, 0, 120, 108, 150, {255, 255, 255}, 60);
    EXPECT_GT(upper, 20);
    EXPECT_GT(lower, 20);
    EXPECT_GT(countNear(img, 0, 120, 108, 180, {0, 0, 0}, 10), 3000) << "glyphs, not a filled box";
    EXPECT_TRUE(w.logLines.empty()) << w.logLines.front();
}

// The camera stands at height 1.4 looking along +z, so shapes at y = 1.4 and x = 0 fall on the
// picture's centre and differ there by depth alone. The far quad is listed before the near box and
// the box before the quad to the right.
TEST(RendererTest, ShapesAreDrawnInPerspectiveFromTheMainCamera)
{
    CaptureWorld w;
    w.load(R"({"objects": [
      {"name": "Camera", "localPosition": [0, 1.4, 0], "components": [{"type": "Camera", "isMain": true, "nearClip": 0.1}]},
      {"name": "Far", "localPosition": [0, 1.4, 3], "localScale": [1, 1, 1], "components": [{"type": "Shape", "color": "#FF0000"}]},
      {"name": "Near", "localPosition": [0, 1.4, 1.5], "localScale": [0.1, 0.1, 0.1], "components": [{"type": "Shape", "primitive": "Box", "color": "#0000FF"}]},
      {"name": "Right", "localPosition": [0.3, 1.4, 2], "localScale": [0.1, 0.1, 1], "components": [{"type": "Shape", "color": "#FFFF00"}]},
      {"name": "Behind", "localPosition": [0, 1.4, -2], "localScale": [5, 5, 5], "components": [{"type": "Shape", "color": "#00FF00"}]},
      {"name": "Across", "localPosition": [0, 0.2, 0], "localEuler": [90, 0, 0], "localScale": [0.4, 10, 1], "components": [{"type": "Shape", "color": "#FF00FF"}]},
      {"name": "Off", "shown": false, "localPosition": [0, 1.4, 1], "components": [{"type": "Shape", "color": "#00FFFF"}]}
    ]})");
    w.frames(1);
    const auto img = w.screen();
    const int cx = 54, cy = 117;
    EXPECT_TRUE(near(pixelAt(img, cx, cy), {0, 0, 255}, 120)) << "the near box covers the far quad";
    // The tolerance above is wide enough for a darker blue, so red is checked on its own to rule
    // out the far quad showing through.
    EXPECT_LT(pixelAt(img, cx, cy)[0], 60);
    // With a half height of tan(30 deg) for 117 pixels, the quad's 0.5 m at 3 m reaches about 34
    // pixels from the centre, while the box's 0.05 m at about 1.45 m reaches 7. A point 25 pixels
    // up is therefore on the quad and clear of the box.
    EXPECT_TRUE(near(pixelAt(img, cx, cy + 25), {255, 0, 0})) << "the far quad around it";
    // 0.3 m right at 2 m: tan = 0.15 against a half width of tan(30 deg) * 108/234.
    const int expectX = cx + int(std::lround(0.15 / (std::tan(30 * 3.14159265 / 180) * 108.0 / 234.0) * 54));
    EXPECT_TRUE(near(pixelAt(img, expectX, cy), {255, 255, 0})) << "at x = " << expectX;
    // The quad lies flat 1.2 m below the camera and runs from z = -5 to z = 5, so part of it is
    // behind the eye. Row 3 looks down at nearly 30 degrees and meets it about 2.1 m ahead, on the
    // part that must survive clipping.
    EXPECT_TRUE(near(pixelAt(img, cx, 3), {255, 0, 255}, 10)) << "a quad through the near plane is clipped, not dropped";
    EXPECT_EQ(countNear(img, 0, 0, 108, 234, {0, 255, 0}, 10), 0) << "nothing behind the camera";
    EXPECT_EQ(countNear(img, 0, 0, 108, 234, {0, 255, 255}, 10), 0) << "hidden shapes are not drawn";
}

TEST(RendererTest, OnDemandMakesPixelsOnlyWhenTheFrameIsRead)
{
    CaptureWorld w({}, eng::draw::Rasterize::OnDemand);
    w.load(canvas(box("Back", 0, 0, 108, 234, R"({"type": "Image", "color": "#336699"})")));
    eng::Texture t;
    EXPECT_FALSE(w.renderer.capture(t)) << "nothing drawn yet";
    w.frames(3);
    EXPECT_EQ(w.renderer.framesDrawn(), 0u);
    w.at("/Canvas/Back").get<eng::Image>()->color = {1, 1, 1, 1}; // after the last draw
    const auto img = w.screen();
    EXPECT_TRUE(near(pixelAt(img, 10, 10), {0x33, 0x66, 0x99})) << "the frame drawn last, not the scene as it is now";
    w.screen();
    EXPECT_EQ(w.renderer.framesDrawn(), 1u);
}

TEST(RendererTest, ScreenshotCommandWritesTheFrameDrawnLast)
{
    TempFolder out;
    const std::string file = (out.path / "shot.png").string();
    auto run = [&](const std::string& script, runner::RenderMode mode, std::string& err) {
        runner::ScenarioOptions o;
        o.render = mode;
        std::ostringstream sout, serr;
        const int code = runner::runScenarioText(script, "shot.scn", o, sout, serr);
        err = serr.str();
        return code;
    };
    std::string err;
    ASSERT_EQ(run("screen 216 468\nstore App_Input 1\nframe 2\nscreenshot " + file + "\n", runner::RenderMode::OnDemand, err), 0) << err;
    std::string error;
    auto img = eng::png::readPngFile(file, error);
    ASSERT_TRUE(img) << error;
    EXPECT_EQ(img->width, 216);
    EXPECT_EQ(img->height, 468);
    EXPECT_EQ(run("frame\nscreenshot " + file + "\n", runner::RenderMode::Off, err), 2);
    EXPECT_NE(err.find("shot.scn:2: screenshot: needs the renderer"), std::string::npos) << err;
    EXPECT_EQ(run("screenshot " + file + "\n", runner::RenderMode::OnDemand, err), 2);
    EXPECT_NE(err.find("no frame has been drawn yet"), std::string::npos) << err;
    // Missing folders are made; a file where a folder should be is named.
    const std::string deep = (out.path / "a" / "b" / "menu.png").string();
    ASSERT_EQ(run("screen 216 468\nframe\nscreenshot " + deep + "\n", runner::RenderMode::OnDemand, err), 0) << err;
    EXPECT_TRUE(std::filesystem::is_regular_file(deep));
    EXPECT_EQ(run("screen 216 468\nframe\nscreenshot " + file + "/x.png\n", runner::RenderMode::OnDemand, err), 2);
    EXPECT_NE(err.find("shot.scn:3: screenshot: "), std::string::npos) << err;
}

TEST(RendererTest, StepPicturesStayInTheFolderTheOptionsName)
{
    TempFolder out;
    runner::ScenarioOptions o;
    o.stepFolder = (out.path / "kept").string();
    std::ostringstream sout, serr;
    ASSERT_EQ(runner::runScenarioText("screen 216 468\nframe\nstep menu\ncontact\n", "steps.scn", o, sout, serr), 0) << serr.str();
    EXPECT_TRUE(std::filesystem::is_regular_file(out.path / "kept" / "step-01-menu.png"));
    EXPECT_TRUE(std::filesystem::is_regular_file(out.path / "kept" / "contact-sheet.png"));
}

// Uses framesDrawn to see which frames were really made again. Each step changes one thing, and
// the pixel checks show that a skipped frame still leaves the right picture behind.
TEST(RendererTest, AStillScreenIsNotDrawnAgainButAChangeOrANewTexturePictureIs)
{
    CaptureWorld w;
    w.load(canvas(box("Back", 0, 0, 108, 234, R"({"type": "Image", "color": "#336699"})") + "," +
                  box("Video", 10, 10, 40, 40, R"({"type": "RawImage"})")));
    eng::Texture tex;
    tex.width = 1;
    tex.height = 1;
    tex.pixels = {255, 0, 0};
    // The component is given a pointer to the test's own texture, so later edits to tex reach it
    // without being assigned again.
    w.at("/Canvas/Video").get<eng::RawImage>()->texture = &tex;
    w.frames(5);
    EXPECT_EQ(w.renderer.framesDrawn(), 1u) << "four frames equal to the first";
    EXPECT_TRUE(near(pixelAt(w.screen(), 30, 30), {255, 0, 0}));
    tex.pixels = {0, 255, 0};
    // The pointer and the size stay the same when the pixels are replaced, so this call is what
    // announces the new picture. It comes after the pixels are written, so the next frame picks up
    // finished data.
    tex.changed();
    w.frames(1);
    EXPECT_EQ(w.renderer.framesDrawn(), 2u);
    EXPECT_TRUE(near(pixelAt(w.screen(), 30, 30), {0, 255, 0})) << "the texture's new picture";
    w.at("/Canvas/Back").get<eng::Image>()->color = {1, 1, 1, 1};
    w.frames(2);
    // Two frames ran after the colour change, but the second equals the first, so the count rises
    // by one. Reading the screen in between has not raised it either.
    EXPECT_EQ(w.renderer.framesDrawn(), 3u);
    // The point (80, 200) is outside the video's square, which spans 10 to 50 both ways, so it
    // shows the back.
    EXPECT_TRUE(near(pixelAt(w.screen(), 80, 200), {255, 255, 255}));
}

// The window's frames are drawn at the window's size from the same recorded frame: the same
// picture as the capture at full size, shrunk.
TEST(RendererTest, AFrameDrawnAtHalfSizeShowsTheSamePictureAsTheFullOne)
{
    CaptureWorld w;
    w.load(R"({"objects": [
      {"name": "Camera", "localPosition": [0, 1.4, 0], "components": [{"type": "Camera", "isMain": true, "nearClip": 0.1}]},
      {"name": "Quad", "localPosition": [0, 1.4, 3], "localScale": [1, 1, 1], "components": [{"type": "Shape", "color": "#FF0000"}]},
      {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [108, 234]},
          {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
       "children": [)" + box("Panel", 0, 0, 108, 60, R"({"type": "Image", "color": "#10204080"})") + "," +
           box("Bar", 10, 10, 60, 20, R"({"type": "Image", "color": "#00FF00"})") + "]}]}");
    w.frames(1);
    const auto full = w.screen();
    eng::draw::PictureCache pictures([](const std::string&) {});
    eng::draw::TextCache texts(projectFont(), [](const std::string&) {});
    glue::RoomPicture room;
    eng::draw::FramePainter painter(pictures, texts, room);
    const int W = full.width / 2, H = full.height / 2;
    std::vector<std::uint32_t> half(std::size_t(W) * std::size_t(H));
    painter.paint(w.renderer.frame(), {half.data(), W, H, W});
    int off = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::uint32_t p = half[std::size_t(H - 1 - y) * std::size_t(W) + std::size_t(x)];
            const Rgb small{int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
            Rgb big{0, 0, 0};
            for (int k = 0; k < 3; ++k)
                big[k] = (pixelAt(full, 2 * x, 2 * y)[k] + pixelAt(full, 2 * x + 1, 2 * y)[k] + pixelAt(full, 2 * x, 2 * y + 1)[k] +
                          pixelAt(full, 2 * x + 1, 2 * y + 1)[k]) / 4;
            off += !near(small, big, 24);
        }
    EXPECT_LT(off, W * H / 20) << "only edges and the floor's one-pixel lines may differ";
    EXPECT_TRUE(near(pixelAt(full, 54, 117), {255, 0, 0})) << "the quad";
    EXPECT_TRUE(near(pixelAt(full, 30, 20), {0, 255, 0})) << "the bar over the panel";
}

// What an opaque rectangle drawn later covers is not drawn: the picture is the same as with
// everything drawn, up to the covering rectangle's edges, at full and at a third of the size.
TEST(RendererTest, WhatALaterOpaqueRectangleCoversIsLeftOutWithoutAGapAtItsEdges)
{
    CaptureWorld w;
    w.load(canvas(box("Back", 0, 0, 108, 234, R"({"type": "Image", "color": "#2040C0"})") + "," +
                  box("Panel", 10, 20, 80, 150, R"({"type": "Image", "color": "#FFFFFF80"})") + "," +
                  box("Cover", 20, 40, 50, 100, R"({"type": "Image", "color": "#10A020"})") + "," +
                  box("Over", 15, 30, 10, 10, R"({"type": "Image", "color": "#FF000080"})")));
    w.frames(1);
    const auto img = w.screen();
    const Rgb back{0x20, 0x40, 0xC0}, panel{0x8F, 0x9F, 0xDF}, cover{0x10, 0xA0, 0x20};
    // Pixels (from the bottom-left) just outside and just inside each edge of the cover.
    for (int y : {40, 139})
        for (int x : {19, 70})
            EXPECT_TRUE(near(pixelAt(img, x, y), panel, 2)) << x << "," << y;
    for (int x : {30, 69})
        for (int y : {39, 140})
            EXPECT_TRUE(near(pixelAt(img, x, y), panel, 2)) << x << "," << y;
    for (auto [x, y] : {std::pair{20, 40}, {69, 139}, {45, 90}})
        EXPECT_TRUE(near(pixelAt(img, x, y), cover)) << x << "," << y;
    EXPECT_TRUE(near(pixelAt(img, 9, 100), back)) << "left of the panel";
    EXPECT_TRUE(near(pixelAt(img, 22, 35), {0xC7, 0x50, 0x70}, 3)) << "a translucent square over the cover's corner";
    EXPECT_TRUE(near(pixelAt(img, 16, 31), {0xC7, 0x50, 0x70}, 3)) << "and over the panel";
    // A third of the size, as a window draws it: the same colours.
    eng::draw::PictureCache pictures([](const std::string&) {});
    eng::draw::TextCache texts(projectFont(), [](const std::string&) {});
    glue::RoomPicture room;
    eng::draw::FramePainter painter(pictures, texts, room);
    std::vector<std::uint32_t> small(36 * 78);
    painter.paint(w.renderer.frame(), {small.data(), 36, 78, 36});
    auto at = [&](int x, int y) { // from the bottom-left
        const std::uint32_t p = small[std::size_t(77 - y) * 36 + std::size_t(x)];
        return Rgb{int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
    };
    for (int y = 0; y < 78; ++y)
        for (int x = 0; x < 36; ++x) {
            const bool inCover = x >= 7 && x < 23 && y >= 14 && y < 46, inPanel = x >= 4 && x < 30 && y >= 7 && y < 56;
            const bool inOver = x >= 5 && x < 8 && y >= 10 && y < 13;
            if (inOver)
                continue;
            const Rgb want = inCover ? cover : inPanel ? panel : back;
            const bool edge = (x == 3 || x == 30 || x == 6 || x == 23) || (y == 6 || y == 56 || y == 13 || y == 46);
            if (!edge) {
                EXPECT_TRUE(near(at(x, y), want, 2)) << x << "," << y;
            }
        }
}

// While the window draws small, the pictures a capture needs at full size are made ahead on a
// helper thread; the capture is the same picture as one made without them, whether it comes
// while they are still being made or after.
TEST(RendererTest, PicturesPreparedForACaptureGiveTheSameCapture)
{
    TempFolder assets;
    {
        eng::RgbImage pic{8, 8, std::vector<std::uint8_t>(192)};
        for (std::size_t i = 0; i < pic.pixels.size(); ++i)
            pic.pixels[i] = std::uint8_t(i * 37);
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(eng::png::PngEncoder().encodePng(pic, bytes, error)) << error;
        std::ofstream(assets.path / "pic.png", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Pictures over an opaque one; and the room behind a translucent panel, seen from a
    // camera standing still (its picture is made ahead once it has not moved for a while).
    const std::string pictures = box("Back", 0, 0, 108, 234, R"({"type": "Image", "sprite": "pic.png"})") + "," +
                                 box("Tinted", 10, 50, 70, 90, R"({"type": "Image", "sprite": "pic.png", "color": "#FF804080"})") + "," +
                                 box("Small", 60, 150, 13, 7, R"({"type": "Image", "sprite": "pic.png"})");
    const std::string room = box("Panel", 0, 0, 108, 60, R"({"type": "Image", "sprite": "pic.png", "color": "#FFFFFF80"})");
    for (const std::string& scene : {pictures, room}) {
        CaptureWorld w(assets.path.string());
        w.load(canvas(scene));
        w.frames(1);
        eng::Texture reference;
        ASSERT_TRUE(w.renderer.capture(reference));
        for (bool wait : {false, true}) {
            eng::draw::SoftOptions o;
            o.width = CaptureWorld::kWidth;
            o.height = CaptureWorld::kHeight;
            o.drawWidth = 45;
            o.drawHeight = 97;
            eng::draw::SoftRenderer small(o);
            glue::RoomPicture roomPicture;
            small.setCameraBackground(&roomPicture);
            for (int i = 0; i < 5; ++i)
                small.draw(*w.scene);
            if (wait)
                for (int i = 0; i < 5000 && small.picturesPreparing() > 0; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            eng::Texture shot;
            ASSERT_TRUE(small.capture(shot));
            EXPECT_EQ(small.picturesPreparing(), 0u);
            EXPECT_EQ(shot.pixels, reference.pixels) << (scene == room ? "the room; " : "pictures; ") << (wait ? "after the helper made them" : "while it makes them");
        }
    }
}

// The camera picture near the floor, a wall and the ceiling: what must be where, with the
// room's colours (floor #9A7B58 under its grid lines, far wall #D8D0C2, ceiling #EDEAE4).
TEST(RendererTest, TheRoomBehindShowsFloorWallAndCeilingWhereTheyAreAtPosesNearThem)
{
    // The position and the angles are kept as JSON text because they are pasted straight into the
    // scene below.
    struct Pose {
        const char* name;
        const char* position;
        const char* euler;
        Rgb top, bottom;
    };
    const Rgb floor{0x9A, 0x7B, 0x58}, wall{0xD8, 0xD0, 0xC2}, ceiling{0xED, 0xEA, 0xE4};
    for (const Pose& p : {Pose{"low, level", "[0.3, 0.2, 0.3]", "[0, 0, 0]", wall, floor},
                          Pose{"low, near the far wall", "[0.3, 0.15, 3.6]", "[10, 0, 0]", wall, floor},
                          Pose{"on the floor, looking down", "[0.3, 0.12, 0.3]", "[60, 0, 0]", floor, floor},
                          Pose{"under the ceiling, looking up", "[0.3, 2.6, 0.3]", "[-60, 0, 0]", ceiling, ceiling}}) {
        SCOPED_TRACE(p.name);
        CaptureWorld w;
        // There is no canvas or shape in this scene, so what the picture shows is the room itself.
        w.load(fmt::format(R"({{"objects": [{{"name": "Camera", "localPosition": {}, "localEuler": {},
            "components": [{{"type": "Camera", "isMain": true, "nearClip": 0.05}}]}}]}})",
                           p.position, p.euler));
        w.frames(1);
        const auto img = w.screen();
        // An eighth of the height, 29 rows for a picture 234 high. Three quarters of the band must
        // have the expected colour, which leaves room for grid lines and for parts of other
        // surfaces.
        const int band = img.height / 8;
        EXPECT_GT(countNear(img, 0, img.height - band, img.width, img.height, p.top, 12), img.width * band * 3 / 4) << "the top of the picture";
        EXPECT_GT(countNear(img, 0, 0, img.width, band, p.bottom, 12), img.width * band * 3 / 4) << "the bottom of the picture";
    }
}

// A PNG as libpng's simplified reader makes it: one ARGB word a pixel, not premultiplied.
std::vector<std::uint32_t> libpngArgb(const std::string& file, int& w, int& h)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::uint32_t> words;
    if (png_image_begin_read_from_file(&image, file.c_str())) {
        image.format = PNG_FORMAT_BGRA; // little-endian bytes of 0xAARRGGBB
        words.resize(std::size_t(image.width) * image.height);
        if (!png_image_finish_read(&image, nullptr, words.data(), 0, nullptr))
            words.clear();
        w = int(image.width);
        h = int(image.height);
        png_image_free(&image);
    }
    return words;
}

// Every PNG the project ships (palette with and without transparency, RGB, RGBA) decodes to
// the pixels libpng gives; what is not a PNG or JPEG picture is refused with a reason.
TEST(RendererTest, PicturesDecodeToTheSamePixelsAsLibpngDoes)
{
    int checked = 0;
    for (const char* folder : {"/scene", "/content"})
        for (const auto& e : std::filesystem::recursive_directory_iterator(std::string(MV_SOURCE_DIR) + folder)) {
            if (e.path().extension() != ".png")
                continue;
            SCOPED_TRACE(e.path().string());
            int lw = 0, lh = 0, w = 0, h = 0;
            const std::vector<std::uint32_t> want = libpngArgb(e.path().string(), lw, lh);
            ASSERT_FALSE(want.empty());
            std::ifstream in(e.path(), std::ios::binary);
            const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::vector<std::uint32_t> got;
            std::string error;
            ASSERT_TRUE(eng::draw::decodeArgb(bytes, w, h, got, error)) << error;
            EXPECT_EQ(w, lw);
            EXPECT_EQ(h, lh);
            EXPECT_TRUE(got == want);
            ++checked;
        }
    EXPECT_GT(checked, 50);
    std::string error;
    const std::string text = "not a picture";
    EXPECT_EQ(eng::draw::decodePicture(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(eng::draw::decodePicture({}, error), nullptr);
}

// Pictures read side by side are those read one by one, scaled as where they are drawn, and
// a file that cannot be read is still named once, where it is drawn.
TEST(RendererTest, PicturesReadSideBySideAreThoseReadOneByOne)
{
    // Names in the project's folder: its scene's pictures, one missing, and a text file.
    const eng::desktop::FolderAssets project{std::filesystem::path(MV_SOURCE_DIR)};
    const eng::draw::AssetReader reader{&project};
    const std::string dir = "scene/assets/";
    const std::vector<std::string> files = {dir + "ui/icon_back.png", dir + "markers/Marker01.png", dir + "markers/sheet.png",
                                            dir + "ar/glow.png", dir + "missing.png", "README.md"};
    std::vector<std::string> said;
    eng::draw::PictureCache pictures([&](const std::string& why) { said.push_back(why); }, &reader);
    std::vector<eng::draw::Source> sources(files.size());
    std::vector<eng::draw::PictureCache::Wanted> wanted;
    for (std::size_t i = 0; i < files.size(); ++i) {
        sources[i].file = files[i];
        sources[i].rect = {0, 0, 4000, 4000};
        wanted.push_back({&sources[i], 30, 20, {255, 128, 255, 255}});
    }
    pictures.preload(wanted);
    EXPECT_TRUE(said.empty());
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const eng::draw::Picture* p = pictures.file(f);
        std::ifstream in(std::string(MV_SOURCE_DIR) + "/" + f, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        const std::unique_ptr<eng::draw::Picture> alone = eng::draw::decodePicture(bytes, error);
        if (!alone) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->width, alone->width);
        EXPECT_EQ(p->height, alone->height);
        EXPECT_TRUE(p->pixels == alone->pixels);
        EXPECT_EQ(p->opaque, alone->opaque);
        // Its picture made ahead is the one made where it is drawn.
        const std::size_t before = pictures.bytes();
        const eng::draw::Picture* ahead = pictures.scaled(sources[std::size_t(&f - files.data())], 30, 20, {255, 128, 255, 255});
        ASSERT_NE(ahead, nullptr);
        EXPECT_EQ(pictures.bytes(), before) << "made ahead, not again";
        eng::draw::Texels t{p->pixels.data(), nullptr, 3, p->width, p->height, p->opaque};
        EXPECT_TRUE(ahead->pixels == eng::draw::scalePicture(t, 0, 0, p->width, p->height, 30, 20, {255, 128, 255, 255}).pixels);
    }
    pictures.file(dir + "missing.png");
    ASSERT_EQ(said.size(), 2u) << "the missing file and the text file, each once";
    EXPECT_EQ(said[0].rfind("cannot load the picture missing.png: ", 0), 0u) << said[0];
    EXPECT_EQ(said[1].rfind("cannot load the picture README.md: ", 0), 0u) << said[1];
}

// With the scene's assets handed over, the pictures and the font are read from them by name
// (here a bundle in memory; the scene's folder is empty), and one gone from them by the time
// it is drawn is named.
TEST(RendererTest, PicturesAndTheFontAreReadByNameFromTheScenesAssets)
{
    struct Bundle final : eng::AssetSource {
        std::map<std::string, std::vector<std::uint8_t>> files;
        mutable std::vector<std::string> asked;
        std::optional<std::vector<std::uint8_t>> read(std::string_view name, std::size_t, std::string& error) const override
        {
            asked.emplace_back(name);
            auto it = files.find(std::string(name));
            if (it == files.end()) {
                error = "no asset " + std::string(name);
                return std::nullopt;
            }
            return it->second;
        }
        bool exists(std::string_view name) const override { return files.count(std::string(name)) > 0; }
        std::string locate(std::string_view) const override { return {}; }
    } bundle;
    {
        eng::RgbImage pic{2, 2, {10, 200, 30, 10, 200, 30, 10, 200, 30, 10, 200, 30}};
        std::string error;
        ASSERT_TRUE(eng::png::PngEncoder().encodePng(pic, bundle.files["ui/green.png"], error)) << error;
        bundle.files["ui/gone.png"] = bundle.files["ui/green.png"];
        std::string fontError;
        bundle.files[eng::draw::kFontAsset] = *projectFont()(fontError);
    }
    TempFolder empty;
    CaptureWorld w(empty.path.string());
    w.scene = nullptr;
    eng::Services s = w.services();
    s.registry = &runner::appRegistry();
    s.screenWidth = CaptureWorld::kWidth;
    s.screenHeight = CaptureWorld::kHeight;
    s.assetRoot = empty.path.string();
    s.assets = &bundle;
    s.renderer = &w.renderer;
    w.scene = std::make_unique<eng::Scene>(s);
    w.load(canvas(box("Back", 0, 0, 108, 234, R"({"type": "Image", "color": "#000000"})") + "," +
                  box("Picture", 10, 10, 30, 30, R"({"type": "Image", "sprite": "ui/green.png"})") + "," +
                  box("Gone", 60, 10, 30, 30, R"({"type": "Image", "sprite": "ui/gone.png"})") + "," +
                  box("Label", 0, 150, 108, 60, R"({"type": "Text", "text": "Hi", "fontSize": 30, "color": "#FFFFFF"})")));
    bundle.files.erase("ui/gone.png"); // after the loader checked it
    w.frames(1);
    const auto img = w.screen();
    EXPECT_TRUE(near(pixelAt(img, 25, 25), {10, 200, 30})) << "the picture from the bundle";
    EXPECT_TRUE(near(pixelAt(img, 75, 25), {255, 255, 255})) << "the image's colour where the picture cannot be read";
    EXPECT_GT(countNear(img, 0, 150, 108, 210, {255, 255, 255}, 60), 40) << "text in the bundle's font";
    EXPECT_TRUE(std::count(bundle.asked.begin(), bundle.asked.end(), "ui/green.png"));
    EXPECT_TRUE(std::count(bundle.asked.begin(), bundle.asked.end(), eng::draw::kFontAsset));
    EXPECT_TRUE(w.logged("Renderer: cannot load the picture gone.png: no asset ui/gone.png")) << (w.logLines.empty() ? "" : w.logLines.back());
}

namespace {

// A camera background that counts its pictures at full size: on the main thread, and on the
// helper thread of its copy (whose count a test waits on, never the clock).
struct CountingBackground final : eng::draw::CameraBackground {
    struct Counts {
        std::mutex lock;
        std::condition_variable made;
        int helper = 0;
    };
    std::shared_ptr<Counts> counts = std::make_shared<Counts>();
    int mainFull = 0;
    bool isCopy = false;

    void paint(const eng::draw::CameraShot&, int screenW, int screenH, const eng::draw::PixelView& out) override
    {
        eng::draw::fillRect(out, out.bounds(), {90, 120, 150, 255});
        if (out.width != screenW || out.height != screenH)
            return;
        if (!isCopy) {
            ++mainFull;
            return;
        }
        std::lock_guard<std::mutex> hold(counts->lock);
        ++counts->helper;
        counts->made.notify_all();
    }
    std::unique_ptr<eng::draw::CameraBackground> copyForHelper() const override
    {
        auto copy = std::make_unique<CountingBackground>();
        copy->counts = counts;
        copy->isCopy = true;
        return copy;
    }
};

} // namespace

// The camera stands still behind a screen that hides it (a menu over it), then the screen
// goes: the full-size camera picture is made ahead all the same, and a capture draws none.
TEST(RendererTest, ACameraStillBeforeItsPictureShowsHasItMadeAheadForACapture)
{
    CaptureWorld w;
    w.load(canvas(box("Cover", 0, 0, 108, 234, R"({"type": "Image", "color": "#203040FF"})")));
    eng::draw::SoftOptions o;
    o.width = CaptureWorld::kWidth;
    o.height = CaptureWorld::kHeight;
    o.drawWidth = 45;
    o.drawHeight = 97;
    eng::draw::SoftRenderer small(o);
    CountingBackground background;
    small.setCameraBackground(&background);
    for (int i = 0; i < 20; ++i)
        small.draw(*w.scene);
    eng::SceneObject* cover = w.scene->find("/Canvas/Cover");
    ASSERT_NE(cover, nullptr);
    cover->setShown(false);
    for (int i = 0; i < 4; ++i)
        small.draw(*w.scene);
    {
        std::unique_lock<std::mutex> hold(background.counts->lock);
        ASSERT_TRUE(background.counts->made.wait_for(hold, std::chrono::seconds(20), [&] { return background.counts->helper > 0; }))
            << "the still camera's picture was never asked for ahead";
    }
    small.draw(*w.scene);
    eng::Texture shot;
    ASSERT_TRUE(small.capture(shot));
    EXPECT_EQ(background.mainFull, 0) << "the capture painted the camera picture itself";
}

// A capture made aside (a window's photo, the full-size picture painted on another thread
// while frames go on) is the frame drawn when it was asked for, byte for byte as capture()
// makes it at once: the room behind, a run-time texture and text, although the camera moves
// and the texture changes before it is taken. A second one, of the changed frame, shows the
// change (the texture copied anew, not the first capture's copy).
namespace {

// A renderer's options as a window's: frames drawn at under half the screen's size.
eng::draw::SoftOptions windowSized()
{
    eng::draw::SoftOptions o;
    o.width = CaptureWorld::kWidth;
    o.height = CaptureWorld::kHeight;
    o.drawWidth = 45;
    o.drawHeight = 97;
    return o;
}

} // namespace

TEST(RendererTest, ACaptureMadeAsideIsTheFrameAskedForWhateverComesAfter)
{
    TempFolder assets;
    addProjectFont(assets.path);
    CaptureWorld w(assets.path.string());
    w.load(canvas(box("Panel", 0, 0, 108, 80, R"({"type": "Image", "color": "#10204080"})") + "," +
                  box("Video", 10, 100, 40, 40, R"({"type": "RawImage"})") + "," +
                  box("Label", 0, 20, 108, 40, R"({"type": "Text", "text": "Saved", "fontSize": 18, "color": "#FFFFFF"})")));
    eng::Texture tex;
    tex.width = 2;
    tex.height = 2;
    tex.pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    w.at("/Canvas/Video").get<eng::RawImage>()->texture = &tex;
    eng::SceneObject& camera = w.at("/Camera");

    eng::draw::SoftRenderer small(windowSized());
    glue::RoomPicture room;
    small.setCameraBackground(&room);
    std::unique_ptr<eng::PendingCapture> first;
    for (int shot = 0; shot < 2; ++shot) {
        SCOPED_TRACE(shot == 0 ? "the first capture" : "the second, after the changes");
        w.frames(1);
        eng::Texture reference;
        ASSERT_TRUE(w.renderer.capture(reference));
        small.draw(*w.scene);
        auto pending = small.captureLater();
        camera.setLocalPosition(camera.localPosition() + eng::Vec3{0.2f, 0, 0.1f});
        tex.pixels[0] = std::uint8_t(tex.pixels[0] ^ 0xFF);
        tex.changed();
        small.draw(*w.scene);
        small.draw(*w.scene);
        eng::Texture shotPicture;
        ASSERT_TRUE(pending->take(shotPicture));
        EXPECT_EQ(shotPicture.width, CaptureWorld::kWidth);
        EXPECT_EQ(shotPicture.height, CaptureWorld::kHeight);
        EXPECT_TRUE(shotPicture.pixels == reference.pixels) << "not the frame asked for";
        EXPECT_FALSE(pending->take(shotPicture)) << "taken once";
    }
    EXPECT_TRUE(small.error().empty()) << small.error();
}

// While the camera moves nothing of the full-size camera picture is painted for a window's
// capture on the thread that asks for it.
TEST(RendererTest, AWindowsCaptureWhileTheCameraMovesPaintsNoCameraPictureWhereItIsAsked)
{
    CaptureWorld w;
    w.load(canvas(box("Panel", 0, 0, 108, 60, R"({"type": "Image", "color": "#203040FF"})")));
    eng::draw::SoftRenderer small(windowSized());
    CountingBackground background;
    small.setCameraBackground(&background);
    eng::SceneObject& camera = w.at("/Camera");
    for (int i = 0; i < 6; ++i) {
        camera.setLocalPosition(camera.localPosition() + eng::Vec3{0.05f, 0, 0});
        small.draw(*w.scene);
    }
    eng::Texture shot;
    ASSERT_TRUE(small.captureLater()->take(shot));
    EXPECT_EQ(background.mainFull, 0);
    EXPECT_EQ(shot.width, CaptureWorld::kWidth);
    std::lock_guard<std::mutex> hold(background.counts->lock);
    EXPECT_EQ(background.counts->helper, 1) << "painted once, aside";
}
