#pragma once
// A real camera's picture behind the app's content in the window: the newest picture whose
// tracker result has been reported, so that the content drawn over it is posed from that
// very picture. The picture is shared with the camera and the tracker, never copied; it is
// scaled to cover the screen, its principal point at the screen's centre (the AR backend
// gives the scene camera the matching field of view). Main thread only.
#if MV_HAVE_VISION
#include "platform/draw/CameraBackground.h"
#include "platform/vision/Intrinsics.h"

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

namespace runner {

class CameraBackdrop final : public eng::draw::CameraBackground {
public:
    void show(std::shared_ptr<const cv::Mat> bgr, const vision::Intrinsics& k);
    void paint(const eng::draw::CameraShot& shot, int screenW, int screenH, const eng::draw::PixelView& out) override;
    std::uint64_t version() const override { return m_version; }

private:
    std::shared_ptr<const cv::Mat> m_picture;
    vision::Intrinsics m_camera;
    std::uint64_t m_version = 0;
    std::vector<int> m_columns; // the picture's column for each column drawn
};

} // namespace runner
#endif
