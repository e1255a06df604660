#pragma once
// Sound through SDL audio: the clips of the app's audio sources (WAV assets read through the
// scene's AssetSource, decoded by SDL from the bytes and converted once to 48 kHz 16-bit stereo) and the sound of video players
// (the video backend's audio sink) are mixed into one output. Each audio source has one voice
// for its own clip (play restarts it, stop ends it, `loop` repeats it) and any number of
// overlapping one-shots, all at the source's volume; a video's sound is queued as it is
// decoded and played in arrival order. Owned by the desktop runner. play, stop, setVolume and
// stopAll run on the main thread, write and flush on decoder threads, mixing on SDL's audio
// thread; one mutex guards the voices and queues, held only for short copies and the mix.
#include "engine/assets/AssetSource.h"
#include "engine/media/Audio.h"
#include "engine/media/VideoBackend.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace eng::sdl {

class SdlAudio final : public AudioOutput, public VideoAudioSink {
public:
    static constexpr int kRate = VideoAudioSink::kRate;
    static constexpr int kChannels = VideoAudioSink::kChannels;
    // A video's sound waiting to be played is capped (older samples are dropped first).
    static constexpr std::size_t kMaxQueuedFrames = kRate * 2;

    // Clips are the assets of `assets` (borrowed; the scene's), by the names the scene gives.
    explicit SdlAudio(const AssetSource* assets);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Opens the default output device; false with `error` when there is none. Until it is
    // open nothing is heard, but everything else works (tests mix by hand).
    bool open(std::string& error);
    void setAssets(const AssetSource* assets);

    void play(const AudioSource& source, const AudioClip& clip, bool oneShot) override;
    void stop(const AudioSource& source) override;
    void setVolume(const AudioSource& source, float volume) override;
    // The scene is going away: every voice ends, sources are forgotten.
    void stopAll();

    void write(const void* source, int track, double time, const std::int16_t* samples, std::size_t frames) override;
    void flush(const void* source) override;

    // Mixes the next `frames` sample pairs of everything playing into `out` (what the
    // device's callback does).
    void mix(std::int16_t* out, std::size_t frames);
    // Why the last clip could not be loaded (empty when all could).
    std::string lastError() const;
    // Main thread, after each frame: after kRestAfterFrames frames with nothing to play the
    // device is closed, since SDL's audio thread wakes some 50 times a second even for
    // silence; the next sound opens it again on a thread of its own (the voice waits in the
    // mix meanwhile), so no frame waits for the device.
    void rest();
    static constexpr int kRestAfterFrames = 120;
    bool resting() const { return m_resting.load(); }

private:
    struct Clip {
        std::vector<std::int16_t> samples; // interleaved stereo
    };
    struct Voice {
        std::shared_ptr<const Clip> clip;
        std::size_t at = 0; // next sample index
        bool loop = false;
    };
    struct Source {
        float volume = 1;
        bool hasMain = false;
        Voice main;
        std::vector<Voice> oneShots;
    };

    std::shared_ptr<const Clip> load(const std::string& path); // main thread
    bool openDevice(std::string& error); // m_deviceMutex held
    bool silent() const;                 // m_mutex held
    void wake();                         // any thread but SDL's; m_mutex not held
    static void callback(void* self, std::uint8_t* stream, int bytes);

    const AssetSource* m_assets = nullptr;
    std::map<std::string, std::shared_ptr<const Clip>> m_clips; // main thread only
    std::uint32_t m_device = 0;
    bool m_initialised = false;
    // Opening and closing the device: never held by SDL's audio thread, and never held
    // while m_mutex is taken (the callback takes m_mutex under SDL's own device lock).
    std::mutex m_deviceMutex;
    std::atomic<bool> m_resting = false; // closed by rest(), opened again by wake()
    int m_silentFrames = 0; // main thread
    std::thread m_opener;

    mutable std::mutex m_mutex;
    std::map<const AudioSource*, Source> m_sources;
    std::map<const void*, std::deque<std::int16_t>> m_streams;
    std::vector<std::int32_t> m_accumulator;
    std::string m_error;
};

} // namespace eng::sdl
