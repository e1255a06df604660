/*
 * Holds the newest camera picture by shared pointer and converts its pixels to ARGB only as they
 * are painted. show() swaps the picture and moves the version, by which a renderer notices the
 * change; paint() reads whichever layout the picture has.
 */
#include "hosts/web/camera/CameraPicture.h"

#include <algorithm>

namespace web {

namespace {

std::uint32_t argb(int y, int u, int v)
{
    // BT.601, limited range, as cameras give it.
    const int c = (y - 16) * 298, d = u - 128, e = v - 128;
    // Fixed point with 8 fractional bits; 128 rounds to nearest. With neutral chroma, y = 235
    // gives (219 * 298 + 128) >> 8 = 255, and y = 16 gives 0.
    const auto clamp = [](int x) { return std::uint32_t(std::clamp((x + 128) >> 8, 0, 255)); };
    return 0xFF000000u | clamp(c + 409 * e) << 16 | clamp(c - 100 * d - 208 * e) << 8 | clamp(c + 516 * d);
}

} // namespace

void CameraPicture::show(std::shared_ptr<const RawPicture> picture, const vision::Intrinsics& k)
{
    // An unusable picture leaves the previous one and its version in place.
    if (!picture || picture->width <= 0 || picture->height <= 0)
        return;
    m_picture = std::move(picture);
    m_camera = k;
    ++m_version;
}

void CameraPicture::paint(const eng::draw::CameraShot&, int, int, const eng::draw::PixelView& out)
{
    const RawPicture* p = m_picture.get();
    const int w = p ? p->width : 0, h = p ? p->height : 0;
    const std::uint8_t* luma = p ? p->bytes.data() : nullptr;
    const std::uint8_t* chroma = luma + std::size_t(w) * h; // I420's U then V, NV12's UV pairs
    // Rounded up, so a picture 5 pixels wide has 3 chroma columns.
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    const PixelFormat format = p ? p->format : PixelFormat::I420;
    eng::draw::paintCovering(out, w, h, m_camera.cx, m_camera.cy, m_columns, [&](int u, int v) {
        switch (format) {
        case PixelFormat::RGBA: {
            const std::uint8_t* px = luma + 4 * (std::size_t(v) * w + u);
            return 0xFF000000u | std::uint32_t(px[0]) << 16 | std::uint32_t(px[1]) << 8 | px[2];
        }
        case PixelFormat::NV12: {
            // For a width of 6, pixel (5, 3) finds its U at 1 * 3 * 2 + 2 * 2 = 10 and its V at
            // 11.
            const std::size_t c = std::size_t(v / 2) * cw * 2 + (u / 2) * 2;
            return argb(luma[std::size_t(v) * w + u], chroma[c], chroma[c + 1]);
        }
        case PixelFormat::I420: break;
        }
        const std::size_t c = std::size_t(v / 2) * cw + u / 2;
        return argb(luma[std::size_t(v) * w + u], chroma[c], chroma[std::size_t(cw) * ch + c]);
    });
}

} // namespace web
