// The content server on a loopback socket (cpp-httplib), answering on a thread of its own.
#include "harness/ContentServer.h"

#include <httplib.h>

#include <chrono>
#include <thread>

namespace runner {

struct ContentServer::Listener {
    httplib::Server server;
    std::thread thread;
};

ContentServer::ContentServer(std::filesystem::path root) : m_root(std::move(root)) {}

ContentServer::~ContentServer() { stop(); }

std::string ContentServer::address() const { return "http://127.0.0.1:" + std::to_string(m_port); }

bool ContentServer::start(std::string& error)
{
    if (m_listener)
        return true;
    auto listener = std::make_unique<Listener>();
    httplib::Server& server = listener->server;
    // One request a connection: taking the server down then never waits for idle connections.
    server.set_keep_alive_max_count(1);
    server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        const Answer a = answer(req.path);
        res.status = a.status;
        res.set_content(a.body, a.type.c_str());
    });
    int port = m_port > 0 && server.bind_to_port("127.0.0.1", m_port) ? m_port : 0;
    if (port == 0)
        port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        error = "the content server cannot listen on 127.0.0.1";
        return false;
    }
    m_port = port;
    listener->thread = std::thread([&server] { server.listen_after_bind(); });
    // stop() is ignored until the accept loop runs, so wait for it (bounded).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_listener = std::move(listener);
    return true;
}

void ContentServer::stop()
{
    if (!m_listener)
        return;
    m_listener->server.stop();
    if (m_listener->thread.joinable())
        m_listener->thread.join();
    m_listener.reset();
}

} // namespace runner
