// The content server where the build has no sockets: nothing listens; being up is a flag, and
// the in-process transport (InProcessTransport.cpp) asks answer() directly.
#include "harness/ContentServer.h"
#include "harness/ContentTransport.h"

namespace runner {

struct ContentServer::Listener {};

ContentServer::ContentServer(std::filesystem::path root) : m_root(std::move(root)) {}

ContentServer::~ContentServer() { stop(); }

// Never resolved: only the in-process transport takes it, by its exact spelling.
std::string ContentServer::address() const { return "http://content.in-process"; }

bool ContentServer::start(std::string&)
{
    if (!m_listener)
        m_listener = std::make_unique<Listener>();
    return true;
}

void ContentServer::stop() { m_listener.reset(); }

std::unique_ptr<ContentTransport> makeContentTransport(const ContentServer* server) { return makeInProcessTransport(server); }

} // namespace runner
