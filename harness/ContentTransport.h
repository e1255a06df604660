#pragma once
// The real side of a scenario's HTTP, under SimulatedHttp's virtual time: where requests are
// sent and waited for between frames. Where the build has sockets, libcurl's client to the
// loopback content server (or to a --content-url), on its own thread (harness/loopback/);
// without them (a WebAssembly build), the content server's answers handed over in process at
// once, with the statuses and error texts libcurl's client gives for them, so a trace is the
// same either way (harness/inprocess/). CMake picks one (MV_CURL and MV_CONTENT_SERVER).
// Owned by ScriptedNetwork; main thread only.
#include "engine/net/HttpClient.h"

#include <chrono>
#include <memory>
#include <string>

namespace runner {

class ContentServer;

class ContentTransport : public eng::HttpClient {
public:
    // Blocks until at least one finished request waits for update(), or `bound` passes;
    // false on time-out.
    virtual bool waitFinished(std::chrono::milliseconds bound) = 0;
    // Whether GET `base` + `path` answers 200 now (headers only, synchronously, bounded): the
    // simulated video players stream rather than fetch, so they do not go through the app's
    // client. `base` empty: nothing listens.
    virtual bool answersOk(const std::string& base, const std::string& path) = 0;
};

// The build's transport. `server` is the runner's own content server, or null when the
// content is elsewhere.
std::unique_ptr<ContentTransport> makeContentTransport(const ContentServer* server);
// The in-process one, built in every build (tests hold it against the loopback one).
std::unique_ptr<ContentTransport> makeInProcessTransport(const ContentServer* server);

} // namespace runner
