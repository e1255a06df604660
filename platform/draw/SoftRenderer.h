#pragma once
// Draws the scene as the phone shows it, in software and offscreen: the camera picture (what
// the host hands it: the simulated room, a real camera's pictures; black until then), the 3D
// shapes in perspective, then the UI in draw order. A draw records the frame as a list of
// commands in the phone's screen pixels (FrameRecorder, cheap); its pixels are made from that
// list at whatever size they are needed (FramePainter): smaller pictures as a window of that
// size would show, a capture at the phone's full resolution, with the same content. A frame
// whose list equals the one before is not drawn again, so a still screen costs next to
// nothing. The pixels are made at once (every frame) or only when read (on demand: headless
// runs that draw nothing but captures). Pictures and the font are the scene's assets, read by
// name through its AssetSource. A window (platform/sdl/SdlRenderer) is this renderer presenting its frames. Owned by
// its host; main thread only. Textures a frame shows must live until the next frame is drawn.
#include "engine/core/Log.h"
#include "engine/render/Renderer.h"
#include "platform/draw/AssetReader.h"
#include "platform/draw/CameraBackground.h"
#include "platform/draw/DrawList.h"
#include "platform/draw/Raster.h"

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace eng::draw {

class CapturePainter;
class FramePainter;
class PictureCache;
class TextCache;

enum class Rasterize { EveryFrame, OnDemand };

struct SoftOptions {
    int width = 1080, height = 2340;
    Rasterize rasterize = Rasterize::EveryFrame;
    // Frames drawn every frame are made at this size (0: the screen's), as a window of that
    // size would show them; captures are always at the screen's size.
    int drawWidth = 0, drawHeight = 0;
    std::string font;  // the font's asset name; empty: the project's (kFontAsset)
};

class SoftRenderer : public Renderer {
public:
    explicit SoftRenderer(SoftOptions options, Log* log = nullptr);
    ~SoftRenderer() override;
    SoftRenderer(const SoftRenderer&) = delete;
    SoftRenderer& operator=(const SoftRenderer&) = delete;

    void draw(Scene& scene) override;
    bool capture(Texture& rgbOut) override;
    // Where frames are drawn small (a window), the full-size picture is painted on a thread
    // of its own while the frames go on, unless it is made already; else as capture does.
    std::unique_ptr<PendingCapture> captureLater() override;

    // Why drawing last failed (no font, a picture that cannot be read, ...); empty when it did not.
    const std::string& error() const { return m_error; }
    // Frames whose pixels were made (at any size); frames equal to the one before are not.
    std::uint64_t framesDrawn() const { return m_framesDrawn; }
    // Frames in a row recorded equal to the one before (a still screen counts up; at most 1000).
    int unchangedFrames() const { return m_sameFrames; }
    // Pictures being made ahead for a capture at full size (scaled pictures, the camera picture).
    std::size_t picturesPreparing();

    // What the camera sees, behind everything else; null: black. Kept by the caller for as
    // long as this renderer uses it. A renderer that draws the camera picture itself (the
    // browser's, in WebGL) takes it here and paints something else behind the rest.
    virtual void setCameraBackground(CameraBackground* background);

    // The frame drawn last, as recorded.
    const DrawList& frame() const { return m_list; }
    // The text rasteriser (a window's overlay draws with it too).
    TextCache& texts() { return *m_texts; }

    // Pictures smaller than the screen are made (a window's, or drawWidth x drawHeight):
    // full-size pictures are only made for captures, and helpers may make them ahead.
    virtual bool paintsSmall() const { return m_options.drawWidth > 0 && m_options.drawHeight > 0; }

protected:
    // Records the scene's frame and keeps the one before when they are equal; the pixels are
    // the caller's to make.
    void record(Scene& scene);
    // The frame drawn last, made at `target`'s size into it.
    void paintInto(const PixelView& target);
    bool recorded() const { return m_recorded; }
    // Whether the camera picture shows in the frame recorded last: nothing drawn over it
    // covers the whole screen (a menu over the camera hides it).
    bool cameraShows();
    // Counts frames that differ from the one before (and changes of the camera background).
    std::uint64_t generation() const { return m_generation; }
    const SoftOptions& options() const { return m_options; }
    void fail(const std::string& why);

private:
    bool paintFull();
    void paintPreview();
    void prepareCaptureBuffers();

    SoftOptions m_options;
    Log* m_log;
    std::string m_error;
    AssetReader m_reader;
    std::unique_ptr<PictureCache> m_pictures;
    std::unique_ptr<TextCache> m_texts;
    NoCamera m_noCamera;
    std::unique_ptr<FramePainter> m_painter;
    CameraBackground* m_camera = nullptr;
    const AssetSource* m_assets = nullptr; // the scene's, as last drawn
    std::unique_ptr<CapturePainter> m_capturePainter; // made at the first capture made aside

    DrawList m_list, m_next;
    bool m_recorded = false;        // a frame has been drawn
    std::uint64_t m_generation = 0; // counts frames that differ from the one before
    std::uint64_t m_framesDrawn = 0;
    int m_sameFrames = 0; // frames recorded equal to the one before, in a row

    std::vector<std::uint32_t> m_full; // the screen's pixels, for captures
    std::uint64_t m_fullGeneration = 0;
    // A capture's buffers, their pages touched on a helper thread while smaller pictures are
    // drawn: megabytes of fresh pages cost the capture's thread more than its drawing.
    std::future<std::vector<std::uint32_t>> m_fullAhead;
    std::future<std::vector<std::uint8_t>> m_rgbAhead;
    std::vector<std::uint32_t> m_preview; // drawWidth x drawHeight
    std::uint64_t m_previewGeneration = 0;
};

} // namespace eng::draw
