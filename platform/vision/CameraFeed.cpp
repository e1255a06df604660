#include "platform/vision/CameraFeed.h"

#include "engine/storage/ReadFile.h"

extern "C" {
#include <libavformat/avformat.h>
}
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

namespace vision {

namespace {

// OpenCV's and FFmpeg's own warnings would make a missing camera several lines of noise;
// the feed says what went wrong in one line of its own.
void quietVideoInput()
{
    // The static's initialiser runs once however many feeds are opened, even from several threads;
    // the 0 given to setenv keeps a value already set in the environment.
    static const bool once = [] {
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
        setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0); // AV_LOG_QUIET
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)once;
}

// The container's tags (OpenCV's reader does not give them).
std::map<std::string, std::string> readTags(const std::string& path)
{
    std::map<std::string, std::string> tags;
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0)
        return tags;
    // A tag the clip lacks gets no entry, so a reader can tell it from an empty one.
    for (const char* key : {kIntrinsicsTag, kMarkerWidthTag})
        if (const AVDictionaryEntry* e = av_dict_get(f->metadata, key, nullptr, 0))
            tags[key] = e->value;
    avformat_close_input(&f);
    return tags;
}

} // namespace

struct VideoFeed::Impl {
    cv::VideoCapture capture;
};

VideoFeed::~VideoFeed() = default;

std::unique_ptr<VideoFeed> VideoFeed::openClip(const std::string& path, std::string& error)
{
    quietVideoInput();
    // Said as what it is: a FIFO, /dev/null or /dev/zero is no clip, but it is there.
    std::error_code ec;
    if (std::string why = eng::readableKind(path); !why.empty() || path == "/dev/null") {
        error = path + ": " + (why.empty() ? "not a regular file (a device)" : why) + ", not a clip";
        return nullptr;
    }
    if (!std::filesystem::exists(path, ec)) {
        error = path + (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)) ? ": a symbolic link to nothing" : ": no such clip");
        return nullptr;
    }
    std::unique_ptr<VideoFeed> f(new VideoFeed);
    f->m = std::make_unique<Impl>();
    f->m_name = path;
    f->m_clip = true;
    try {
        if (!f->m->capture.open(path, cv::CAP_FFMPEG)) {
            error = path + ": not a video that FFmpeg can read";
            return nullptr;
        }
        f->m_tags = readTags(path);
        const double fps = f->m->capture.get(cv::CAP_PROP_FPS);
        if (std::isfinite(fps) && fps >= 1 && fps <= 1000)
            f->m_period = 1.0 / fps;
    } catch (const cv::Exception&) {
        error = path + ": not a video that FFmpeg can read";
        return nullptr;
    }
    return f;
}

std::unique_ptr<VideoFeed> VideoFeed::openDevice(const std::string& device, std::string& error)
{
    quietVideoInput();
    std::error_code ec;
    if (!std::filesystem::exists(device, ec)) {
        error = device + ": no such camera";
        return nullptr;
    }
    std::unique_ptr<VideoFeed> f(new VideoFeed);
    f->m = std::make_unique<Impl>();
    f->m_name = device;
    try {
        cv::VideoCapture& c = f->m->capture;
        if (!c.open(device, cv::CAP_V4L2)) {
            error = device + ": the camera cannot be opened (busy, or not a camera)";
            return nullptr;
        }
        // The larger of the two when the camera offers it; a camera that does not keeps
        // what it can nearest, and 640 x 480 is asked for then.
        c.set(cv::CAP_PROP_FRAME_WIDTH, 1280);
        c.set(cv::CAP_PROP_FRAME_HEIGHT, 720);
        // The driver may settle on another size than the one asked for, so it is read back.
        if (c.get(cv::CAP_PROP_FRAME_WIDTH) != 1280 || c.get(cv::CAP_PROP_FRAME_HEIGHT) != 720) {
            c.set(cv::CAP_PROP_FRAME_WIDTH, 640);
            c.set(cv::CAP_PROP_FRAME_HEIGHT, 480);
        }
        // Only the newest picture matters: a short queue keeps the delay down.
        c.set(cv::CAP_PROP_BUFFERSIZE, 1);
    } catch (const cv::Exception&) {
        error = device + ": the camera cannot be opened (busy, or not a camera)";
        return nullptr;
    }
    return f;
}

bool VideoFeed::read(cv::Mat& bgr, double& seconds)
{
    try {
        if (!m->capture.read(bgr) || bgr.empty())
            return false;
    } catch (const cv::Exception&) {
        return false;
    }
    if (bgr.channels() == 1)
        cv::cvtColor(bgr, bgr, cv::COLOR_GRAY2BGR);
    else if (bgr.channels() == 4)
        cv::cvtColor(bgr, bgr, cv::COLOR_BGRA2BGR);
    double t;
    if (m_clip) {
        // The clip's own time of the picture; a container that gives none (or goes back)
        // is read at its frame rate.
        t = m->capture.get(cv::CAP_PROP_POS_MSEC) / 1000.0;
        // The first picture's time becomes zero: a clip whose times are 0.08 and 0.12 gives 0 and
        // 0.04.
        if (m_count == 0)
            m_first = std::isfinite(t) ? t : 0;
        t -= m_first;
        // Times must rise. At 25 pictures a second, a time of 0 after 0.04 becomes 0.08; the first
        // picture gets 0 if its own time is not finite.
        if (!std::isfinite(t) || t <= m_last)
            t = m_count == 0 ? 0 : m_last + m_period;
    } else {
        using namespace std::chrono;
        const double now = duration<double>(steady_clock::now().time_since_epoch()).count();
        if (m_count == 0)
            m_first = now;
        t = now - m_first;
    }
    ++m_count;
    m_last = t;
    seconds = t;
    return true;
}

bool VideoFeed::rewind()
{
    if (!m_clip)
        return false;
    try {
        // Opened again rather than sought: a seek to the start is not exact in every container.
        m->capture.release();
        if (!m->capture.open(m_name, cv::CAP_FFMPEG))
            return false;
    } catch (const cv::Exception&) {
        return false;
    }
    // These make the next read treat its picture as the first: it sets m_first again, and the -1
    // lets a time of 0 pass as later than the last.
    m_count = 0;
    m_last = -1;
    return true;
}

// ---- LiveCamera ---------------------------------------------------------------------

struct LiveCamera::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    Picture latest;
    std::function<void()> arrival;
    std::string openError;
    std::string failure;
    bool opened = false, stop = false, done = false;
    bool clip = false;
    std::chrono::steady_clock::time_point arrived;
};

std::unique_ptr<LiveCamera> LiveCamera::start(Open open, bool loop, std::string& error)
{
    auto shared = std::make_shared<Shared>();
    // The thread holds the shared state, not the camera object: a camera that hangs in a
    // driver call is left behind (detached) rather than waited for.
    std::thread([shared, open = std::move(open), loop] {
        using Clock = std::chrono::steady_clock;
        std::string why;
        std::unique_ptr<VideoFeed> feed = open(why);
        {
            std::lock_guard lock(shared->mutex);
            shared->openError = why;
            shared->opened = true;
            shared->clip = feed && feed->isClip();
            if (!feed)
                shared->done = true;
        }
        shared->changed.notify_all();
        if (!feed)
            return;
        Clock::time_point start = Clock::now();
        double offset = 0, lastTime = 0;
        std::uint64_t number = 0;
        for (;;) {
            {
                std::lock_guard lock(shared->mutex);
                if (shared->stop)
                    break;
            }
            auto picture = std::make_shared<cv::Mat>();
            double t = 0;
            if (!feed->read(*picture, t)) {
                if (feed->isClip() && number > 0) {
                    if (!loop)
                        break; // stays on the last picture
                    offset = lastTime + feed->framePeriod();
                    if (feed->rewind())
                        continue;
                }
                std::lock_guard lock(shared->mutex);
                shared->failure = feed->name() + (number == 0 ? ": the camera gives no picture" : ": the camera stopped giving pictures");
                break;
            }
            t += offset;
            lastTime = t;
            // A clip's picture is shown at its own time.
            if (feed->isClip()) {
                const Clock::time_point due = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t));
                std::unique_lock lock(shared->mutex);
                if (shared->changed.wait_until(lock, due, [&] { return shared->stop; }))
                    break;
            }
            {
                std::lock_guard lock(shared->mutex);
                shared->arrived = Clock::now();
                shared->latest = {std::move(picture), t, ++number, shared->arrived};
                // Under the lock: whoever is told can stop being told and then be gone.
                if (shared->arrival)
                    shared->arrival();
            }
            shared->changed.notify_all();
        }
        std::lock_guard lock(shared->mutex);
        shared->done = true;
        shared->changed.notify_all();
    }).detach();

    std::unique_lock lock(shared->mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kCameraPatienceSeconds);
    shared->changed.wait_until(lock, deadline, [&] { return shared->latest.number > 0 || shared->done; });
    if (shared->latest.number > 0)
        return std::unique_ptr<LiveCamera>(new LiveCamera(shared));
    if (!shared->openError.empty())
        error = shared->openError;
    else if (!shared->failure.empty())
        error = shared->failure;
    else
        error = "the camera gave no picture within 2 s";
    shared->stop = true;
    lock.unlock();
    shared->changed.notify_all();
    return nullptr;
}

LiveCamera::~LiveCamera()
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->stop = true;
    m_shared->arrival = nullptr; // a camera left behind may still give a picture
    m_shared->changed.notify_all();
    // A camera in the middle of a read finishes it; one stuck in its driver is left behind.
    m_shared->changed.wait_for(lock, std::chrono::seconds(1), [this] { return m_shared->done; });
}

LiveCamera::Picture LiveCamera::latest() const
{
    std::lock_guard lock(m_shared->mutex);
    // The copy shares the pixels, so the lock is held only briefly and a reader's picture outlives
    // its replacement.
    return m_shared->latest;
}

void LiveCamera::onArrival(std::function<void()> arrived)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->arrival = std::move(arrived);
}

std::string LiveCamera::failure() const
{
    std::lock_guard lock(m_shared->mutex);
    // A recorded failure comes before the silence test below. That test leaves out clips, whose
    // pictures may be far apart, and a thread that has ended.
    if (!m_shared->failure.empty())
        return m_shared->failure;
    // A webcam that hangs in its driver says nothing: its silence is the failure.
    if (!m_shared->clip && !m_shared->done &&
        std::chrono::steady_clock::now() - m_shared->arrived > std::chrono::duration<double>(kCameraPatienceSeconds))
        return "the camera gave no picture for 2 s";
    return {};
}

} // namespace vision
