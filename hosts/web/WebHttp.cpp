#include "hosts/web/WebHttp.h"

#include "hosts/web/WebBridge.h"

namespace web {

namespace {
WebHttp* g_current = nullptr;
}

WebHttp::WebHttp() { g_current = this; }
WebHttp::~WebHttp()
{
    if (g_current == this)
        g_current = nullptr;
}
WebHttp* WebHttp::current() { return g_current; }

void WebHttp::get(std::string url, eng::HttpCompletion done)
{
    const std::uint32_t id = m_next++;
    m_waiting.emplace(id, std::move(done));
    fetchStart(id, url);
}

void WebHttp::answered(std::uint32_t id, eng::HttpResponse response)
{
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
        if (it == m_waiting.end())
            continue;
        eng::HttpCompletion done = std::move(it->second);
        m_waiting.erase(it);
        done(response);
    }
}

} // namespace web
