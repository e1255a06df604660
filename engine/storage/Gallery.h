#pragma once
// The device's picture gallery: files a picture into an album and answers with the outcome
// of its permission check at once, with no completion callback; encoding and writing go on
// in the background. A platform backend implements it; main thread only.
#include "engine/render/RgbImage.h"

#include <string>

namespace eng {

enum class GalleryPermission { Denied, Granted, ShouldAsk };

const char* permissionName(GalleryPermission p); // "Denied", "Granted", "ShouldAsk"

class Gallery {
public:
    virtual ~Gallery() = default;
    // Stores `picture` as a PNG image in `album`. `pattern` is the file name with "{0}",
    // which the gallery fills so that no picture ever replaces another.
    virtual GalleryPermission saveImage(RgbImage picture, const std::string& album, const std::string& pattern) = 0;
};

} // namespace eng
