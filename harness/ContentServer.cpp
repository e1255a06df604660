#include "harness/ContentServer.h"

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace runner {

namespace {

std::string mimeType(const std::filesystem::path& p)
{
    const std::string ext = p.extension().string();
    if (ext == ".json")
        return "application/json";
    if (ext == ".mp4")
        return "video/mp4";
    if (ext == ".png")
        return "image/png";
    return ext == ".txt" ? "text/plain" : "application/octet-stream";
}

// Only plain relative segments: no "..", ".", empty parts or back slashes can leave the folder.
bool safeRelative(std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return false;
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view seg = path.substr(start, end - start);
        if (seg.empty() || seg == "." || seg == ".." || seg.find('\\') != std::string_view::npos ||
            seg.find('\0') != std::string_view::npos)
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

ContentServer::ContentServer(std::filesystem::path root) : m_root(std::move(root)) {}

ContentServer::~ContentServer() { stop(); }

std::string ContentServer::address() const { return "http://127.0.0.1:" + std::to_string(m_port); }

bool ContentServer::start(std::string& error)
{
    if (m_server)
        return true;
    auto server = std::make_unique<httplib::Server>();
    // One request a connection: taking the server down then never waits for idle connections.
    server->set_keep_alive_max_count(1);
    server->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        const Answer a = answer(req.path);
        res.status = a.status;
        res.set_content(a.body, a.type.c_str());
    });
    int port = m_port > 0 && server->bind_to_port("127.0.0.1", m_port) ? m_port : 0;
    if (port == 0)
        port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        error = "the content server cannot listen on 127.0.0.1";
        return false;
    }
    m_port = port;
    httplib::Server* raw = server.get();
    m_thread = std::thread([raw] { raw->listen_after_bind(); });
    // stop() is ignored until the accept loop runs, so wait for it (bounded).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!raw->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_server = std::move(server);
    return true;
}

void ContentServer::stop()
{
    if (!m_server)
        return;
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
}

void ContentServer::setAnswer(std::string path, int status, std::string body)
{
    std::lock_guard lock(m_mutex);
    Answer& a = m_answers[std::move(path)];
    a.status = status;
    a.body = std::move(body);
}

ContentServer::Answer ContentServer::answer(const std::string& path) const
{
    if (!m_root.empty())
        return fromFolder(path);
    std::lock_guard lock(m_mutex);
    auto it = m_answers.find(path);
    return it == m_answers.end() ? Answer{} : it->second;
}

ContentServer::Answer ContentServer::fromFolder(const std::string& path) const
{
    if (!safeRelative(path))
        return {};
    const std::filesystem::path file = m_root / path.substr(1);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return {};
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return {200, ss.str(), mimeType(file)};
}

} // namespace runner
