// The FFmpeg module's entry point (libmv_ffmpeg.so): the decoder as the engine's video
// service. The caller owns what it returns.
#include "platform/ffmpeg/FfmpegVideo.h"

// `caFile`: certificates trusted for HTTPS streams (may be null or empty: the system's).
extern "C" __attribute__((visibility("default"))) eng::VideoService* mv_ffmpeg_video_service_v2(eng::VideoAudioSink* sink, const char* caFile)
{
    try {
        eng::ffmpeg::FfmpegOptions options;
        options.caFile = caFile ? caFile : "";
        auto service = std::make_unique<eng::ffmpeg::FfmpegVideoService>(options);
        service->setAudioSink(sink);
        return service.release();
    } catch (...) {
        return nullptr;
    }
}
