/*
 * Sends requests off at once but holds back their results until virtual time allows them out. get
 * files a pending entry and starts the real request, whose callback only stores the response in
 * that entry. settle spends real time waiting for responses, and update hands over those that are
 * due by the clock set with setNow. Completions therefore run from update, never from settle or
 * from the real transfer's callback.
 */
#include "harness/SimulatedHttp.h"

#include "engine/scene/Sequence.h"
#include "harness/ContentTransport.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace runner {

void SimulatedHttp::setRoute(std::string appBase, std::string realBase)
{
    m_appBase = std::move(appBase);
    m_realBase = std::move(realBase);
}

void SimulatedHttp::setNow(double time, std::uint64_t frame)
{
    m_now = time;
    m_frame = frame;
}

void SimulatedHttp::get(std::string url, eng::HttpCompletion done)
{
    std::string real = url;
    std::string_view path;
    if (!m_appBase.empty() && url.compare(0, m_appBase.size(), m_appBase) == 0) {
        real = m_realBase + url.substr(m_appBase.size());
        path = std::string_view(url).substr(m_appBase.size());
        path = path.substr(0, path.find_first_of("?#"));
    }
    const double delay = m_delays && !path.empty() ? std::max(0.0, m_delays(path)) : 0.0;
    const std::uint64_t id = m_nextId++;
    std::string pathText(path); // before `url`, which it points into, is moved
    // Filed before the real request starts, so that the callback finds the entry however early it
    // comes.
    m_pending.emplace(id, Pending{std::move(url), m_now + delay, m_frame, std::move(done), std::nullopt, false, std::move(pathText), m_now});
    if (m_watch.requested)
        m_watch.requested(id);
    // The callback looks the entry up by id because dropAll may have removed it meanwhile; a kept
    // reference would dangle.
    m_real.get(std::move(real), [this, id](const eng::HttpResponse& r) {
        if (auto it = m_pending.find(id); it != m_pending.end())
            it->second.response = r;
    });
}

bool SimulatedHttp::settle(std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    auto awaited = [this] {
        return std::any_of(m_pending.begin(), m_pending.end(), [](const auto& e) { return !e.second.response && !e.second.late; });
    };
    // Takes in what has already finished, so that no time is spent waiting for it.
    m_real.update();
    while (awaited()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !m_real.waitFinished(left)) {
            // Waited for once: a server that never answers must not cost the bound again on
            // every frame. These are released whenever their answers come.
            for (auto& [id, p] : m_pending)
                if (!p.response)
                    p.late = true;
            return false;
        }
        m_real.update();
    }
    return true;
}

void SimulatedHttp::dropAll()
{
    // The entries are moved out first, so a watch that makes a new request does not change the map
    // being walked.
    const auto dropped = std::move(m_pending);
    m_pending.clear();
    if (m_watch.dropped)
        for (const auto& [id, p] : dropped)
            m_watch.dropped(id, p.path, m_now - p.requestedAt, p.frame, m_frame);
}

void SimulatedHttp::update()
{
    m_real.update();
    std::vector<std::uint64_t> due;
    // A request made in frame 10 at 0.32 s with a delay of 0.05 s is due at 0.37 s: a frame at
    // 0.36 s leaves it, one at 0.38 s releases it. The tolerance absorbs rounding in summed frame
    // times.
    for (const auto& [id, p] : m_pending)
        if (p.response && p.frame < m_frame && p.due <= m_now + eng::Scheduler::kTimeEpsilon)
            due.push_back(id);
    // The ids were collected in rising order, so the stable sort keeps requests with equal due
    // times in the order they were made.
    std::stable_sort(due.begin(), due.end(), [this](std::uint64_t a, std::uint64_t b) { return m_pending.at(a).due < m_pending.at(b).due; });
    for (std::uint64_t id : due) {
        // Looked up again because a completion earlier in this loop may have dropped the rest.
        auto it = m_pending.find(id);
        if (it == m_pending.end())
            continue;
        // Taken out of the map before any callback runs, so that a completion may make new
        // requests or drop all of them.
        Pending p = std::move(it->second);
        m_pending.erase(it);
        const eng::HttpResponse& r = *p.response;
        m_effects.emit("http GET " + p.url + " " + (r.transportError() ? std::string("error") : std::to_string(r.status)));
        if (m_watch.released)
            m_watch.released(id, p.path, m_now - p.requestedAt, p.frame, m_frame);
        if (m_watch.answered)
            m_watch.answered(p.url, r);
        if (p.done)
            p.done(r);
    }
}

} // namespace runner
