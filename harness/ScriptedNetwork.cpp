/*
 * Turns the script's content lines into answers, delays and outages, and ties the server's real
 * work to virtual frames. Answers and outages change the server itself, while delays stay in a map
 * here that the HTTP client asks at each request. The server starts on the first need, from
 * prepare or an up or down line. Requests are waited for around each frame and before a change to
 * the server, so within the settle bound their results follow the script's order, not the
 * machine's speed.
 */
#include "harness/ScriptedNetwork.h"

#include "engine/reflect/Type.h"

#include <chrono>
#include <cmath>
#include <iostream>

namespace runner {

namespace {

// What follows the base must keep its leading slash, since the delays are stored under paths such
// as /a.json.
std::string withoutTrailingSlash(std::string url)
{
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

} // namespace

// The initialisers rely on the order of the member declarations: m_external decides whether a
// server is made, the transport takes that server's pointer, null with an external one, and m_http
// is built on the transport.
ScriptedNetwork::ScriptedNetwork(const eng::Effects& effects, std::string externalUrl, std::filesystem::path folder)
    : m_external(withoutTrailingSlash(std::move(externalUrl))),
      m_server(m_external.empty() ? std::make_unique<ContentServer>(std::move(folder)) : nullptr),
      m_transport(makeContentTransport(m_server.get())), m_http(*m_transport, effects)
{
    if (!m_server)
        m_http.setRoute(m_external, m_external); // no renaming, but `content PATH delay` applies
    m_http.setDelays([this](std::string_view path) {
        auto it = m_delays.find(path);
        return it == m_delays.end() ? 0.0 : it->second;
    });
}

std::string ScriptedNetwork::command(const std::vector<std::string>& w, const std::string& bodyText)
{
    const std::string usage = "content PATH STATUS [BODY...], content PATH delay SECONDS, content down or content up";
    if (w.size() == 2 && (w[1] == "down" || w[1] == "up")) {
        if (!m_server)
            return "content " + w[1] + ": the content server is external (--content-url)";
        // Even a first "content down" starts the server before stopping it. That sets m_started,
        // so a later prepare leaves it down.
        if (std::string error = ensureStarted(); !error.empty())
            return error;
        settle(); // requests already made get the server as it was when they were made
        if (w[1] == "down") {
            m_server->stop();
            return {};
        }
        std::string error;
        if (!m_server->start(error))
            return error;
        // The port may have changed; the app's name for the server stays.
        m_http.setRoute(kContentBase, m_server->address());
        return {};
    }
    if (w.size() < 3 || w[1].empty() || w[1].front() != '/')
        return usage;
    if (w[2] == "delay") {
        if (w.size() != 4)
            return usage;
        const auto s = eng::parseNumber(w[3]);
        if (!s || *s < 0 || !std::isfinite(*s))
            return "content delay: not a number of seconds: " + w[3];
        // Read when a request is made, so a new delay does not move requests already on their way.
        m_delays[w[1]] = *s;
        return {};
    }
    const auto status = eng::parseNumber(w[2]);
    // No 1xx: those are not final answers, and a client would wait for the real one.
    if (!status || *status != std::floor(*status) || *status < 200 || *status > 599)
        return "content: not an HTTP status from 200 to 599: " + w[2];
    if (!m_server)
        return "content: the content server is external (--content-url)";
    settle();
    m_server->setAnswer(w[1], static_cast<int>(*status), bodyText);
    return {};
}

std::string ScriptedNetwork::prepare(eng::Services& services)
{
    if (std::string error = ensureStarted(); !error.empty())
        return error;
    services.http = &m_http;
    services.contentBaseUrl = m_server ? kContentBase : m_external;
    return {};
}

std::string ScriptedNetwork::ensureStarted()
{
    // m_started stays true after "content down": only "content up" brings the server back.
    if (!m_server || m_started)
        return {};
    std::string error;
    if (!m_server->start(error))
        return error;
    m_started = true;
    m_http.setRoute(kContentBase, m_server->address());
    return {};
}

void ScriptedNetwork::settle()
{
    // A recording says when late answers came, so only a scenario run needs the warning.
    if (!m_http.settle(m_settleBound) && m_settleBound >= std::chrono::seconds(1))
        std::cerr << "moonvale-ar: an HTTP request took longer than " << m_settleBound.count()
                  << " ms; its result arrives late and the run may not repeat exactly\n";
}

void ScriptedNetwork::beforeFrame(double time, std::uint64_t frame)
{
    // Catches requests made since the last frame ended, before the clock moves on to the new one.
    settle();
    m_http.setNow(time, frame);
}

void ScriptedNetwork::afterFrame() { settle(); }

bool ScriptedNetwork::videoAvailable(const std::string& location, const eng::SystemServices& system, const std::string& appContentBase) const
{
    if (location.rfind("http://", 0) != 0 && location.rfind("https://", 0) != 0)
        return true;
    if (!system.networkReachable())
        return false;
    const std::string& base = appContentBase;
    if (base.empty() || location.compare(0, base.size(), base) != 0)
        return true;
    return m_transport->answersOk(realContentBase(), location.substr(base.size()));
}

} // namespace runner
