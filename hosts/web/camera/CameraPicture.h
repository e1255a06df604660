#pragma once
// A browser camera's picture behind the content: the newest picture whose markers have been
// reported, in the camera's own layout (I420, NV12 or RGBA, as the page copied it), scaled to
// cover the screen with its principal point at the screen's centre, as the desktop's backdrop
// does. Shared with the tracker that shows it, never copied. Main thread only.
#include "hosts/web/camera/WebCamera.h"
#include "platform/draw/CameraBackground.h"
#include "platform/vision/Intrinsics.h"

#include <memory>
#include <vector>

namespace web {

struct RawPicture {
    PixelFormat format = PixelFormat::I420;
    int width = 0, height = 0;
    std::vector<std::uint8_t> bytes;
};

class CameraPicture final : public eng::draw::CameraBackground {
public:
    void show(std::shared_ptr<const RawPicture> picture, const vision::Intrinsics& k);
    void paint(const eng::draw::CameraShot& shot, int screenW, int screenH, const eng::draw::PixelView& out) override;
    std::uint64_t version() const override { return m_version; }
    // The picture shown (null before the first) and its camera, for a renderer that draws it
    // itself.
    const RawPicture* picture() const { return m_picture.get(); }
    const vision::Intrinsics& camera() const { return m_camera; }

private:
    std::shared_ptr<const RawPicture> m_picture;
    vision::Intrinsics m_camera;
    std::uint64_t m_version = 0;
    std::vector<int> m_columns;
};

} // namespace web
