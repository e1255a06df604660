#pragma once
// The device's picture gallery: files a picture into an album and answers with the outcome
// of its permission check at once, with no completion callback; encoding and writing go on
// in the background. A platform backend implements it; main thread only.
#include "engine/render/RgbImage.h"

#include <memory>
#include <string>

namespace eng {

class PendingCapture;

enum class GalleryPermission { Denied, Granted, ShouldAsk };

const char* permissionName(GalleryPermission p); // "Denied", "Granted", "ShouldAsk"

// The capture's picture once it is there (waiting for it; any thread); empty when none was drawn.
RgbImage takePicture(PendingCapture& picture);

class Gallery {
public:
    virtual ~Gallery() = default;
    // Stores `picture` as a PNG image in `album`. `pattern` is the file name with "{0}",
    // which the gallery fills so that no picture ever replaces another.
    virtual GalleryPermission saveImage(RgbImage picture, const std::string& album, const std::string& pattern) = 0;
    // The same for a capture still being made (a window's photo): the answer at once, the
    // picture saved once it is there. This one waits for it here; a gallery that encodes
    // on a worker waits for it there instead.
    virtual GalleryPermission saveCapture(std::unique_ptr<PendingCapture> picture, const std::string& album, const std::string& pattern);
};

} // namespace eng
