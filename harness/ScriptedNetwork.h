#pragma once
// The network side of a scenario run: the runner's own content server (or the one named by
// --content-url), the transport to it, and the virtual-time release of results around it.
// It reads the script's `content` lines and is told about every frame. Owned by the scenario
// runner; main thread only.
#include "engine/scene/Scene.h"
#include "harness/ContentServer.h"
#include "harness/ContentTransport.h"
#include "harness/SimulatedHttp.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace runner {

class ScriptedNetwork {
public:
    // The name under which the app sees the runner's own content server.
    static constexpr const char* kContentBase = "http://content.test";

    // `externalUrl` empty: the runner's own server, which answers what the script's `content`
    // lines say (404 for anything else), or with a `folder`, serves that folder (a recorded
    // session serves content/).
    ScriptedNetwork(const eng::Effects& effects, std::string externalUrl, std::filesystem::path folder = {});

    // A `content ...` line, its words and the raw text from word 3 on; an error text for
    // a malformed line, empty when it was applied.
    std::string command(const std::vector<std::string>& words, const std::string& bodyText);

    // Starts the server when needed and fills in the app's HTTP client and content address.
    std::string prepare(eng::Services& services);

    // Called before each frame with its virtual time and number, and after it.
    void beforeFrame(double time, std::uint64_t frame);
    void afterFrame();
    // How long the frame driver waits between two frames for answers (10 s, which a
    // scenario's repeatability needs; a recording of a live session waits far less, since its
    // window must not freeze, and records late answers as delays instead).
    void setSettleBound(std::chrono::milliseconds bound) { m_settleBound = bound; }
    void setWatch(SimulatedHttp::Watch watch) { m_http.setWatch(std::move(watch)); }
    // The app was closed: its requests still on their way are forgotten.
    void appClosed() { m_http.dropAll(); }

    // Where the app's content address really leads now ("http://127.0.0.1:PORT", the
    // --content-url, or "" while our server is down), for the simulated video players.
    std::string realContentBase() const
    {
        return m_server ? (m_server->running() ? m_server->address() : std::string()) : m_external;
    }
    // Whether a simulated video's source can play: files always (the simulation reads none),
    // an address while `system` has the network, and one below the app's content address
    // `appContentBase` only if the server really answers it with 200.
    bool videoAvailable(const std::string& location, const eng::SystemServices& system, const std::string& appContentBase) const;

private:
    void settle();
    std::string ensureStarted(); // the first time only: later it is up or down as told

    bool m_started = false;
    std::chrono::milliseconds m_settleBound{10'000};

    const std::string m_external;
    std::unique_ptr<ContentServer> m_server; // none with an external server
    std::unique_ptr<ContentTransport> m_transport;
    SimulatedHttp m_http;
    std::map<std::string, double, std::less<>> m_delays;
};

} // namespace runner
