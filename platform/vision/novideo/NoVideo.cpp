// The tracker's video input and clip writing in a build without FFmpeg (the WebAssembly one):
// no clip or webcam opens and no clip is written, each refusal saying why in one line. The
// pictures of the simulated room need neither.
#include "platform/vision/CameraFeed.h"
#include "platform/vision/ClipWriter.h"

// The feed's counters are the FFmpeg reader's; with every member defined here and none of them
// reading them, clang would say they are unused.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wunused-private-field"
#endif

namespace vision {

namespace {
const char* const kNoVideo = "this build reads and writes no video (it has no FFmpeg)";
}

struct VideoFeed::Impl {};

VideoFeed::~VideoFeed() = default;

std::unique_ptr<VideoFeed> VideoFeed::openClip(const std::string& path, std::string& error)
{
    error = path + ": " + kNoVideo;
    return nullptr;
}

std::unique_ptr<VideoFeed> VideoFeed::openDevice(const std::string& device, std::string& error)
{
    error = device + ": " + kNoVideo;
    return nullptr;
}

bool VideoFeed::read(cv::Mat&, double&) { return false; }
bool VideoFeed::rewind() { return false; }

struct LiveCamera::Shared {};

std::unique_ptr<LiveCamera> LiveCamera::start(Open, bool, std::string& error)
{
    error = kNoVideo;
    return nullptr;
}

LiveCamera::~LiveCamera() = default;
LiveCamera::Picture LiveCamera::latest() const { return {}; }
void LiveCamera::onArrival(std::function<void()>) {}
std::string LiveCamera::failure() const { return kNoVideo; }

struct ClipWriter::Av {};

std::unique_ptr<ClipWriter> ClipWriter::open(const std::string& path, const std::map<std::string, std::string>&, std::string& error,
                                             const std::string&, SizedTags)
{
    error = path + ": " + kNoVideo;
    return nullptr;
}

ClipWriter::~ClipWriter() = default;
void ClipWriter::add(std::shared_ptr<const cv::Mat>, std::int64_t) {}
bool ClipWriter::finish(std::string& error)
{
    error = kNoVideo;
    return false;
}

} // namespace vision
