#pragma once
// The desktop's picture gallery: an album is a folder under a pictures folder (the user's
// XDG pictures folder, or one the runner configures). Saving checks at once that the album
// folder can be created and written (the desktop's permission check: granted, or denied
// with the reason in the log); encoding and writing run on the background worker, and each
// picture gets a name of its own. Owned by the runner; saveImage on the main thread only.
#include "engine/core/BackgroundWork.h"
#include "engine/core/Log.h"
#include "engine/render/ImageEncoder.h"
#include "engine/storage/Gallery.h"

#include <filesystem>
#include <functional>
#include <string>

namespace eng::desktop {

class FolderGallery final : public Gallery {
public:
    FolderGallery(std::filesystem::path picturesFolder, const ImageEncoder& encoder, BackgroundWork& background, Log& log)
        : m_root(std::move(picturesFolder)), m_encoder(encoder), m_background(background), m_log(log) {}

    GalleryPermission saveImage(RgbImage picture, const std::string& album, const std::string& pattern) override;
    // A capture still being made is waited for on the worker, before its encoding.
    GalleryPermission saveCapture(std::unique_ptr<PendingCapture> picture, const std::string& album, const std::string& pattern) override;

    const std::filesystem::path& picturesFolder() const { return m_root; }

    // Called on the main thread, besides the log line, for every picture that was granted
    // but could not be encoded or written (a full disk), with the reason: the window shows
    // it, since a picture lost without a word looks saved.
    void onFailure(std::function<void(const std::string& reason)> listener) { m_onFailure = std::move(listener); }

    // The user's pictures folder: $XDG_PICTURES_DIR, else XDG_PICTURES_DIR in
    // ~/.config/user-dirs.dirs (the `xdg-user-dir PICTURES` answer), else ~/Pictures.
    static std::filesystem::path userPicturesFolder();
    // The same from given values (`userDirs` is the text of user-dirs.dirs, maybe empty).
    static std::filesystem::path picturesFolderFrom(const char* xdgPicturesDir, const char* home, const std::string& userDirs);

private:
    // The picture is made on the worker (taken from what is handed over, or waited for).
    GalleryPermission save(std::function<RgbImage()> picture, const std::string& album, const std::string& pattern);

    std::filesystem::path m_root;
    const ImageEncoder& m_encoder;
    BackgroundWork& m_background;
    Log& m_log;
    std::function<void(const std::string&)> m_onFailure;
};

} // namespace eng::desktop
