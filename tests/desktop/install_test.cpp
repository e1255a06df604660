// The program installed as a person installs it (`cmake --install build --prefix P`) works
// away from its source tree: from another working directory it plays the tour on the scene,
// assets and content installed beside it, and writes the tour's pictures into its data folder.
#include "Processes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace desktop_test;

TEST(InstallTest, TheInstalledProgramPlaysTheTourFromAnotherFolder)
{
    TempDir dir("install");
    const fs::path prefix = dir / "prefix";
    const Result install = run({MV_CMAKE, "--install", MV_BUILD_DIR, "--prefix", prefix.string()}, dir.path());
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    for (const char* file : {"bin/moonvale-ar", "share/moonvale-ar/scene/main.scene.json", "share/moonvale-ar/scene/tour.scn",
                             "share/moonvale-ar/scene/assets/markers", "share/moonvale-ar/content/ftp"})
        EXPECT_TRUE(fs::exists(prefix / file)) << file;

    fs::create_directories(dir / "elsewhere");
    const std::map<std::string, std::string> env = {{"DISPLAY", ""},
                                                    {"WAYLAND_DISPLAY", ""},
                                                    {"XDG_CONFIG_HOME", (dir / "config").string()},
                                                    {"XDG_DATA_HOME", (dir / "data").string()}};
    const Result tour = run({(prefix / "bin" / "moonvale-ar").string(), "--headless"}, dir.path(), env, std::chrono::seconds(300),
                            dir / "elsewhere");
    ASSERT_EQ(tour.status, 0) << tour.err;
    EXPECT_NE(tour.out.find("state Abstract_Main"), std::string::npos);
    const fs::path pictures = dir / "data" / "moonvale-ar" / "tour";
    EXPECT_NE(tour.out.find("contact-sheet.png are in " + pictures.string()), std::string::npos) << tour.out.substr(tour.out.size() - 300);
    EXPECT_TRUE(fs::exists(pictures / "contact-sheet.png"));
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere")) << "nothing is written where it was started";
}

#if MV_HAVE_VISION
// The marker tracker is a module installed beside the program; without it (or with a file in
// its place that is no module) a mode that needs it says so in one line and stops with 2.
TEST(InstallTest, TheInstalledModulesAreFoundAndAMissingOneIsSaidPlainly)
{
    TempDir dir("modules");
    const fs::path prefix = dir / "prefix";
    ASSERT_EQ(run({MV_CMAKE, "--install", MV_BUILD_DIR, "--prefix", prefix.string()}, dir.path()).status, 0);
    const fs::path modules = prefix / "lib" / "moonvale-ar";
    EXPECT_TRUE(fs::exists(modules / "libmv_ffmpeg.so"));
    const fs::path script = dir / "vision.scn";
    std::ofstream(script) << "ar vision\nlaunch\nframe\n";
    const std::vector<std::string> scenario = {(prefix / "bin" / "moonvale-ar").string(), "--scenario", script.string()};
    const std::map<std::string, std::string> env = {{"DISPLAY", ""}, {"XDG_CONFIG_HOME", (dir / "config").string()}};
    fs::create_directories(dir / "elsewhere");
    const Result works = run(scenario, dir.path(), env, std::chrono::seconds(120), dir / "elsewhere");
    EXPECT_EQ(works.status, 0) << works.err;

    const fs::path vision = modules / "libmv_vision.so";
    for (const bool present : {false, true}) {
        fs::remove(vision);
        if (present)
            std::ofstream(vision) << "not a module\n";
        for (const auto& argv : {scenario, std::vector<std::string>{scenario[0], "--detect", script.string()}}) {
            const Result r = run(argv, dir.path(), env, std::chrono::seconds(120), dir / "elsewhere");
            EXPECT_EQ(r.status, 2) << argv[1];
            EXPECT_NE(r.err.find("the marker tracker cannot be loaded: "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(vision.string()), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
}
#endif

} // namespace
