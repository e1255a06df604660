/*
 * Prepares marker tracking and runs the two command-line jobs built on it. Marker pictures are
 * read from assets, turned to grey and paired with a width in metres; these references then go
 * into a VisionAr together with a source of pictures, either the drawn room or a camera. The track
 * command feeds picture files to a MarkerTracker and prints what it finds. The calibrate command
 * collects marker corners from a feed, solves for the camera and stores the result in the settings
 * file. An empty reference list means failure throughout, with the reason passed back or printed.
 */
#include "glue/vision/VisionSetup.h"

#include "engine/ar/ArComponents.h"
#include "engine/assets/AssetSource.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/storage/ReadFile.h"
#include "platform/sim/RoomRaster.h"
#include "platform/sim/SimRoom.h"
#include "platform/desktop/DesktopConfig.h"
#include "platform/desktop/DesktopFiles.h"
#include "platform/desktop/FolderAssets.h"
#include "platform/png/PngCodec.h"
#include "platform/vision/CameraFeed.h"
#include "session/AppSession.h"

#include <fmt/format.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

namespace runner {

namespace {

// A picture's bytes as grey, or empty with `why` set. Its size is checked from its header
// before its pixels are made: PNGs through our own reader (which says why in one line, where
// OpenCV's libpng prints its own), other kinds through OpenCV under the same pixel bound.
cv::Mat decodeGrey(const std::vector<std::uint8_t>& bytes, std::string& why)
{
    // The kind is told from the first bytes, not from the file's name. The length is tested first,
    // so that a shorter input is not read past its end.
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() >= 8 && std::equal(kPng, kPng + 8, bytes.begin())) {
        auto rgb = eng::png::decodePng(bytes, why);
        if (!rgb)
            return {};
        cv::Mat grey;
        // The inner matrix only borrows the decoded pixels; the conversion writes to memory of its
        // own, so the grey picture outlives them. This reader gives red first, unlike OpenCV's
        // usual blue-first order.
        cv::cvtColor(cv::Mat(rgb->height, rgb->width, CV_8UC3, rgb->pixels.data()), grey, cv::COLOR_RGB2GRAY);
        cv::flip(grey, grey, 0); // its rows are bottom-up
        return grey;
    }
    // Read by OpenCV once, at its first picture.
    ::setenv("OPENCV_IO_MAX_IMAGE_PIXELS", std::to_string(eng::kPictureMaxPixels).c_str(), 0);
    try {
        cv::Mat grey = cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
        if (grey.empty())
            why = "not a picture that can be read";
        else if (!eng::pictureSizeAllowed(std::size_t(grey.cols), std::size_t(grey.rows)))
            why = "the picture is larger than is read";
        // Relies on `why` having been empty on entry: text left from an earlier call would throw
        // away a good picture.
        return why.empty() ? grey : cv::Mat();
    } catch (const cv::Exception&) {
        why = "not a picture that can be read (or larger than is read)";
        return {};
    }
}

// A picture file given on the command line: read bounded (a FIFO or a device is refused).
cv::Mat readGrey(const std::string& path, std::string& why)
{
    eng::ReadOutcome read = eng::readFileBounded(path, eng::kPictureFileLimit);
    if (!read.bytes) {
        why = read.error;
        return {};
    }
    const std::vector<std::uint8_t> bytes(read.bytes->begin(), read.bytes->end());
    // Frees the first copy before decoding, so that the file's bytes are not held twice while the
    // pixels are made.
    read.bytes.reset();
    return decodeGrey(bytes, why);
}

// The asset's picture in grey; empty with `why` set when it cannot be read or decoded.
cv::Mat readGrey(const eng::AssetSource& assets, const std::string& name, std::string& why)
{
    const auto bytes = assets.read(name, eng::kMaxAssetBytes, why);
    return bytes ? decodeGrey(*bytes, why) : cv::Mat();
}

// The installed scene's marker pictures, which the printed sheets show.
std::vector<vision::Reference> roomReferences(std::string& error)
{
    // Needed only while the pictures are read: the references keep decoded pixels and nothing of
    // the folder.
    const eng::desktop::FolderAssets assets(std::filesystem::path(defaultScenePath()).parent_path());
    std::vector<vision::Reference> refs;
    for (const sim::RoomMarker& m : sim::SimRoom::standard().markers) {
        std::string why;
        cv::Mat picture = readGrey(assets, m.picture, why);
        if (picture.empty()) {
            error = "cannot read the marker picture " + assets.locate(m.picture) + ": " + why;
            // All or nothing: one unreadable picture drops those already read, so callers need
            // only test for an empty list.
            return {};
        }
        refs.push_back({m.name, picture, m.size});
    }
    return refs;
}

// The room's marker pictures as a printed sheet shows them: every marker `markerWidth` wide
// when that is given, else as wide as the room has it; none, with the reason said, when a
// picture cannot be read.
std::vector<vision::Reference> printedReferences(double markerWidth, std::ostream& err)
{
    std::string error;
    std::vector<vision::Reference> refs = roomReferences(error);
    if (refs.empty())
        err << "moonvale-ar: " << error << '\n';
    // Zero or less keeps the room's own widths. With 0.2, a marker that the room has at 0.3 m is
    // taken as 0.2 m wide.
    if (markerWidth > 0)
        for (vision::Reference& r : refs)
            r.widthMetres = markerWidth;
    return refs;
}

// The room with the scene's marker pictures on it.
std::shared_ptr<sim::RoomRaster> roomRaster(const eng::AssetSource& assets)
{
    // A marker whose picture cannot be read or is not a PNG is passed over without a message, and
    // the others are still set.
    auto r = std::make_shared<sim::RoomRaster>(sim::SimRoom::standard());
    for (const sim::RoomMarker& m : sim::SimRoom::standard().markers) {
        std::string why;
        if (auto bytes = assets.read(m.picture, eng::kMaxAssetBytes, why))
            if (auto image = eng::png::decodePng(*bytes, why))
                r->setPicture(m.picture, *image);
    }
    return r;
}

} // namespace

std::vector<vision::Reference> readReferences(const std::vector<ReferenceFile>& files, std::string& error)
{
    std::vector<vision::Reference> refs;
    // The order of the files is kept. An empty list gives an empty result without an error, which
    // is why callers test the file list first.
    for (const ReferenceFile& f : files) {
        std::string why;
        cv::Mat picture = readGrey(*f.assets, f.picture, why);
        if (picture.empty()) {
            error = "cannot read the reference picture " + f.picture + ": " + why;
            return {};
        }
        refs.push_back({f.name, picture, f.widthMetres});
    }
    return refs;
}

std::vector<vision::Reference> sceneReferences(const eng::Scene& scene, std::string& error)
{
    std::vector<ReferenceFile> files = sceneReferenceFiles(scene, error);
    // Tested before reading, so that the error from the file list is the one the caller sees.
    return files.empty() ? std::vector<vision::Reference>() : readReferences(files, error);
}

std::unique_ptr<vision::VisionAr> roomVision(const eng::Scene& scene, vision::Waiting waiting, std::string& error)
{
    std::vector<vision::Reference> refs = sceneReferences(scene, error);
    if (refs.empty())
        return nullptr;
    // References are there only if the scene had an asset source, so the pointer needs no test of
    // its own here.
    return roomVision(std::move(refs), *scene.services().assets, waiting);
}

std::unique_ptr<vision::VisionAr> roomVision(std::vector<vision::Reference> refs, const eng::AssetSource& assets, vision::Waiting waiting)
{
    // The room's pictures are loaded here, once, and the raster is shared by the copies of this
    // function; the assets are not used again after that.
    auto draw = [raster = roomRaster(assets)](const eng::Pose& pose, const vision::Intrinsics& k, cv::Mat& grey) {
        // Allocates only when the size or type differs, so a matrix handed in again is drawn over
        // in place.
        grey.create(k.height, k.width, CV_8U);
        sim::PinholeCamera camera;
        camera.width = k.width;
        camera.height = k.height;
        camera.fx = k.fx;
        camera.fy = k.fy;
        // The room puts a pixel's centre at whole numbers, the intrinsics at halves.
        camera.cx = k.cx - 0.5;
        // In a picture 480 rows high with its centre at 240, this gives 239.5, midway between the
        // first row, 0, and the last, 479.
        camera.cy = k.cy - 0.5;
        // The row length is passed in bytes, as a matrix's rows may be longer than its width.
        raster->drawGrey(pose, camera, grey.data, static_cast<int>(grey.step[0]));
    };
    auto source = std::make_unique<vision::RoomSource>(
        vision::Intrinsics::fromVerticalFov(kRoomPictureWidth, kRoomPictureHeight, kRoomFieldOfView), draw);
    return std::make_unique<vision::VisionAr>(std::move(refs), std::move(source), waiting);
}

std::unique_ptr<vision::VisionAr> cameraVision(const eng::Scene& scene, std::unique_ptr<vision::CameraSource> source, double markerWidth,
                                               vision::Waiting waiting, std::string& error)
{
    std::vector<vision::Reference> refs = sceneReferences(scene, error);
    if (refs.empty())
        return nullptr;
    // The scene's content is made for its markers as wide as the room has them.
    for (vision::Reference& r : refs) {
        // The room's width has to be saved before the next line overwrites it. A marker made for
        // 0.3 m and printed at 0.15 m ends with a design width of 0.3 and a real width of 0.15.
        r.designWidthMetres = r.widthMetres;
        r.widthMetres = markerWidth;
    }
    return std::make_unique<vision::VisionAr>(std::move(refs), std::move(source), waiting);
}

// Returns 0 when every picture was read, whether or not a marker was found, and 2 for bad
// arguments or an unreadable picture.
int runTrackCommand(const std::vector<std::string>& files, const TrackCamera& camera, TrackMode mode, std::ostream& out, std::ostream& err)
{
    const double verticalFov = camera.verticalFov;
    if (files.empty()) {
        err << "moonvale-ar: " << (mode == TrackMode::Sequence ? "--track" : "--detect") << " needs at least one picture\n";
        return 2;
    }
    // Written as a negated range so that a NaN, which fails every comparison, is refused too.
    if (!(verticalFov > 1 && verticalFov < 179)) {
        err << "moonvale-ar: --fov must be between 1 and 179 degrees\n";
        return 2;
    }
    std::vector<vision::Reference> refs = printedReferences(camera.markerWidth, err);
    if (refs.empty())
        return 2;
    vision::CameraModel model;
    model.verticalFov = verticalFov;
    if (!camera.calibration.empty()) {
        model.calibrated = vision::CameraModel::parseCalibration(camera.calibration);
        if (!model.calibrated) {
            err << "moonvale-ar: --camera-calibration takes W H FX FY CX CY, not \"" << camera.calibration << "\"\n";
            return 2;
        }
    }
    // One tracker serves the whole list, so in Sequence mode track() gets the pictures one after
    // another in the order given.
    vision::MarkerTracker tracker(std::move(refs));
    int index = 0;
    for (const std::string& file : files) {
        std::string why;
        const cv::Mat grey = readGrey(file, why);
        if (grey.empty()) {
            err << "moonvale-ar: cannot read the picture " << file << ": " << why << '\n';
            // Stops at the first unreadable picture; the lines printed for earlier ones stand.
            return 2;
        }
        // Worked out for each picture, as the files may differ in size.
        const vision::Intrinsics k = model.at(grey.cols, grey.rows);
        const std::vector<vision::Sighting> found = mode == TrackMode::Sequence ? tracker.track(grey, k) : tracker.detect(grey, k);
        bool any = false;
        for (const vision::Sighting& s : found) {
            if (s.state == vision::State::None)
                continue;
            any = true;
            // A line holds the picture's index, its file, the marker's name and state, the corners
            // as x,y in pixels and last the position. Pictures count from 0.
            out << fmt::format("{} {} {} {}", index, file, s.name, vision::stateWord(s.state));
            for (const cv::Point2d& c : s.corners)
                out << fmt::format(" {:.2f},{:.2f}", c.x, c.y);
            out << fmt::format(" {:.4f},{:.4f},{:.4f}\n", s.position[0], s.position[1], s.position[2]);
        }
        // Keeps at least one output line for each picture read, so a reader can tell "nothing
        // found" from "not reached".
        if (!any)
            out << index << ' ' << file << " none\n";
        ++index;
    }
    return 0;
}

namespace {

// Views of the markers that tell the camera apart: at least this many, each differing from
// every one kept before by this much (mean corner movement in pixels).
constexpr std::size_t kLeastViews = 8;
constexpr double kNewViewPixels = 12;
// Ends the collecting. It is tested between pictures, so one showing several markers can go past
// it: 59 views and three new ones make 62.
constexpr std::size_t kMostViews = 60;
// The largest reprojection error, as a root mean square, at which a calibration is stored.
constexpr double kWorstErrorPixels = 2.0;
// Applies to a device only; a clip is read until it ends or there are enough views.
constexpr double kWebcamSeconds = 30;

// The settings file with its camera-calibration line replaced (or added).
bool storeCalibration(const std::filesystem::path& file, const std::string& value, std::string& error)
{
    const eng::ReadOutcome read = eng::readFileBounded(file.string(), eng::kSettingsFileLimit);
    // A missing file counts as empty and is created below. Any other read failure stops here,
    // since writing on would replace settings that could not be read.
    if (!read.bytes && read.failure != eng::ReadFailure::Missing) {
        error = read.error;
        return false;
    }
    const std::string text = read.bytes.value_or(std::string());
    std::istringstream lines(text);
    std::string out, line;
    bool replaced = false;
    while (std::getline(lines, line)) {
        const auto start = line.find_first_not_of(" \t");
        // 18 is the length of the key. After it only blanks may come before the "=", so
        // "camera-calibration = 1" matches, while "camera-calibrations = 1" and a line starting
        // with "#" are kept as they are.
        const bool ours = start != std::string::npos && line.compare(start, 18, "camera-calibration") == 0 &&
                          line.find_first_not_of(" \t", start + 18) != std::string::npos && line[line.find_first_not_of(" \t", start + 18)] == '=';
        if (ours) {
            // The first matching line is replaced where it stands and later duplicates are
            // dropped, leaving one value in the file.
            if (!replaced)
                out += "camera-calibration = " + value + "\n";
            replaced = true;
        } else {
            // getline strips the line's end, so it is put back; a last line without one gains it.
            out += line + "\n";
        }
    }
    if (!replaced)
        out += "# the camera's intrinsics (W H FX FY CX CY, pixels), from moonvale-ar --calibrate\ncamera-calibration = " + value + "\n";
    // The code only keeps create_directories from throwing; it is not looked at, and the result
    // comes from the write that follows.
    std::error_code ec;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ec);
    // A settings file kept elsewhere behind a link (dotfiles) is replaced where it lies; a
    // dangling link is refused, not turned into a file.
    return eng::desktop::writeFileAtomically(file.string(), std::span(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()), error,
                                             eng::desktop::Links::FollowToFile);
}

} // namespace

// Runs from collecting views through solving and checking to storing. Returns 0 when stored, 1
// when the views are too few or do not agree, so another try may help, and 2 for bad arguments, a
// feed without pictures or a failed write.
int runCalibrateCommand(const std::string& camera, const std::string& clip, double markerWidth, double verticalFov,
                        const std::string& configFile, std::ostream& out, std::ostream& err)
{
    // True when both are given as well as when neither is.
    if (camera.empty() == clip.empty()) {
        err << "moonvale-ar: --calibrate needs a --camera DEVICE or a --camera-file FILE (one of them)\n";
        return 2;
    }
    // Settled before the camera is opened, so that nobody shows markers for half a minute only to
    // learn that there is nowhere to store the result.
    const std::filesystem::path settings = configFile.empty() ? eng::desktop::defaultConfigFile() : std::filesystem::path(configFile);
    if (settings.empty()) {
        err << "moonvale-ar: --calibrate: no settings file to store it in (give --config FILE)\n";
        return 2;
    }
    std::vector<vision::Reference> refs = printedReferences(markerWidth, err);
    if (refs.empty())
        return 2;
    std::string error;
    auto feed = clip.empty() ? vision::VideoFeed::openDevice(camera, error) : vision::VideoFeed::openClip(clip, error);
    if (!feed) {
        err << "moonvale-ar: " << error << '\n';
        return 2;
    }
    if (!camera.empty())
        out << "Show the printed markers to the camera from different angles and distances (" << kWebcamSeconds << " s)...\n";
    vision::MarkerTracker tracker(std::move(refs));
    const double h = markerWidth / 2;
    // The marker's corners around its centre, in its own plane. They must come in the same order
    // as a sighting's corners, since the two are matched by index. A width of 0.2 puts them at
    // plus and minus 0.1. The width scales only the distances found, which are not used, and not
    // the focal length.
    const std::vector<cv::Point3f> square = {{float(-h), float(-h), 0}, {float(h), float(-h), 0}, {float(h), float(h), 0}, {float(-h), float(h), 0}};
    std::vector<std::vector<cv::Point3f>> objectPoints;
    std::vector<std::vector<cv::Point2f>> imagePoints;
    cv::Size size;
    const auto started = std::chrono::steady_clock::now();
    cv::Mat bgr, grey;
    double t = 0;
    std::size_t pictures = 0;
    // The count is tested first, so no further picture is read once there are enough views.
    while (imagePoints.size() < kMostViews && feed->read(bgr, t)) {
        if (!camera.empty() && std::chrono::steady_clock::now() - started > std::chrono::duration<double>(kWebcamSeconds))
            break;
        ++pictures;
        // The first picture fixes the size, since one set of intrinsics holds for one size.
        // Pictures of another size are skipped, though still counted.
        if (size.width == 0)
            size = bgr.size();
        if (bgr.size() != size)
            continue;
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
        // The detector needs some intrinsics before the real ones are known; these come from the
        // given field of view.
        const vision::Intrinsics guess = vision::Intrinsics::fromVerticalFov(size.width, size.height, verticalFov);
        for (const vision::Sighting& s : tracker.detect(grey, guess)) {
            // Only sightings in full tracking lend their corners to the solution.
            if (s.state != vision::State::Tracking)
                continue;
            std::vector<cv::Point2f> corners;
            for (const cv::Point2d& c : s.corners)
                corners.emplace_back(float(c.x), float(c.y));
            bool fresh = true;
            for (const auto& seen : imagePoints) {
                double d = 0;
                for (int k = 0; k < 4; ++k)
                    d += cv::norm(seen[std::size_t(k)] - corners[std::size_t(k)]) / 4;
                // One close view is enough to reject this one. If all four corners lie 10 pixels
                // from a kept view the mean is 10 and it is dropped; at 15 it passes. Views of
                // other markers, even from this same picture, are compared as well.
                fresh = fresh && d > kNewViewPixels;
            }
            if (fresh) {
                // Both lists grow together, as calibrateCamera matches them by index and needs
                // equal lengths.
                objectPoints.push_back(square);
                imagePoints.push_back(std::move(corners));
            }
        }
    }
    if (pictures == 0) {
        err << "moonvale-ar: " << feed->name() << ": the camera gives no picture\n";
        return 2;
    }
    if (imagePoints.size() < kLeastViews) {
        err << "moonvale-ar: --calibrate: only " << imagePoints.size() << " usable view(s) of the markers in " << pictures
            << " pictures (at least " << kLeastViews << " needed): show the printed sheet from several angles and distances, "
            << "each marker wholly in the picture\n";
        return 1;
    }
    const vision::Intrinsics guess = vision::Intrinsics::fromVerticalFov(size.width, size.height, verticalFov);
    // The solver starts from this matrix, and the fixed aspect ratio is taken from its two focal
    // lengths.
    cv::Matx33d K(guess.fx, 0, guess.cx, 0, guess.fy, guess.cy, 0, 0, 1);
    cv::Mat distortion = cv::Mat::zeros(5, 1, CV_64F);
    std::vector<cv::Mat> rvecs, tvecs;
    // The tracker knows no lens distortion: only the focal length (square pixels) and the
    // principal point are estimated. The corners are in the tracker's convention (the origin at
    // the top-left pixel's corner), and so is the principal point that comes out.
    const int flags = cv::CALIB_USE_INTRINSIC_GUESS | cv::CALIB_FIX_ASPECT_RATIO | cv::CALIB_ZERO_TANGENT_DIST | cv::CALIB_FIX_K1 |
                      cv::CALIB_FIX_K2 | cv::CALIB_FIX_K3;
    double rms = 0;
    try {
        // The matrix made here is a copy, so the solved values have to be carried back into K
        // afterwards.
        cv::Mat k(K);
        rms = cv::calibrateCamera(objectPoints, imagePoints, size, k, distortion, rvecs, tvecs, flags);
        K = cv::Matx33d(k);
    } catch (const cv::Exception&) {
        // A negative error marks the failure and is refused by the range test below, with the same
        // message as a poor fit.
        rms = -1;
    }
    vision::Intrinsics k{size.width, size.height, K(0, 0), K(1, 1), K(0, 2), K(1, 2)};
    // The vertical field of view that follows from the focal length: 720 rows and 623.5 pixels
    // give 2 * atan(360 / 623.5), about 60 degrees.
    const double fov = 2 * std::atan(0.5 * size.height / k.fy) * 180 / CV_PI;
    // A small error alone does not prove a sensible camera, so the field of view must also be
    // plausible and the principal point must lie inside the picture. The negated ranges turn away
    // NaN as well.
    if (!(rms >= 0 && rms <= kWorstErrorPixels) || !(fov > 10 && fov < 150) || !(k.cx > 0 && k.cx < size.width && k.cy > 0 && k.cy < size.height)) {
        err << "moonvale-ar: --calibrate: the " << imagePoints.size() << " views do not agree on one camera (error "
            << fmt::format("{:.2f}", rms) << " px): try again with the sheet flat and wholly in view\n";
        return 1;
    }
    const std::string value = vision::CameraModel::calibrationText(k);
    // Reached only after all the checks, so a failed calibration leaves the stored one as it was.
    if (!storeCalibration(settings, value, error)) {
        err << "moonvale-ar: --calibrate: " << settings.string() << ": " << error << '\n';
        return 2;
    }
    out << fmt::format("Calibrated from {} views ({:.2f} px error): {} x {}, focal length {:.1f} px ({:.1f} degrees vertically), "
                       "principal point {:.1f}, {:.1f}; stored in {}\n",
                       imagePoints.size(), rms, size.width, size.height, k.fy, fov, k.cx, k.cy, settings.string());
    return 0;
}

} // namespace runner
