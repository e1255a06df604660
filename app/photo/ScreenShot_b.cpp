#include "app/photo/ScreenShot_b.h"

#include "engine/core/BackgroundWork.h"
#include "engine/render/ImageEncoder.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/storage/Files.h"
#include "engine/storage/Gallery.h"
#include "engine/ui/Ui.h"

#include <filesystem>
#include <fmt/format.h>
#include <memory>

namespace {

void SetShownAll(const std::vector<eng::SceneObject*>& objects, bool shown)
{
    for (eng::SceneObject* o : objects)
        if (o)
            o->setShown(shown);
}

// What the worker tells the sequence waiting for a folder write.
struct WriteJob {
    bool finished = false;
    std::string error;
};

} // namespace

const eng::ClassInfo& ScreenShot_b::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<ScreenShot_b>("ScreenShot_b", &eng::Behaviour::staticClass())
                                           .creatable()
                                           .field("img", &ScreenShot_b::img)
                                           .field("m_objEnable", &ScreenShot_b::m_objEnable)
                                           .field("m_objDisable", &ScreenShot_b::m_objDisable)
                                           .state("strLocal", &ScreenShot_b::strLocal)
                                           .op("OnClick", &ScreenShot_b::OnClick)
                                           .op("OnClickCaptureBtn", &ScreenShot_b::OnClickCaptureBtn)
                                           .op("TakeScreenshotAndSave", &ScreenShot_b::TakeScreenshotAndSave)
                                           .op("StartCapture", &ScreenShot_b::StartCapture)
                                           .build();
    return info;
}

std::string ScreenShot_b::GalleryPattern(const eng::CivilTime& t)
{
    return fmt::format("{:04}-{:02}-{:02}_{:02}-{:02}-{:02}_{{0}}.png", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::string ScreenShot_b::FolderFileName(const eng::CivilTime& t)
{
    return fmt::format("{}{}_{}_{}_{}{}{}.png", kAlbum, t.year, t.month, t.day, t.hour, t.minute, t.second);
}

void ScreenShot_b::OnClick()
{
    SetShownAll(m_objDisable, false);
    startSequence(TakeScreenshotAndSave());
}

void ScreenShot_b::OnClickCaptureBtn() { startSequence(TakeScreenshotAndSave()); }

void ScreenShot_b::FillFromScreen(eng::Texture& texture) const
{
    texture.channels = 3;
    if (eng::Renderer* r = scene().services().renderer; r && r->capture(texture))
        return;
    FillBlack(texture);
}

void ScreenShot_b::FillBlack(eng::Texture& texture) const
{
    // Nothing drawn (a run without a renderer): a black picture of the screen's size.
    const eng::Scene& s = scene();
    texture.channels = 3;
    texture.width = s.screenWidth();
    texture.height = s.screenHeight();
    texture.pixels.assign(std::size_t(texture.width) * std::size_t(texture.height) * 3, 0);
}

eng::Sequence ScreenShot_b::TakeScreenshotAndSave()
{
    co_await eng::endOfFrame();
    const eng::Services& s = scene().services();
    const std::string pattern = GalleryPattern(s.wallClock->localNow().civil());
    eng::GalleryPermission outcome = eng::GalleryPermission::Denied;
    // The frame as drawn now. A window's renderer makes its full-size picture beside the
    // frames that follow, and the gallery waits for it off the main thread: the objects come
    // back at once, as the picture already holds the frame without them.
    std::unique_ptr<eng::PendingCapture> pending = s.renderer ? s.renderer->captureLater() : nullptr;
    if (pending && !pending->ready()) {
        if (s.gallery)
            outcome = s.gallery->saveCapture(std::move(pending), kAlbum, pattern);
    } else {
        eng::Texture texture;
        if (!pending || !pending->take(texture))
            FillBlack(texture);
        if (s.gallery)
            outcome = s.gallery->saveImage({texture.width, texture.height, std::move(texture.pixels)}, kAlbum, pattern);
    }
    scene().log().write(std::string("Permission result: ") + eng::permissionName(outcome));
    SetShownAll(m_objDisable, true);
}

std::string ScreenShot_b::FolderPath(std::string& error) const
{
    const eng::Services& s = scene().services();
    if (s.dataDir.empty() || !s.files) {
        error = "the app has no data folder";
        return {};
    }
    // The folder is relative to the data folder and must stay inside it.
    const std::filesystem::path rel = std::filesystem::path(strLocal).lexically_normal();
    if (strLocal.empty() || rel.is_absolute() || rel.empty() || *rel.begin() == "..") {
        error = "not a folder inside the data folder";
        return {};
    }
    return (std::filesystem::path(s.dataDir) / rel).string();
}

bool ScreenShot_b::EnsureFolder(const std::string& folder, std::string& error) const
{
    eng::Files& files = *scene().services().files;
    return files.isDirectory(folder) || files.createDirectories(folder, error);
}

eng::Sequence ScreenShot_b::StartCapture()
{
    eng::Scene& sc = scene();
    const eng::Services& s = sc.services();
    eng::Log& log = sc.log();
    std::string error;

    // 1. The folder.
    strLocal = kFolder;
    std::string folder = FolderPath(error);
    if (folder.empty() || !EnsureFolder(folder, error)) {
        log.write("Cannot create the folder " + strLocal + ": " + error);
        co_return;
    }
    // 2, 3. Hide, and an empty texture of the screen's size. It stays with the scene for
    // the preview sprite. FIXME: every capture keeps its full-screen texture (7.6 MB on a
    // phone) for the rest of the run; release the previous preview's once it is replaced.
    SetShownAll(m_objDisable, false);
    auto& texture = static_cast<eng::Texture&>(
        sc.adoptAsset(fmt::format("capture:{}:{}", object().path(), ++m_captures), std::make_unique<eng::Texture>()));
    texture.width = sc.screenWidth();
    texture.height = sc.screenHeight();
    co_await eng::endOfFrame();
    // 4. Fill it from the screen. Applying it needs nothing more: the renderer reads the
    // pixels when it draws.
    FillFromScreen(texture);
    co_await eng::endOfFrame();
    // 5. The name and the folder (which may have gone meanwhile).
    const std::string name = FolderFileName(s.wallClock->localNow().civil());
    folder = FolderPath(error);
    if (folder.empty() || !EnsureFolder(folder, error)) {
        log.write("Cannot create the folder " + strLocal + ": " + error);
        co_return;
    }
    const std::string shownPath = strLocal + "/" + name;
    // 6. The preview: the texture's bottom-left 10 x 10 pixels.
    if (img) {
        auto sprite = std::make_unique<eng::Sprite>();
        sprite->texture = &texture;
        sprite->rect = {0, 0, 10, 10};
        sprite->width = 10;
        sprite->height = 10;
        sprite->pivot = {0.5f, 0.5f};
        sprite->pixelsPerUnit = 100;
        img->sprite = &static_cast<eng::Sprite&>(sc.adoptAsset(fmt::format("capture:{}:{}:sprite", object().path(), m_captures), std::move(sprite)));
    }
    // 5, 7. Encoding and writing, off the main thread; the file replaces one of its name.
    auto job = std::make_shared<WriteJob>();
    auto work = [job, picture = eng::RgbImage{texture.width, texture.height, texture.pixels}, encoder = s.imageEncoder,
                 files = s.files, path = folder + "/" + name] {
        std::vector<std::uint8_t> png;
        if (!encoder)
            job->error = "no PNG encoder";
        else if (encoder->encodePng(picture, png, job->error))
            files->writeFile(path, png, job->error);
    };
    auto done = [job, &log, effects = s.effects, shownPath] {
        job->finished = true;
        if (!job->error.empty())
            log.write("Cannot write " + shownPath + ": " + job->error);
        else if (effects)
            effects->emit("file " + shownPath);
    };
    if (s.background) {
        s.background->post(std::move(work), std::move(done));
    } else {
        work();
        done();
    }
    // A frame-by-frame poll rather than until(): the job's completion arrives in step 3.
    while (!job->finished)
        co_await eng::nextFrame();
    if (!job->error.empty())
        co_return;
    co_await eng::endOfFrame();
    // 8.
    SetShownAll(m_objEnable, true);
}
