/*
 * Turns clip and live pictures into deferred work for the tracker: capture() picks a picture, and
 * the function it returns makes the grey copy when run. The clip source keeps one picture decoded
 * ahead, so its time can be checked against the clock before it is handed out. Both sources return
 * an empty function when nothing new is due.
 */
#include "platform/vision/RealCamera.h"

#include <opencv2/imgproc.hpp>

namespace vision {

namespace {

std::function<bool(CameraPicture&)> pictureWork(std::shared_ptr<const cv::Mat> bgr, Intrinsics k, const eng::Pose& arCamera)
{
    return [bgr = std::move(bgr), k, arCamera](CameraPicture& p) {
        cv::cvtColor(*bgr, p.grey, cv::COLOR_BGR2GRAY);
        p.camera = k;
        p.cameraPose = arCamera;
        p.poseKnown = false;
        p.colour = bgr;
        return !p.grey.empty();
    };
}

} // namespace

ClipSource::ClipSource(std::unique_ptr<VideoFeed> feed, CameraModel model, std::function<double()> now, bool loop)
    : m_feed(std::move(feed)), m_model(model), m_now(std::move(now)), m_loop(loop)
{
    readAhead();
}

bool ClipSource::readAhead()
{
    // A fresh Mat each time, since the previous one may still be shared with the tracker or a
    // viewer.
    auto next = std::make_shared<cv::Mat>();
    double t = 0;
    if (m_feed->read(*next, t)) {
        m_next = std::move(next);
        m_nextTime = t + m_offset;
        m_lastTime = m_nextTime;
        return true;
    }
    m_next.reset();
    if (m_loop && m_feed->rewind() && m_feed->read(*next, t)) {
        // Keeps times rising across loops: a last picture at 9.96 s and a 0.04 s period put the
        // next round's 0 s at 10 s.
        m_offset = m_lastTime + m_feed->framePeriod();
        m_next = std::move(next);
        m_nextTime = t + m_offset;
        m_lastTime = m_nextTime;
        return true;
    }
    m_ended = true;
    return false;
}

std::function<bool(CameraPicture&)> ClipSource::capture(const eng::Pose& arCamera)
{
    if (!m_start)
        m_start = m_now();
    // The tiny margin keeps rounding from delaying a picture due exactly now.
    const double now = m_now() - *m_start + 1e-9;
    std::shared_ptr<cv::Mat> due;
    // Pictures whose time passed while an older one was due are skipped, as a camera's are.
    while (m_next && m_nextTime <= now) {
        due = std::move(m_next);
        readAhead();
    }
    if (!due)
        return {};
    if (m_onPicture)
        m_onPicture(due);
    // Read before the move below empties the pointer.
    const Intrinsics k = m_model.at(due->cols, due->rows);
    return pictureWork(std::move(due), k, arCamera);
}

std::function<bool(CameraPicture&)> LiveSource::capture(const eng::Pose& arCamera)
{
    LiveCamera::Picture p = m_camera->latest();
    // m_taken starts at 0, so a picture numbered 0 counts as already taken.
    if (!p.bgr || p.number == m_taken)
        return {};
    m_taken = p.number;
    if (m_onPicture)
        m_onPicture(p.bgr);
    const Intrinsics k = m_model.at(p.bgr->cols, p.bgr->rows);
    return pictureWork(std::move(p.bgr), k, arCamera);
}

} // namespace vision
