/*
 * Saves a pending capture by waiting for its pixels, then passing them to the backend's saveImage,
 * whose permission answer is returned.
 */
#include "engine/storage/Gallery.h"

#include "engine/render/Renderer.h"
#include "engine/ui/Ui.h"

namespace eng {

const char* permissionName(GalleryPermission p)
{
    switch (p) {
    case GalleryPermission::Denied: return "Denied";
    case GalleryPermission::Granted: return "Granted";
    case GalleryPermission::ShouldAsk: return "ShouldAsk";
    }
    // Reached only by a value outside the enumerators.
    return "Denied";
}

RgbImage takePicture(PendingCapture& picture)
{
    Texture t;
    if (!picture.take(t))
        return {}; // nothing drawn: an empty picture, which saving says it cannot encode
    return {t.width, t.height, std::move(t.pixels)};
}

GalleryPermission Gallery::saveCapture(std::unique_ptr<PendingCapture> picture, const std::string& album, const std::string& pattern)
{
    // A null capture becomes an empty image and still goes through saveImage, so the caller gets a
    // permission answer.
    return saveImage(picture ? takePicture(*picture) : RgbImage{}, album, pattern);
}

} // namespace eng
