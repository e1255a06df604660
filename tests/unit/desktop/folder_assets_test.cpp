// The desktop's assets, the files below one folder: what is inside is handed over, and every
// name that would lead out of the folder, stall a read or flood it is refused before anything
// is opened, with one line that says why.
#include "platform/desktop/FolderAssets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

class FolderAssetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("mv-folder-assets-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "scene" / "sub");
        fs::create_directories(m_dir / "scene" / "folder");
        writeFile(m_dir / "outside.txt", "secret");
        writeFile(m_dir / "scene" / "a.txt", "alpha");
        writeFile(m_dir / "scene" / "sub" / "b.txt", "beta");
        writeFile(m_dir / "scene" / "big.txt", std::string(100, 'x'));
        ASSERT_EQ(::mkfifo((m_dir / "scene" / "fifo").c_str(), 0644), 0);
        fs::create_symlink(m_dir / "outside.txt", m_dir / "scene" / "out-link");
        fs::create_symlink("sub/b.txt", m_dir / "scene" / "in-link");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
};

TEST_F(FolderAssetsTest, FilesInsideAreReadAndEveryOtherNameIsRefusedWithItsReason)
{
    const eng::desktop::FolderAssets assets(m_dir / "scene");
    const std::string scene = (m_dir / "scene").string();
    struct Case {
        std::string name;
        std::string bytes; // what is read, or
        std::string error; // why not
    } cases[] = {
        {"a.txt", "alpha", ""},
        {"sub/b.txt", "beta", ""},
        {"in-link", "beta", ""}, // a link that stays inside is its target
        {"../outside.txt", "", "asset paths stay inside the scene's folder: ../outside.txt"},
        {"sub/../../outside.txt", "", "asset paths stay inside the scene's folder: sub/../../outside.txt"},
        {(m_dir / "outside.txt").string(), "", "asset paths are relative to the scene's folder: " + (m_dir / "outside.txt").string()},
        {"", "", "asset paths are relative to the scene's folder: "},
        {"sub\\b.txt", "", "asset paths are relative to the scene's folder: sub\\b.txt"},
        {"out-link", "", "asset paths stay inside the scene's folder: out-link leads to " + (m_dir / "outside.txt").string()},
        {"fifo", "", "not a regular file: " + scene + "/fifo"},
        {"folder", "", "not a regular file: " + scene + "/folder"},
        {"big.txt", "", scene + "/big.txt is larger than 64 bytes"},
        {"missing.txt", "", "cannot read " + scene + "/missing.txt: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto bytes = assets.read(c.name, 64, error);
        if (c.error.empty()) {
            ASSERT_TRUE(bytes) << error;
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), c.bytes);
        } else {
            EXPECT_FALSE(bytes);
            EXPECT_EQ(error, c.error);
        }
        // Only what would be read exists; the too large file is there, only not at this bound.
        EXPECT_EQ(assets.exists(c.name), c.error.empty() || c.name == "big.txt");
        // A refusal is told apart from an asset that is merely missing or too large.
        const bool refused = !c.error.empty() && c.name != "big.txt" && c.name != "missing.txt";
        EXPECT_EQ(assets.refusal(c.name).empty(), !refused);
    }
}

TEST_F(FolderAssetsTest, LocateGivesThePathBelowTheFolderAndNothingForARefusedName)
{
    const eng::desktop::FolderAssets assets(m_dir / "scene");
    EXPECT_EQ(assets.locate("sub/b.txt"), (m_dir / "scene" / "sub" / "b.txt").string());
    EXPECT_EQ(assets.locate("../outside.txt"), "");
    EXPECT_EQ(assets.locate("/etc/passwd"), "");
    EXPECT_EQ(assets.locate("out-link"), "");
    EXPECT_EQ(assets.locate("fifo"), "");
    EXPECT_EQ(assets.locate("missing.mp4"), (m_dir / "scene" / "missing.mp4").string()) << "the decoder says it is missing";
}

} // namespace
