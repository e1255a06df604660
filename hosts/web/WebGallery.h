#pragma once
// The phone's gallery in the browser: each picture is encoded as PNG and kept in the app's own
// album in IndexedDB (the page then offers it to the share sheet, or as a download where the
// browser cannot share files). The page says when a picture could not be kept, since one lost
// without a word looks saved. Owned by the web host; main thread only.
#include "engine/core/Log.h"
#include "engine/render/ImageEncoder.h"
#include "engine/storage/Gallery.h"

namespace web {

class WebGallery final : public eng::Gallery {
public:
    WebGallery(const eng::ImageEncoder& encoder, eng::Log& log) : m_encoder(encoder), m_log(log) {}
    eng::GalleryPermission saveImage(eng::RgbImage picture, const std::string& album, const std::string& pattern) override;

private:
    const eng::ImageEncoder& m_encoder;
    eng::Log& m_log;
    int m_saved = 0;
};

} // namespace web
