/*
 * Matches the page's fetch answers to waiting requests by id. get() files the completion under a
 * new id, answered() only queues, and update() runs the completions, so app code is not called
 * from within the page's callback.
 */
#include "hosts/web/WebHttp.h"

#include "hosts/web/WebBridge.h"

namespace web {

namespace {
WebHttp* g_current = nullptr;
}

WebHttp::WebHttp(const eng::Effects& effects) : m_effects(effects) { g_current = this; }
WebHttp::~WebHttp()
{
    if (g_current == this)
        g_current = nullptr;
}
WebHttp* WebHttp::current() { return g_current; }

void WebHttp::get(std::string url, eng::HttpCompletion done)
{
    const std::uint32_t id = m_next++;
    fetchStart(id, url);
    m_waiting.emplace(id, std::make_pair(std::move(url), std::move(done)));
}

void WebHttp::answered(std::uint32_t id, eng::HttpResponse response)
{
    // An answer to an unknown or already finished id is dropped.
    if (m_waiting.count(id))
        m_arrived.emplace_back(id, std::move(response));
}

void WebHttp::update()
{
    // A completion may start new requests: they are answered in a later frame.
    auto arrived = std::move(m_arrived);
    m_arrived.clear();
    for (auto& [id, response] : arrived) {
        const auto it = m_waiting.find(id);
        // Two answers to one id may both be queued before an update; the first removes the entry
        // and the second is skipped here.
        if (it == m_waiting.end())
            continue;
        const std::string url = std::move(it->second.first);
        eng::HttpCompletion done = std::move(it->second.second);
        m_waiting.erase(it);
        m_effects.emit("http GET " + url + " " + (response.transportError() ? std::string("error") : std::to_string(response.status)));
        done(response);
    }
}

} // namespace web
