// Key-value store backends: the shared contract, and the file store's persistence,
// corruption handling, write failures and survival of a writer killed mid-write.
#include "engine/core/Log.h"
#include "engine/storage/MemoryStore.h"
#include "platform/desktop/FileStore.h"
#include "platform/desktop/FolderLock.h"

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

// Exercises the key-value stores and the folder lock against real files in a temporary folder made
// for each test. Log lines are captured, so a test can check what a store reported as well as what
// it kept. The usual path is to plant or write a file, open a store on it, change a value, then
// open a fresh store on the same path to see what reached the disk. Some tests fork children that
// die by a signal, and reap them before looking at what they left. Environment variables and
// resource limits belong to the whole process, so tests that change them there put them back.
struct CapturedLog {
    eng::Log log;
    std::vector<std::string> lines;

    CapturedLog()
    {
        // The listener holds this object's address, so a CapturedLog must stay where it was built.
        // The line is copied into a string because a view does not own its characters.
        log.addListener([this](std::string_view line) { lines.emplace_back(line); });
    }
};

// ASSERT_TRUE leaves only this helper when it fails: the failure is recorded, but the calling test
// runs on.
void writeFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened reads as an empty string, so a comparison with real content also
// catches a missing file.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Matches names such as store.txt.tmp.123 at any depth. Errors end the walk instead of throwing,
// and what was found up to then is returned.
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
    // Trying to create a file is a surer test than comparing the user id, since other privileges
    // than root's can override the folder's mode as well.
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
        // mkdtemp() writes the unique name over the six X's, so it needs the string's own buffer,
        // and pattern holds the real path afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }

    void TearDown() override
    {
        std::error_code ec;
        // A test may leave a folder read-only, and nothing inside such a folder can be deleted.
        // The owner's rights are added back first so that remove_all() can empty it.
        for (auto& entry : fs::recursive_directory_iterator(m_dir, ec))
            if (entry.is_directory())
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_dir, ec);
    }

    fs::path m_dir;
};

} // namespace

// Runs one script through the KeyValueStore interface on both backends, so that a difference
// between them fails under the backend's name.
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
        // "a" is set and is a prefix of "ab": lookup has to compare whole keys.
        EXPECT_FALSE(store->has("ab"));
        // Inserted as b, a, c but listed by key, with the second value of a in place of the first.
        EXPECT_EQ(store->entries(), (Entries{{"a", 4}, {"b", 2}, {"c", 3}}));
        store->clear();
        EXPECT_EQ(store->entries(), Entries{});
        EXPECT_EQ(store->find("b"), std::nullopt);
    }
    // Opening a store whose file does not exist yet is an ordinary first run, so nothing is
    // logged.
    EXPECT_EQ(log.lines, std::vector<std::string>{});
}

TEST_F(StoreTest, FileStoreValuesSurviveReopenIncludingClear)
{
    CapturedLog log;
    // None of the three parent folders exists, so the first write has to create them.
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
        // The first store is gone by now, so these values can only have come from the disk.
        FileStore second(file, log.log);
        EXPECT_EQ(second.entries(), (Entries{{"level", 4}, {"max", INT_MAX}, {"min", INT_MIN}}));
        second.clear();
    }
    FileStore third(file, log.log);
    // The clear has to reach the file too; if it emptied only the memory of the second store, the
    // three old entries would be back here.
    EXPECT_EQ(third.entries(), Entries{});
    EXPECT_EQ(log.lines, std::vector<std::string>{});
    EXPECT_EQ(tempFilesUnder(m_dir), std::vector<fs::path>{});
}

TEST_F(StoreTest, FileStoreKeysWithAnyBytesSurviveReopen)
{
    // Holds the bytes with a meaning in the file format, newline, tab and backslash, as well as
    // NUL and those above 127.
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
            // The values differ from key to key, running from -3 to 9, so two keys that were
            // merged or swapped would show in the comparison, and negative numbers and zero are
            // covered on the way.
            writer.setInt(keys[i], static_cast<int>(i) - 3);
            expected.emplace_back(keys[i], static_cast<int>(i) - 3);
        }
    }
    // entries() lists by key, so the expected list is put in the same order; std::string compares
    // bytes as unsigned, which places "\xff" after the ASCII keys.
    std::sort(expected.begin(), expected.end());

    FileStore reader(file, log.log);
    EXPECT_EQ(reader.entries(), expected);
    EXPECT_EQ(log.lines, std::vector<std::string>{});
    // A raw newline leaking out of a key would split its entry across lines.
    std::string text = readFile(file);
    // One line for each of the 13 keys and one for the header: 14 newlines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(keys.size() + 1));
}

TEST_F(StoreTest, ADamagedFileKeepsEveryEntryThatReadsAndACopyOfTheOriginal)
{
    std::string garbage;
    // A fixed seed gives the same 4096 bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>(rng());
    // Over 1 MiB, with one bad line at its end: every other entry is kept, and so is all of it.
    std::string large = "moonvale-store 1\n";
    Entries largeKept;
    while (large.size() <= 2 * 1024 * 1024) {
        // The current size makes each key unique: the header is 17 bytes, so the first key is
        // "key17", and its line of 8 bytes makes the next "key25".
        largeKept.emplace_back("key" + std::to_string(large.size()), 1);
        large += largeKept.back().first + "\t1\n";
    }
    // File order is not key order: "key105" is written after "key17" but sorts before it.
    std::sort(largeKept.begin(), largeKept.end());
    const std::string largeBadLine = "line " + std::to_string(largeKept.size() + 2);
    large += "bad\n";

    struct Case {
        const char* name;
        std::string content;
        Entries kept;
        std::vector<std::string> named; // the damage named in the log, in order
    };
    const std::vector<Case> cases = {
        {"value out of range between good lines", "moonvale-store 1\na\t1\nk\t2147483648\nb\t2\n", {{"a", 1}, {"b", 2}},
         {"value out of range on line 3"}},
        {"bad lines of every kind",
         "moonvale-store 1\nk\t-2147483649\nj\t12x\np\t+1\ne\t\nno tab 1\nq\\q\t1\nesc\\\na\t1\na\t2\n\nz\t-5\n",
         {{"a", 1}, {"z", -5}},
         {"value out of range on line 2", "bad value on line 3", "bad value on line 4", "bad value on line 5", "missing value on line 6",
          "bad escape on line 7", "bad escape on line 8", "a key seen before (the first is kept) on line 10", "missing value on line 11"}},
        {"Windows line ends", "moonvale-store 1\r\nk\t1\r\nm\t2\r\n", {{"k", 1}, {"m", 2}}, {"Windows line ends"}},
        {"cut short", "moonvale-store 1\na\t1\nb\t2", {{"a", 1}}, {"cut short on line 3"}},
        {"header cut short", "moonvale-store 1", {}, {"cut short on line 1"}},
        {"another version", "moonvale-store 2\nk\t1\n", {{"k", 1}}, {"another store version (2) on line 1"}},
        {"no header", "k\t1\n", {{"k", 1}}, {"no store header on line 1"}},
        {"over 1 MiB", large, largeKept, {"missing value on " + largeBadLine}},
        {"binary garbage", garbage, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // c refers into the vector, so the pointer difference is its index. A folder per case lets
        // the files in it be counted below.
        const fs::path dir = m_dir / ("case-" + std::to_string(&c - cases.data()));
        fs::create_directory(dir);
        const fs::path file = dir / "store.txt";
        writeFile(file, c.content);
        CapturedLog log;
        FileStore store(file, log.log);
        // Random bytes may happen to hold a line that reads, so what is kept of them is not fixed
        // in advance; the summary line is still checked against the real count.
        if (c.name != std::string("binary garbage")) {
            EXPECT_EQ(store.entries(), c.kept);
        }
        // One line for each named piece of damage, and one more for the closing summary.
        ASSERT_GE(log.lines.size(), c.named.size() + 1);
        for (std::size_t i = 0; i < c.named.size(); ++i)
            EXPECT_EQ(log.lines[i], "store: " + file.string() + ": damaged: " + c.named[i]);
        EXPECT_LE(log.lines.size(), 12u) << "a long run of bad lines is summed up";
        EXPECT_TRUE(log.lines.back().starts_with("store: " + file.string() + ": kept " + std::to_string(store.entries().size()) +
                                                 " entries; the damaged original is " + file.string() + ".damaged-"))
            << log.lines.back();
        ASSERT_FALSE(store.damagedCopy().empty());
        EXPECT_EQ(readFile(store.damagedCopy()), c.content) << "the original is kept whole";

        // The store is mended on disk at once: the next open reads it clean and copies nothing.
        const Entries kept = store.entries();
        CapturedLog again;
        EXPECT_EQ(FileStore(file, again.log).entries(), kept);
        EXPECT_EQ(again.lines, std::vector<std::string>{});
        // Two files also means that no temporary was left and that the second open made no further
        // copy.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "the store and one copy";
    }
}

TEST_F(StoreTest, AFileThatCannotBeReadIsNeverWrittenOver)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    // In each case something is at the path that cannot be read as a store. Opening a FIFO for
    // reading normally blocks until a writer comes, so a store that did just that would hang the
    // test here.
    const std::vector<Case> cases = {
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a link that leads nowhere", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "nowhere" / "store.txt", p); }},
        {"no read permission",
         [](const fs::path& p) {
             writeFile(p, "moonvale-store 1\nk\t1\n");
             fs::permissions(p, fs::perms::none);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = m_dir / ("store-" + std::to_string(&c - cases.data()) + ".txt");
        c.make(file);
        // With root's rights the file can be read in spite of its mode, and the case would test
        // nothing.
        if (std::string(c.name) == "no read permission" && ::access(file.c_str(), R_OK) == 0) {
            std::printf("[   NOTE   ] %s: skipped, running with permission override\n", c.name);
            continue;
        }
        // symlink_status() looks at the link itself, so a link replaced by a regular file is
        // noticed after the write.
        const auto before = fs::symlink_status(file).type();
        CapturedLog log;
        FileStore store(file, log.log);
        EXPECT_FALSE(store.readError().empty());
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(log.lines[0].starts_with("store: cannot read " + file.string() + ": ")) << log.lines[0];
        // The write is refused, which adds the second log line, but the value can still be read
        // back from this store.
        store.setInt("k", 2);
        EXPECT_EQ(store.getInt("k"), 2) << "kept in memory";
        EXPECT_EQ(fs::symlink_status(file).type(), before);
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_TRUE(log.lines[1].starts_with("store: cannot write " + file.string() + ": it could not be read")) << log.lines[1];
    }

    CapturedLog log;
    writeFile(m_dir / "empty.txt", "");
    FileStore empty(m_dir / "empty.txt", log.log);
    EXPECT_EQ(empty.readError(), "");
    // An empty file counts as damaged, not as unreadable, and with nothing in it to keep, this
    // line is the whole report: no summary and no copy.
    EXPECT_EQ(log.lines, std::vector<std::string>{"store: " + (m_dir / "empty.txt").string() + ": damaged: an empty file"});
}

// A store kept elsewhere (with one's dotfiles) and linked from the data folder: written where
// the link leads, the link kept, in whichever way the link is made.
TEST_F(StoreTest, AStoreThatIsALinkIsWrittenWhereItLeads)
{
    struct Case {
        const char* name;
        fs::path link;   // relative to the case's folder
        fs::path leads;  // what the link holds
        fs::path target; // where the store is, relative to the case's folder
    };
    // A relative link is resolved from the folder that holds it, so from data/ the text
    // "store.real" means data/store.real, while the dotfiles need "../".
    const Case cases[] = {
        {"absolute, another folder", "data/store.txt", "", "dotfiles/moonvale-store"},
        {"relative, another folder", "data/store.txt", "../dotfiles/moonvale-store", "dotfiles/moonvale-store"},
        {"beside it", "data/store.txt", "store.real", "data/store.real"},
        {"a link to a link", "data/store.txt", "../dotfiles/link", "dotfiles/moonvale-store"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = m_dir / std::to_string(&c - cases) / "";
        fs::create_directories(root / "data");
        fs::create_directories(root / "dotfiles");
        writeFile(root / c.target, "moonvale-store 1\nkept\t1\n");
        if (std::string(c.name) == "a link to a link")
            fs::create_symlink("moonvale-store", root / "dotfiles" / "link");
        // An empty leads stands for the absolute path, which is not known until the test has its
        // temporary folder.
        fs::create_symlink(c.leads.empty() ? root / c.target : c.leads, root / c.link);
        {
            CapturedLog log;
            FileStore store(root / c.link, log.log);
            EXPECT_EQ(store.readError(), "");
            store.setInt("new", 2);
            EXPECT_EQ(log.lines, std::vector<std::string>{});
        }
        EXPECT_TRUE(fs::is_symlink(root / c.link)) << "the link is kept";
        // The old entry is still there beside the new one, so the store was read through the link
        // as well as written through it.
        EXPECT_EQ(readFile(root / c.target), "moonvale-store 1\nkept\t1\nnew\t2\n");
        // Searches both folders, since the temporary could have been made beside the link or
        // beside the store.
        EXPECT_EQ(tempFilesUnder(root), std::vector<fs::path>{});
        CapturedLog log;
        FileStore again(root / c.link, log.log);
        EXPECT_EQ(again.entries(), (Entries{{"kept", 1}, {"new", 2}}));
    }

    // A damaged store through a link: its copy beside the store itself, the link kept.
    const fs::path root = m_dir / "damaged";
    fs::create_directories(root / "data");
    fs::create_directories(root / "dotfiles");
    writeFile(root / "dotfiles" / "store", "moonvale-store 1\nkept\t1\nbroken line\n");
    fs::create_symlink(root / "dotfiles" / "store", root / "data" / "store.txt");
    CapturedLog log;
    FileStore store(root / "data" / "store.txt", log.log);
    // The copy goes to the folder of the real file, not to the one that holds the link.
    EXPECT_EQ(store.damagedCopy().parent_path(), root / "dotfiles");
    EXPECT_TRUE(fs::is_symlink(root / "data" / "store.txt"));
    EXPECT_EQ(readFile(root / "dotfiles" / "store"), "moonvale-store 1\nkept\t1\n");
}

TEST_F(StoreTest, TemporaryFilesOfKilledWritersAreRemovedAtTheNextOpen)
{
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    // Reaping matters: until waitpid() returns, the ended child still occupies its process id and
    // would look like a running writer.
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const fs::path file = m_dir / "store.txt";
    writeFile(m_dir / ("store.txt.tmp." + std::to_string(dead)), "moonvale-store 1\n");
    // A writer that is still running (another instance of the app) is not disturbed.
    writeFile(m_dir / ("store.txt.tmp." + std::to_string(::getppid())), "moonvale-store 1\n");
    writeFile(m_dir / "other.txt.tmp.1", "not ours");
    CapturedLog log;
    FileStore store(file, log.log);
    EXPECT_FALSE(fs::exists(m_dir / ("store.txt.tmp." + std::to_string(dead))));
    // The id of the test's own parent stands for another running writer. The number at the end of
    // the name decides whether a file is left over.
    EXPECT_TRUE(fs::exists(m_dir / ("store.txt.tmp." + std::to_string(::getppid()))));
    // The name in front of ".tmp." has to match the store's own, so the leftovers of another file
    // are not touched.
    EXPECT_TRUE(fs::exists(m_dir / "other.txt.tmp.1"));
    EXPECT_EQ(log.lines, std::vector<std::string>{});
}

TEST_F(StoreTest, FailedWriteLogsKeepsValueAndLeavesNoTempFile)
{
    struct Case {
        const char* name;
        // Returns the store path; may create a store holding old=1 there before breaking it.
        std::function<fs::path(const fs::path& dir, bool& hasOldFile)> setUp;
        // Undoes what setUp changed for the whole process. It also runs when the case is skipped.
        std::function<void()> tearDown;
    };
    rlimit savedLimit {};
    ::getrlimit(RLIMIT_FSIZE, &savedLimit);
    // Makes a good store first, through a log of its own, so that the case can show later that the
    // failed write did not harm it.
    auto writeOld = [](const fs::path& file) {
        CapturedLog quiet;
        FileStore(file, quiet.log).setInt("old", 1);
    };

    const std::vector<Case> cases = {
        {"parent is a regular file",
         [](const fs::path& dir, bool&) {
             // A regular file stands where a folder is needed, so the parent folder can be neither
             // created nor entered.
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
             // Read and execute still let the store be opened and loaded; without write
             // permission, no file can be created in the folder or renamed there.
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
             // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the
             // process. Only the soft limit is lowered, to 4096 bytes: an ordinary process may
             // raise that one again up to the hard limit, but could not raise the hard limit back.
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
        // An empty path from setUp means that the case cannot be produced here.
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
        // A second failure of the same kind: the value must still change in memory, while the log
        // must not repeat itself.
        EXPECT_NO_THROW(store->setInt(key, 8));
        // Comes before the checks because a failed ASSERT returns from the test, and a file size
        // limit left in place would affect whatever is written next.
        c.tearDown();

        EXPECT_EQ(store->getInt(key), 8);
        EXPECT_FALSE(store->writeError().empty());
        ASSERT_EQ(log.lines.size(), 1u) << "said once while writes fail the same way";
        for (const auto& line : log.lines)
            EXPECT_TRUE(line.starts_with("store: cannot write " + file.string() + ": ")) << line;
        EXPECT_EQ(tempFilesUnder(m_dir), std::vector<fs::path>{});
        if (hasOldFile) {
            CapturedLog reopenLog;
            // The reopened store holds old=1 and reports no damage, so the failed writes did not
            // touch the file that was there.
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
    // XDG_DATA_HOME is used only when it is an absolute path: unset, empty and relative values all
    // fall back to the folder under HOME. With neither variable set, the store is a file in the
    // current folder.
    const std::vector<Case> cases = {
        {"/xdg", "/home/u", "/xdg/moonvale-ar/store.txt"},
        {nullptr, "/home/u", "/home/u/.local/share/moonvale-ar/store.txt"},
        {"", "/home/u", "/home/u/.local/share/moonvale-ar/store.txt"},
        {"relative", "/home/u", "/home/u/.local/share/moonvale-ar/store.txt"},
        {nullptr, nullptr, "./moonvale-ar-store.txt"},
    };
    // Copies the value, because the pointer from getenv() may no longer be valid once setenv()
    // changes the variable.
    auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    // Null removes the variable, which is a different case from setting it to an empty string.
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
        // EXPECT rather than ASSERT, so that a failing case still reaches the lines that restore
        // the environment.
        EXPECT_EQ(FileStore::defaultPath(), c.expected)
            << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
    }
    put("XDG_DATA_HOME", xdg ? xdg->c_str() : nullptr);
    put("HOME", home ? home->c_str() : nullptr);
}

// What a planted link, a store too large to read and a writer killed while it keeps the
// damaged copy must not cost: each case leaves the values and the files the user had.
TEST_F(StoreTest, NothingIsLostToAPlantedLinkAHugeFileOrAKilledCopy)
{
    std::string damaged = "moonvale-store 1\n";
    // More than 2 MiB, so the child's file size limit of 1 MiB is passed while the copy is still
    // being written.
    while (damaged.size() <= 2 * 1024 * 1024)
        damaged += "key" + std::to_string(damaged.size()) + "\t1\n";
    damaged += "bad\n";

    struct Case {
        const char* name;
        std::function<void(const fs::path& dir, const fs::path& file)> run;
    };
    const std::vector<Case> cases = {
        {"a link planted at the temporary's name",
         [](const fs::path& dir, const fs::path& file) {
             writeFile(dir / "elsewhere", "keep");
             // The temporary's name ends in the writer's process id, so the link can be put in
             // place before the store writes.
             fs::create_symlink(dir / "elsewhere", dir / ("store.txt.tmp." + std::to_string(::getpid())));
             CapturedLog log;
             FileStore(file, log.log).setInt("k", 1);
             EXPECT_EQ(readFile(dir / "elsewhere"), "keep") << "nothing is written through the link";
             // Had the planted link been renamed into place as the store, symlink_status() would
             // report a link here.
             EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << "the store is not the link";
             EXPECT_EQ(FileStore(file, log.log).entries(), (Entries{{"k", 1}}));
             EXPECT_EQ(log.lines, std::vector<std::string>{});
         }},
        {"a store larger than is read",
         [](const fs::path&, const fs::path& file) {
             writeFile(file, "moonvale-store 1\nk\t1\n");
             // Growing the file this way sets its size without writing the content: the added
             // range reads as zeros and need not take up disk space.
             fs::resize_file(file, FileStore::kMaxBytes + 1);
             CapturedLog log;
             FileStore store(file, log.log);
             EXPECT_EQ(store.readError(), "larger than 64 MiB");
             store.setInt("k", 2);
             EXPECT_EQ(fs::file_size(file), FileStore::kMaxBytes + 1) << "left as it is";
             // Too large counts as unreadable, not as damaged, so no copy of it is made.
             EXPECT_TRUE(store.damagedCopy().empty());
         }},
        {"a writer killed while it copies the damaged store",
         [&](const fs::path& dir, const fs::path& file) {
             writeFile(file, damaged);
             const pid_t child = ::fork();
             if (child == 0) {
                 // A file size limit kills the writer (SIGXFSZ) half way through the copy.
                 rlimit none{0, 0}, small{1024 * 1024, 1024 * 1024};
                 ::setrlimit(RLIMIT_CORE, &none);
                 ::setrlimit(RLIMIT_FSIZE, &small);
                 CapturedLog log;
                 // Opening is enough to start the copy, so the signal is due inside this
                 // constructor. If the child survived, it would exit with 0 and the parent's check
                 // for SIGXFSZ would fail.
                 FileStore store(file, log.log);
                 ::_exit(0);
             }
             int status = 0;
             ASSERT_EQ(::waitpid(child, &status, 0), child);
             ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
             // The name with ".damaged-" may appear only once the copy is complete; until then the
             // bytes belong under a temporary name.
             for (const auto& e : fs::directory_iterator(dir))
                 EXPECT_EQ(e.path().filename().string().find(".damaged-"), std::string::npos) << "a copy cut short: " << e.path();
             // The store is mended only after its copy is finished, so a kill during the copy
             // leaves the original as it was.
             EXPECT_EQ(readFile(file), damaged);
             CapturedLog log;
             FileStore store(file, log.log);
             ASSERT_FALSE(store.damagedCopy().empty());
             EXPECT_EQ(readFile(store.damagedCopy()), damaged);
             EXPECT_EQ(tempFilesUnder(dir), std::vector<fs::path>{}) << "the killed writer's temporary went at this open";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = m_dir / ("case-" + std::to_string(&c - cases.data()));
        fs::create_directory(dir);
        c.run(dir, dir / "store.txt");
    }
}

TEST_F(StoreTest, TheDataFolderIsHeldByOneInstanceAtATime)
{
    std::string error;
    auto first = eng::desktop::FolderLock::acquire(m_dir, error);
    ASSERT_TRUE(first) << error;
    // The second attempt comes from the same process and must fail all the same; the message then
    // names this process as the holder.
    EXPECT_FALSE(eng::desktop::FolderLock::acquire(m_dir, error));
    EXPECT_EQ(error, "the data folder " + m_dir.string() + " is in use by another moonvale-ar (process " + std::to_string(::getpid()) + ")");
    first.reset();
    // The lock taken here is a temporary and is released at the end of the statement, which leaves
    // the folder free for the child below.
    EXPECT_TRUE(eng::desktop::FolderLock::acquire(m_dir, error)) << "released with its holder";

    // A holder that is killed holds nothing.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        std::string why;
        // The child reports over the pipe once it has tried for the lock, then sleeps with it
        // until it is killed. Without that report the parent could ask before the child holds
        // anything.
        auto held = eng::desktop::FolderLock::acquire(m_dir, why);
        (void)!::write(fds[1], held ? "y" : "n", 1);
        ::pause();
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(fds[0], &held, 1), 1);
    EXPECT_EQ(held, 'y');
    EXPECT_FALSE(eng::desktop::FolderLock::acquire(m_dir, error));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(fds[0]);
    ::close(fds[1]);
    // The child had no chance to release the lock itself and has been reaped, so success here
    // shows that the hold ended with the process.
    EXPECT_TRUE(eng::desktop::FolderLock::acquire(m_dir, error)) << error;

    // A link at the lock's name is not followed.
    const fs::path other = m_dir / "other";
    fs::create_directory(other);
    // The link points to a file that does not exist: an open that followed it and created the file
    // would leave "target" behind, which the last check looks for.
    fs::create_symlink(m_dir / "target", other / "lock");
    EXPECT_FALSE(eng::desktop::FolderLock::acquire(other, error));
    EXPECT_FALSE(fs::exists(m_dir / "target"));
}

// A real child process rewrites the store in a loop and is SIGKILLed at a random moment;
// whatever instant the kill lands on, the file must load cleanly and hold one whole write.
TEST_F(StoreTest, KilledWriterLeavesOneWholeWrite)
{
    // Fixes the sequence of delays before the kills; where in a write a kill lands still depends
    // on scheduling and the disk.
    constexpr unsigned kSeed = 20240611;
    // MV_STORE_KILLS=10000 for a long run.
    const int kRounds = std::getenv("MV_STORE_KILLS") ? std::max(1, std::atoi(std::getenv("MV_STORE_KILLS"))) : 200;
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
            // About 1000 bytes in each of the 40 keys make roughly 40 KB per rewrite.
            std::string key = "filler/" + std::to_string(i) + "/" + std::string(1000, char('a' + i % 26));
            setup.setInt(key, i * 7919);
            filler.emplace_back(key, i * 7919);
        }
        // entries() sorts by key, so "filler/10/" comes before "filler/2/", unlike the order in
        // which they were set.
        std::sort(filler.begin(), filler.end());
        // Both start at 1, an equal pair, which is one of the two states inspect() accepts.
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
    // Opening a store also removes the temporaries of dead writers, so this is more than a read;
    // the temporary of a child that is still running is left alone.
    auto inspect = [&] {
        CapturedLog log;
        FileStore store(file, log.log);
        Seen seen {store.getInt("k", -1), store.getInt("k2", -1), {}};
        Entries rest = store.entries();
        // What remains without the two counters must equal the filler exactly, since the child
        // does not change it.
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
        // Opened before the fork, so the child starts with the values already loaded in its copy
        // of the memory.
        FileStore store(file, log.log);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);

        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Only the store from here on: the child never returns to the test framework.
            ::close(fds[0]);
            // After a kill between the keys, say k=5 and k2=6, the child starts at i=6: it sets k2
            // to 6 again, which changes nothing, then k to 6, and the two are level.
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
        // The parent has closed its own writing end, so if the child dies before it reports, this
        // read returns 0 instead of blocking.
        bool started = ::read(fds[0], &ready, 1) == 1;
        ::close(fds[0]);
        // Wait for the child's first write to land so that the kill hits a writer in full
        // swing however slow the disk is; reading meanwhile also checks that a reader racing
        // the writer only ever sees whole files.
        Seen beforeKill = last;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // The sum grows with each set that changes a value: from 5 and 5 (10), k2=6 gives 11 and
        // k=6 gives 12. It therefore notices a new write whichever of the keys came first.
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
        // What a reader has already seen must not be undone by the kill, so neither counter may go
        // back.
        ASSERT_GE(after.k, beforeKill.k);
        ASSERT_GE(after.k2, beforeKill.k2);
        // Adds one when the kill landed after k2 was written but before k was.
        roundsBetweenKeys += after.k2 != after.k;
        last = after;

        // The killed child's temporary file went with the open that inspected the store.
        ASSERT_EQ(tempFilesUnder(m_dir), std::vector<fs::path>{});
    }
    // The count is printed and not asserted, because it depends on timing.
    std::printf("[   NOTE   ] kill test: %d of %d kills landed between the two keys, last k=%d\n",
                roundsBetweenKeys, kRounds, last.k);
}
