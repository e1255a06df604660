#pragma once
// Real cameras for the marker tracker: a clip that FFmpeg reads, or a webcam (V4L2), both
// through OpenCV's video input. A VideoFeed reads one picture at a time on whatever thread
// calls it. A LiveCamera reads a feed on a thread of its own (a clip paced at its own frame
// times, a webcam as fast as it gives pictures) and keeps only the newest picture, which is
// handed out shared, never copied. CameraModel says what the camera's intrinsics are at a
// picture's size: from a vertical field of view, or from a calibration.
#include "platform/vision/Intrinsics.h"
#include "platform/vision/placement/CameraModel.h"

#include <opencv2/core.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vision {

// The longest a camera may take to give its first picture, or between two pictures, before
// it counts as giving none.
constexpr double kCameraPatienceSeconds = 2.0;

class VideoFeed {
public:
    ~VideoFeed();
    VideoFeed(const VideoFeed&) = delete;
    VideoFeed& operator=(const VideoFeed&) = delete;

    // A video file; null with `error` set (one line, naming the file) when it cannot be read
    // or holds no picture.
    static std::unique_ptr<VideoFeed> openClip(const std::string& path, std::string& error);
    // A V4L2 device (/dev/videoN), at 1280 x 720 when it offers that, else 640 x 480; null
    // with `error` set when it is missing or cannot be opened. The first picture is not
    // waited for here.
    static std::unique_ptr<VideoFeed> openDevice(const std::string& device, std::string& error);

    // The next picture (BGR, 8 bits) and its time in seconds from the first one; false at
    // the end of a clip or when a webcam fails. Blocks until a picture comes.
    bool read(cv::Mat& bgr, double& seconds);
    // A clip starts again from its first picture; false for a webcam or when it fails.
    bool rewind();
    bool isClip() const { return m_clip; }
    // The clip's frame period (1 / frame rate), or 1/30 when it does not say.
    double framePeriod() const { return m_period; }
    const std::string& name() const { return m_name; }
    // A clip's tags (ClipWriter's), empty when it has none.
    const std::map<std::string, std::string>& tags() const { return m_tags; }

private:
    VideoFeed() = default;
    struct Impl;
    std::unique_ptr<Impl> m;
    std::string m_name;
    std::map<std::string, std::string> m_tags;
    bool m_clip = false;
    double m_period = 1.0 / 30;
    std::int64_t m_count = 0;
    double m_first = 0, m_last = -1;
};

// A feed read on its own thread. The newest picture replaces the one before: a reader that
// is slower than the camera sees only the newest.
class LiveCamera {
public:
    struct Picture {
        std::shared_ptr<const cv::Mat> bgr; // null before the first picture
        double seconds = 0;                 // the clip's time, or the time since the camera started
        std::uint64_t number = 0;           // 1 for the first picture, counting up
        std::chrono::steady_clock::time_point arrived; // when it came from the camera
    };

    // Opens the feed with `open` on the camera's thread and waits up to
    // kCameraPatienceSeconds for its first picture; null with `error` set (one line) when
    // it cannot be opened or gives no picture in time. A clip is played at its own times
    // and, at its end, stays on its last picture or starts again (`loop`).
    using Open = std::function<std::unique_ptr<VideoFeed>(std::string& error)>;
    static std::unique_ptr<LiveCamera> start(Open open, bool loop, std::string& error);
    ~LiveCamera();
    LiveCamera(const LiveCamera&) = delete;
    LiveCamera& operator=(const LiveCamera&) = delete;

    Picture latest() const;
    // `arrived` is called on the camera's thread as each new picture comes, holding the
    // camera's lock (so it must be brief and must not call the camera). Null stops the calls:
    // once this returns, none is running or will run.
    void onArrival(std::function<void()> arrived);
    // Set once the camera stopped giving pictures (a webcam unplugged, a clip that cannot be
    // read any further, nothing for kCameraPatienceSeconds); empty while it works. A clip
    // that reached its end is not a failure.
    std::string failure() const;

private:
    struct Shared;
    explicit LiveCamera(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    std::shared_ptr<Shared> m_shared;
};

// What a recorded clip says of its camera: "camera-intrinsics" (as parseCalibration reads
// it) and "marker-width" (metres).
constexpr const char* kIntrinsicsTag = "camera-intrinsics";
constexpr const char* kMarkerWidthTag = "marker-width";

} // namespace vision
