#include "platform/desktop/DesktopSystem.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace eng::desktop {

namespace {

bool startsWith(const std::string& s, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    if (s.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<char>(std::tolower(static_cast<unsigned char>(s[i]))) != prefix[i])
            return false;
    return true;
}

// An address the browser may get: http or https, and nothing a program could read as an
// option or that a terminal or log could misread (no spaces or control characters).
bool isBrowsable(const std::string& url)
{
    if (!startsWith(url, "https://") && !startsWith(url, "http://"))
        return false;
    return std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
}

} // namespace

DesktopSystem::DesktopSystem(eng::Log& log, std::string opener, NetworkReachability network)
    : m_log(log), m_opener(std::move(opener)), m_network(std::move(network))
{
}

DesktopSystem::~DesktopSystem() { reapOpeners(); }

void DesktopSystem::failed(const std::string& reason)
{
    m_log.write("openUrl: the page could not be opened: " + reason);
    if (m_onOpenFailure)
        m_onOpenFailure(reason);
}

void DesktopSystem::ended(pid_t, int status)
{
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return;
    // xdg-open's own codes; another opener's are named as they are.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        failed("no browser was found (" + m_opener + ")");
    else if (WIFEXITED(status) && WEXITSTATUS(status) == 4)
        failed("the browser could not be started (" + m_opener + ")");
    else if (WIFEXITED(status))
        failed(m_opener + " ended with status " + std::to_string(WEXITSTATUS(status)));
    else
        failed(m_opener + " was ended by signal " + std::to_string(WTERMSIG(status)));
}

bool DesktopSystem::openPage(const std::string& url)
{
    reapOpeners();
    if (!isBrowsable(url)) {
        m_log.write("openUrl: not an http or https address, not opened");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The opener gets no input from us, and its output is not ours: what it says when it
    // finds no browser is many lines that would read as the app's; its exit status says it.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = m_opener;
    std::string address = url;
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp runs the program itself, so the address is one argument and no shell
    // ever reads it.
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        failed("cannot start " + m_opener + ": " + std::strerror(rc));
        return false;
    }
    m_children.push_back(pid);
    return true;
}

bool DesktopSystem::networkReachable() const { return m_network.reachable(); }

void DesktopSystem::reapOpeners()
{
    std::vector<std::pair<pid_t, int>> done;
    std::erase_if(m_children, [&](pid_t pid) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            done.emplace_back(pid, status);
        // Ended, or no longer ours to wait for (someone else reaped it).
        return r == pid || (r < 0 && errno != EINTR);
    });
    for (const auto& [pid, status] : done)
        ended(pid, status);
}

void DesktopSystem::waitForOpeners()
{
    std::vector<pid_t> children;
    children.swap(m_children);
    for (pid_t pid : children) {
        int status = 0;
        pid_t r;
        while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (r == pid)
            ended(pid, status);
    }
}

} // namespace eng::desktop
