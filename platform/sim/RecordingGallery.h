#pragma once
// The simulated gallery: hands every picture to a real gallery (a folder of the run) and
// records the hand-over as the effect "gallery ALBUM PATTERN OUTCOME". Owned by the runner;
// main thread only.
#include "engine/core/Effects.h"
#include "engine/storage/Gallery.h"

namespace sim {

class RecordingGallery final : public eng::Gallery {
public:
    RecordingGallery(eng::Gallery& inner, const eng::Effects& effects) : m_inner(inner), m_effects(effects) {}
    eng::GalleryPermission saveImage(eng::RgbImage picture, const std::string& album, const std::string& pattern) override
    {
        const eng::GalleryPermission p = m_inner.saveImage(std::move(picture), album, pattern);
        m_effects.emit("gallery " + album + " " + pattern + " " + eng::permissionName(p));
        return p;
    }
    eng::GalleryPermission saveCapture(std::unique_ptr<eng::PendingCapture> picture, const std::string& album, const std::string& pattern) override
    {
        const eng::GalleryPermission p = m_inner.saveCapture(std::move(picture), album, pattern);
        m_effects.emit("gallery " + album + " " + pattern + " " + eng::permissionName(p));
        return p;
    }

private:
    eng::Gallery& m_inner;
    const eng::Effects& m_effects;
};

} // namespace sim
