#pragma once
// The window's video decoder, from the FFmpeg module, loaded on a worker thread once the
// app's first frame is on screen: the start does not wait for FFmpeg's libraries, and
// neither does a video opened meanwhile. Until the module is there a medium opened stands
// in as preparing (it keeps what it was asked: prepare, seek, muted tracks) and becomes the
// real one at its first update after the load. When the module cannot be loaded the videos
// play as the simulated backend has them (their timing, no pictures), and the reason is
// said once. Its calls are main thread only, as a VideoService's.
#include "engine/media/VideoBackend.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace runner {

class ModuleVideo final : public eng::VideoService {
public:
    // `load` makes the real service (on the worker); null with its `error` when it cannot.
    using Load = std::function<std::unique_ptr<eng::VideoService>(std::string& error)>;
    ModuleVideo(eng::VideoService& fallback, Load load);
    ~ModuleVideo() override;
    ModuleVideo(const ModuleVideo&) = delete;
    ModuleVideo& operator=(const ModuleVideo&) = delete;

    // Starts the load on a worker (once; later calls do nothing).
    void startLoading();
    // The load's failure, the first time it is asked after the load failed; else empty.
    std::string takeFailure();
    // Whether the load has ended (either way).
    bool settled() const { return m_state.load(std::memory_order_acquire) != State::Loading; }
    // Blocks until the load has ended (starting it if need be).
    void waitSettled();

    std::unique_ptr<eng::VideoMedia> open(const std::string& location) override;

    // The service to open media with once settled: the module's, or the fallback.
    eng::VideoService& settledService() { return m_service ? *m_service : m_fallback; }

private:
    enum class State { Loading, Loaded, Failed };
    eng::VideoService& m_fallback;
    Load m_load;
    std::unique_ptr<eng::VideoService> m_service; // written by the worker before the state
    std::string m_error;
    bool m_errorTaken = false;
    std::atomic<State> m_state{State::Loading};
    std::once_flag m_started;
    std::thread m_worker;
};

// The FFmpeg module's service, its sound to `sink` (may be null), HTTPS streams trusted by the
// system's certificates or those in `caFile`; null with `error` set.
std::unique_ptr<eng::VideoService> loadFfmpegModule(eng::VideoAudioSink* sink, const std::string& caFile, std::string& error);

} // namespace runner
