// The window's tracker with a real camera: a picture is looked at when the camera gives it,
// not when the next frame asks, and the tracker goes away cleanly while the camera plays.
#include "platform/vision/RealCamera.h"
#include "platform/vision/VisionAr.h"
#include "tests/unit/support/MarkerClip.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

const std::string kMarkers = std::string(MV_SOURCE_DIR) + "/scene/assets/markers/";

std::vector<vision::Reference> references()
{
    return {{"Marker03", cv::imread(kMarkers + "Marker03.png", cv::IMREAD_GRAYSCALE), 0.15}};
}

// A camera whose pictures the test hands over, telling the tracker as a live camera does.
class HandedCamera final : public vision::CameraSource {
public:
    std::function<bool(vision::CameraPicture&)> capture(const eng::Pose&) override
    {
        std::lock_guard lock(m_mutex);
        if (!m_fresh)
            return {};
        ++captures;
        return [bgr = std::exchange(m_fresh, nullptr)](vision::CameraPicture& p) {
            cv::cvtColor(*bgr, p.grey, cv::COLOR_BGR2GRAY);
            p.camera = vision::Intrinsics::fromVerticalFov(bgr->cols, bgr->rows, 60);
            p.poseKnown = false;
            p.colour = bgr;
            return true;
        };
    }
    bool poseFromMarkers() const override { return true; }
    bool tellArrivals(std::function<void()> arrived) override
    {
        std::lock_guard lock(m_mutex);
        m_arrived = std::move(arrived);
        return true;
    }
    std::shared_ptr<const cv::Mat> give()
    {
        auto bgr = std::make_shared<const cv::Mat>(48, 64, CV_8UC3, cv::Scalar(120, 120, 120));
        std::lock_guard lock(m_mutex);
        m_fresh = bgr;
        if (m_arrived)
            m_arrived();
        return bgr;
    }
    int captures = 0; // under m_mutex

private:
    std::mutex m_mutex;
    std::shared_ptr<const cv::Mat> m_fresh;
    std::function<void()> m_arrived;
};

// The newest picture reported within a generous bound, polling as frames would.
vision::VisionAr::Report reportWithPicture(vision::VisionAr& ar)
{
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    vision::VisionAr::Report r;
    while (!(r = ar.pollReport()).picture && std::chrono::steady_clock::now() < give)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return r;
}

TEST(CameraWorkerTest, APictureIsLookedAtWhenItComesWithoutAFurtherSubmit)
{
    auto owned = std::make_unique<HandedCamera>();
    HandedCamera& camera = *owned;
    vision::VisionAr ar(references(), std::move(owned), vision::Waiting::Never);

    // A picture that came before any frame asked waits for the first ask, then is looked at.
    const auto before = camera.give();
    ar.submit({});
    EXPECT_EQ(reportWithPicture(ar).picture, before);

    // Asked for first: the picture is taken as it comes, with no submit after it.
    ar.submit({});
    const auto after = camera.give();
    EXPECT_EQ(reportWithPicture(ar).picture, after);
    EXPECT_EQ(ar.stats().pictures, 2u);
}

// A clip played as a webcam gives its pictures: the marker is found in them with one frame's
// ask, and the tracker is destroyed while the camera's thread is still giving pictures.
TEST(CameraWorkerTest, ALiveCameraIsTrackedAsItPlaysAndLeftCleanly)
{
    const std::string clip = (std::filesystem::temp_directory_path() / ("mv-worker-" + std::to_string(::getpid()) + ".avi")).string();
    testclip::ClipSpec spec;
    spec.markerPicture = kMarkers + "Marker03.png";
    spec.fps = 30;
    spec.frames = 15;
    spec.pose = [](int, double) { return testclip::MarkerPose{}; };
    ASSERT_TRUE(testclip::makeClip(spec, clip));
    std::string error;
    auto live = vision::LiveCamera::start([&](std::string& why) { return vision::VideoFeed::openClip(clip, why); }, true, error);
    ASSERT_TRUE(live) << error;
    {
        vision::VisionAr ar(references(), std::make_unique<vision::LiveSource>(std::move(live), vision::CameraModel{}),
                            vision::Waiting::Never);
        ar.submit({});
        const vision::VisionAr::Report r = reportWithPicture(ar);
        ASSERT_TRUE(r.picture);
        ASSERT_EQ(r.images.size(), 1u);
        EXPECT_EQ(r.images[0].state, eng::TrackingState::Tracking);
        EXPECT_TRUE(r.camera);
        for (int i = 0; i < 5; ++i) // more asks, so the worker is busy as the tracker goes
            ar.submit({});
    }
    std::filesystem::remove(clip);
}

} // namespace
