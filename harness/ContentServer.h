#pragma once
// The content server of scenario runs and of people trying the app. For the window it serves
// a folder (content/); for a scenario it starts empty and answers exactly what the script has
// said so far, 404 for any other path. It can be taken down and brought up again. Where the
// build has sockets it is a real HTTP server on the loopback address (port chosen by the OS),
// answering on its own threads (harness/loopback/); without them nothing listens and its
// answers are handed over in process (harness/inprocess/, ContentTransport.h).
// Owned by the runner; configured from the main thread.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace runner {

class ContentServer {
public:
    // `root` empty: the scripted server, which answers only what setAnswer() says.
    explicit ContentServer(std::filesystem::path root);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    // Listens again on the port it had, else on a new one. False with `error` when it cannot.
    bool start(std::string& error);
    // Closes the listening socket: connections are refused until start().
    void stop();
    bool running() const { return m_listener != nullptr; }
    int port() const { return m_port; }
    std::string address() const; // "http://127.0.0.1:PORT" (in process: a name of its own)

    // GET `path` answers `status` with `body` from now on (the scripted server).
    void setAnswer(std::string path, int status, std::string body);

    struct Answer {
        int status = 404;
        std::string body;
        std::string type = "text/plain";
    };
    // What a GET of `path` (decoded, without its query) answers while the server is up; any
    // thread.
    Answer answer(const std::string& path) const;

private:
    Answer fromFolder(const std::string& path) const;

    const std::filesystem::path m_root;
    struct Listener; // the loopback socket and its thread, or nothing in process
    std::unique_ptr<Listener> m_listener; // null while down
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::map<std::string, Answer, std::less<>> m_answers;
};

} // namespace runner
