#pragma once
// The engine's HTTP client: asynchronous GET of a URL. The scene's services own one; the app
// starts requests on the main thread and gets each result on the main thread, in step 3 of a
// later frame (never inside the call that started it, never in the frame of the request).
// Requests may overlap and finish in any order. Backends: platform/curl (real network) and
// the runner's simulated timing around it.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace eng {

struct HttpResponse {
    // 0 when no HTTP answer arrived (refused, timed out, unreadable, too large).
    int status = 0;
    // Empty on success; otherwise the error text: the transport failure, or the status line
    // ("HTTP/1.1 404 Not Found") for an answer outside 200 to 299.
    std::string error;
    std::string body; // the answer's body as received, also for error statuses
    bool ok() const { return error.empty(); }
    bool transportError() const { return !ok() && status == 0; }
};

using HttpCompletion = std::function<void(const HttpResponse&)>;

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Starts a GET of `url` and returns at once; `done` runs later on the main thread, from
    // update(). A client destroyed first never runs it.
    virtual void get(std::string url, HttpCompletion done) = 0;
    // Frame step 3: runs the completions of requests that have finished since the last call.
    virtual void update() = 0;
};

// A request as an awaitable value for timed sequences:
//   auto request = eng::HttpRequest::get(client, url);
//   const eng::HttpRequest* pending = request.get();
//   co_await eng::until([pending] { return pending->isDone(); });
// (capture a plain pointer: g++ 12 can destroy a co_await temporary twice, and a captured
// shared_ptr would then be released once too often).
// The completion holds only this shared state, so a sequence that ends early (its object
// hidden, the scene closed) leaves nothing dangling. Main thread only.
class HttpRequest {
public:
    // Without a client the request is done at once with an error.
    static std::shared_ptr<HttpRequest> get(HttpClient* client, std::string url);

    const std::string& url() const { return m_url; }
    bool isDone() const { return m_done; }
    const HttpResponse& response() const { return m_response; }

private:
    std::string m_url;
    bool m_done = false;
    HttpResponse m_response;
};

// "HTTP/1.1 404 Not Found": the error text of an answer with a status outside 200 to 299.
std::string httpStatusLine(int status, std::string_view version = "HTTP/1.1");

} // namespace eng
