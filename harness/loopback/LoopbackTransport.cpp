// The transport over the network: libcurl's client for the requests, a cpp-httplib client for
// the synchronous probe (loopback only in practice; bounded by short time-outs).
#include "harness/ContentTransport.h"

#include "platform/curl/CurlHttpClient.h"

#include <httplib.h>

namespace runner {

namespace {

class LoopbackTransport final : public ContentTransport {
public:
    void get(std::string url, eng::HttpCompletion done) override { m_curl.get(std::move(url), std::move(done)); }
    void update() override { m_curl.update(); }
    bool waitFinished(std::chrono::milliseconds bound) override { return m_curl.waitFinished(bound); }

    bool answersOk(const std::string& base, const std::string& path) override
    {
        if (base.empty() || path.empty() || path.front() != '/')
            return false;
        httplib::Client client(base);
        if (!client.is_valid())
            return false;
        client.set_connection_timeout(2, 0);
        client.set_read_timeout(5, 0);
        const auto res = client.Head(path.c_str());
        return res && res->status == 200;
    }

private:
    eng::curl::CurlHttpClient m_curl;
};

} // namespace

std::unique_ptr<ContentTransport> makeContentTransport(const ContentServer*) { return std::make_unique<LoopbackTransport>(); }

} // namespace runner
