#include "glue/room/RoomPicture.h"

#include "platform/png/PngCodec.h"
#include "platform/sim/SimRoom.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace glue {

using namespace eng::draw;

namespace {

constexpr Rgba8 kBackground{0xE4, 0xE0, 0xD8, 255}; // where no surface of the room is

} // namespace

RoomPicture::RoomPicture() = default;

void RoomPicture::loadPictures(const eng::AssetSource* assets)
{
    if (m_loaded && assets == m_assets)
        return;
    m_loaded = true;
    m_assets = assets;
    std::set<std::string> seen;
    for (const sim::RoomMarker& m : sim::SimRoom::standard().markers) {
        if (!seen.insert(m.picture).second)
            continue;
        // A scene without the marker pictures gets plain squares.
        std::string error;
        std::optional<eng::RgbImage> image;
        if (assets)
            if (auto bytes = assets->read(m.picture, eng::kMaxAssetBytes, error))
                image = eng::png::decodePng(*bytes, error);
        m_raster.setPicture(m.picture, image ? *image : eng::RgbImage{});
    }
}

std::unique_ptr<CameraBackground> RoomPicture::copyForHelper() const
{
    auto copy = std::make_unique<RoomPicture>();
    copy->shareOutLarge(m_largeThreads, m_largePixels);
    return copy;
}

void RoomPicture::shareOutLarge(int threads, long pixels)
{
    m_largeThreads = std::max(1, threads);
    m_largePixels = pixels;
}

void RoomPicture::paint(const CameraShot& shot, int screenW, int screenH, const PixelView& out)
{
    if (shot.orthographic || screenW <= 0 || screenH <= 0) {
        fillRect(out, out.bounds(), kBackground);
        return; // the room is filmed by a pinhole camera only
    }
    loadPictures(shot.assets);
    // The camera's viewport, in the pixels drawn (rows top-down).
    const float sx = float(out.width) / float(screenW), sy = float(out.height) / float(screenH);
    const int x0 = int(std::lround(shot.viewportMin.x * float(screenW) * sx)), x1 = int(std::lround(shot.viewportMax.x * float(screenW) * sx));
    const int y0 = int(std::lround((1 - shot.viewportMax.y) * float(screenH) * sy)), y1 = int(std::lround((1 - shot.viewportMin.y) * float(screenH) * sy));
    const IRect view = intersect({x0, y0, x1 - x0, y1 - y0}, out.bounds());
    if (view.w != out.width || view.h != out.height)
        fillRect(out, out.bounds(), kBackground);
    if (view.empty())
        return;
    sim::PinholeCamera camera = sim::PinholeCamera::fromVerticalFov(view.w, view.h, shot.fieldOfView);
    // Square pixels of the phone's screen: the horizontal scale follows from the viewport's
    // width in screen pixels, as the engine's projection has it.
    const double viewW = double(shot.viewportMax.x - shot.viewportMin.x) * screenW, viewH = double(shot.viewportMax.y - shot.viewportMin.y) * screenH;
    if (viewW > 0 && viewH > 0)
        camera.fx = camera.fy * (double(view.w) / viewW) / (double(view.h) / viewH);
    camera.nearClip = std::max(0.01, double(shot.nearClip));
    if (!m_sharing && m_largeThreads > 1 && long(view.w) * long(view.h) >= m_largePixels) {
        m_raster.setThreads(m_largeThreads);
        m_sharing = true;
    }
    m_raster.drawXrgb({shot.position, shot.rotation}, camera, out.row(view.y) + view.x, out.stride);
}

} // namespace glue
