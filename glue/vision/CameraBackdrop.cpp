#include "glue/vision/CameraBackdrop.h"
#if MV_HAVE_VISION

#include <algorithm>
#include <cmath>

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
    constexpr std::uint32_t kNoPicture = 0xFF202020;
    if (!m_picture) {
        for (int y = 0; y < out.height; ++y)
            std::fill_n(out.row(y), out.width, kNoPicture);
        return;
    }
    const cv::Mat& p = *m_picture;
    const double s = std::max(double(out.width) / p.cols, double(out.height) / p.rows);
    m_columns.resize(std::size_t(out.width));
    for (int x = 0; x < out.width; ++x)
        m_columns[std::size_t(x)] = int(std::floor((x + 0.5 - 0.5 * out.width) / s + m_camera.cx));
    for (int y = 0; y < out.height; ++y) {
        std::uint32_t* row = out.row(y);
        const int v = int(std::floor((y + 0.5 - 0.5 * out.height) / s + m_camera.cy));
        if (v < 0 || v >= p.rows) {
            std::fill_n(row, out.width, kNoPicture);
            continue;
        }
        const std::uint8_t* src = p.ptr<std::uint8_t>(v);
        for (int x = 0; x < out.width; ++x) {
            const int u = m_columns[std::size_t(x)];
            if (u < 0 || u >= p.cols) {
                row[x] = kNoPicture;
                continue;
            }
            const std::uint8_t* px = src + 3 * u;
            row[x] = 0xFF000000u | std::uint32_t(px[2]) << 16 | std::uint32_t(px[1]) << 8 | px[0];
        }
    }
}

} // namespace runner
#endif
