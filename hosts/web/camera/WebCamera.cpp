#include "hosts/web/camera/WebCamera.h"

#include "engine/assets/AssetSource.h"
#include "engine/scene/Scene.h"
#include "glue/vision/VisionSetup.h"
#include "hosts/web/camera/CameraPicture.h"
#include "hosts/web/camera/InstantFloor.h"
#include "hosts/web/camera/TrackerCore.h"
#include "platform/vision/VisionAr.h"

#include <optional>

namespace web {

struct WebCamera::Shared {
    CameraSettings settings;
    CameraPage page;
    vision::CameraModel model;
    std::vector<std::string> names; // the references, in the worker's order
    // The newest picture with its findings, not yet reported.
    struct Pending {
        std::uint64_t id = 0;
        std::shared_ptr<const RawPicture> picture;
        std::vector<vision::Sighting> found;
    };
    std::optional<Pending> pending;
    InstantFloor floor{1.4f};
    std::string failure;
};

namespace {

// The raw picture as the picture VisionAr hands back to be shown (it never looks into it).
struct CarriedPicture : cv::Mat {
    std::shared_ptr<const RawPicture> raw;
};

// The pictures the page hands over, each taken up once by the tracker in step 3.
class PageSource final : public vision::CameraSource {
public:
    explicit PageSource(std::shared_ptr<WebCamera::Shared> shared) : m_shared(std::move(shared)) {}
    std::function<bool(vision::CameraPicture&)> capture(const eng::Pose& arCamera) override
    {
        if (!m_shared->pending)
            return {};
        auto p = std::move(*m_shared->pending);
        m_shared->pending.reset();
        for (const vision::Sighting& s : p.found)
            if (s.seen && s.state == vision::State::Tracking)
                m_shared->floor.anchored(); // the first marker tracked holds the world from now on
        if (m_shared->page.taken)
            m_shared->page.taken(p.id);
        const vision::Intrinsics k = m_shared->model.at(p.picture->width, p.picture->height);
        return [p = std::move(p), k, arCamera](vision::CameraPicture& out) mutable {
            out.camera = k;
            out.poseKnown = false;
            out.cameraPose = arCamera;
            out.found = std::move(p.found);
            auto carried = std::make_shared<CarriedPicture>();
            carried->raw = std::move(p.picture);
            out.colour = std::move(carried);
            return true;
        };
    }
    bool poseFromMarkers() const override { return true; }
    std::string failure() const override { return m_shared->failure; }

private:
    std::shared_ptr<WebCamera::Shared> m_shared;
};

class Tracker final : public runner::ImageTracker {
public:
    Tracker(std::shared_ptr<WebCamera::Shared> shared, std::unique_ptr<vision::VisionAr> vision)
        : m_shared(std::move(shared)), m_vision(std::move(vision))
    {
        // Every picture shown comes from PageSource::capture, so is a CarriedPicture.
        m_vision->onPicture([this](std::shared_ptr<const cv::Mat> shown, const vision::Intrinsics& k) {
            m_backdrop.show(static_cast<const CarriedPicture&>(*shown).raw, k);
        });
    }
    void attach(eng::Scene& scene) override
    {
        m_shared->floor.reset();
        if (m_shared->page.reset)
            m_shared->page.reset();
        scene.addPlatformUpdate([this, &scene] { // before the tracker places the camera
            if (m_shared->floor.update(scene) && m_shared->page.floorEstimated)
                m_shared->page.floorEstimated();
        });
        m_vision->attach(scene);
        m_scene = &scene;
    }
    void submit(const eng::Pose& camera) override { m_vision->submit(camera); }
    std::vector<runner::SeenImage> poll() override
    {
        std::vector<runner::SeenImage> out;
        for (vision::WorldSighting& s : m_vision->poll())
            out.push_back({std::move(s.name), s.state, s.pose});
        return out;
    }
    bool tracking() const override
    {
        eng::ArTrackedImageManager* images = m_scene ? vision::imageTracking(*m_scene) : nullptr;
        return images && images->isActive();
    }
    std::string cameraFailure() const override { return m_shared->failure; }
    eng::draw::CameraBackground* backdrop() override { return &m_backdrop; }
    bool finish(std::string&) override { return true; }

private:
    std::shared_ptr<WebCamera::Shared> m_shared;
    CameraPicture m_backdrop; // outlives the tracker, which shows pictures on it
    std::unique_ptr<vision::VisionAr> m_vision;
    eng::Scene* m_scene = nullptr;
};

} // namespace

WebCamera::WebCamera(CameraSettings settings, CameraPage page) : m_shared(std::make_shared<Shared>())
{
    m_shared->settings = settings;
    m_shared->page = std::move(page);
    m_shared->model.verticalFov = settings.verticalFov;
    if (!settings.calibration.empty())
        m_shared->model.calibrated = vision::CameraModel::parseCalibration(settings.calibration);
    m_shared->floor = InstantFloor(settings.floorBelow);
}

WebCamera::~WebCamera() = default;

std::unique_ptr<runner::ImageTracker> WebCamera::tracker(eng::Scene& scene, std::string& error)
{
    const std::vector<runner::ReferenceFile> files = runner::sceneReferenceFiles(scene, error);
    if (files.empty())
        return nullptr;
    auto vision = runner::cameraVision(scene, std::make_unique<PageSource>(m_shared), m_shared->settings.markerWidth, vision::Waiting::EveryPicture, error);
    if (!vision)
        return nullptr;
    m_shared->names.clear();
    for (const runner::ReferenceFile& f : files) {
        m_shared->names.push_back(f.name);
        std::string why;
        if (auto bytes = f.assets->read(f.picture, eng::kMaxAssetBytes, why); bytes && m_shared->page.reference)
            m_shared->page.reference(f.name, *bytes, m_shared->settings.markerWidth);
    }
    return std::make_unique<Tracker>(m_shared, std::move(vision));
}

void WebCamera::picture(std::uint64_t id, PixelFormat format, int width, int height, std::span<const std::uint8_t> bytes, std::span<const double> found)
{
    Shared::Pending p;
    p.id = id;
    if (width <= 0 || height <= 0 || !unflatten(found, m_shared->names, p.found))
        return;
    auto raw = std::make_shared<RawPicture>();
    raw->format = format;
    raw->width = width;
    raw->height = height;
    raw->bytes.assign(bytes.begin(), bytes.end());
    p.picture = std::move(raw);
    m_shared->pending = std::move(p);
}

vision::Intrinsics WebCamera::intrinsics(int width, int height) const { return m_shared->model.at(width, height); }

void WebCamera::orientation(double alpha, double beta, double gamma) { m_shared->floor.orientation(alpha, beta, gamma); }

void WebCamera::failed(std::string why)
{
    m_failure = why;
    m_shared->failure = std::move(why);
}

} // namespace web
