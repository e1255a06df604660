// The browser's camera on the page's side: a picture handed over with what the worker's
// tracker found in it (as numbers) is reported into the scene as the desktop's camera
// reports, the camera placed from the marker and the picture shown behind; findings that do
// not read are dropped; without a marker the phone's orientation turns the camera and gives
// an instant floor below it.
#include "engine/ar/ArComponents.h"
#include "engine/scene/Camera.h"
#include "hosts/web/camera/CameraPicture.h"
#include "hosts/web/camera/InstantFloor.h"
#include "hosts/web/camera/TrackerCore.h"
#include "hosts/web/camera/WebCamera.h"
#include "platform/draw/CameraBackground.h"
#include "tests/unit/support/TestWorld.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>


namespace {

const std::string kMarkers = std::string(MV_SOURCE_DIR) + "/scene/assets/markers/";
const char* kScene = R"({"objects": [
  {"name": "AR", "components": [{"type": "ArPlaneManager"}, {"type": "ArTrackedImageManager"}],
   "children": [{"name": "AR Camera", "localPosition": [0, 1.4, 0], "components": [{"type": "Camera", "isMain": true}]}]},
  {"name": "Reference Images", "components": [{"type": "ArReferenceImageLibrary", "names": ["Marker01", "Marker03"],
   "images": ["assets/markers/Marker01.png", "assets/markers/Marker03.png"]}]}]})";

// Marker03 300 px wide on grey in a 1280 x 720 picture, as the browser test's fake camera has it.
cv::Mat cameraPicture()
{
    cv::Mat grey(720, 1280, CV_8U, cv::Scalar(128));
    cv::Mat marker = cv::imread(kMarkers + "Marker03.png", cv::IMREAD_GRAYSCALE), scaled;
    cv::resize(marker, scaled, {300, 300}, 0, 0, cv::INTER_AREA);
    scaled.copyTo(grey(cv::Rect(490, 210, 300, 300)));
    return grey;
}

struct WebCameraTest : ::testing::Test {
    TestWorld world;
    web::CameraSettings settings; // a derived fixture's constructor may set them
    std::vector<std::string> handed;
    std::vector<double> widths;
    std::vector<std::uint64_t> taken;
    int resets = 0, floorsEstimated = 0;
    std::unique_ptr<web::WebCamera> camera;
    std::unique_ptr<runner::ImageTracker> tracker;
    eng::ArTrackedImageManager* images = nullptr;
    eng::ArPlaneManager* planes = nullptr;
    eng::Camera* cam = nullptr;
    web::TrackerCore worker; // the worker's tracker, here

    void SetUp() override
    {
        ASSERT_TRUE(world.loadJson(kScene).ok);
        world.scene->root().forEach([&](eng::SceneObject& o) {
            if (!images)
                images = o.get<eng::ArTrackedImageManager>();
            if (!planes)
                planes = o.get<eng::ArPlaneManager>();
        });
        cam = world.scene->mainCamera();
        ASSERT_TRUE(images && planes && cam);
        web::CameraPage page;
        page.reference = [this](const std::string& name, std::span<const std::uint8_t> bytes, double width) {
            handed.push_back(name);
            widths.push_back(width);
            EXPECT_TRUE(worker.addReference(name, bytes, width));
        };
        page.reset = [this] { ++resets; };
        page.taken = [this](std::uint64_t id) { taken.push_back(id); };
        page.floorEstimated = [this] { ++floorsEstimated; };
        camera = std::make_unique<web::WebCamera>(settings, std::move(page));
        std::string error;
        tracker = camera->tracker(*world.scene, error);
        ASSERT_TRUE(tracker) << error;
        tracker->attach(*world.scene);
        planes->setEnabled(false);
    }

    void trackImages()
    {
        eng::SceneObject* lib = world.scene->root().findChild("Reference Images");
        images->referenceLibrary = images->createRuntimeLibrary(*lib->get<eng::ArReferenceImageLibrary>());
        images->setEnabled(true);
    }

    // The picture as I420 (grey chroma) with what the worker's tracker finds in it.
    void hand(std::uint64_t id, const cv::Mat& grey)
    {
        const std::vector<double>& found = worker.track(grey.data, grey.cols, grey.rows, int(grey.step[0]), camera->intrinsics(grey.cols, grey.rows));
        std::vector<std::uint8_t> bytes(grey.data, grey.data + grey.total());
        bytes.resize(bytes.size() * 3 / 2, 128);
        camera->picture(id, web::PixelFormat::I420, grey.cols, grey.rows, bytes, found);
    }
};

TEST_F(WebCameraTest, APictureAndItsFindingsAreReportedAsTheDesktopCameraReportsThem)
{
    EXPECT_EQ(handed, (std::vector<std::string>{"Marker01", "Marker03"})); // in the order the numbers name them
    EXPECT_EQ(resets, 1);
    trackImages();
    world.frames(1); // a real camera is not looked through before the app's first frame
    const std::uint64_t before = tracker->backdrop()->version();
    hand(7, cameraPicture());
    world.frames(1);
    EXPECT_EQ(taken, std::vector<std::uint64_t>{7});
    ASSERT_EQ(images->trackables().size(), 1u);
    const eng::ArTrackedImage* seen = images->trackables()[0];
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->referenceName, "Marker03");
    EXPECT_EQ(seen->trackingState, eng::TrackingState::Tracking);
    // The camera is placed from the marker, a 0.15 m print 300 px wide of 720 at 60 degrees:
    // 0.31 m away. Its content is made for the room's 0.30 m marker, so it is reported where
    // that marker would look the same, twice as far along the line of sight.
    const float distance = eng::length(seen->object().position() - cam->object().position());
    EXPECT_NEAR(distance, 0.30 * 623.5 / 300, 0.04);
    EXPECT_GT(tracker->backdrop()->version(), before);
    // No new picture: nothing is taken, nothing more is reported.
    world.frames(2);
    EXPECT_EQ(taken.size(), 1u);
}

TEST_F(WebCameraTest, FindingsThatDoNotReadAreDropped)
{
    trackImages();
    world.frames(1);
    vision::Sighting marker03;
    marker03.name = "Marker03";
    marker03.state = vision::State::Tracking;
    const std::vector<double> good = web::flatten({marker03}, {{"Marker01", {}, 0.15}, {"Marker03", {}, 0.15}});
    std::vector<double> cut(good.begin(), good.end() - 1), stranger = good, badState = good;
    stranger[0] = 2; // a third reference, which the page never handed over
    badState[1] = 3;
    const std::vector<std::uint8_t> picture(16 * 16 * 3 / 2, 128);
    for (const auto& numbers : {cut, stranger, badState}) {
        camera->picture(1, web::PixelFormat::I420, 16, 16, picture, numbers);
        world.frames(1);
    }
    EXPECT_TRUE(taken.empty());
    EXPECT_TRUE(images->trackables().empty());
}

TEST_F(WebCameraTest, WithoutAMarkerThePhonesOrientationTurnsTheCameraAndGivesAFloor)
{
    // Upright, the camera looks level; flat on its back, it looks down.
    const eng::Vec3 ahead = web::cameraRotation(0, 90, 0) * eng::Vec3{0, 0, 1};
    EXPECT_NEAR(ahead.y, 0, 1e-5);
    EXPECT_NEAR(eng::length(ahead), 1, 1e-5);
    EXPECT_NEAR((web::cameraRotation(0, 0, 0) * eng::Vec3{0, 0, 1}).y, -1, 1e-5);
    EXPECT_NEAR((web::cameraRotation(30, 45, 0) * eng::Vec3{0, 1, 0}).y, std::cos(45 * eng::kDegToRad), 1e-5);

    camera->orientation(0, 60, 0);
    world.frames(1);
    EXPECT_EQ(planes->plane(web::kInstantFloorId), nullptr); // plane finding is off
    EXPECT_NEAR((cam->object().rotation() * eng::Vec3{0, 0, 1}).y, -std::sin(30 * eng::kDegToRad), 1e-4);
    planes->setEnabled(true);
    world.frames(1);
    eng::SceneObject* floor = planes->plane(web::kInstantFloorId);
    ASSERT_TRUE(floor);
    EXPECT_NEAR(floor->position().y, cam->object().position().y - 1.4f, 1e-5);
    world.frames(1);
    EXPECT_EQ(floorsEstimated, 1); // the page's help told once

    // A marker seen places the camera from then on: the orientation no longer turns it.
    trackImages();
    hand(1, cameraPicture());
    world.frames(1);
    const eng::Quat placed = cam->object().rotation();
    camera->orientation(0, 0, 0);
    world.frames(1);
    EXPECT_LT(eng::angleBetween(placed, cam->object().rotation()), 1e-3f);
}

// The page's settings as the host reads them: each good value set, each bad one refused with
// a line naming it and nothing set.
TEST(WebCameraSettingsTest, EachSettingIsCheckedAsTheDesktopChecksIt)
{
    struct Case {
        const char* key;
        const char* value;
        bool ok;
    };
    const Case cases[] = {
        {"fov", "45", true}, {"fov", "0.5", false}, {"fov", "180", false}, {"fov", "wide", false}, {"fov", "", false},
        {"camera-calibration", "1920 1080 1500 1500 960 540", true}, {"camera-calibration", "1920 1080 1500 1500 960", false},
        {"camera-calibration", "1920 1080 1500 1500 2000 540", false}, {"camera-calibration", "1920 1080 -1 1500 960 540", false},
        {"marker-width", "0.1", true}, {"marker-width", "0", false}, {"marker-width", "6", false}, {"marker-width", "nan", false},
        {"floor-height", "1.1", true}, {"floor-height", "0", false}, {"floor-height", "-1.4", false}, {"floor-height", "inf", false},
        {"floor-below", "1", false},
    };
    for (const Case& c : cases) {
        web::CameraSettings s;
        const std::string why = web::applyCameraSetting(s, c.key, c.value);
        EXPECT_EQ(why.empty(), c.ok) << c.key << " = " << c.value << ": " << why;
        if (!c.ok) {
            EXPECT_NE(why.find(c.key), std::string::npos) << why;
            EXPECT_EQ(s.verticalFov, 60);
            EXPECT_EQ(s.markerWidth, 0.15);
            EXPECT_EQ(s.floorBelow, 1.4f);
            EXPECT_TRUE(s.calibration.empty());
        }
    }
    web::CameraSettings s;
    for (const Case& c : cases) {
        if (c.ok) {
            EXPECT_EQ(web::applyCameraSetting(s, c.key, c.value), "");
        }
    }
    EXPECT_EQ(s.verticalFov, 45);
    EXPECT_EQ(s.calibration, "1920 1080 1500 1500 960 540");
    EXPECT_EQ(s.markerWidth, 0.1);
    EXPECT_EQ(s.floorBelow, 1.1f);
    // The field of view gives the intrinsics while no calibration is set.
    s.calibration.clear();
    const vision::Intrinsics k = web::WebCamera(s, {}).intrinsics(1280, 720);
    EXPECT_NEAR(k.fy, 360 / std::tan(22.5 * 3.14159265358979 / 180), 1e-6);
    EXPECT_EQ(k.cx, 640);
}

// Settings other than the defaults reach the worker's tracker and the placement: the
// calibration (scaled to the picture) is the intrinsics the worker tracks with, the marker
// width the one it is handed, and the instant floor is as far below the phone as set.
struct WebCameraWithSettingsTest : WebCameraTest {
    WebCameraWithSettingsTest()
    {
        settings.calibration = "1920 1080 1500 1500 960 540";
        settings.verticalFov = 20; // not used: calibrated
        settings.markerWidth = 0.1;
        settings.floorBelow = 1.1f;
    }
};

TEST_F(WebCameraWithSettingsTest, TheCalibrationTheMarkerWidthAndTheFloorHeightAreUsed)
{
    const vision::Intrinsics k = camera->intrinsics(1280, 720);
    EXPECT_EQ(k.fx, 1000);
    EXPECT_EQ(k.fy, 1000);
    EXPECT_EQ(k.cx, 640);
    EXPECT_EQ(widths, (std::vector<double>{0.1, 0.1}));
    trackImages();
    world.frames(1);
    hand(1, cameraPicture());
    world.frames(1);
    ASSERT_EQ(images->trackables().size(), 1u);
    // 300 px wide at a focal length of 1000 px: the 0.1 m print is a third of a metre away, and
    // reported where the 0.3 m marker its content is made for would look the same.
    EXPECT_NEAR(eng::length(images->trackables()[0]->object().position() - cam->object().position()), 0.3 * 1000 / 300, 0.03);
}

TEST_F(WebCameraWithSettingsTest, TheInstantFloorIsAsFarBelowAsSet)
{
    camera->orientation(0, 60, 0);
    planes->setEnabled(true);
    world.frames(1);
    eng::SceneObject* floor = planes->plane(web::kInstantFloorId);
    ASSERT_TRUE(floor);
    EXPECT_NEAR(floor->position().y, cam->object().position().y - 1.1f, 1e-5);
}

TEST(WebCameraPictureTest, TheBackdropPaintsEachCameraLayout)
{
    // Y 235 with neutral chroma is white in both YUV layouts; RGBA is taken as it is. A 4 x 4
    // picture covers an 8 x 8 screen.
    std::vector<std::uint8_t> yuv(4 * 4 * 3 / 2, 128);
    std::fill_n(yuv.begin(), 16, 235);
    std::vector<std::uint8_t> rgba(4 * 4 * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        rgba[i] = 200, rgba[i + 1] = 100, rgba[i + 2] = 50, rgba[i + 3] = 255;
    struct Case {
        web::PixelFormat format;
        std::vector<std::uint8_t> bytes;
        std::uint32_t want;
    };
    for (const Case& c : {Case{web::PixelFormat::I420, yuv, 0xFFFFFFFFu}, Case{web::PixelFormat::NV12, yuv, 0xFFFFFFFFu},
                          Case{web::PixelFormat::RGBA, rgba, 0xFFC86432u}}) {
        web::CameraPicture backdrop;
        auto raw = std::make_shared<web::RawPicture>();
        raw->format = c.format;
        raw->width = raw->height = 4;
        raw->bytes = c.bytes;
        backdrop.show(raw, vision::Intrinsics::fromVerticalFov(4, 4, 60));
        std::vector<std::uint32_t> screen(64);
        backdrop.paint({}, 8, 8, {screen.data(), 8, 8, 8});
        for (std::uint32_t px : screen)
            ASSERT_EQ(px, c.want) << int(c.format);
        EXPECT_EQ(backdrop.version(), 1u);
    }
}

} // namespace
