#include "hosts/web/camera/CameraPicture.h"

#include <algorithm>
#include <cmath>

namespace web {

namespace {

std::uint32_t argb(int y, int u, int v)
{
    // BT.601, limited range, as cameras give it.
    const int c = (y - 16) * 298, d = u - 128, e = v - 128;
    const auto clamp = [](int x) { return std::uint32_t(std::clamp((x + 128) >> 8, 0, 255)); };
    return 0xFF000000u | clamp(c + 409 * e) << 16 | clamp(c - 100 * d - 208 * e) << 8 | clamp(c + 516 * d);
}

} // namespace

void CameraPicture::show(std::shared_ptr<const RawPicture> picture, const vision::Intrinsics& k)
{
    if (!picture || picture->width <= 0 || picture->height <= 0)
        return;
    m_picture = std::move(picture);
    m_camera = k;
    ++m_version;
}

void CameraPicture::paint(const eng::draw::CameraShot&, int, int, const eng::draw::PixelView& out)
{
    constexpr std::uint32_t kNoPicture = 0xFF202020;
    if (!m_picture) {
        for (int y = 0; y < out.height; ++y)
            std::fill_n(out.row(y), out.width, kNoPicture);
        return;
    }
    const RawPicture& p = *m_picture;
    const int w = p.width, h = p.height;
    const std::uint8_t* luma = p.bytes.data();
    const std::uint8_t* chroma = luma + std::size_t(w) * h; // I420's U then V, NV12's UV pairs
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    const double s = std::max(double(out.width) / w, double(out.height) / h);
    m_columns.resize(std::size_t(out.width));
    for (int x = 0; x < out.width; ++x)
        m_columns[std::size_t(x)] = int(std::floor((x + 0.5 - 0.5 * out.width) / s + m_camera.cx));
    for (int y = 0; y < out.height; ++y) {
        std::uint32_t* row = out.row(y);
        const int v = int(std::floor((y + 0.5 - 0.5 * out.height) / s + m_camera.cy));
        if (v < 0 || v >= h) {
            std::fill_n(row, out.width, kNoPicture);
            continue;
        }
        for (int x = 0; x < out.width; ++x) {
            const int u = m_columns[std::size_t(x)];
            if (u < 0 || u >= w) {
                row[x] = kNoPicture;
                continue;
            }
            switch (p.format) {
            case PixelFormat::RGBA: {
                const std::uint8_t* px = luma + 4 * (std::size_t(v) * w + u);
                row[x] = 0xFF000000u | std::uint32_t(px[0]) << 16 | std::uint32_t(px[1]) << 8 | px[2];
                break;
            }
            case PixelFormat::I420: {
                const std::size_t c = std::size_t(v / 2) * cw + u / 2;
                row[x] = argb(luma[std::size_t(v) * w + u], chroma[c], chroma[std::size_t(cw) * ch + c]);
                break;
            }
            case PixelFormat::NV12: {
                const std::size_t c = std::size_t(v / 2) * cw * 2 + (u / 2) * 2;
                row[x] = argb(luma[std::size_t(v) * w + u], chroma[c], chroma[c + 1]);
                break;
            }
            }
        }
    }
}

} // namespace web
