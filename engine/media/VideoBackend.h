#pragma once
// What a video backend does for the engine's video players: open a source, prepare it in
// the background, tell its length, and hand over decoded pictures for a play position.
// The player (engine/media/VideoPlayer.h) keeps the play state and the clock; a backend only
// supplies media. Backends: platform/sim (virtual timing, no pictures) and platform/ffmpeg
// (real decoding). The scene's services own the VideoService; each player owns its media and
// calls it on the main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace eng {

// One decoded picture: RGB, 3 bytes a pixel, rows bottom-up (as eng::Texture), and the play
// position at which it starts, in seconds.
struct VideoFrame {
    int width = 0, height = 0;
    int channels = 3;
    double time = 0;
    std::vector<std::uint8_t> pixels;
};

enum class MediaStatus {
    Idle,      // not asked to prepare yet
    Preparing, // opening the source and decoding its first picture
    Prepared,  // ready to play: length known, first picture decoded
    Failed,    // the source could not be prepared (missing, unreadable, not video, no answer)
};

class VideoMedia {
public:
    virtual ~VideoMedia() = default;

    // Starts preparing in the background. After a failure it tries again; while preparing
    // or prepared it does nothing. `now` is the scene time of the call.
    virtual void prepare(double now) = 0;
    // Frame step 3: takes over what happened in the background since the last call.
    virtual void update(double now) = 0;
    virtual MediaStatus status() const = 0;
    // Seconds; valid once prepared (0 when the source does not say).
    virtual double length() const = 0;
    // The play position jumped (a seek, or a loop back to the start): pictures from
    // `seconds` on.
    virtual void seek(double seconds) = 0;
    // The newest picture due at play position `t` when it differs from the one handed out
    // last, else null. The pointer stays valid until the next call. The caller may take the
    // picture's pixels by swapping them with a buffer of its own (of any size), which the
    // medium then fills with a later picture: no picture is copied on the main thread.
    virtual VideoFrame* frameAt(double t) = 0;
    // Direct-audio mute of one audio track: its sound is not handed on while set.
    virtual void setTrackMuted(int track, bool muted) = 0;
};

class VideoService {
public:
    virtual ~VideoService() = default;
    // `location` is a file path or an http(s) address. Never null; a source that cannot be
    // read fails when it is prepared. Whoever owns the service keeps it alive longer than
    // the scene whose players use it.
    virtual std::unique_ptr<VideoMedia> open(const std::string& location) = 0;
};

// Receives the decoded sound of video players, 16-bit interleaved stereo at 48 kHz, with the
// play position of its first sample. Called on a backend's decoding thread, so it must take
// the samples quickly (copy them into a buffer of its own). Attached to a backend by whoever
// owns both; none exists yet.
class VideoAudioSink {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    virtual ~VideoAudioSink() = default;
    // `source` identifies the media (stable while it lives); `frames` counts sample pairs.
    virtual void write(const void* source, int track, double time, const std::int16_t* samples, std::size_t frames) = 0;
    // The media is gone or jumped (seek, stop): drop what is buffered for it.
    virtual void flush(const void* source) = 0;
};

} // namespace eng
