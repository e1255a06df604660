/*
 * Saves pictures as PNG files in album folders under one root, and works out where a user's
 * pictures folder is. A save checks names and folder on the calling thread, then posts two
 * callables: one encodes and writes, the other reports a failure. They share one result object and
 * no gallery pointer. The folder lookup reads the environment and a settings file in one function
 * and decides in another that touches neither.
 */
#include "platform/desktop/FolderGallery.h"

#include "platform/desktop/DesktopFiles.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include <unistd.h>

namespace eng::desktop {

namespace {

// One path component, so that a picture can never land outside its album.
bool plainName(const std::string& s)
{
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos && s.find('\0') == std::string::npos;
}

// Filled by the job and read by its completion callable; an empty error means the picture was
// written.
struct SaveResult {
    std::string name;
    std::string error;
};

} // namespace

// Granted means only that the job was queued. Encoding or write errors come later, through the log
// and the failure callback.
GalleryPermission FolderGallery::saveImage(RgbImage picture, const std::string& album, const std::string& pattern)
{
    // Trying the pattern with 1 is enough, since other numbers change only digits and cannot add a
    // slash.
    if (!plainName(album) || !plainName(fillPattern(pattern, 1))) {
        m_log.write("Gallery: not a plain album or file name: " + album + " / " + pattern);
        return GalleryPermission::Denied;
    }
    const std::filesystem::path folder = m_root / album;
    DesktopFiles files;
    std::string error;
    if (!files.createDirectories(folder.string(), error)) {
        m_log.write("Gallery: cannot create the album " + album + ": " + error);
        return GalleryPermission::Denied;
    }
    // An existing album may be read-only; testing now lets the caller get Denied at once.
    if (::access(folder.c_str(), W_OK) != 0) {
        m_log.write("Gallery: cannot write to the album " + album);
        return GalleryPermission::Denied;
    }
    auto result = std::make_shared<SaveResult>();
    auto pixels = std::make_shared<RgbImage>(std::move(picture));
    // Captured by reference, so the encoder must outlive every queued job.
    const ImageEncoder& encoder = m_encoder;
    m_background.post(
        [result, pixels, &encoder, folder = folder.string(), pattern] {
            std::vector<std::uint8_t> png;
            if (!encoder.encodePng(*pixels, png, result->error))
                return;
            pixels->pixels = {}; // free the picture before the slow write
            if (auto name = writeNewFile(folder, pattern, png, result->error))
                result->name = *name;
        },
        [result, &log = m_log, album, onFailure = m_onFailure] {
            if (result->error.empty())
                return;
            log.write("Gallery: could not save a picture to " + album + ": " + result->error);
            if (onFailure)
                onFailure(result->error);
        });
    return GalleryPermission::Granted;
}

// The first usable line wins. With home /home/u, "$HOME/Art" gives /home/u/Art, while "$HOME/"
// equals home once trimmed and gives /home/u/Pictures.
std::filesystem::path FolderGallery::picturesFolderFrom(const char* xdgPicturesDir, const char* home, const std::string& userDirs)
{
    const std::string h = home && *home ? home : ".";
    if (xdgPicturesDir && *xdgPicturesDir)
        return xdgPicturesDir;
    // Lines look like XDG_PICTURES_DIR="$HOME/Pictures"; only $HOME is expanded, as the
    // file's own rules say.
    std::istringstream in(userDirs);
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_PICTURES_DIR=\"";
        if (line.rfind(key, 0) != 0)
            continue;
        const std::size_t close = line.find('"', key.size());
        if (close == std::string::npos)
            continue;
        std::string value = line.substr(key.size(), close - key.size());
        if (value.rfind("$HOME", 0) == 0)
            value = h + value.substr(5);
        else if (value.empty() || value.front() != '/')
            continue;
        // A folder equal to $HOME means "disabled" for the XDG tools; use the fallback then.
        auto bare = [](std::string p) {
            // Stops at one character so that "/" stays "/".
            while (p.size() > 1 && p.back() == '/')
                p.pop_back();
            return p;
        };
        if (bare(value) == bare(h))
            break;
        return value;
    }
    return std::filesystem::path(h) / "Pictures";
}

std::filesystem::path FolderGallery::userPicturesFolder()
{
    const char* home = std::getenv("HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path dirs =
        (config && *config ? std::filesystem::path(config) : std::filesystem::path(home ? home : ".") / ".config") / "user-dirs.dirs";
    std::ifstream in(dirs);
    std::ostringstream text;
    // A missing file leaves the text empty, which leads to the fallback.
    if (in)
        text << in.rdbuf();
    return picturesFolderFrom(std::getenv("XDG_PICTURES_DIR"), home, text.str());
}

} // namespace eng::desktop
