#pragma once
// HTTP by the page's fetch: same origin by default (the site carries content/), or the
// content server the settings name (which must send CORS headers). Answers arrive between
// frames and are handed to the app in update(), frame step 3, never in the frame that asked;
// each finished request is an effect, as on the desktop.
// Owned by the web host; main thread only.
#include "engine/core/Effects.h"
#include "engine/net/HttpClient.h"

#include <cstdint>
#include <map>
#include <vector>

namespace web {

class WebHttp final : public eng::HttpClient {
public:
    explicit WebHttp(const eng::Effects& effects);
    ~WebHttp() override;
    void get(std::string url, eng::HttpCompletion done) override;
    void update() override;

    // The page's answer to request `id` (status 0 with `error` when fetch failed).
    void answered(std::uint32_t id, eng::HttpResponse response);
    static WebHttp* current();

private:
    const eng::Effects& m_effects;
    std::uint32_t m_next = 1;
    std::map<std::uint32_t, std::pair<std::string, eng::HttpCompletion>> m_waiting;
    std::vector<std::pair<std::uint32_t, eng::HttpResponse>> m_arrived;
};

} // namespace web
