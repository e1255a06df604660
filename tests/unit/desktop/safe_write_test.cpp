// Pictures written by name (screenshot, --screenshot-at, the tour) go onto a new name or a
// regular file only: whatever else stands at the name is left as it was and the write fails.
#include "platform/desktop/DesktopFiles.h"
#include "harness/Scenario.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A folder that exists as long as the object does, so it is removed even when a failed ASSERT
// leaves the test early.
struct Scratch {
    fs::path dir = fs::temp_directory_path() / ("mv-safe-write-" + std::to_string(::getpid()));
    Scratch()
    {
        // A folder left by an earlier process with the same id would upset the counts that
        // entries() makes.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch() { fs::remove_all(dir); }
};

// Reads the whole file as text. A file that cannot be opened gives an empty string, so a
// comparison with the expected text fails without a crash.
std::string contents(const fs::path& p)
{
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Files of the folder, the hidden temporary ones included.
std::size_t entries(const fs::path& dir) { return std::size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }

// Spells "new", so it can be compared with what contents() returns.
const std::vector<std::uint8_t> kBytes = {'n', 'e', 'w'};

} // namespace

TEST(SafeWriteTest, OnlyANewNameOrARegularFileIsWritten)
{
    Scratch s;
    std::string error;
    ASSERT_TRUE(eng::desktop::writeFileAtomically((s.dir / "new.png").string(), kBytes, error)) << error;
    EXPECT_EQ(contents(s.dir / "new.png"), "new");
    std::ofstream(s.dir / "old.png") << "old";
    ASSERT_TRUE(eng::desktop::writeFileAtomically((s.dir / "old.png").string(), kBytes, error)) << error;
    EXPECT_EQ(contents(s.dir / "old.png"), "new");
    // Just new.png and old.png are there. A temporary file left by either write would make it
    // three.
    EXPECT_EQ(entries(s.dir), 2u) << "no temporary file is left";
}

// Each kind of entry must be refused with its own reason, still be of that kind afterwards, and
// leave nothing extra in the folder.
TEST(SafeWriteTest, FifosLinksFoldersAndDevicesAreLeftAloneAndRefused)
{
    Scratch s;
    std::ofstream(s.dir / "target.txt") << "keep";
    // Opening a FIFO for writing normally blocks until something reads it, so a write that did not
    // check first could hang the program.
    ASSERT_EQ(::mkfifo((s.dir / "fifo").c_str(), 0644), 0);
    fs::create_symlink(s.dir / "target.txt", s.dir / "link");
    fs::create_directory(s.dir / "folder");
    // Without the privilege mknod fails, and the loop then passes over the device case.
    const bool device = ::mknod((s.dir / "device").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0; // as root only
    struct Case {
        const char* name;
        const char* why;
        // The checks use symlink_status because it does not follow links; plain status would
        // describe the link's target, a regular file.
        bool (*stillThere)(const fs::path&);
    } cases[] = {
        {"fifo", "not a regular file (a FIFO)", [](const fs::path& p) { return fs::is_fifo(fs::symlink_status(p)); }},
        {"link", "not a regular file (a symbolic link)", [](const fs::path& p) { return fs::is_symlink(fs::symlink_status(p)); }},
        {"folder", "not a regular file (a folder)", [](const fs::path& p) { return fs::is_directory(fs::symlink_status(p)); }},
        {"device", "not a regular file (a device)", [](const fs::path& p) { return fs::is_character_file(fs::symlink_status(p)); }},
    };
    for (const Case& c : cases) {
        if (std::string(c.name) == "device" && !device)
            continue;
        SCOPED_TRACE(c.name);
        // Counted anew for each case, so the comparison holds whether or not the device could be
        // made.
        const std::size_t before = entries(s.dir);
        std::string error;
        EXPECT_FALSE(eng::desktop::writeFileAtomically((s.dir / c.name).string(), kBytes, error));
        EXPECT_EQ(error, c.why);
        EXPECT_TRUE(c.stillThere(s.dir / c.name));
        EXPECT_EQ(entries(s.dir), before) << "no temporary file is left";
    }
    EXPECT_EQ(contents(s.dir / "target.txt"), "keep") << "a link's target is not written through it";

    // The scenario command says so and stops the script as malformed.
    std::ostringstream out, err;
    runner::ScenarioOptions o;
    const int code = runner::runScenarioText("launch\nframe\nscreenshot " + (s.dir / "fifo").string() + "\n", "t.scn", o, out, err);
    EXPECT_EQ(code, 2);
    // The reason from writeFileAtomically is passed on unchanged, after the script's name, the
    // line, the command and the path.
    EXPECT_EQ(err.str(), "t.scn:3: screenshot: cannot write " + (s.dir / "fifo").string() + ": not a regular file (a FIFO)\n");
    EXPECT_TRUE(fs::is_fifo(s.dir / "fifo"));
}

// Where there is neither a no-replace rename nor a hard link, a claimed name: a free name
// gets the whole file, a taken one (by a file or anything else) is refused with EEXIST and
// left as it was.
TEST(SafeWriteTest, RenameOverAClaimNeverReplaces)
{
    Scratch s;
    std::ofstream(s.dir / "tmp") << "new";
    EXPECT_EQ(eng::desktop::detail::renameOverClaim((s.dir / "tmp").string(), (s.dir / "free.png").string()), 0);
    EXPECT_EQ(contents(s.dir / "free.png"), "new");
    EXPECT_FALSE(fs::exists(s.dir / "tmp"));

    std::ofstream(s.dir / "tmp") << "new";
    std::ofstream(s.dir / "taken.png") << "old";
    fs::create_symlink(s.dir / "nowhere", s.dir / "dangling");
    for (const char* name : {"taken.png", "dangling"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(eng::desktop::detail::renameOverClaim((s.dir / "tmp").string(), (s.dir / name).string()), EEXIST);
        EXPECT_EQ(contents(s.dir / "tmp"), "new");
    }
    EXPECT_EQ(contents(s.dir / "taken.png"), "old");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(s.dir / "dangling")));
    EXPECT_FALSE(fs::exists(s.dir / "nowhere")) << "a dangling link's target is not created";
    EXPECT_EQ(entries(s.dir), 4u);
}
