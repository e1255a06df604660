// The FFmpeg module's entry point (libmv_ffmpeg.so): the decoder as the engine's video
// service. The caller owns what it returns.
#include "platform/ffmpeg/FfmpegVideo.h"

extern "C" __attribute__((visibility("default"))) eng::VideoService* mv_ffmpeg_video_service_v1(eng::VideoAudioSink* sink)
{
    try {
        auto service = std::make_unique<eng::ffmpeg::FfmpegVideoService>();
        service->setAudioSink(sink);
        return service.release();
    } catch (...) {
        return nullptr;
    }
}
