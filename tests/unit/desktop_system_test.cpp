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
        // mkdtemp replaces the six X's inside the buffer it is given, so it needs a writable
        // string; afterwards tmpl holds the name of the new folder.
        std::string tmpl = (fs::temp_directory_path() / "mv-opener-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        opener = dir / "opener";
        // The script appends to its own path plus ".out", the file recorded() reads: first the
        // argument count, then each argument on its own line. The temporary stream is closed at
        // the end of this statement, so the script is complete before anything runs it.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> \"$0.out\"\n";
        fs::permissions(opener, fs::perms::owner_all);
        log.addListener([this](std::string_view l) { logLines.emplace_back(l); });
    }
    void TearDown() override { fs::remove_all(dir); }

    // If the opener never ran there is no file, the stream fails to open and the result is empty;
    // the test of refused addresses relies on that.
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
    // A shell reading this would run touch and create the marker. ${IFS} stands in for the space,
    // because an address with a literal space is refused before it reaches the opener.
    const std::string url = "https://shop.example/x?a=1&b=$(touch${IFS}" + marker.string() + ")';`id`|\"q\"*";
    eng::desktop::DesktopSystem system(log, opener.string());
    system.openUrl(url);
    // The opener is a separate process, so its output can only be read after this wait.
    system.waitForOpeners();
    // The leading "1" is the argument count: an address split into pieces would give a larger
    // number.
    EXPECT_EQ(recorded(), (std::vector<std::string>{"1", url}));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(system.runningOpeners(), 0u);
}

TEST_F(OpenerFixture, OnlyWebAddressesAreHandedOn)
{
    eng::desktop::DesktopSystem system(log, opener.string());
    for (const char* url : {"file:///etc/passwd", "--help", "javascript:alert(1)", "https://a.example/two words", "ftp://a.example/"})
        system.openUrl(url);
    system.waitForOpeners();
    EXPECT_TRUE(recorded().empty());
    // One log line for each of the five refused addresses.
    EXPECT_EQ(logLines.size(), 5u);
}

TEST_F(OpenerFixture, AMissingOpenerIsLoggedNotThrown)
{
    eng::desktop::DesktopSystem system(log, (dir / "no-such-opener").string());
    system.openUrl("https://a.example/");
    system.waitForOpeners();
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("cannot start"), std::string::npos) << logLines[0];
}

TEST(DesktopSystemTest, QuitOnlyRaisesTheFlagTheLoopReads)
{
    eng::Log log;
    eng::desktop::DesktopSystem system(log, "true");
    EXPECT_FALSE(system.quitRequested());
    system.quit();
    EXPECT_TRUE(system.quitRequested());
}
