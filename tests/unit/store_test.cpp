// Key-value store backends: the shared contract, and the file store's persistence,
// corruption handling, write failures and survival of a writer killed mid-write.
#include "engine/core/Log.h"
#include "engine/storage/MemoryStore.h"
#include "platform/desktop/FileStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using eng::desktop::FileStore;
using Entries = std::vector<std::pair<std::string, int>>;

namespace {

struct CapturedLog {
    eng::Log log;
    std::vector<std::string> lines;

    CapturedLog()
    {
        log.addListener([this](std::string_view line) { lines.emplace_back(line); });
    }
};

void writeFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> tempFilesUnder(const fs::path& root)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename().string().find(".tmp.") != std::string::npos)
            found.push_back(it->path());
    return found;
}

// Root ignores folder permissions, so tests that rely on them must check first.
bool permissionsAreEnforced(const fs::path& readOnlyFolder)
{
    fs::path probe = readOnlyFolder / "probe";
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0)
        return true;
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "store_test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }

    void TearDown() override
    {
        std::error_code ec;
        for (auto& entry : fs::recursive_directory_iterator(m_dir, ec))
            if (entry.is_directory())
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_dir, ec);
    }

    fs::path m_dir;
};

} // namespace

TEST_F(StoreTest, BothBackendsOverwriteSortAndClear)
{
    CapturedLog log;
    std::vector<std::pair<const char*, std::unique_ptr<eng::KeyValueStore>>> backends;
    backends.emplace_back("memory", std::make_unique<eng::MemoryStore>());
    backends.emplace_back("file", std::make_unique<FileStore>(m_dir / "store.txt", log.log));

    for (auto& [name, store] : backends) {
        SCOPED_TRACE(name);
        EXPECT_EQ(store->find("a"), std::nullopt);
        EXPECT_EQ(store->getInt("a", -5), -5);
        store->setInt("b", 2);
        store->setInt("a", 1);
        store->setInt("c", 3);
        store->setInt("a", 4);
        EXPECT_TRUE(store->has("a"));
        EXPECT_FALSE(store->has("ab"));
        EXPECT_EQ(store->entries(), (Entries{{"a", 4}, {"b", 2}, {"c", 3}}));
        store->clear();
        EXPECT_EQ(store->entries(), Entries{});
        EXPECT_EQ(store->find("b"), std::nullopt);
    }
    EXPECT_EQ(log.lines, std::vector<std::string>{});
}

TEST_F(StoreTest, FileStoreValuesSurviveReopenIncludingClear)
{
    CapturedLog log;
    fs::path file = m_dir / "not" / "yet" / "there" / "store.txt";
    {
        FileStore first(file, log.log);
        EXPECT_EQ(first.entries(), Entries{});
        first.setInt("level", 3);
        first.setInt("min", INT_MIN);
        first.setInt("max", INT_MAX);
        first.setInt("level", 4);
    }
    {
        FileStore second(file, log.log);
        EXPECT_EQ(second.entries(), (Entries{{"level", 4}, {"max", INT_MAX}, {"min", INT_MIN}}));
        second.clear();
    }
    FileStore third(file, log.log);
    EXPECT_EQ(third.entries(), Entries{});
    EXPECT_EQ(log.lines, std::vector<std::string>{});
    EXPECT_EQ(tempFilesUnder(m_dir), std::vector<fs::path>{});
}

TEST_F(StoreTest, FileStoreKeysWithAnyBytesSurviveReopen)
{
    std::string everyByte;
    for (int c = 0; c < 256; ++c)
        everyByte += static_cast<char>(c);
    // Pairs like "\\t" and "\t" must not collapse into one key after escaping.
    const std::vector<std::string> keys = {
        "",
        "tab\there",
        "line\nbreak",
        "cr\rlf\r\n",
        "back\\slash",
        "\\t",
        "\t",
        "\\",
        "\\\\n",
        "ends with backslash\\",
        std::string("nul\0inside", 10),
        "\xff\xfe not utf-8",
        everyByte,
    };
    CapturedLog log;
    fs::path file = m_dir / "store.txt";
    Entries expected;
    {
        FileStore writer(file, log.log);
        for (size_t i = 0; i < keys.size(); ++i) {
            writer.setInt(keys[i], static_cast<int>(i) - 3);
            expected.emplace_back(keys[i], static_cast<int>(i) - 3);
        }
    }
    std::sort(expected.begin(), expected.end());

    FileStore reader(file, log.log);
    EXPECT_EQ(reader.entries(), expected);
    EXPECT_EQ(log.lines, std::vector<std::string>{});
    // A raw newline leaking out of a key would split its entry across lines.
    std::string text = readFile(file);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(keys.size() + 1));
}

TEST_F(StoreTest, CorruptFileLoadsEmptyWithOneWarning)
{
    std::string garbage;
    std::mt19937 rng(7);
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>(rng());

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    auto bytes = [](std::string content) {
        return [content](const fs::path& path) { writeFile(path, content); };
    };
    const std::vector<Case> cases = {
        {"binary garbage", bytes(garbage)},
        {"header then garbage", bytes("moonvale-store 1\n" + garbage)},
        {"empty file", bytes("")},
        {"other version", bytes("moonvale-store 2\nk\t1\n")},
        {"no header", bytes("k\t1\n")},
        {"header cut short", bytes("moonvale-store 1")},
        {"crlf line ends", bytes("moonvale-store 1\r\nk\t1\r\n")},
        {"value above int range", bytes("moonvale-store 1\nk\t2147483648\n")},
        {"value below int range", bytes("moonvale-store 1\nk\t-2147483649\n")},
        {"huge value", bytes("moonvale-store 1\nk\t99999999999999999999999\n")},
        {"value with trailing junk", bytes("moonvale-store 1\nk\t12x\n")},
        {"value with plus sign", bytes("moonvale-store 1\nk\t+1\n")},
        {"empty value", bytes("moonvale-store 1\nk\t\n")},
        {"no tab", bytes("moonvale-store 1\nk 1\n")},
        {"unknown escape", bytes("moonvale-store 1\nk\\q\t1\n")},
        {"escape cut by end of line", bytes("moonvale-store 1\nk\\\n")},
        {"duplicate key", bytes("moonvale-store 1\nk\t1\nk\t2\n")},
        // Good entries ahead of the cut must not survive as a partial store.
        {"truncated last line", bytes("moonvale-store 1\na\t1\nb\t2")},
        {"truncated mid-value", bytes("moonvale-store 1\na\t1\nb\t-")},
        {"path is a folder", [](const fs::path& path) { fs::create_directory(path); }},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path file = m_dir / (std::string("store-") + std::to_string(&c - cases.data()) + ".txt");
        c.make(file);
        CapturedLog log;
        FileStore store(file, log.log);
        EXPECT_EQ(store.entries(), Entries{});
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(log.lines[0].starts_with("store: ignoring unreadable " + file.string() + ": ")) << log.lines[0];
    }
}

TEST_F(StoreTest, FailedWriteLogsKeepsValueAndLeavesNoTempFile)
{
    struct Case {
        const char* name;
        // Returns the store path; may create a store holding old=1 there before breaking it.
        std::function<fs::path(const fs::path& dir, bool& hasOldFile)> setUp;
        std::function<void()> tearDown;
    };
    rlimit savedLimit {};
    ::getrlimit(RLIMIT_FSIZE, &savedLimit);
    auto writeOld = [](const fs::path& file) {
        CapturedLog quiet;
        FileStore(file, quiet.log).setInt("old", 1);
    };

    const std::vector<Case> cases = {
        {"parent is a regular file",
         [](const fs::path& dir, bool&) {
             writeFile(dir / "blocker", "x");
             return dir / "blocker" / "store.txt";
         },
         [] {}},
        {"target is a folder",
         [](const fs::path& dir, bool&) {
             fs::create_directory(dir / "store.txt");
             return dir / "store.txt";
         },
         [] {}},
        {"read-only folder",
         [&](const fs::path& dir, bool& hasOldFile) {
             writeOld(dir / "store.txt");
             hasOldFile = true;
             fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
             if (!permissionsAreEnforced(dir))
                 return fs::path();
             return dir / "store.txt";
         },
         [] {}},
        {"disk full",
         [&](const fs::path& dir, bool& hasOldFile) {
             writeOld(dir / "store.txt");
             hasOldFile = true;
             // A file size limit makes write() fail part way, as a full disk does.
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit small = savedLimit;
             small.rlim_cur = 4096;
             ::setrlimit(RLIMIT_FSIZE, &small);
             return dir / "store.txt";
         },
         [&] {
             ::setrlimit(RLIMIT_FSIZE, &savedLimit);
             std::signal(SIGXFSZ, SIG_DFL);
         }},
    };

    // Large enough to pass the file size limit in the disk-full case.
    const std::string key = "k" + std::string(64 * 1024, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path dir = m_dir / (std::string("case-") + std::to_string(&c - cases.data()));
        fs::create_directory(dir);
        bool hasOldFile = false;
        fs::path file = c.setUp(dir, hasOldFile);
        if (file.empty()) {
            c.tearDown();
            std::printf("[   NOTE   ] %s: skipped, running with permission override\n", c.name);
            continue;
        }

        CapturedLog log;
        std::optional<FileStore> store;
        store.emplace(file, log.log);
        log.lines.clear(); // a folder at the path also fails the load; only the write matters here
        EXPECT_NO_THROW(store->setInt(key, 7));
        EXPECT_NO_THROW(store->setInt(key, 8));
        c.tearDown();

        EXPECT_EQ(store->getInt(key), 8);
        ASSERT_EQ(log.lines.size(), 2u);
        for (const auto& line : log.lines)
            EXPECT_TRUE(line.starts_with("store: cannot write " + file.string() + ": ")) << line;
        EXPECT_EQ(tempFilesUnder(m_dir), std::vector<fs::path>{});
        if (hasOldFile) {
            CapturedLog reopenLog;
            EXPECT_EQ(FileStore(file, reopenLog.log).entries(), (Entries{{"old", 1}}));
            EXPECT_EQ(reopenLog.lines, std::vector<std::string>{});
        }
    }
}

TEST_F(StoreTest, DefaultPathFollowsEnvironment)
{
    struct Case {
        const char* xdg;
        const char* home;
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {"/xdg", "/home/u", "/xdg/moonvale-ar/store.txt"},
        {nullptr, "/home/u", "/home/u/.local/share/moonvale-ar/store.txt"},
        {"", "/home/u", "/home/u/.local/share/moonvale-ar/store.txt"},
        {"relative", "/home/u", "/home/u/.local/share/moonvale-ar/store.txt"},
        {nullptr, nullptr, "./moonvale-ar-store.txt"},
    };
    auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    auto put = [](const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    };
    std::optional<std::string> xdg = saved("XDG_DATA_HOME"), home = saved("HOME");
    for (const auto& c : cases) {
        put("XDG_DATA_HOME", c.xdg);
        put("HOME", c.home);
        EXPECT_EQ(FileStore::defaultPath(), c.expected)
            << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
    }
    put("XDG_DATA_HOME", xdg ? xdg->c_str() : nullptr);
    put("HOME", home ? home->c_str() : nullptr);
}

// A real child process rewrites the store in a loop and is SIGKILLed at a random moment;
// whatever instant the kill lands on, the file must load cleanly and hold one whole write.
TEST_F(StoreTest, KilledWriterLeavesOneWholeWrite)
{
    constexpr unsigned kSeed = 20240611;
    constexpr int kRounds = 200;
    // Filler makes every rewrite tens of kilobytes, so a torn write could not pass unseen.
    constexpr int kFiller = 40;
    std::mt19937 rng(kSeed);
    std::uniform_int_distribution<int> waitMicros(200, 3000);

    fs::path file = m_dir / "store.txt";
    Entries filler;
    {
        CapturedLog log;
        FileStore setup(file, log.log);
        for (int i = 0; i < kFiller; ++i) {
            std::string key = "filler/" + std::to_string(i) + "/" + std::string(1000, char('a' + i % 26));
            setup.setInt(key, i * 7919);
            filler.emplace_back(key, i * 7919);
        }
        std::sort(filler.begin(), filler.end());
        setup.setInt("k", 1);
        setup.setInt("k2", 1);
        ASSERT_EQ(log.lines, std::vector<std::string>{});
    }

    // One look at the file through a fresh store; `problem` is empty when it holds one whole write.
    // The child sets k2 then k, and each set rewrites the whole file, so the only states are
    // k2 == k (after the pair) or k2 == k + 1 (between the two).
    struct Seen {
        int k = -1;
        int k2 = -1;
        std::string problem;
    };
    auto inspect = [&] {
        CapturedLog log;
        FileStore store(file, log.log);
        Seen seen {store.getInt("k", -1), store.getInt("k2", -1), {}};
        Entries rest = store.entries();
        std::erase_if(rest, [](const auto& entry) { return entry.first == "k" || entry.first == "k2"; });
        if (!log.lines.empty())
            seen.problem = log.lines.front();
        else if (seen.k2 != seen.k && seen.k2 != seen.k + 1)
            seen.problem = "keys from different writes: k=" + std::to_string(seen.k) + " k2=" + std::to_string(seen.k2);
        else if (rest != filler)
            seen.problem = "filler entries damaged";
        return seen;
    };

    Seen last = inspect();
    ASSERT_EQ(last.problem, "");
    int roundsBetweenKeys = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("seed " + std::to_string(kSeed) + ", round " + std::to_string(round));
        CapturedLog log;
        FileStore store(file, log.log);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);

        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Only the store from here on: the child never returns to the test framework.
            ::close(fds[0]);
            int start = store.getInt("k");
            char ready = 'r';
            (void)!::write(fds[1], &ready, 1);
            for (int i = start + 1;; ++i) {
                store.setInt("k2", i);
                store.setInt("k", i);
            }
        }

        // No assertion may stop the parent before the child is dead.
        ::close(fds[1]);
        char ready = 0;
        bool started = ::read(fds[0], &ready, 1) == 1;
        ::close(fds[0]);
        // Wait for the child's first write to land so that the kill hits a writer in full
        // swing however slow the disk is; reading meanwhile also checks that a reader racing
        // the writer only ever sees whole files.
        Seen beforeKill = last;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (started && beforeKill.problem.empty() && beforeKill.k + beforeKill.k2 == last.k + last.k2
               && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            beforeKill = inspect();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(waitMicros(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(started);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended early, status " << status;
        ASSERT_EQ(beforeKill.problem, "") << "read while the child was writing";
        ASSERT_GT(beforeKill.k + beforeKill.k2, last.k + last.k2) << "child wrote nothing within 2 s";

        Seen after = inspect();
        ASSERT_EQ(after.problem, "") << "read after the kill";
        ASSERT_GE(after.k, beforeKill.k);
        ASSERT_GE(after.k2, beforeKill.k2);
        roundsBetweenKeys += after.k2 != after.k;
        last = after;

        // The killed child's temp file is expected; clear it so the folder stays small.
        for (const auto& temp : tempFilesUnder(m_dir))
            fs::remove(temp);
    }
    std::printf("[   NOTE   ] kill test: %d of %d kills landed between the two keys, last k=%d\n",
                roundsBetweenKeys, kRounds, last.k);
}
