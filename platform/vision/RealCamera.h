#pragma once
// Real cameras as the tracker's camera sources: a clip read picture by picture at the times
// a scenario asks for (ClipSource), or a live camera, a webcam or a clip played in real time
// on its own thread (LiveSource). Neither knows where it is: its pose comes from the markers.
// capture() runs on the main thread, or for a live camera that tells its arrivals on the
// tracker's worker; the work it returns may run on the worker.
#include "platform/vision/CameraFeed.h"
#include "platform/vision/VisionAr.h"

#include <functional>
#include <memory>

namespace vision {

// The clip's pictures in step with a clock: each capture looks at the clip's newest picture
// whose time has come, once. The clip starts at the first capture (the camera is first
// looked through then, as the app starts): its picture at 0 s is that capture's; `now()` is
// any clock in seconds. At its end the clip
// stays on its last picture, or starts again (`loop`). Deterministic: a picture is decoded
// on the main thread, in order, and each one is looked at exactly when its time comes.
class ClipSource final : public CameraSource {
public:
    ClipSource(std::unique_ptr<VideoFeed> feed, CameraModel model, std::function<double()> now, bool loop);
    std::function<bool(CameraPicture&)> capture(const eng::Pose& arCamera) override;
    bool poseFromMarkers() const override { return true; }
    std::string failure() const override { return m_failure; }
    // Called with every picture handed to the tracker (BGR, shared).
    void onPicture(std::function<void(std::shared_ptr<const cv::Mat>)> f) { m_onPicture = std::move(f); }

private:
    bool readAhead();

    std::unique_ptr<VideoFeed> m_feed;
    CameraModel m_model;
    std::function<double()> m_now;
    bool m_loop;
    std::shared_ptr<cv::Mat> m_next; // decoded, its time not yet come
    double m_nextTime = 0, m_offset = 0, m_lastTime = 0;
    std::optional<double> m_start;
    bool m_ended = false;
    std::string m_failure;
    std::function<void(std::shared_ptr<const cv::Mat>)> m_onPicture;
};

// A live camera: each capture takes its newest picture when it is one not looked at yet;
// the picture is shared with the tracker and whoever shows it, not copied. It tells when a
// picture comes, so the window's tracker takes each one as it comes.
class LiveSource final : public CameraSource {
public:
    LiveSource(std::unique_ptr<LiveCamera> camera, CameraModel model) : m_camera(std::move(camera)), m_model(model) {}
    std::function<bool(CameraPicture&)> capture(const eng::Pose& arCamera) override;
    bool poseFromMarkers() const override { return true; }
    std::string failure() const override { return m_camera->failure(); }
    bool tellArrivals(std::function<void()> arrived) override
    {
        m_camera->onArrival(std::move(arrived));
        return true;
    }
    LiveCamera& camera() { return *m_camera; }
    // Called with every picture handed to the tracker (BGR, shared), on the thread that
    // captures: the worker's in the window, the main thread's when every picture is waited for.
    void onPicture(std::function<void(std::shared_ptr<const cv::Mat>)> f) { m_onPicture = std::move(f); }

private:
    std::unique_ptr<LiveCamera> m_camera;
    CameraModel m_model;
    std::uint64_t m_taken = 0;
    std::function<void(std::shared_ptr<const cv::Mat>)> m_onPicture;
};

} // namespace vision
