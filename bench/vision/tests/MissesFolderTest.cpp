// The misses' folder is emptied at the start of a run: only a new folder, an empty one or one
// the bench marked as its own may be taken; anything else is refused and left as it was.
#include "bench/vision/Misses.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using visionbench::Misses;

namespace {

// Each test builds the folder a run might be pointed at inside a scratch root, calls claimFolder()
// on a new Misses, and checks the disk afterwards. An empty optional means the folder was taken; a
// text is the reason for refusing it. The root is wiped before and after each test, so nothing
// passes between them.
class MissesFolder : public testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep tests running at the same time apart.
        m_root = fs::temp_directory_path() /
                 ("mv-misses-" + std::to_string(::getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }

    // The temporary stream closes at the end of the statement, so the file is complete on return.
    static void write(const fs::path& p, const std::string& text = "x") { std::ofstream(p) << text; }

    fs::path m_root;
};

TEST_F(MissesFolder, NewOrEmptyFolderIsTakenAndMarked)
{
    // Two levels are missing here, so the claim has to create the parent too.
    const fs::path fresh = m_root / "a" / "b";
    const fs::path empty = m_root / "empty";
    fs::create_directories(empty);
    for (const fs::path& dir : {fresh, empty}) {
        EXPECT_EQ(Misses(dir.string()).claimFolder(), std::nullopt) << dir;
        EXPECT_TRUE(fs::is_regular_file(dir / Misses::kMarkFile)) << dir;
    }
}

TEST_F(MissesFolder, MarkedFolderIsEmptiedButKeepsItsMark)
{
    const fs::path dir = m_root / "misses";
    // This first claim leaves the mark that lets the second one empty a filled folder.
    ASSERT_EQ(Misses(dir.string()).claimFolder(), std::nullopt);
    write(dir / "missed-blur-01.png");
    fs::create_directories(dir / "older" / "deeper");
    write(dir / "older" / "deeper" / "note.txt");

    EXPECT_EQ(Misses(dir.string()).claimFolder(), std::nullopt);
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(dir))
        left.push_back(e.path().filename());
    // Comparing the whole list also proves that nested folders went.
    EXPECT_EQ(left, std::vector<fs::path>{Misses::kMarkFile});
}

TEST_F(MissesFolder, AnythingElseIsRefusedAndLeftAsItWas)
{
    const fs::path mine = m_root / "mine";
    fs::create_directories(mine / "photos");
    write(mine / "thesis.txt", "years of work");
    write(mine / "photos" / "cat.png");
    const fs::path file = m_root / "a-file";
    write(file, "not a folder");

    for (const fs::path& dir : {mine, file}) {
        const auto refused = Misses(dir.string()).claimFolder();
        ASSERT_TRUE(refused.has_value()) << dir;
        // main prints the reason within a single line on stderr.
        EXPECT_EQ(refused->find('\n'), std::string::npos) << *refused;
    }
    EXPECT_TRUE(fs::exists(mine / "thesis.txt"));
    EXPECT_TRUE(fs::exists(mine / "photos" / "cat.png"));
    // A mark left by a refused claim would let the next run empty the folder.
    EXPECT_FALSE(fs::exists(mine / Misses::kMarkFile));
    EXPECT_TRUE(fs::is_regular_file(file));
}

} // namespace
