/*
 * Gives the name of a gallery permission, falling back to "Denied" for a value outside the enum.
 */
#include "engine/storage/Gallery.h"

namespace eng {

const char* permissionName(GalleryPermission p)
{
    switch (p) {
    case GalleryPermission::Denied: return "Denied";
    case GalleryPermission::Granted: return "Granted";
    case GalleryPermission::ShouldAsk: return "ShouldAsk";
    }
    return "Denied";
}

} // namespace eng
