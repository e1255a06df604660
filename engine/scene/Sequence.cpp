/*
 * Drives coroutines through their waits. Starting a sequence runs it at once up to its first wait;
 * awaiting records on its entry what it waits for and since when. The frame's two resume passes
 * first list the entries to look at and then resume them, since a resumed step may start or stop
 * sequences. Stopped and finished entries are only marked, and are destroyed once no pass or start
 * is in progress.
 */
#include "engine/scene/Sequence.h"

#include <algorithm>
#include <limits>

namespace eng {

void detail::Wait::await_suspend(Sequence::Handle h)
{
    SequenceEntry& e = *h.promise().entry;
    e.wait = kind;
    e.waitStart = e.scheduler->now();
    e.waitSeconds = seconds;
    // Keeps a timed, next-frame or condition wait from ending in the frame it began: one begun in
    // frame 10 is first looked at by resumeDue() in frame 11.
    e.waitFrame = e.scheduler->frame();
    e.condition = std::move(condition);
}

Scheduler::~Scheduler()
{
    for (auto& e : m_entries)
        if (e->handle)
            e->handle.destroy();
}

void Scheduler::start(Behaviour& owner, Sequence&& sequence)
{
    auto entry = std::make_unique<SequenceEntry>();
    entry->handle = sequence.release();
    entry->owner = &owner;
    entry->scheduler = this;
    // Must be linked before the first resume, as await_suspend() reads the entry from the promise.
    // The entry is on the heap, so its address holds when the vector grows.
    entry->handle.promise().entry = entry.get();
    SequenceEntry& e = *entry;
    m_entries.push_back(std::move(entry));
    ++m_depth;
    resume(e);
    --m_depth;
    collect();
}

void Scheduler::stopAll(const Behaviour& owner)
{
    for (auto& e : m_entries)
        if (e->owner == &owner && !e->finished)
            e->stopped = true;
    collect();
}

void Scheduler::resume(SequenceEntry& e)
{
    if (e.finished || e.stopped)
        return;
    e.wait = WaitKind::None;
    e.condition = nullptr;
    e.running = true;
    e.handle.resume();
    e.running = false;
    if (e.handle.done())
        e.finished = true;
}

void Scheduler::collect()
{
    // Passes in progress further up the call stack hold pointers to entries.
    if (m_depth > 0)
        return;
    // Entries that are running (further up the call stack) are kept until they suspend.
    for (auto& e : m_entries)
        if (e->finished || e->stopped) {
            e->handle.destroy();
            e->handle = {};
        }
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return !e->handle; }), m_entries.end());
}

void Scheduler::resumeDue(double now, std::uint64_t frame)
{
    m_now = now;
    m_frame = frame;
    // Sequences started or re-suspended during this pass wait at least until the next frame.
    std::vector<SequenceEntry*> due = std::move(m_due);
    due.clear();
    for (auto& e : m_entries) {
        if (e->finished || e->stopped || e->waitFrame >= frame)
            continue;
        switch (e->wait) {
        case WaitKind::Seconds:
            // For a wait of 0.5 s, 0.4999995 s elapsed are enough: adding 0.000001 gives
            // 0.5000005.
            if (now - e->waitStart + kTimeEpsilon >= e->waitSeconds)
                due.push_back(e.get());
            break;
        case WaitKind::NextFrame: due.push_back(e.get()); break;
        case WaitKind::Until: due.push_back(e.get()); break;
        default: break;
        }
    }
    ++m_depth;
    for (SequenceEntry* e : due) {
        // Conditions are tried here, not while listing, so each sees what sequences resumed
        // earlier in this pass have done. An empty condition never holds.
        if (e->wait == WaitKind::Until && !(e->condition && e->condition()))
            continue;
        resume(*e);
    }
    --m_depth;
    m_due = std::move(due);
    collect();
}

void Scheduler::resumeEndOfFrame(std::uint64_t frame)
{
    m_frame = frame;
    std::vector<SequenceEntry*> due = std::move(m_due);
    due.clear();
    // Listed up front, so a sequence that awaits the end of the frame again is not resumed twice
    // by one call.
    for (auto& e : m_entries)
        if (!e->finished && !e->stopped && e->wait == WaitKind::EndOfFrame)
            due.push_back(e.get());
    ++m_depth;
    for (SequenceEntry* e : due)
        resume(*e);
    --m_depth;
    m_due = std::move(due);
    collect();
}

std::size_t Scheduler::endOfFrameWaits() const
{
    return static_cast<std::size_t>(std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) {
        return !e->finished && !e->stopped && e->wait == WaitKind::EndOfFrame;
    }));
}

double Scheduler::nextDue() const
{
    double due = std::numeric_limits<double>::infinity();
    for (const auto& e : m_entries) {
        if (e->finished || e->stopped)
            continue;
        // Uses the tolerance of resumeDue(): a wait of 0.5 s begun at 2.0 is due from 2.499999.
        if (e->wait == WaitKind::Seconds)
            due = std::min(due, e->waitStart + e->waitSeconds - kTimeEpsilon);
        else if (e->wait != WaitKind::None)
            return m_now;
    }
    return due;
}

std::size_t Scheduler::runningCount() const
{
    return static_cast<std::size_t>(std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return !e->finished && !e->stopped; }));
}

} // namespace eng

