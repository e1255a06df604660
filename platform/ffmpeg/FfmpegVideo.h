#pragma once
// Video media decoded with FFmpeg: local files and HTTP(S) streams (a stream that stops
// before its end, a stall or a server gone, fails; it is not taken for the end). Each medium decodes on a
// worker thread of its own, and converts on a second one, into a small bounded queue of RGB pictures
// (rows bottom-up, the texture's order), which the player takes
// on the main thread (frame step 3); sound goes to an attached audio sink. Sources are
// untrusted: a missing, truncated or corrupt file, a stream without video or a server that
// stalls ends in MediaStatus::Failed, every network read has a deadline, picture sizes are
// capped, and releasing a medium never waits for its worker (the service joins workers that
// have finished, and the rest when the service and its last medium are gone). The runner
// owns the service.
#include "engine/media/VideoBackend.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace eng::ffmpeg {

struct FfmpegOptions {
    int decoderThreads = 1;                           // libavcodec's, per medium (the conversion has its own)
    std::chrono::milliseconds prepareTimeout{10'000}; // opening and the first picture
    std::chrono::milliseconds readTimeout{5'000};     // any later read or seek that stalls
    std::size_t queueFrames = 3;                      // decoded pictures waiting per medium
    int maxSide = 4096;                               // larger pictures are not shown
    long maxPixels = 1920L * 1088L;
    // HTTPS streams are played only from a server whose certificate is trusted: the system's
    // certificates, and those in this PEM file besides (empty: the system's only).
    std::string caFile;
};

class FfmpegVideoService final : public VideoService {
public:
    explicit FfmpegVideoService(FfmpegOptions options = {});
    ~FfmpegVideoService() override;
    FfmpegVideoService(const FfmpegVideoService&) = delete;
    FfmpegVideoService& operator=(const FfmpegVideoService&) = delete;

    // Media opened from now on hand their sound to `sink` (null: sound is not decoded).
    void setAudioSink(VideoAudioSink* sink) { m_sink = sink; }

    std::unique_ptr<VideoMedia> open(const std::string& location) override;

    struct Impl;

private:
    const FfmpegOptions m_options;
    VideoAudioSink* m_sink = nullptr;
    std::shared_ptr<Impl> m_impl; // also held by every medium it opened
};

} // namespace eng::ffmpeg
