#pragma once
// One worker thread for slow work that must not stall a frame (encoding and writing
// pictures). Work runs on the worker in the order posted; each job's completion runs later
// on the main thread, in step 3 of a frame (the scene calls deliverFinished). No job may
// touch a scene object. Where the target has no threads (a WebAssembly build without them)
// the work runs inline, in post, and its completion still waits for step 3, so a simulated
// run gives the same trace either way. Owned by the runner; post, deliverFinished and
// waitIdle are called from the main thread only.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace eng {

// Whether this build has threads: the CMake option MV_THREADS (on but for such targets).
#if defined(MV_NO_THREADS)
inline constexpr bool kHaveThreads = false;
#else
inline constexpr bool kHaveThreads = true;
#endif

enum class WorkMode { Worker, Inline };

class BackgroundWork {
public:
    explicit BackgroundWork(WorkMode mode = kHaveThreads ? WorkMode::Worker : WorkMode::Inline) : m_mode(mode) {}
    // Finishes every job posted (a picture being written is not lost); completions that
    // were not delivered are dropped.
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    void post(std::function<void()> work, std::function<void()> done = {});
    // Runs the completions of finished jobs, in posting order.
    void deliverFinished();
    // Blocks until no job is queued or running: simulated runs call it before each frame so
    // that results arrive at the same frame on every run.
    void waitIdle();
    bool idle() const;

private:
    struct Job {
        std::function<void()> work;
        std::function<void()> done;
    };
    void run();

    const WorkMode m_mode;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_queue;
    std::vector<std::function<void()>> m_finished;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread; // started with the first job
};

} // namespace eng
