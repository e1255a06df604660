// The libcurl client against real local servers: answers and failures reach the caller only
// through update(), a server that accepts and never answers holds up nobody else, and bodies
// over the cap fail. Waits are bounded and only for real servers to answer.
#include "platform/curl/CurlHttpClient.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// No test here sets a body cap in CurlOptions, so this must equal the client's default. The
// expected error text spells the same number in bytes: 64 * 1024 = 65536. /cap sends exactly that
// much and /over one byte more, so the pair pins the boundary.
constexpr std::size_t kCap = 64 * 1024;

// A loopback HTTP server with fixed answers, on a port the OS picks.
class LocalServer {
public:
    // The order matters: routes are registered before the thread serves them, and the port is
    // bound before the thread starts, so url() is right as soon as the constructor returns. The
    // handlers run on the server's own threads, not on the test's.
    LocalServer()
    {
        m_server.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content(R"({"IsOpen": true})", "text/plain"); });
        m_server.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("oops", "text/plain");
        });
        m_server.Get("/cap", [](const httplib::Request&, httplib::Response& res) { res.set_content(std::string(kCap, 'a'), "text/plain"); });
        m_server.Get("/over", [](const httplib::Request&, httplib::Response& res) { res.set_content(std::string(kCap + 1, 'a'), "text/plain"); });
        // No length announced: the cap must hold while the body streams in.
        m_server.Get("/stream", [](const httplib::Request&, httplib::Response& res) {
            // The library calls this again and again with the count of bytes sent so far. At 16
            // KiB a call, four chunks reach the cap exactly (65536) and the fifth passes it, long
            // before the 4 MiB end.
            res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= 4 * 1024 * 1024) {
                    sink.done();
                    return true;
                }
                const std::string chunk(16 * 1024, 'b');
                // A failed write, as when the client has hung up at its cap, returns false and
                // ends the stream early.
                return sink.write(chunk.data(), chunk.size());
            });
        });
        // /hop/N redirects N times, then answers.
        m_server.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            // The route's pattern lets only digits through, so stoi finds a number. /hop/3 goes to
            // 2, 1 and 0: three redirects, then the answer.
            const int n = std::stoi(req.matches[1]);
            if (n == 0)
                res.set_content("arrived", "text/plain");
            else
                res.set_redirect("/hop/" + std::to_string(n - 1));
        });
        m_server.Get("/to-file", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/passwd"); });
        // The port is read when the request is handled, after the constructor has set it, hence
        // the captured this. The target is this same server under another host name, and its /ok
        // would answer 200, so a client that followed the redirect would show in the test.
        m_server.Get("/elsewhere", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://localhost:" + std::to_string(m_port) + "/ok");
        });
        m_server.Get("/gzip", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "gzip");
            // The length is passed because the bytes contain zeros: built from the pointer alone,
            // the string would stop at the first one and hold three bytes.
            res.set_content(std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\xf2\x2c\xf6\x2f\x48\xcd\x53\xb2\x52\x28"
                                        "\x29\x2a\x4d\xad\x05\x00\xb4\x27\xa2\xa7\x10\x00\x00\x00", 36),
                            "application/octet-stream");
        });
        m_server.Get("/odd-coding", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "x-squeezed");
            res.set_content("????", "application/octet-stream");
        });
        m_server.Get("/big-header", [](const httplib::Request&, httplib::Response& res) {
            // The body is one byte, so the body cap cannot be what fails this request; only the 1
            // MiB header can.
            res.set_header("X-Filler", std::string(1024 * 1024, 'h'));
            res.set_content("x", "text/plain");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Waiting until the server runs means that requests find it serving, and that the stop()
        // in the destructor has a running server to end.
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~LocalServer()
    {
        // stop() makes listen_after_bind() return, which lets the join finish. The thread must be
        // joined before its member is destroyed, or std::terminate is called.
        m_server.stop();
        m_thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

// A socket listening on a loopback port the OS picks; -1 on failure.
int listenOnLoopback(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in the zeroed address is 0, which asks the OS for a free one; getsockname then
    // reads back the port it chose.
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), len), 0);
    // The backlog of 16 lets the kernel complete that many connections with no accept() call,
    // which is what StalledServer relies on.
    EXPECT_EQ(::listen(fd, 16), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// A socket that listens and never answers: the kernel completes every connection, the
// request is sent, and no byte ever comes back.
class StalledServer {
public:
    StalledServer() { m_fd = listenOnLoopback(m_port); }
    ~StalledServer() { ::close(m_fd); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/doc"; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A loopback server that answers its connection with `reply` (by default a line that is not
// HTTP) and closes it.
class NotHttpServer {
public:
    explicit NotHttpServer(std::string reply = "SSH-2.0-OpenSSH_9.2\r\n") : m_reply(std::move(reply))
    {
        m_fd = listenOnLoopback(m_port);
        m_thread = std::thread([this] {
            // One connection is accepted and then the thread ends, so an instance answers a single
            // request. A second one to the same url() would connect and get nothing.
            const int c = ::accept(m_fd, nullptr, nullptr);
            // This is the way out when no client ever came: the destructor shuts the listening
            // socket down and accept() fails.
            if (c < 0)
                return;
            // The request is read before the reply goes out, since closing a TCP socket with
            // unread input can send a reset that destroys the reply on its way.
            char request[4096];
            (void)!::read(c, request, sizeof request);
            (void)!::write(c, m_reply.data(), m_reply.size());
            ::close(c);
        });
    }
    ~NotHttpServer()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        // The socket is closed only after the join. Closed earlier, its number could be reused
        // while the thread still passes it to accept().
        m_thread.join();
        ::close(m_fd);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/doc"; }

private:
    const std::string m_reply;
    int m_fd = -1;
    int m_port = 0;
    std::thread m_thread;
};

// A loopback HTTPS server whose certificate is signed by the tests' own authority.
class TlsServer {
public:
    // The paths are joined to MV_SOURCE_DIR at compile time, so the macro must be a string literal
    // and the tests do not depend on the working directory.
    TlsServer() : m_server(MV_SOURCE_DIR "/tests/data/tls/server.pem", MV_SOURCE_DIR "/tests/data/tls/server.key")
    {
        m_server.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "application/octet-stream"); });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~TlsServer()
    {
        m_server.stop();
        m_thread.join();
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(m_port) + "/ok"; }

private:
    httplib::SSLServer m_server;
    std::thread m_thread;
    int m_port = 0;
};

// A loopback port where nothing listens.
std::string refusedUrl()
{
    // The socket is bound only to learn a free port number and is closed without ever listening,
    // so a connection to that port is refused rather than left waiting.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), len);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/doc";
}

// Collects answers under the name given to to(). The completions hold a pointer to this object,
// and in most tests it is destroyed before the client; that works because a destroyed client drops
// its pending completions. They run inside update() on the calling thread, so the map needs no
// lock.
struct Results {
    std::map<std::string, eng::HttpResponse> byName;
    eng::HttpCompletion to(const std::string& name)
    {
        return [this, name](const eng::HttpResponse& r) { byName[name] = r; };
    }
};

} // namespace

TEST(CurlHttpClientTest, AnswersAndFailuresArriveOnlyThroughUpdate)
{
    LocalServer server;
    eng::curl::CurlHttpClient client;
    Results results;
    client.get(server.url("/ok"), results.to("ok"));
    client.get(server.url("/fail"), results.to("fail"));
    client.get(server.url("/missing"), results.to("missing"));
    client.get(server.url("/cap"), results.to("cap"));
    client.get(server.url("/over"), results.to("over"));
    client.get(server.url("/stream"), results.to("stream"));
    client.get(refusedUrl(), results.to("refused"));
    client.get("ftp://127.0.0.1/doc", results.to("ftp"));
    EXPECT_TRUE(results.byName.empty()) << "never inside the call that starts a request";
    ASSERT_TRUE(client.waitIdle(20s));
    EXPECT_TRUE(results.byName.empty()) << "finished requests wait for update()";
    client.update();
    // This stops the test on a wrong count, because the lookups below use operator[], which would
    // quietly insert an empty response for a missing name. Those inserts never move existing
    // entries, so the references taken below stay valid.
    ASSERT_EQ(results.byName.size(), 8u);

    const eng::HttpResponse& ok = results.byName["ok"];
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, R"({"IsOpen": true})");

    const eng::HttpResponse& fail = results.byName["fail"];
    EXPECT_EQ(fail.status, 500);
    EXPECT_EQ(fail.error, "HTTP/1.1 500 Internal Server Error");
    // An HTTP error status is still an answer: it has a status and its status line as the error,
    // but does not count as a transport error as a refused connection does.
    EXPECT_FALSE(fail.transportError());
    EXPECT_EQ(results.byName["missing"].error, "HTTP/1.1 404 Not Found");

    EXPECT_TRUE(results.byName["cap"].ok()) << "a body of exactly the cap is fine";
    EXPECT_EQ(results.byName["cap"].body.size(), kCap);
    for (const char* big : {"over", "stream"}) {
        SCOPED_TRACE(big);
        const eng::HttpResponse& r = results.byName[big];
        EXPECT_TRUE(r.transportError());
        EXPECT_EQ(r.error, "response body larger than 65536 bytes");
        EXPECT_TRUE(r.body.empty()) << "nothing of an oversized body is handed on";
    }

    const eng::HttpResponse& refused = results.byName["refused"];
    EXPECT_TRUE(refused.transportError());
    EXPECT_EQ(refused.error, "cannot connect to the server");
    EXPECT_TRUE(results.byName["ftp"].transportError()) << "only http and https are fetched";
    EXPECT_EQ(results.byName["ftp"].error, "only http and https addresses are fetched (or redirected to)");
}

TEST(CurlHttpClientTest, AFewRedirectsOnHttpOnlyAndFailuresSaidPlainly)
{
    LocalServer server;
    eng::curl::CurlHttpClient client;
    Results results;
    client.get(server.url("/hop/3"), results.to("three"));
    // One hop more than the limit: 4 to 3, 2 and 1 uses up the three redirects, and the fourth, to
    // /hop/0, is refused.
    client.get(server.url("/hop/4"), results.to("four"));
    client.get(server.url("/to-file"), results.to("file"));
    client.get(server.url("/big-header"), results.to("header"));
    ASSERT_TRUE(client.waitIdle(20s));
    client.update();
    EXPECT_EQ(results.byName["three"].body, "arrived") << results.byName["three"].error;
    EXPECT_EQ(results.byName["four"].error, "more than 3 redirects");
    EXPECT_EQ(results.byName["file"].error, "only http and https addresses are fetched (or redirected to)");
    EXPECT_TRUE(results.byName["header"].transportError());
    EXPECT_EQ(results.byName["header"].error, "the server's answer is too large to read (its header, most likely)");
}

// What a hostile or odd server answers, and how it reaches the caller: an answer from
// another server is never taken for this one's, a certificate is checked on every request,
// and a failure says what happened.
TEST(CurlHttpClientTest, AnswersFromElsewhereOrUntrustedAreRefusedAndOddOnesSaidPlainly)
{
    LocalServer server;
    // Each NotHttpServer serves one connection, so each may appear in only one case of the table
    // below.
    NotHttpServer notHttp;
    // The header promises 1000 bytes and the server closes after 9, so the client must notice the
    // missing 991 instead of handing on the fragment.
    NotHttpServer cutShort("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"IsOpen\"");
    TlsServer tls;
    // A status of 0 marks a case that must fail, and bodyOrError is then compared with the error;
    // with any other status it is compared with the body.
    struct Case {
        std::string url;
        std::string caFile;
        int status;
        std::string bodyOrError;
    };
    const Case cases[] = {
        {server.url("/elsewhere"), "", 0, "redirected to another server (localhost), which is not followed"},
        {server.url("/gzip"), "", 200, R"({"IsOpen": true})"},
        {server.url("/odd-coding"), "", 0, "the server's answer is compressed in a way that cannot be read"},
        {notHttp.url(), "", 0, "the server's answer is not HTTP"},
        {cutShort.url(), "", 0, "the server's answer was cut short (the connection ended before its length)"},
        {tls.url(), "", 0, "the server's certificate is not trusted"},
        {tls.url(), MV_SOURCE_DIR "/tests/data/tls/ca.pem", 200, "secret"},
        {tls.url(), MV_SOURCE_DIR "/tests/data/tls/missing.pem", 0, "the trusted certificates (ca-file) cannot be read"},
        {"HTTP://127.0.0.1:1/x", "", 0, "cannot connect to the server"},
        {"file:///etc/passwd", "", 0, "only http and https addresses are fetched (or redirected to)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " " + c.caFile);
        eng::curl::CurlOptions o;
        o.caFile = c.caFile;
        // A new client for each case carries its own caFile and keeps connections of an earlier
        // case from influencing the next.
        eng::curl::CurlHttpClient client(o);
        Results results;
        client.get(c.url, results.to("r"));
        ASSERT_TRUE(client.waitIdle(20s));
        client.update();
        const eng::HttpResponse& r = results.byName["r"];
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(c.status ? r.body : r.error, c.bodyOrError);
    }
}

TEST(CurlHttpClientTest, AServerThatNeverAnswersHoldsUpOnlyItsOwnRequest)
{
    StalledServer stalled;
    LocalServer good;
    eng::curl::CurlOptions options;
    // Short enough to end the test soon, yet it must outlast both fetches from the good server,
    // since the checks below expect the stalled requests to be still running then.
    options.totalTimeout = 1500ms;
    eng::curl::CurlHttpClient client(options);
    Results results;
    client.get(stalled.url(), results.to("stalled"));
    client.get(stalled.url(), results.to("stalled again"));
    client.get(good.url("/ok"), results.to("good"));
    // The main thread is never held: each call returns, and the good answer comes while the
    // stalled requests still wait.
    while (!results.byName.count("good")) {
        ASSERT_TRUE(client.waitFinished(10s)) << "the good server's answer never came";
        client.update();
    }
    // If the stalled requests had held up the good one, they would have timed out after 1.5 s and
    // been delivered first, and the count would be above one.
    EXPECT_EQ(results.byName.size(), 1u) << "the stalled requests are still running";
    EXPECT_EQ(results.byName["good"].status, 200);

    // A later fetch is not queued behind them either.
    client.get(good.url("/ok"), results.to("later"));
    while (!results.byName.count("later")) {
        ASSERT_TRUE(client.waitFinished(10s));
        client.update();
    }
    EXPECT_FALSE(results.byName.count("stalled"));

    // The overall time-out ends the stalled ones with a transport error.
    ASSERT_TRUE(client.waitIdle(20s));
    client.update();
    for (const char* name : {"stalled", "stalled again"}) {
        SCOPED_TRACE(name);
        // Checked before the lookups, which would otherwise insert an empty response under the
        // missing name.
        ASSERT_TRUE(results.byName.count(name));
        EXPECT_TRUE(results.byName[name].transportError());
        EXPECT_EQ(results.byName[name].error, "the server did not answer in time");
    }
}

TEST(CurlHttpClientTest, DestroyingTheClientAbortsStalledRequestsAndDropsTheirCompletions)
{
    // The server and the flag are declared outside the inner scope so that both outlive the
    // client; its completion holds a reference to the flag.
    StalledServer stalled;
    bool called = false;
    {
        eng::curl::CurlHttpClient client; // the default, generous time-out
        client.get(stalled.url(), [&](const eng::HttpResponse&) { called = true; });
    }
    EXPECT_FALSE(called);
}

TEST(CurlHttpClientTest, RequestsBeyondTheBoundFailAtOnceButStillThroughUpdate)
{
    StalledServer stalled;
    eng::curl::CurlOptions options;
    options.maxConcurrent = 2;
    options.maxWaiting = 1;
    eng::curl::CurlHttpClient client(options);
    Results results;
    // With two running and one waiting, r0 to r2 are taken, and r3 and r4 are turned away.
    for (int i = 0; i < 5; ++i)
        client.get(stalled.url(), results.to("r" + std::to_string(i)));
    EXPECT_TRUE(results.byName.empty());
    // No wait is needed: the refusals are ready as soon as get() returns, while the three accepted
    // requests hang on the stalled server and add nothing to the count.
    client.update();
    ASSERT_EQ(results.byName.size(), 2u) << "three fit (two running, one waiting); two do not";
    EXPECT_EQ(results.byName["r3"].error, "too many HTTP requests at once");
    EXPECT_TRUE(results.byName["r4"].transportError());
}

TEST(CurlHttpClientTest, AClientOpenedLaterKeepsItsRequestsUntilThenAndDestroysCleanlyUnopened)
{
    LocalServer server;
    Results results;
    {
        // This client is destroyed with a request queued and open() never called. Its destructor
        // must return, and the completion must not run, which the count of "dropped" checks at the
        // end.
        eng::curl::CurlOptions o;
        o.openAtOnce = false;
        eng::curl::CurlHttpClient unopened(o);
        unopened.get(server.url("/ok"), results.to("dropped"));
    }
    eng::curl::CurlOptions o;
    o.openAtOnce = false;
    eng::curl::CurlHttpClient client(o);
    client.get(server.url("/ok"), results.to("ok"));
    // A false result means the wait ran out with the request still pending, so this line takes the
    // full 200 ms whenever the test passes.
    EXPECT_FALSE(client.waitIdle(200ms)) << "nothing is fetched before open()";
    client.open();
    // Asked for after open(), so the test covers both a request kept from before and one started
    // normally.
    client.get(server.url("/hop/1"), results.to("after"));
    ASSERT_TRUE(client.waitIdle(20s));
    client.update();
    // count() is used because operator[] would create the very entry whose absence is being
    // checked.
    EXPECT_EQ(results.byName.count("dropped"), 0u);
    EXPECT_EQ(results.byName["ok"].body, R"({"IsOpen": true})");
    EXPECT_EQ(results.byName["after"].body, "arrived");
}
