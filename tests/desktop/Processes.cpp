/*
 * Starts child processes with a chosen environment and their output in files, and sees to it that
 * they are ended and reaped. Process::wait is where the normal reaping happens: it stores the exit
 * status, and running, signal and the destructor look at that status before they touch the pid.
 * run wraps one Process from start to end and reads its files back, while Xvfb keeps one alive as
 * a display server. Temporary folders give the tests a place for those files.
 */
#include "Processes.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace desktop_test {

// A file that is missing or can't be opened reads as an empty string, so a caller can poll for
// output that isn't there yet.
std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::optional<std::string> findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    // An empty entry in PATH yields the bare name, which is looked up in the working directory, as
    // shells do.
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::filesystem::path p = std::filesystem::path(dir) / name;
        if (::access(p.c_str(), X_OK) == 0)
            return p.string();
    }
    return std::nullopt;
}

Process::Process(std::vector<std::string> argv, const std::map<std::string, std::string>& env, const std::filesystem::path& out,
                 const std::filesystem::path& err, const std::filesystem::path& cwd)
{
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const auto eq = kv.find('=');
        if (eq != std::string::npos)
            vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : env) {
        if (v.empty())
            vars.erase(k);
        else
            vars[k] = v;
    }
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : vars)
        envStrings.push_back(k + "=" + v);
    // Pointers are taken once the strings are complete: a later push_back into envStrings could
    // move them and leave the pointers dangling.
    std::vector<char*> envp, args;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    for (auto& s : argv)
        args.push_back(s.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.empty() ? "/dev/null" : err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so relative output paths are resolved against
    // the parent's folder, before the change of directory.
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    // There is no search along PATH, so argv[0] must be a path. After a failure the pid is set to
    // -1, which makes started() false and turns the other methods into no-ops.
    if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

Process::~Process()
{
    if (m_pid > 0 && !m_status) {
        // Asked first, so that an X server removes its lock file and socket (killed outright,
        // it leaves them, and the display numbers the tests look through run out).
        ::kill(m_pid, SIGTERM);
        if (!wait(std::chrono::seconds(2))) {
            ::kill(m_pid, SIGKILL);
            // SIGKILL can't be caught, so this blocking wait ends; without it the child would stay
            // a zombie.
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
}

bool claimDisplay(int n)
{
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n), lock = "/tmp/.X" + std::to_string(n) + "-lock";
    std::error_code ec;
    if (!std::filesystem::exists(lock, ec) && !std::filesystem::exists(socket, ec))
        return true;
    std::ifstream in(lock);
    long pid = 0;
    // Signal 0 delivers nothing and just asks whether the process exists. EPERM means that it does
    // but belongs to another user, and errno is looked at only after kill has failed. A lock that
    // can't be read, or a socket without one, counts as held.
    if (!(in >> pid) || pid <= 0 || ::kill(pid_t(pid), 0) == 0 || errno == EPERM)
        return false;
    // The server that held it is gone: its lock and socket are removed, as X servers do.
    std::filesystem::remove(lock, ec);
    std::filesystem::remove(socket, ec);
    return true;
}

Xvfb::Xvfb(const std::string& program, int first, int last)
{
    for (int n = first; n <= last && !m_process; ++n) {
        if (!claimDisplay(n))
            continue;
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        m_display = ":" + std::to_string(n);
        m_process = std::make_unique<Process>(std::vector<std::string>{program, m_display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                                              std::map<std::string, std::string>{}, "", "");
        // The socket shows that the server is ready. Each display gets up to 100 waits of 100 ms,
        // about 10 s, before the next is tried; if none comes up, up() stays false.
        for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!std::filesystem::exists(socket))
            m_process.reset();
    }
}

Xvfb::~Xvfb()
{
    if (m_process) {
        // Allows 5 s to stop; a server still running after that falls to Process's destructor,
        // which ends in SIGKILL.
        m_process->signal(SIGTERM);
        m_process->wait(std::chrono::seconds(5));
    }
}

bool Process::running()
{
    if (m_pid <= 0 || m_status)
        return false;
    return !wait(std::chrono::milliseconds(0));
}

std::optional<int> Process::wait(std::chrono::milliseconds limit)
{
    // A child can be reaped once, so later calls answer from the stored status.
    if (m_status || m_pid <= 0)
        return m_status;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            // An exit with 3 gives 3; death by SIGTERM, signal 15, gives -15.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            return m_status;
        }
        // Checked after waitpid, so even a limit of zero looks once; running() relies on that.
        if (std::chrono::steady_clock::now() >= until)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void Process::signal(int sig)
{
    // Once the child is reaped, its pid may belong to another process.
    if (m_pid > 0 && !m_status)
        ::kill(m_pid, sig);
}

Result run(const std::vector<std::string>& argv, const std::filesystem::path& scratch, const std::map<std::string, std::string>& env,
           std::chrono::milliseconds limit, const std::filesystem::path& cwd)
{
    const auto out = scratch / "run.out", err = scratch / "run.err";
    Result r;
    {
        Process p(argv, env, out, err, cwd);
        if (!p.started())
            return r;
        // -1000 marks a run that overran its limit, apart from -1 for one that never started. The
        // scope's end kills such a child before its files are read.
        r.status = p.wait(limit).value_or(-1000);
    }
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

TempDir::TempDir(const std::string& tag)
{
    // mkdtemp writes the final name over the X's in this string; if it fails, the path stays empty
    // and the destructor removes nothing.
    std::string name = (std::filesystem::temp_directory_path() / ("mv-" + tag + "-XXXXXX")).string();
    if (::mkdtemp(name.data()))
        m_path = name;
}

TempDir::~TempDir()
{
    std::error_code ec;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ec);
}

} // namespace desktop_test
