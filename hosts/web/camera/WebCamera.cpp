#include "hosts/web/camera/WebCamera.h"

#include "engine/assets/AssetSource.h"
#include "engine/scene/Scene.h"
#include "glue/vision/ReferenceFiles.h"
#include "hosts/web/camera/CameraPicture.h"
#include "hosts/web/camera/Findings.h"
#include "hosts/web/camera/InstantFloor.h"
#include "platform/vision/placement/CameraModel.h"
#include "platform/vision/placement/MarkerPlacement.h"

#include <optional>

namespace web {

struct WebCamera::Shared {
    CameraSettings settings;
    CameraPage page;
    vision::CameraModel model;
    std::vector<std::string> names; // the references, in the worker's order
    std::vector<double> toDesign;   // by the same index: the width the content was made for over the print's
    // The newest picture with its findings, not yet reported.
    struct Pending {
        std::uint64_t id = 0;
        std::shared_ptr<const RawPicture> picture;
        std::vector<vision::Found> found;
    };
    std::optional<Pending> pending;
    InstantFloor floor{1.4f};
    std::string failure;
};

namespace {

// The pictures the page hands over with what the worker found in them, each taken up once
// in step 3 and placed at once (nothing is looked at here).
class PageLooker final : public vision::PictureLooker {
public:
    PageLooker(std::shared_ptr<WebCamera::Shared> shared, vision::MarkerPlacement& placement)
        : m_shared(std::move(shared)), m_placement(placement)
    {
    }
    void submit(const eng::Pose& arCamera) override
    {
        if (!m_shared->pending)
            return;
        auto p = std::move(*m_shared->pending);
        m_shared->pending.reset();
        for (const vision::Found& s : p.found)
            if (s.seen && s.state == eng::TrackingState::Tracking)
                m_shared->floor.anchored(); // the first marker tracked holds the world from now on
        if (m_shared->page.taken)
            m_shared->page.taken(p.id);
        vision::Findings in;
        in.camera = m_shared->model.at(p.picture->width, p.picture->height);
        in.poseKnown = false;
        in.cameraPose = arCamera;
        in.found = std::move(p.found);
        in.picture = std::move(p.picture);
        m_placed.push_back(m_placement.place(std::move(in)));
    }
    std::vector<vision::Placed> takePlaced() override { return std::exchange(m_placed, {}); }
    bool poseFromMarkers() const override { return true; }

private:
    std::shared_ptr<WebCamera::Shared> m_shared;
    vision::MarkerPlacement& m_placement;
    std::vector<vision::Placed> m_placed;
};

class Tracker final : public runner::ImageTracker {
public:
    Tracker(std::shared_ptr<WebCamera::Shared> shared)
        : m_shared(std::move(shared)), m_placement(m_shared->names, m_shared->toDesign), m_looker(m_shared, m_placement)
    {
        // Every picture placed is a RawPicture from the page (PageLooker::submit).
        m_placement.onPicture([this](std::shared_ptr<const void> shown, const vision::Intrinsics& k) {
            m_backdrop.show(std::static_pointer_cast<const RawPicture>(std::move(shown)), k);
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
        m_placement.attach(scene, m_looker);
        m_scene = &scene;
    }
    void submit(const eng::Pose& camera) override { m_looker.submit(camera); }
    std::vector<runner::SeenImage> poll() override
    {
        std::vector<runner::SeenImage> out;
        for (vision::WorldSighting& s : m_placement.report(m_looker.takePlaced()).images)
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
    CameraPicture m_backdrop; // outlives the placement, which shows pictures on it
    vision::MarkerPlacement m_placement;
    PageLooker m_looker;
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
    // The worker decodes the pictures: one that does not is said there, as the desktop's
    // tracker would refuse it.
    std::vector<std::optional<std::vector<std::uint8_t>>> pictures;
    for (const runner::ReferenceFile& f : files) {
        std::string why;
        pictures.push_back(f.assets->read(f.picture, eng::kMaxAssetBytes, why));
        if (!pictures.back()) {
            error = "cannot read the reference picture " + f.picture + ": " + why;
            return nullptr;
        }
    }
    m_shared->names.clear();
    m_shared->toDesign.clear();
    for (std::size_t i = 0; i < files.size(); ++i) {
        m_shared->names.push_back(files[i].name);
        // The scene's content is made for its markers as wide as the room has them.
        m_shared->toDesign.push_back(files[i].widthMetres / m_shared->settings.markerWidth);
        if (m_shared->page.reference)
            m_shared->page.reference(files[i].name, *pictures[i], m_shared->settings.markerWidth);
    }
    return std::make_unique<Tracker>(m_shared);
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
