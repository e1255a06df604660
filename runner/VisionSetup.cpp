/*
 * Gathers marker references, each a name, a grey picture and a width in metres, and builds on them
 * either a VisionAr, fed by the drawn room or by a given camera, or a tracker run over picture
 * files. The first two take their references from the scene's image library, the picture command
 * from the standard room's own markers. A single unreadable reference gives an empty list and an
 * error text, and the callers treat an empty list as failure.
 */
#include "runner/VisionSetup.h"

#include "engine/ar/ArComponents.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "platform/sim/RoomRaster.h"
#include "platform/sim/SimRoom.h"
#include "platform/png/PngCodec.h"
#include "runner/AppSession.h"

#include <fmt/format.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <ostream>

namespace runner {

namespace {

// The printed width of a marker: as the room has it (the pictures are the whole marker).
double printedWidth(const std::string& name)
{
    const sim::RoomMarker* m = sim::SimRoom::standard().marker(name);
    // A name the room does not have gets a width of 0.3 metres.
    return m ? m->size : 0.3;
}

cv::Mat readGrey(const std::string& path)
{
    // imread gives an empty picture for a file it cannot read, and may throw while decoding. Both
    // end as an empty Mat, so callers need only test empty().
    try {
        return cv::imread(path, cv::IMREAD_GRAYSCALE);
    } catch (const cv::Exception&) {
        return {};
    }
}

std::vector<vision::Reference> roomReferences(std::string& error)
{
    // The room's picture paths are relative to the folder of the default scene.
    const std::filesystem::path root = std::filesystem::path(defaultScenePath()).parent_path();
    std::vector<vision::Reference> refs;
    for (const sim::RoomMarker& m : sim::SimRoom::standard().markers) {
        cv::Mat picture = readGrey((root / m.picture).string());
        if (picture.empty()) {
            error = "cannot read the marker picture " + (root / m.picture).string();
            return {};
        }
        refs.push_back({m.name, picture, m.size});
    }
    return refs;
}

// The room with the scene's marker pictures on it.
std::shared_ptr<sim::RoomRaster> roomRaster(const std::string& assetRoot)
{
    auto r = std::make_shared<sim::RoomRaster>(sim::SimRoom::standard());
    for (const sim::RoomMarker& m : sim::SimRoom::standard().markers) {
        std::string why;
        // A picture that cannot be read is left out and the others are still set.
        if (auto image = eng::png::readPngFile((std::filesystem::path(assetRoot) / m.picture).string(), why))
            r->setPicture(m.picture, *image);
    }
    return r;
}

} // namespace

std::vector<vision::Reference> sceneReferences(const eng::Scene& scene, const std::string& assetRoot, std::string& error)
{
    const eng::ArReferenceImageLibrary* library = nullptr;
    // The cast is for the walk; the callback only reads. It keeps the first library met, since
    // later objects fail the test.
    const_cast<eng::Scene&>(scene).root().forEach([&](eng::SceneObject& o) {
        if (!library)
            library = o.get<eng::ArReferenceImageLibrary>();
    });
    if (!library || library->names.empty()) {
        error = "the scene has no reference image library";
        return {};
    }
    std::vector<vision::Reference> refs;
    for (std::size_t i = 0; i < library->names.size(); ++i) {
        // The list of images may be shorter than that of names. A name without an entry becomes
        // null and gets the same error as a sprite without a path.
        const eng::Sprite* sprite = i < library->images.size() ? library->images[i] : nullptr;
        if (!sprite || sprite->path.empty()) {
            error = "the reference image " + library->names[i] + " has no picture";
            return {};
        }
        const std::string path = (std::filesystem::path(assetRoot) / sprite->path).string();
        cv::Mat picture = readGrey(path);
        if (picture.empty()) {
            error = "cannot read the reference picture " + sprite->path;
            return {};
        }
        // The width is looked up in the room by the marker's name, not taken from the library.
        refs.push_back({library->names[i], picture, printedWidth(library->names[i])});
    }
    return refs;
}

std::unique_ptr<vision::VisionAr> roomVision(const eng::Scene& scene, const std::string& assetRoot, vision::Waiting waiting,
                                             std::string& error)
{
    std::vector<vision::Reference> refs = sceneReferences(scene, assetRoot, error);
    if (refs.empty())
        return nullptr;
    // The lambda shares ownership of the raster, which therefore lives on in the source after this
    // function returns.
    auto draw = [raster = roomRaster(assetRoot)](const eng::Pose& pose, const vision::Intrinsics& k, cv::Mat& grey) {
        // Allocates only when the size or type changes, so a buffer passed in again is reused.
        grey.create(k.height, k.width, CV_8U);
        sim::PinholeCamera camera;
        camera.width = k.width;
        camera.height = k.height;
        camera.fx = k.fx;
        camera.fy = k.fy;
        // The room puts a pixel's centre at whole numbers, the intrinsics at halves.
        camera.cx = k.cx - 0.5;
        // For 480 rows with cy at 240 this gives 239.5, the middle of rows 0 to 479.
        camera.cy = k.cy - 0.5;
        // The row length in bytes is passed along because a Mat's rows may be padded beyond the
        // picture's width.
        raster->drawGrey(pose, camera, grey.data, static_cast<int>(grey.step[0]));
    };
    auto source = std::make_unique<vision::RoomSource>(
        vision::Intrinsics::fromVerticalFov(kRoomPictureWidth, kRoomPictureHeight, kRoomFieldOfView), draw);
    return std::make_unique<vision::VisionAr>(std::move(refs), std::move(source), waiting);
}

std::unique_ptr<vision::VisionAr> cameraVision(const eng::Scene& scene, const std::string& assetRoot,
                                               std::unique_ptr<vision::CameraSource> source, double markerWidth,
                                               vision::Waiting waiting, std::string& error)
{
    std::vector<vision::Reference> refs = sceneReferences(scene, assetRoot, error);
    if (refs.empty())
        return nullptr;
    // All markers get the one width given by the caller, in place of the room's widths set by
    // sceneReferences.
    for (vision::Reference& r : refs)
        r.widthMetres = markerWidth;
    return std::make_unique<vision::VisionAr>(std::move(refs), std::move(source), waiting);
}

// Returns 0 after the last picture, or 2 at the first thing that is wrong. Lines for pictures
// before an unreadable one have then already been written.
int runTrackCommand(const std::vector<std::string>& files, double verticalFov, TrackMode mode, std::ostream& out, std::ostream& err)
{
    if (files.empty()) {
        err << "moonvale-ar: " << (mode == TrackMode::Sequence ? "--track" : "--detect") << " needs at least one picture\n";
        return 2;
    }
    if (!(verticalFov > 1 && verticalFov < 179)) {
        err << "moonvale-ar: --fov must be between 1 and 179 degrees\n";
        return 2;
    }
    std::string error;
    std::vector<vision::Reference> refs = roomReferences(error);
    if (refs.empty()) {
        err << "moonvale-ar: " << error << '\n';
        return 2;
    }
    // One tracker serves the whole list, because in Sequence mode the pictures are consecutive
    // frames of one camera.
    vision::MarkerTracker tracker(std::move(refs));
    int index = 0;
    for (const std::string& file : files) {
        const cv::Mat grey = readGrey(file);
        if (grey.empty()) {
            err << "moonvale-ar: cannot read the picture " << file << '\n';
            return 2;
        }
        // Worked out for each picture, as their sizes may differ while the field of view stays the
        // same.
        const vision::Intrinsics k = vision::Intrinsics::fromVerticalFov(grey.cols, grey.rows, verticalFov);
        const std::vector<vision::Sighting> found = mode == TrackMode::Sequence ? tracker.track(grey, k) : tracker.detect(grey, k);
        // Set only by a sighting that is printed. If all are in state None, the picture still gets
        // its line, such as "2 c.png none".
        bool any = false;
        for (const vision::Sighting& s : found) {
            if (s.state == vision::State::None)
                continue;
            any = true;
            out << fmt::format("{} {} {} {}", index, file, s.name, vision::stateWord(s.state));
            for (const cv::Point2d& c : s.corners)
                out << fmt::format(" {:.2f},{:.2f}", c.x, c.y);
            out << fmt::format(" {:.4f},{:.4f},{:.4f}\n", s.position[0], s.position[1], s.position[2]);
        }
        if (!any)
            out << index << ' ' << file << " none\n";
        // Counts pictures from 0, not markers: two markers found in one picture carry the same
        // index.
        ++index;
    }
    return 0;
}

} // namespace runner
