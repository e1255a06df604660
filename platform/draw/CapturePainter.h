#pragma once
// Captures made beside the frames that follow them: a recorded frame is painted at the
// screen's full size and turned into RGB on a thread of its own, so that a photo costs the
// frame that asks for it no more than copying the list and the run-time textures it shows
// (a video's picture changes in the next frame). It has pictures, text and a camera
// background of its own, none shared with the renderer's, warm from one capture to the next.
// Owned by the renderer (SoftRenderer); asked on the main thread, painting on its own.
#include "engine/assets/AssetSource.h"
#include "engine/render/Renderer.h"
#include "platform/draw/CameraBackground.h"
#include "platform/draw/DrawList.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace eng::draw {

class CapturePainter {
public:
    // `camera`: a background showing what the renderer's shows for the same shot (its
    // copyForHelper), used by this painter's thread alone; null: frames that show the camera
    // cannot be captured here (canPaint says so).
    CapturePainter(std::string font, std::unique_ptr<CameraBackground> camera);
    ~CapturePainter(); // finishes the captures asked for
    CapturePainter(const CapturePainter&) = delete;
    CapturePainter& operator=(const CapturePainter&) = delete;

    bool canPaint(const DrawList& list) const { return m_camera || !list.hasCamera; }
    // `list` as it is now, painted at its screen's size; its run-time textures copied now.
    std::unique_ptr<PendingCapture> start(const DrawList& list, const AssetSource* assets);
    // What went wrong in captures since the last call (a picture that cannot be read), to be
    // said on the main thread.
    std::vector<std::string> takeErrors();

private:
    struct Job;
    struct Shared;
    class Pending;
    void work();

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<CameraBackground> m_camera;
    std::string m_font;
    // Copies of the run-time textures the last capture showed, by the texture they copy:
    // kept at the same address so that this painter's scaled pictures of them are replaced,
    // not piled up. Main thread; each is read by the worker only while its job runs.
    struct Copy;
    std::vector<std::shared_ptr<Copy>> m_copies;
    std::thread m_thread;
};

} // namespace eng::draw
