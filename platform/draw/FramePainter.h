#pragma once
// Makes the pixels of a recorded frame at any size: the list's screen pixels are scaled to
// the target's, each picture is drawn from its copy scaled to the size it covers (made once),
// text from its cached masks, and nothing is drawn under the last command that covers the
// whole screen with opaque pixels. The camera picture is kept for as long as the shot and
// the background stay the same. Owned by the renderer; main thread only.
#include "platform/draw/CameraBackground.h"
#include "platform/draw/DrawList.h"
#include "platform/draw/PictureCache.h"
#include "platform/draw/Raster.h"
#include "platform/draw/TextCache.h"

#include <future>
#include <map>
#include <string>
#include <memory>
#include <vector>

namespace eng::draw {

Rgba8 rgba8(Color c);

// The triangles of one command, vertices scaled by (sx, sy).
void paintTriangles(const DrawList& list, const DrawCommand& c, const PixelView& t, float sx, float sy, PictureCache& pictures);

class FramePainter {
public:
    FramePainter(PictureCache& pictures, TextCache& texts, CameraBackground& camera)
        : m_pictures(pictures), m_texts(texts), m_camera(&camera)
    {
    }

    void paint(const DrawList& list, const PixelView& t);
    // The first command drawn: the last one that covers the screen with opaque pixels.
    std::size_t firstVisible(const DrawList& list);

    // While drawing smaller than the screen, the pictures a full-size drawing of the same
    // frame needs are prepared ahead (a capture then finds them made).
    void prepareFullSize(bool on) { m_prepareFullSize = on; }

    void setCamera(CameraBackground& camera)
    {
        m_pending = {};
        m_helperCamera.reset();
        m_camera = &camera;
        m_cameraPictures.clear();
    }
    // A second copy of the camera background, used only on a helper thread: with it the
    // camera picture at full size is made ahead once the shot has stayed the same for a few
    // frames, so that a capture finds it made. Null: none (the background cannot be copied).
    void setHelperCamera(std::unique_ptr<CameraBackground> copy)
    {
        m_pending = {};
        m_helperCamera = std::move(copy);
    }
    // Once a frame, with the frame recorded (drawn or not) and the number of frames before
    // it that were the same.
    void afterFrame(const DrawList& list, int sameFrames);
    // Pictures being made ahead (the camera's among them).
    std::size_t preparing();

private:
    struct CameraPicture;
    CameraPicture& cameraSlot(int w, int h);
    void takePending(bool wait);
    bool covers(const DrawList& list, const DrawCommand& c);
    // The commands drawing from files that may show: those that may cover the screen and
    // those over the last of them.
    std::vector<const DrawCommand*> mayShow(const DrawList& list);
    // Their files read and, scaled by (sx, sy) when sx > 0, their pictures made, side by side.
    void readAhead(const std::vector<const DrawCommand*>& commands, float sx, float sy);
    // All of the camera picture is made when it is not kept; only `clip` is drawn from a kept one.
    void paintCamera(const DrawList& list, const PixelView& t, IRect clip);
    void paintText(const DrawCommand& c, const PixelView& t, float sx, float sy);

    PictureCache& m_pictures;
    TextCache& m_texts;
    CameraBackground* m_camera;
    bool m_prepareFullSize = false;
    struct CameraPicture {
        CameraShot shot;
        std::uint64_t version = 0;
        int screenW = 0, screenH = 0;
        Picture picture;
    };
    std::vector<CameraPicture> m_cameraPictures; // one for each size drawn at (window, capture)

    std::unique_ptr<CameraBackground> m_helperCamera;
    struct Pending {
        CameraShot shot;
        std::uint64_t version = 0;
        int screenW = 0, screenH = 0;
        std::future<Picture> picture;
    } m_pending;
    CameraShot m_stillShot;
    int m_stillFrames = 0;
    bool m_aheadWanted = false; // the still shot's picture is to be made once the helper is free
    bool m_paintedSmall = false; // the last paint was smaller than the screen
    std::vector<std::pair<std::size_t, IRect>> m_occluders; // a paint's opaque rectangles, by command
    // Text lines at full size asked for: the last round, rounds in a row.
    std::map<std::pair<int, std::string>, std::pair<std::uint64_t, int>> m_textStreaks;
    std::uint64_t m_textRound = 1;

    void prepareFull(const DrawList& list);
};

} // namespace eng::draw
