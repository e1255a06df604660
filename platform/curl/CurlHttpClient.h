#pragma once
// The HTTP client on libcurl. One worker thread drives every transfer through a curl multi
// handle, up to maxConcurrent at once, so a server that accepts and never answers holds up
// only its own request; the main thread only queues requests and, in update(), runs the
// completions of finished ones. Bodies are capped, the queue is bounded and every transfer
// has a connect and an overall time-out, so no answer from the network can hang the app or
// grow memory without bound. libcurl (with the twenty libraries it brings) is opened by the
// worker when the client starts, not linked, so that a program's start does not wait for it;
// requests made meanwhile wait in the queue. Without libcurl every request fails with the
// reason. Owned by the runner.
#include "engine/net/HttpClient.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace eng::curl {

struct CurlOptions {
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds totalTimeout{30'000};
    std::size_t maxBodyBytes = 64 * 1024; // a longer body fails the request
    std::size_t maxConcurrent = 8;        // transfers at once; later ones wait their turn
    std::size_t maxWaiting = 64;          // beyond this many waiting, a request fails at once
    // Followed only to the same server (its host and port) on http or https, and never from
    // https down to http: an answer from elsewhere would be taken for the server's own.
    int maxRedirects = 3;
    // Certificates of HTTPS servers are always checked; this file of PEM certificates is
    // trusted besides the system's (empty: the system's only), for a server of one's own.
    std::string caFile;
    // libcurl is opened when the client is made, or only at open() (a window's first frame
    // does not wait for its libraries; requests made before wait in the queue).
    bool openAtOnce = true;
};

class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(CurlOptions options = {});
    // Aborts what is still running; completions not yet run are dropped.
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    // With openAtOnce off: opens libcurl now, on the worker (later calls do nothing).
    void open();

    void get(std::string url, HttpCompletion done) override;
    void update() override;

    // For frame drivers that run in virtual time and for tests, never for the app: blocks
    // until every request started so far has finished (its completion waiting for
    // update()), or until `bound` has passed. False on time-out.
    bool waitIdle(std::chrono::milliseconds bound);
    // Likewise: blocks until at least one finished request waits for update(), or `bound`
    // passes.
    bool waitFinished(std::chrono::milliseconds bound);

private:
    struct Job {
        std::uint64_t id = 0;
        std::string url;
    };
    // `url` is fetched only when this says nothing: http or https, and a host.
    static std::string refusal(const std::string& url);
    struct Finished {
        std::uint64_t id = 0;
        HttpResponse response;
    };
    struct Transfer;

    void run();

    const CurlOptions m_options;

    // Main thread only.
    std::uint64_t m_nextId = 1;
    std::map<std::uint64_t, HttpCompletion> m_completions;

    // Shared with the worker.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_queued;
    std::vector<Finished> m_finished;
    std::size_t m_unfinished = 0; // queued or running
    bool m_stop = false;
    bool m_open;             // the worker may open libcurl
    void* m_multi = nullptr; // CURLM*, once the worker has opened libcurl; null before (or without it)

    std::thread m_worker;
};

} // namespace eng::curl
