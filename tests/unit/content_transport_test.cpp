// The in-process transport (the one of a build without sockets) answers as libcurl's client
// does over the loopback socket: for the same content server, each request gives the same
// status, error text and body through both, up and down, and the video players' probe agrees.
#include "harness/ContentServer.h"
#include "harness/ContentTransport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

eng::HttpResponse fetch(runner::ContentTransport& t, const std::string& url)
{
    std::optional<eng::HttpResponse> got;
    t.get(url, [&got](const eng::HttpResponse& r) { got = r; });
    while (!got && t.waitFinished(std::chrono::seconds(10)))
        t.update();
    EXPECT_TRUE(got) << url << ": no answer";
    return got.value_or(eng::HttpResponse{});
}

} // namespace

TEST(ContentTransportTest, InProcessAnswersAsTheLoopbackClientDoes)
{
    runner::ContentServer server({});
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    server.setAnswer("/a.txt", 200, "hello");
    server.setAnswer("/missing", 404, "gone");
    server.setAnswer("/boom", 500, "");
    server.setAnswer("/moved", 301, "");
    server.setAnswer("/full", 200, std::string(64 * 1024, 'y'));
    server.setAnswer("/over", 200, std::string(64 * 1024 + 1, 'x'));
    server.setAnswer("/two words", 200, "decoded");
    auto loopback = runner::makeContentTransport(&server);
    auto inProcess = runner::makeInProcessTransport(&server);
    const std::string paths[] = {"/a.txt", "/a.txt?when=now", "/a.txt#top", "/missing", "/nothing", "/boom", "/moved",
                                 "/full", "/over", "/two%20words", "/"};
    auto same = [&](const std::string& when) {
        for (const std::string& path : paths) {
            SCOPED_TRACE(when + " " + path);
            const std::string url = server.address() + path;
            const eng::HttpResponse a = fetch(*loopback, url), b = fetch(*inProcess, url);
            EXPECT_EQ(b.status, a.status);
            EXPECT_EQ(b.error, a.error);
            EXPECT_EQ(b.body, a.body);
            const std::string base = server.running() ? server.address() : std::string();
            EXPECT_EQ(inProcess->answersOk(base, path), loopback->answersOk(base, path));
        }
    };
    same("up");
    EXPECT_TRUE(inProcess->answersOk(server.address(), "/a.txt"));
    server.stop();
    same("down");
    EXPECT_EQ(fetch(*inProcess, server.address() + "/a.txt").error, "cannot connect to the server");
}
