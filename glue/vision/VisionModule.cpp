// The vision module (libmv_vision.so): the marker tracker, the real cameras and the clips
// they are recorded to, behind the runner's VisionKit. Its entry point hands out the one
// kit; the tests link it in and hand it over themselves.
#include "glue/vision/CameraBackdrop.h"
#include "session/VisionKit.h"
#include "glue/vision/VisionSetup.h"

#include "engine/core/Text.h"
#include "platform/desktop/DesktopFiles.h"
#include "platform/vision/CameraFeed.h"
#include "platform/vision/ClipWriter.h"
#include "platform/vision/RealCamera.h"

#include <cmath>
#include <map>
#include <optional>

#include <unistd.h>

namespace runner {

namespace {

// Each picture handed to the tracker, at its session time from the first one.
class PictureRecorder {
public:
    // The clock is passed in, so the recorded times follow the session's time and not the wall
    // clock.
    PictureRecorder(std::unique_ptr<vision::ClipWriter> writer, std::function<double()> now) : m_writer(std::move(writer)), m_now(std::move(now)) {}
    void add(std::shared_ptr<const cv::Mat> picture)
    {
        const double t = m_now();
        // The first picture sets the zero of the clip. With pictures at 12.500 s and 12.533 s on
        // the session's clock, the writer gets 0 ms and 33 ms.
        if (!m_start)
            m_start = t;
        m_writer->add(std::move(picture), std::llround((t - *m_start) * 1000));
    }
    bool finish(std::string& error) { return m_writer->finish(error); }

private:
    std::unique_ptr<vision::ClipWriter> m_writer;
    std::function<double()> m_now;
    std::optional<double> m_start;
};

// Where a camera's pictures are recorded; shared with the source that writes into it.
struct RecorderSlot {
    // Null until openCamera has opened a clip to record to; until then, and when nothing is
    // recorded, add() drops the picture.
    std::unique_ptr<PictureRecorder> recorder;
    void add(std::shared_ptr<const cv::Mat> p)
    {
        if (recorder)
            recorder->add(std::move(p));
    }
};

class Camera final : public OpenCamera {
public:
    // Made with the camera, so that the source's callback can hold it before a recorder exists. It
    // is shared because cameraTracker takes the source out and lets the Camera go, while the
    // callback and the Tracker still need the slot.
    std::shared_ptr<RecorderSlot> slot = std::make_shared<RecorderSlot>();
    // Null once cameraTracker has moved it out, so an opened camera can be turned into a tracker
    // once.
    std::unique_ptr<vision::CameraSource> source;
    double markerWidth = kPrintedMarkerWidth;
};

class Tracker final : public ImageTracker {
public:
    // The recorder slot is null for the simulated room, which records nothing. The scene is kept
    // by reference and must outlive the tracker.
    Tracker(std::shared_ptr<RecorderSlot> recorder, std::unique_ptr<vision::VisionAr> vision, eng::Scene& scene)
        : m_recorder(std::move(recorder)), m_vision(std::move(vision)), m_scene(scene)
    {
    }
    void attach(eng::Scene& scene) override { m_vision->attach(scene); }
    void submit(const eng::Pose& camera) override { m_vision->submit(camera); }
    std::vector<SeenImage> poll() override
    {
        std::vector<SeenImage> out;
        // Each sighting's name is moved out, as the polled list is dropped after the loop.
        for (vision::WorldSighting& s : m_vision->poll())
            out.push_back({std::move(s.name), s.state, s.pose});
        return out;
    }
    bool tracking() const override
    {
        // Looked up at the first call (on the main thread): the tracker may be made elsewhere.
        if (!m_imagesFound) {
            // The result is kept even when it is null: a scene without an image manager at the
            // first call reads as not tracking from then on, and no second search is made.
            m_images = vision::imageTracking(m_scene);
            m_imagesFound = true;
        }
        return m_images && m_images->isActive();
    }
    std::string cameraFailure() const override { return m_vision->source().failure(); }
    eng::draw::CameraBackground* backdrop() override { return m_backdrop.get(); }
    // True when there was nothing to record; otherwise the clip is finished and the writer's
    // result is passed on.
    bool finish(std::string& error) override { return !m_recorder || !m_recorder->recorder || m_recorder->recorder->finish(error); }

    void showPictures()
    {
        // Without this call backdrop() gives null. The callback holds a plain pointer to the
        // backdrop, so the backdrop has to exist before the callback is set and has to stay until
        // m_vision is gone.
        m_backdrop = std::make_unique<CameraBackdrop>();
        m_vision->onPicture([b = m_backdrop.get()](std::shared_ptr<const cv::Mat> p, const vision::Intrinsics& k) { b->show(std::move(p), k); });
    }

private:
    std::shared_ptr<RecorderSlot> m_recorder;
    // Members are destroyed in reverse order of declaration, so this one has to stay declared
    // above m_vision.
    std::unique_ptr<CameraBackdrop> m_backdrop; // outlives the tracker, which shows pictures on it
    std::unique_ptr<vision::VisionAr> m_vision;
    eng::Scene& m_scene;
    mutable eng::ArTrackedImageManager* m_images = nullptr;
    mutable bool m_imagesFound = false;
};

vision::Waiting waiting(PictureWait wait) { return wait == PictureWait::EveryPicture ? vision::Waiting::EveryPicture : vision::Waiting::Never; }

class Kit final : public VisionKit {
public:
    int track(const std::vector<std::string>& files, double verticalFov, double markerWidth, const std::string& calibration, TrackMode mode,
              std::ostream& out, std::ostream& err) override
    {
        // The braces fill TrackCamera by position; the field of view and the marker width are both
        // doubles, so swapping them would still compile.
        return runTrackCommand(files, {verticalFov, markerWidth, calibration}, mode, out, err);
    }

    int calibrate(const std::string& camera, const std::string& clip, double markerWidth, double verticalFov, const std::string& configFile,
                  std::ostream& out, std::ostream& err) override
    {
        return runCalibrateCommand(camera, clip, markerWidth, verticalFov, configFile, out, err);
    }

    bool clipReadable(const std::string& clip, std::string& error) override
    {
        // The answer is read from `error` alone, so the caller must pass it in empty. A clip that
        // opens but yields no first picture is refused too.
        auto feed = vision::VideoFeed::openClip(clip, error);
        cv::Mat first;
        double t = 0;
        if (feed && !feed->read(first, t))
            error = clip + ": the clip has no picture";
        return error.empty();
    }

    // Builds the camera in a fixed order: the model, then the source with its callback into the
    // slot, then the recorder put into that slot. On failure null is returned with `error` set by
    // the step that failed, and what was opened so far is released with the local owners.
    std::unique_ptr<OpenCamera> openCamera(const CameraRequest& r, std::string& error) override
    {
        auto camera = std::make_unique<Camera>();
        camera->markerWidth = r.markerWidth;
        vision::CameraModel model;
        model.verticalFov = r.verticalFov;
        if (!r.calibration.empty())
            model.calibrated = vision::CameraModel::parseCalibration(r.calibration);
        std::function<void(std::shared_ptr<const cv::Mat>)> onPicture;
        if (r.inStep) {
            // The check reads a picture through a feed of its own, so the feed opened below still
            // starts at the clip's first picture.
            if (!r.fromClipTags && !clipReadable(r.clip, error))
                return nullptr;
            auto feed = vision::VideoFeed::openClip(r.clip, error);
            if (!feed)
                return nullptr;
            if (r.fromClipTags) {
                // A recorded clip says what camera took it and how large its markers were printed.
                const auto& tags = feed->tags();
                // The clip's own intrinsics take the place of a calibration given in the request.
                if (auto it = tags.find(vision::kIntrinsicsTag); it != tags.end())
                    model.calibrated = vision::CameraModel::parseCalibration(it->second);
                // A width that is not a number, or is zero or less, is passed over and the
                // request's width stays: "0.2" is taken, "0" is not.
                if (auto it = tags.find(vision::kMarkerWidthTag); it != tags.end())
                    if (auto w = eng::parseNumber(it->second); w && *w > 0)
                        camera->markerWidth = *w;
            }
            auto source = std::make_unique<vision::ClipSource>(std::move(feed), model, r.now, r.loop);
            // The callback holds the slot and not the camera, so it stays valid after the camera
            // object is gone.
            source->onPicture([slot = camera->slot](std::shared_ptr<const cv::Mat> p) { slot->add(std::move(p)); });
            camera->source = std::move(source);
        } else {
            // The camera is given a way to open its feed, not an open feed. The lambda holds
            // copies of the names, so it does not depend on the request living on. A clip, when
            // named, is taken before the device.
            auto live = vision::LiveCamera::start(
                [clip = r.clip, device = r.device](std::string& why) {
                    return clip.empty() ? vision::VideoFeed::openDevice(device, why) : vision::VideoFeed::openClip(clip, why);
                },
                r.loop, error);
            if (!live)
                return nullptr;
            auto source = std::make_unique<vision::LiveSource>(std::move(live), model);
            source->onPicture([slot = camera->slot](std::shared_ptr<const cv::Mat> p) { slot->add(std::move(p)); });
            camera->source = std::move(source);
        }
        if (!r.recordTo.empty()) {
            // The replay's tracker looks at the same pictures at the same frames.
            // The intrinsics at the size of the pictures kept: from the field of view, a portrait
            // camera's are not a landscape one's turned (the replay would scale them unevenly).
            const std::map<std::string, std::string> tags{{vision::kMarkerWidthTag, eng::trimmedDecimal(r.markerWidth, 4)}};
            // Holds a copy of the model, and works the intrinsics out only when it is called with
            // a picture size.
            auto intrinsics = [model](int width, int height) {
                return std::map<std::string, std::string>{{vision::kIntrinsicsTag, vision::CameraModel::calibrationText(model.at(width, height))}};
            };
            // Made safely here (never through a link, never a FIFO or a device), and opened by
            // FFmpeg through the descriptor, so that nothing put at the name meanwhile is written.
            std::string why;
            // Opened only after the source has started, so a camera that fails to open leaves an
            // existing clip of that name alone.
            const int fd = eng::desktop::openForWriting(r.recordTo, why);
            if (fd < 0) {
                error = r.recordTo + ": the camera's clip cannot be written: " + why;
                return nullptr;
            }
            // The /proc path names the descriptor by its number, so the descriptor must stay open
            // until this call returns. It is closed right after, before the result is tested, so
            // that a failed open does not leak it.
            auto writer = vision::ClipWriter::open(r.recordTo, tags, error, "/proc/self/fd/" + std::to_string(fd), intrinsics);
            ::close(fd);
            if (!writer)
                return nullptr;
            // From here on the source's callback finds a recorder in the slot. It runs on the
            // clock of the request, the same one that an in-step clip source is given.
            camera->slot->recorder = std::make_unique<PictureRecorder>(std::move(writer), r.now);
        }
        return camera;
    }

    std::unique_ptr<ImageTracker> roomTracker(eng::Scene& scene, PictureWait wait, std::string& error) override
    {
        auto v = roomVision(scene, waiting(wait), error);
        if (!v)
            return nullptr;
        return std::make_unique<Tracker>(nullptr, std::move(v), scene);
    }

    TrackerWork roomTrackerWork(eng::Scene& scene, PictureWait wait, std::string& error) override
    {
        // Split in two: the scene is read now, and the pictures are read and decoded when the
        // returned work is run. An empty result means that there is no work, with the reason in
        // `error`.
        std::vector<ReferenceFile> files = sceneReferenceFiles(scene, error);
        if (files.empty())
            return {};
        // The work owns the file list but holds the scene by reference, so the scene must still be
        // there when it runs.
        return [files = std::move(files), &scene, wait](std::string& why) -> std::unique_ptr<ImageTracker> {
            std::vector<vision::Reference> refs = readReferences(files, why);
            if (refs.empty())
                return nullptr;
            // The list was checked not to be empty, and its entries share the scene's one asset
            // source, so the first entry's will do for drawing the room.
            return std::make_unique<Tracker>(nullptr, roomVision(std::move(refs), *files.front().assets, waiting(wait)), scene);
        };
    }

    std::unique_ptr<ImageTracker> cameraTracker(eng::Scene& scene, std::unique_ptr<OpenCamera> opened, PictureWait wait, Backdrop backdrop,
                                                std::string& error) override
    {
        // Only a camera made by this kit can be used. A null pointer, another kind or a camera
        // already used up all end as "no camera".
        auto* camera = dynamic_cast<Camera*>(opened.get());
        if (!camera || !camera->source) {
            error = "no camera";
            return nullptr;
        }
        // The camera's width is passed and not the request's, since a clip's tag may have replaced
        // it.
        auto v = cameraVision(scene, std::move(camera->source), camera->markerWidth, waiting(wait), error);
        if (!v)
            return nullptr;
        auto t = std::make_unique<Tracker>(camera->slot, std::move(v), scene);
        // Set up before the tracker is handed out, so its user finds the backdrop there from the
        // start.
        if (backdrop == Backdrop::Kept)
            t->showPictures();
        return t;
    }
};

} // namespace

VisionKit& linkedVisionKit()
{
    // Made at the first call and shared by all callers; it belongs to the module and must not be
    // deleted.
    static Kit kit;
    return kit;
}

} // namespace runner

// C linkage keeps the symbol's name plain, so that it can be looked up by that name in the loaded
// library, and the attribute exports it even when symbols are hidden by default.
extern "C" __attribute__((visibility("default"))) runner::VisionKit* mv_vision_kit_v1()
{
    return &runner::linkedVisionKit();
}
