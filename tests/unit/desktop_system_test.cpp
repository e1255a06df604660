// The desktop host system's browser hand-off: the address reaches the opener as one argument
// that no shell reads, and only web addresses are handed on.
#include "engine/core/Log.h"
#include "platform/desktop/DesktopSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A folder with an opener that writes its argument count and arguments, one a line.
class OpenerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X's in place, so the template is a writable string and the
        // folder's name is read from it only after the call.
        std::string tmpl = (fs::temp_directory_path() / "mv-opener-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        opener = dir / "opener";
        // The script appends to a file named after itself plus ".out": first the argument count,
        // then each argument on its own line. The temporary stream closes at the end of this
        // statement, so the script is complete on disk before anything runs it.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> \"$0.out\"\n";
        fs::permissions(opener, fs::perms::owner_all);
        // The line is only a view, so it is copied into a string to outlast the call.
        log.addListener([this](std::string_view l) { logLines.emplace_back(l); });
    }
    void TearDown() override { fs::remove_all(dir); }

    // An opener that never ran leaves no file, which reads as an empty list rather than an error.
    std::vector<std::string> recorded() const
    {
        std::ifstream in(opener.string() + ".out");
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }

    fs::path dir, opener;
    eng::Log log;
    std::vector<std::string> logLines;
};

} // namespace

TEST_F(OpenerFixture, TheAddressIsOneArgumentThatNoShellReads)
{
    const fs::path marker = dir / "touched";
    // A shell that read this address would run the touch and create the marker file. ${IFS} stands
    // where a space would be, since an address with a space is refused before it reaches the
    // opener.
    const std::string url = "https://shop.example/x?a=1&b=$(touch${IFS}" + marker.string() + ")';`id`|\"q\"*";
    eng::desktop::DesktopSystem system(log, opener.string());
    system.openUrl(url);
    // The opener is a separate process, so its record is complete only after this wait.
    system.waitForOpeners();
    // The leading "1" is the argument count: the address arrived whole, neither split nor
    // expanded.
    EXPECT_EQ(recorded(), (std::vector<std::string>{"1", url}));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(system.runningOpeners(), 0u);
}

TEST_F(OpenerFixture, OnlyWebAddressesAreHandedOn)
{
    eng::desktop::DesktopSystem system(log, opener.string());
    for (const char* url : {"file:///etc/passwd", "--help", "javascript:alert(1)", "https://a.example/two words", "ftp://a.example/"})
        system.openUrl(url);
    // Waiting although nothing should have started gives a wrongly started opener time to leave
    // its record.
    system.waitForOpeners();
    EXPECT_TRUE(recorded().empty());
    // One line for each of the five refused addresses.
    EXPECT_EQ(logLines.size(), 5u);
}

// An opener that cannot start or that finds no browser: said once, in the log and to the
// listener (the window's notice), whatever the opener printed kept off the app's output.
TEST_F(OpenerFixture, APageThatCannotBeOpenedIsSaidOnceAndTheOpenersNoiseKeptOff)
{
    struct Case {
        const char* name;
        const char* script; // empty: no opener at all
        // What openPage returns: whether the program started, not whether a page opened. A failing
        // exit status is learnt later.
        bool started;
        std::string reason;
    };
    // Statuses 3 and 4 get wording of their own; another non-zero status is reported by its
    // number. The program names contain spaces, so they also have to reach the system unsplit.
    const Case cases[] = {
        {"no opener", nullptr, false, "cannot start " + (dir / "no opener").string() + ": No such file or directory"},
        {"no browser", "echo 'xdg-open: no method available'; echo noise >&2; exit 3", true,
         "no browser was found (" + (dir / "no browser").string() + ")"},
        {"browser fails", "exit 4", true, "the browser could not be started (" + (dir / "browser fails").string() + ")"},
        {"other failure", "exit 9", true, (dir / "other failure").string() + " ended with status 9"},
        {"fine", "exit 0", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path program = dir / c.name;
        if (c.script) {
            std::ofstream(program) << "#!/bin/sh\n" << c.script << "\n";
            fs::permissions(program, fs::perms::owner_all);
        }
        // The log is shared by all the cases, so lines of the case before must go first.
        logLines.clear();
        std::vector<std::string> told;
        eng::desktop::DesktopSystem system(log, program.string());
        system.onOpenFailure([&](const std::string& reason) { told.push_back(reason); });
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(system.openPage("https://a.example/"), c.started);
        // The failure must be in and the program's output finished before the captures are read.
        // They redirect the descriptors themselves, so a child's output would show up there too.
        system.waitForOpeners();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        if (c.reason.empty()) {
            EXPECT_EQ(logLines, std::vector<std::string>{});
            EXPECT_EQ(told, std::vector<std::string>{});
        } else {
            // Comparing whole lists also catches a failure told twice. The log line carries a
            // prefix, the listener gets the bare reason.
            EXPECT_EQ(logLines, std::vector<std::string>{"openUrl: the page could not be opened: " + c.reason});
            EXPECT_EQ(told, std::vector<std::string>{c.reason});
        }
    }
}

TEST(DesktopSystemTest, QuitOnlyRaisesTheFlagTheLoopReads)
{
    eng::Log log;
    eng::desktop::DesktopSystem system(log, "true");
    EXPECT_FALSE(system.quitRequested());
    system.quit();
    EXPECT_TRUE(system.quitRequested());
}
