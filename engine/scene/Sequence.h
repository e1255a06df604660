#pragma once
// Timed sequences: C++20 coroutines started on a behaviour and resumed by the scene's
// scheduler between frames. Awaitables: seconds, next frame, end of frame, until a
// condition holds. Hiding the behaviour's object or stopping its sequences ends them; a
// sequence stopped while it runs finishes its current step and ends at its next wait.
// Main thread only.
#include "engine/core/Coroutine.h"

#include <functional>
#include <memory>
#include <vector>

namespace eng {

class Behaviour;
class Scheduler;
struct SequenceEntry;

class [[nodiscard]] Sequence {
public:
    struct promise_type {
        SequenceEntry* entry = nullptr;
        Sequence get_return_object() { return Sequence(co::coroutine_handle<promise_type>::from_promise(*this)); }
        co::suspend_always initial_suspend() noexcept { return {}; }
        co::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { throw; }
    };
    using Handle = co::coroutine_handle<promise_type>;

    Sequence(Sequence&& o) noexcept : m_handle(o.m_handle) { o.m_handle = {}; }
    Sequence& operator=(Sequence&&) = delete;
    Sequence(const Sequence&) = delete;
    ~Sequence()
    {
        if (m_handle)
            m_handle.destroy();
    }
    Handle release()
    {
        Handle h = m_handle;
        m_handle = {};
        return h;
    }

private:
    explicit Sequence(Handle h) : m_handle(h) {}
    Handle m_handle;
};

enum class WaitKind { None, Seconds, NextFrame, EndOfFrame, Until };

struct SequenceEntry {
    Sequence::Handle handle;
    Behaviour* owner = nullptr;
    Scheduler* scheduler = nullptr;
    WaitKind wait = WaitKind::None;
    double waitStart = 0;      // scene time when the wait began
    double waitSeconds = 0;
    std::uint64_t waitFrame = 0;
    std::function<bool()> condition;
    bool running = false;
    bool stopped = false;
    bool finished = false;
};

namespace detail {
struct Wait {
    WaitKind kind;
    double seconds = 0;
    std::function<bool()> condition;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h);
    void await_resume() const noexcept {}
};
} // namespace detail

inline detail::Wait seconds(double s) { return {WaitKind::Seconds, s, {}}; }
inline detail::Wait nextFrame() { return {WaitKind::NextFrame, 0, {}}; }
inline detail::Wait endOfFrame() { return {WaitKind::EndOfFrame, 0, {}}; }
inline detail::Wait until(std::function<bool()> condition) { return {WaitKind::Until, 0, std::move(condition)}; }

// Owns every running sequence of one scene and resumes them at the frame's two points.
class Scheduler {
public:
    ~Scheduler();

    // Step 1: the frame's time, which waits started during the frame measure from.
    void beginFrame(double now, std::uint64_t frame)
    {
        m_now = now;
        m_frame = frame;
    }
    void start(Behaviour& owner, Sequence&& sequence);
    void stopAll(const Behaviour& owner);

    // Step 7: waits for seconds, next frame and conditions that are over.
    void resumeDue(double now, std::uint64_t frame);
    // Step 9: end-of-frame waits begun before this call.
    void resumeEndOfFrame(std::uint64_t frame);

    double now() const { return m_now; }
    std::uint64_t frame() const { return m_frame; }
    std::size_t runningCount() const;
    // Sequences waiting for the end of the current frame.
    std::size_t endOfFrameWaits() const;
    // The scene time the next wait ends at, for a host that need not run frames before then:
    // now() when one waits for a frame (the next one, the end of one, a condition tried every
    // frame); the earliest end of a wait for seconds; infinity when nothing waits.
    double nextDue() const;

    // Waits of s seconds end once `elapsed + kTimeEpsilon >= s`, so that times summed from
    // frame durations (1/60 is not exact in binary) still end in the frame they reach.
    static constexpr double kTimeEpsilon = 1e-6;

private:
    void resume(SequenceEntry& e);
    void collect();

    std::vector<std::unique_ptr<SequenceEntry>> m_entries;
    // The due list of a pass, kept so that a frame with waits over allocates nothing; a pass
    // takes it and puts it back, so a pass started inside another gets one of its own.
    std::vector<SequenceEntry*> m_due;
    double m_now = 0;
    std::uint64_t m_frame = 0;
    int m_depth = 0;
};

} // namespace eng
