/*
 * Saves pictures as PNG files in album folders, and works out where the user's pictures folder is.
 * Both public saves lead to save(), which checks the names and the album at once and answers
 * Granted or Denied. The first function it posts then makes, encodes and writes the picture, and
 * the second logs a failure and tells the listener; they share one SaveResult. Granted therefore
 * means only that the work was queued.
 */
#include "platform/desktop/FolderGallery.h"

#include "engine/storage/ReadFile.h"
#include "platform/desktop/DesktopFiles.h"
#include "engine/render/Renderer.h"

#include <cstdlib>
#include <memory>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace eng::desktop {

namespace {

// One path component, so that a picture can never land outside its album.
bool plainName(const std::string& s)
{
    // A NUL is refused because the C calls that take the path would stop reading at it.
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos && s.find('\0') == std::string::npos;
}

// Empty when the album is a folder of its own; a link there (planted, or left by a user)
// would send the pictures somewhere outside the pictures folder.
std::string albumProblem(const std::string& folder)
{
    struct stat st{};
    // lstat looks at the link itself; stat would follow it and see the folder it points to.
    if (::lstat(folder.c_str(), &st) != 0)
        return "it cannot be found";
    if (S_ISLNK(st.st_mode))
        return "it is a symbolic link, and pictures are not saved through one";
    return S_ISDIR(st.st_mode) ? std::string() : "it is not a folder";
}

struct SaveResult {
    std::string name;
    std::string error;
};

} // namespace

GalleryPermission FolderGallery::saveImage(RgbImage picture, const std::string& album, const std::string& pattern)
{
    // std::function needs a callable that can be copied, so the pixels sit behind a shared_ptr.
    // They are moved out on the call, so the callable gives the picture once.
    auto pixels = std::make_shared<RgbImage>(std::move(picture));
    return save([pixels] { return std::move(*pixels); }, album, pattern);
}

GalleryPermission FolderGallery::saveCapture(std::unique_ptr<PendingCapture> picture, const std::string& album, const std::string& pattern)
{
    // Only a capture still being made is waited for on the worker. A ready one is taken here, and
    // a null one goes on as an empty image.
    if (!picture || picture->ready())
        return saveImage(picture ? takePicture(*picture) : RgbImage{}, album, pattern);
    std::shared_ptr<PendingCapture> pending = std::move(picture);
    return save([pending] { return takePicture(*pending); }, album, pattern);
}

GalleryPermission FolderGallery::save(std::function<RgbImage()> picture, const std::string& album, const std::string& pattern)
{
    // The pattern is checked as filled in, since it is the resulting file name that must be a
    // single path component.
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
    // Checked after the folder is created, since a new album would otherwise be reported as not
    // found.
    if (std::string why = albumProblem(folder.string()); !why.empty()) {
        m_log.write("Gallery: cannot save to the album " + album + ": " + why);
        return GalleryPermission::Denied;
    }
    if (::access(folder.c_str(), W_OK) != 0) {
        m_log.write("Gallery: cannot write to the album " + album);
        return GalleryPermission::Denied;
    }
    auto result = std::make_shared<SaveResult>();
    // The posted functions hold references to the encoder and the log, so both must outlive the
    // queued work. The listener is copied instead: one set later serves only later saves.
    const ImageEncoder& encoder = m_encoder;
    m_background.post(
        [result, picture = std::move(picture), &encoder, folder = folder.string(), pattern] {
            std::vector<std::uint8_t> png;
            {
                const RgbImage pixels = picture();
                if (!encoder.encodePng(pixels, png, result->error))
                    return;
            } // the picture freed before the slow write
            // Once more: the album may have been replaced since the save was granted.
            if (std::string why = albumProblem(folder); !why.empty()) {
                // Drops the leading "it ", so "it is not a folder" reads "the album is not a
                // folder". Every text from albumProblem() must keep that start.
                result->error = "the album " + why.substr(3);
                return;
            }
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
        // The key must open the line, so a commented-out entry is passed over.
        if (line.rfind(key, 0) != 0)
            continue;
        const std::size_t close = line.find('"', key.size());
        if (close == std::string::npos)
            continue;
        // With home /home/u, the line XDG_PICTURES_DIR="$HOME/Pics" gives the value $HOME/Pics;
        // dropping its five leading characters and putting the home in front makes /home/u/Pics.
        // Other values must be absolute, or the search goes on with the next line.
        std::string value = line.substr(key.size(), close - key.size());
        if (value.rfind("$HOME", 0) == 0)
            value = h + value.substr(5);
        else if (value.empty() || value.front() != '/')
            continue;
        // A folder equal to $HOME means "disabled" for the XDG tools; use the fallback then.
        auto bare = [](std::string p) {
            // "$HOME/" must compare equal to the home folder, so trailing slashes go; the size
            // check keeps a bare "/" whole.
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
    // A file that cannot be read counts as empty text, which leads to the Pictures fallback unless
    // the environment variable is set.
    const ReadOutcome text = readFileBounded(dirs.string(), kSettingsFileLimit);
    return picturesFolderFrom(std::getenv("XDG_PICTURES_DIR"), home, text.bytes.value_or(std::string()));
}

} // namespace eng::desktop
