/*
 * Worker jobs move from m_queue to m_finished under m_mutex; Inline ones go straight to
 * m_finished. Work and completions run with the mutex released.
 */
#include "engine/core/BackgroundWork.h"

namespace eng {

BackgroundWork::~BackgroundWork()
{
    {
        // Setting m_stop under the mutex keeps the worker from missing the wake between its test
        // and its sleep.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundWork::post(std::function<void()> work, std::function<void()> done)
{
    if (m_mode == WorkMode::Inline) {
        if (work)
            work();
        if (done) {
            std::lock_guard lock(m_mutex);
            m_finished.push_back(std::move(done));
        }
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back({std::move(work), std::move(done)});
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

void BackgroundWork::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty())
            return; // stopping, with everything done
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        // The job has left m_queue, so only m_busy keeps waitIdle from returning while it runs.
        m_busy = true;
        lock.unlock();
        if (job.work)
            job.work();
        lock.lock();
        m_busy = false;
        // Stored under the same lock that clears m_busy, so after waitIdle the completion is ready
        // to deliver.
        if (job.done)
            m_finished.push_back(std::move(job.done));
        if (m_queue.empty())
            m_idle.notify_all();
    }
}

void BackgroundWork::deliverFinished()
{
    std::vector<std::function<void()>> finished;
    {
        std::lock_guard lock(m_mutex);
        // Swapping first lets a completion call post without deadlock; one it adds Inline waits
        // for the next delivery.
        finished.swap(m_finished);
    }
    for (auto& f : finished)
        f();
}

void BackgroundWork::waitIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

bool BackgroundWork::idle() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.empty() && !m_busy;
}

} // namespace eng
