/*
 * Encodes a picture to PNG in memory, builds its file name from the caller's pattern and passes
 * both to the page. An encoding failure goes to the log and the notice line, and the result is
 * Granted either way.
 */
#include "hosts/web/WebGallery.h"

#include "hosts/web/WebBridge.h"
#include <chrono>
#include <vector>

namespace web {

eng::GalleryPermission WebGallery::saveImage(eng::RgbImage picture, const std::string& album, const std::string& pattern)
{
    std::vector<std::uint8_t> png;
    std::string error;
    if (!m_encoder.encodePng(picture, png, error)) {
        m_log.write("gallery: a picture could not be encoded: " + error);
        notice("Picture not saved: " + error);
        return eng::GalleryPermission::Granted;
    }
    // The album's names never repeat: the wall clock in milliseconds, then this page's count.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::string name = pattern;
    std::size_t at = name.find("{0}");
    // Without a placeholder one is put before the extension: "pic.png" becomes "pic_{0}.png". A
    // name with no dot, or only a leading one, gets it at the end.
    if (at == std::string::npos) {
        const std::size_t dot = name.rfind('.');
        at = dot == std::string::npos || dot == 0 ? name.size() : dot;
        name.insert(at, "_{0}");
        ++at;
    }
    name.replace(at, 3, std::to_string(ms) + "-" + std::to_string(++m_saved));
    galleryPut(album, name, png.data(), png.size());
    return eng::GalleryPermission::Granted;
}

} // namespace web
