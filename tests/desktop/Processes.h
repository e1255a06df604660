#pragma once
// Running the real moonvale-ar (and Xvfb, xdotool) from tests: child processes with their
// output in files, waited for with a time limit. Test code only; main thread.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace desktop_test {

std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& text);
// The program's full path when it is on PATH.
std::optional<std::string> findProgram(const std::string& name);

// A child process; killed (and reaped) when it goes out of scope still running.
class Process {
public:
    // `env` adds to or replaces variables of this process's environment (an empty value
    // removes one). Output goes to the files given (empty: /dev/null).
    // `cwd` empty: this process's working directory.
    Process(std::vector<std::string> argv, const std::map<std::string, std::string>& env, const std::filesystem::path& out,
            const std::filesystem::path& err, const std::filesystem::path& cwd = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // The exit status, or nullopt when it has not ended within `limit` (or died of a signal: -signal).
    std::optional<int> wait(std::chrono::milliseconds limit);
    bool running();
    void signal(int sig);

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// Whether X display :n is free for a server of a test's own: nothing holds it, or what holds
// it is a stale lock and socket of a server that is gone (they are removed).
bool claimDisplay(int n);

// An X server of a test's own (Xvfb, 1280 x 1024) on the first free display from `first` to
// `last`; asked to stop at the end, so it takes its lock file with it.
class Xvfb {
public:
    Xvfb(const std::string& program, int first, int last);
    ~Xvfb();
    bool up() const { return m_process != nullptr; }
    const std::string& display() const { return m_display; }

private:
    std::string m_display;
    std::unique_ptr<Process> m_process;
};

struct Result {
    int status = -1;
    std::string out, err;
};

// Runs to the end (at most `limit`) and answers what it printed.
Result run(const std::vector<std::string>& argv, const std::filesystem::path& scratch, const std::map<std::string, std::string>& env = {},
           std::chrono::milliseconds limit = std::chrono::seconds(120), const std::filesystem::path& cwd = {});

// A fresh folder under the temporary folder, removed at the end.
class TempDir {
public:
    explicit TempDir(const std::string& tag);
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

} // namespace desktop_test
