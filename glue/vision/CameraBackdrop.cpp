/*
 * Keeps the newest accepted camera picture with its intrinsics, which show() replaces and paint()
 * scales to cover the view.
 */
#include "glue/vision/CameraBackdrop.h"
#if MV_HAVE_VISION

namespace runner {

void CameraBackdrop::show(std::shared_ptr<const cv::Mat> bgr, const vision::Intrinsics& k)
{
    if (!bgr || bgr->empty() || bgr->type() != CV_8UC3)
        return;
    m_picture = std::move(bgr);
    m_camera = k;
    ++m_version;
}

void CameraBackdrop::paint(const eng::draw::CameraShot&, int, int, const eng::draw::PixelView& out)
{
    const cv::Mat* p = m_picture.get();
    eng::draw::paintCovering(out, p ? p->cols : 0, p ? p->rows : 0, m_camera.cx, m_camera.cy, m_columns, [p](int u, int v) {
        const std::uint8_t* px = p->ptr<std::uint8_t>(v) + 3 * u;
        // OpenCV stores blue first, so the bytes 10, 20, 30 become the opaque pixel 0xFF1E140A.
        return 0xFF000000u | std::uint32_t(px[2]) << 16 | std::uint32_t(px[1]) << 8 | px[0];
    });
}

} // namespace runner
#endif
