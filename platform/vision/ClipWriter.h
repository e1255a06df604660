#pragma once
// Writes a camera's pictures as a clip with their own times: grey, losslessly compressed
// (FFV1 in Matroska, times in milliseconds), so that the tracker finds in the clip exactly
// the pictures it looked at when they were recorded. The pictures are shared, not copied:
// add() only queues them, and a thread of the writer's own converts and encodes them.
// add() and finish() from one thread.
#include <opencv2/core.hpp>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vision {

class ClipWriter {
public:
    // Null with `error` set when the file cannot be written. `tags` are kept in the clip (the
    // camera's intrinsics and the markers' width, for whoever plays it); `sizedTags` too, made
    // for the size of the clip's pictures when the first one comes (intrinsics at that size).
    // `openAt` is where the file is opened, when that is not `path` (which messages name): a
    // caller that made the file safely itself hands its descriptor's /proc/self/fd name.
    using SizedTags = std::function<std::map<std::string, std::string>(int width, int height)>;
    static std::unique_ptr<ClipWriter> open(const std::string& path, const std::map<std::string, std::string>& tags, std::string& error,
                                            const std::string& openAt = {}, SizedTags sizedTags = {});
    ~ClipWriter();
    ClipWriter(const ClipWriter&) = delete;
    ClipWriter& operator=(const ClipWriter&) = delete;

    // A BGR picture at `milliseconds` from the clip's start (later than the one before). The
    // first picture sets the clip's size; a picture of another size is left out.
    void add(std::shared_ptr<const cv::Mat> bgr, std::int64_t milliseconds);
    // Writes what is queued and closes the file; false with `error` set when writing failed.
    bool finish(std::string& error);

private:
    ClipWriter() = default;
    void work();
    bool encode(const cv::Mat& bgr, std::int64_t ms);
    bool start(int width, int height);
    bool drain(bool flush);

    struct Av;
    std::unique_ptr<Av> m_av;
    std::string m_path;
    SizedTags m_sizedTags;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::pair<std::shared_ptr<const cv::Mat>, std::int64_t>> m_queue;
    bool m_closing = false;
    std::string m_error;
    int m_width = 0, m_height = 0;
    std::int64_t m_lastMs = -1;
    bool m_finished = false;
    std::thread m_thread;
};

} // namespace vision
