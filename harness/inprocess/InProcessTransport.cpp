// The transport without sockets: a request to the content server's address is answered at
// once from ContentServer::answer(), as libcurl's client would report the loopback server's
// answer (the status line as the error outside 2xx, its body cap, "cannot connect" while the
// server is down); a request anywhere else finds no server by that name. Completions wait
// for update(), as a real client's do.
#include "harness/ContentTransport.h"

#include "harness/ContentServer.h"
#include "platform/curl/CurlHttpClient.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

namespace runner {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path as the loopback server sees it: without the query or fragment, %XX decoded.
std::string requestPath(std::string_view rest)
{
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        int hi = 0, lo = 0;
        if (rest[i] == '%' && i + 2 < rest.size() && (hi = hexDigit(rest[i + 1])) >= 0 && (lo = hexDigit(rest[i + 2])) >= 0) {
            path += char(hi * 16 + lo);
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path.empty() ? "/" : path;
}

class InProcessTransport final : public ContentTransport {
public:
    explicit InProcessTransport(const ContentServer* server) : m_server(server) {}

    void get(std::string url, eng::HttpCompletion done) override { m_finished.emplace_back(std::move(done), respond(url)); }

    void update() override
    {
        auto finished = std::move(m_finished);
        m_finished.clear();
        for (auto& [done, response] : finished)
            if (done)
                done(response);
    }

    bool waitFinished(std::chrono::milliseconds) override { return !m_finished.empty(); }

    bool answersOk(const std::string& base, const std::string& path) override
    {
        return m_server && m_server->running() && !base.empty() && base == m_server->address() && !path.empty() &&
               path.front() == '/' && m_server->answer(requestPath(path)).status == 200;
    }

private:
    eng::HttpResponse respond(const std::string& url) const
    {
        eng::HttpResponse r;
        const std::string base = m_server ? m_server->address() : std::string();
        if (base.empty() || url.compare(0, base.size(), base) != 0 || (url.size() > base.size() && url[base.size()] != '/')) {
            r.error = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0 ? "the server's name is not known"
                                                                                  : "only http and https addresses are fetched (or redirected to)";
            return r;
        }
        if (!m_server->running()) {
            r.error = "cannot connect to the server";
            return r;
        }
        ContentServer::Answer a = m_server->answer(requestPath(std::string_view(url).substr(base.size())));
        if (a.body.size() > m_maxBody) {
            r.error = fmt::format("response body larger than {} bytes", m_maxBody);
            return r;
        }
        r.status = a.status;
        if (a.status < 200 || a.status > 299)
            r.error = eng::httpStatusLine(a.status);
        r.body = std::move(a.body);
        return r;
    }

    const ContentServer* m_server;
    const std::size_t m_maxBody = eng::curl::CurlOptions{}.maxBodyBytes;
    std::vector<std::pair<eng::HttpCompletion, eng::HttpResponse>> m_finished;
};

} // namespace

std::unique_ptr<ContentTransport> makeInProcessTransport(const ContentServer* server)
{
    return std::make_unique<InProcessTransport>(server);
}

} // namespace runner
