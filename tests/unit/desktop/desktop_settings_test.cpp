// The desktop app's settings: the settings file, the command line over it, the XDG defaults,
// and the one-line reasons for bad lines; and the desktop input script's reasons.
#include "hosts/desktop/DesktopScript.h"
#include "hosts/desktop/DesktopSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Covers two parsers that report failure as a one-line reason. resolveSettings layers command-line
// options over a settings file over XDG defaults and returns an empty string on success;
// DesktopScript turns text into a script that nextFrame plays frame by frame, or gives a null
// pointer and fills the error. The environment is shared by the whole process, so the fixture
// points the XDG variables into a folder of its own before each settings test and puts the old
// values back afterwards. The script tests don't use it.
class DesktopSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("mv-settings-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // write() creates no folders, so the one for the default settings file has to exist before
        // a test writes into it.
        fs::create_directories(m_dir / "config" / "moonvale-ar");
        // The old values are copied before the setenv calls below, which may invalidate what
        // getenv returned. nullopt keeps an unset variable apart from one set to an empty string.
        for (const char* v : kVariables) {
            const char* old = std::getenv(v);
            m_saved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
        }
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_dir / "data").c_str(), 1);
        setenv("XDG_PICTURES_DIR", (m_dir / "pictures").c_str(), 1);
    }
    void TearDown() override
    {
        // A variable that was unset before is removed again, not left behind as an empty string.
        for (const auto& [name, value] : m_saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        fs::remove_all(m_dir);
    }

    // Replaces any earlier file of that name and returns its full path. The stream is a temporary,
    // closed at the end of its statement, so the text is in the file before the path is used.
    std::string write(const std::string& name, const std::string& text)
    {
        const fs::path p = m_dir / name;
        std::ofstream(p) << text;
        return p.string();
    }

    // TearDown restores just these, so a variable newly set in SetUp must be added here too.
    static constexpr const char* kVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_PICTURES_DIR"};
    fs::path m_dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(DesktopSettingsTest, TheFileSetsWhatTheCommandLineDoesNotAndFoldersDefaultToXdg)
{
    write("config/moonvale-ar/config", "# my settings\n\n  screen = 720x1560  \nplatform=desktop\nnetwork = off\n"
                                       "content-url = http://example.test:8080/\n");
    runner::DesktopSettings s;
    // An empty file name selects the default file under XDG_CONFIG_HOME. platform is set in both
    // places, and gallery-dir only on the command line.
    ASSERT_EQ(runner::resolveSettings(s, "", {{"platform", "android"}, {"gallery-dir", "/tmp/pics"}}), "");
    EXPECT_EQ(s.screenWidth, 720);
    EXPECT_EQ(s.screenHeight, 1560);
    EXPECT_EQ(s.platform, eng::RuntimePlatform::Android) << "the command line wins";
    EXPECT_EQ(s.network, eng::desktop::NetworkSetting::Off);
    // The slash that ends the address in the file is dropped.
    EXPECT_EQ(s.contentUrl, "http://example.test:8080");
    EXPECT_EQ(s.galleryDir, fs::path("/tmp/pics"));
    // data-dir was given nowhere, so it is the app's own folder under XDG_DATA_HOME; the gallery
    // default further down is XDG_PICTURES_DIR itself.
    EXPECT_EQ(s.dataDir, m_dir / "data" / "moonvale-ar");

    runner::DesktopSettings other;
    const std::string given = write("other.conf", "data-dir = /tmp/elsewhere\n");
    ASSERT_EQ(runner::resolveSettings(other, given, {}), "");
    EXPECT_EQ(other.dataDir, fs::path("/tmp/elsewhere")) << "--config replaces the default file";
    // The default file with its 720x1560 is still there, so a width of 1080 shows that it isn't
    // read underneath the named one.
    EXPECT_EQ(other.screenWidth, 1080);
    EXPECT_EQ(other.galleryDir, m_dir / "pictures");

    // A leading ~/ is the home folder; a ~ elsewhere is part of the name.
    const char* oldHome = std::getenv("HOME");
    // HOME is not in kVariables, so the test saves and restores it itself. The text is copied now
    // because the setenv below may invalidate oldHome, which is later tested for null only.
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", (m_dir / "home").c_str(), 1);
    runner::DesktopSettings tilde;
    const std::string homeFile = write("home.conf", "data-dir = ~/mvdata\ngallery-dir = ~\n");
    // The option replaces the file's lone ~ with a relative path, which comes out absolute, based
    // on the current folder.
    ASSERT_EQ(runner::resolveSettings(tilde, homeFile, {{"gallery-dir", "pics~/~"}}), "");
    EXPECT_EQ(tilde.dataDir, m_dir / "home" / "mvdata");
    EXPECT_EQ(tilde.galleryDir, fs::absolute("pics~/~"));
    // The same file without the option, so that its lone ~ takes effect and gives the home folder
    // itself.
    runner::DesktopSettings home;
    ASSERT_EQ(runner::resolveSettings(home, homeFile, {}), "");
    EXPECT_EQ(home.galleryDir, m_dir / "home");
    oldHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

TEST_F(DesktopSettingsTest, ABadLineOrOptionIsNamedWithItsPlace)
{
    struct Case {
        const char* file;
        std::vector<std::pair<std::string, std::string>> options;
        const char* want; // the reason after the file's name
    } cases[] = {
        {"screen = 720x1560\nscreen 720\n", {}, ":2: not a `key = value` line"},
        {"\n\ncolour = blue\n", {}, ":3: unknown setting colour"},
        {"network = maybe\n", {}, ":1: network is auto, on or off, not \"maybe\""},
        {"screen = 0x100\n", {}, ":1: screen is WIDTHxHEIGHT in pixels (1080x2340), not \"0x100\""},
        {"content-url = ftp://x\n", {}, ":1: content-url needs an http:// or https:// address, not \"ftp://x\""},
        {"content-url = http://\n", {}, ":1: content-url needs an http:// or https:// address, not \"http://\""},
        {"", {{"content-url", "https:///doc"}}, "--content-url: content-url needs an http:// or https:// address, not \"https:///doc\""},
        {"", {{"content-url", "http://:8080"}}, "--content-url: content-url needs an http:// or https:// address, not \"http://:8080\""},
        {"", {{"content-url", "http://127.0.0.1:99999"}}, "--content-url: content-url needs an http:// or https:// address, not \"http://127.0.0.1:99999\""},
        {"", {{"platform", "ios"}}, "--platform: platform is android or desktop, not \"ios\""},
        {"", {{"ca-file", "/no/such/ca.pem"}}, "--ca-file: ca-file: /no/such/ca.pem: no such file"},
        {"", {{"ca-file", "/dev/zero"}}, "--ca-file: ca-file: /dev/zero: not a regular file (a device)"},
        {"", {{"content-url", "http://a.example/\nscreen 64 64"}},
         "--content-url: content-url may not hold spaces or control characters: \"http://a.example/\\nscreen 64 64\""},
    };
    for (const Case& c : cases) {
        const std::string file = write("bad.conf", c.file);
        runner::DesktopSettings s;
        const std::string got = runner::resolveSettings(s, file, c.options);
        // A reason that starts with a colon belongs to the file and gets its path in front; one
        // that starts with an option's name is already complete.
        const std::string want = c.want[0] == ':' ? file + c.want : std::string(c.want);
        EXPECT_EQ(got, want) << c.file;
    }
    // The accepted side of the address checks: a bracketed IPv6 host, a user before the host, and
    // 65535, the highest port there is, where 99999 was refused above.
    for (const char* url : {"http://[::1]:8080/base", "https://user@content.example", "http://127.0.0.1:65535"}) {
        runner::DesktopSettings s;
        EXPECT_EQ(runner::resolveSettings(s, "", {{"content-url", url}}), "") << url;
    }
    runner::DesktopSettings s;
    // A settings file named explicitly must exist, whereas a missing default file is no error.
    EXPECT_EQ(runner::resolveSettings(s, (m_dir / "none.conf").string(), {}), (m_dir / "none.conf").string() + ": no such settings file");
    EXPECT_EQ(runner::resolveSettings(s, "", {}), "") << "no default file is fine";
}

TEST(DesktopScriptTest, AMalformedLineIsNamedWithItsNumber)
{
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        {"frame 2\nframe x\n", "in:2: frame [N]"},
        {"press 10\n", "in:1: press X Y"},
        {"key w sideways\n", "in:1: key NAME down or key NAME up"},
        {"# fine\nback left\n", "in:2: back down or back up"},
        {"dt 0\n", "in:1: dt SECONDS (more than 0)"},
        {"jump\n", "in:1: unknown command jump"},
        {"key \"left shift down\n", "in:1: unclosed quote"},
        // The bounds a scenario has: nothing runs for days or overflows.
        {"frame 1e12\n", "in:1: frame: at most 1000000 frames at once, not 1e12"},
        {"frame 1e300\n", "in:1: frame: at most 1000000 frames at once, not 1e300"},
        {"dt 1e9\n", "in:1: dt: a frame lasts from 0.0001 to 1 seconds, not 1e9"},
        {"dt 1e-9\n", "in:1: dt: a frame lasts from 0.0001 to 1 seconds, not 1e-9"},
        {"press 1e300 5\n", "in:1: press: at most 1000000 pixels either way"},
        {"turn 5 -1e40\n", "in:1: turn: at most 1000000 pixels either way"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(runner::DesktopScript::parse(c.text, "in", eng::RuntimePlatform::Android, error), nullptr) << c.text;
        EXPECT_EQ(error, c.want);
    }
}

TEST(DesktopScriptTest, AFileThatIsNotAScriptIsRefusedWithoutBlocking)
{
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("mv-script-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here; /dev/zero
    // never ends. load must therefore refuse both by their file type instead of reading until the
    // end.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Case {
        std::string file;
        std::string want;
    } cases[] = {
        {(dir / "fifo").string(), (dir / "fifo").string() + ": cannot read the input script: not a regular file (a FIFO)"},
        {"/dev/zero", "/dev/zero: cannot read the input script: not a regular file (a device)"},
        {(dir / "none").string(), (dir / "none").string() + ": cannot read the input script: no such file"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(runner::DesktopScript::load(c.file, eng::RuntimePlatform::Android, error), nullptr);
        EXPECT_EQ(error, c.want);
    }
    fs::remove_all(dir);
}

TEST(DesktopScriptTest, FramesComeWithTheirTimeInputAndKeys)
{
    std::string error;
    // Commands before a `frame` line shape the frames it produces. `frame 2` gives two frames of
    // 1/30 s, and the `frame 5` after quit gives none.
    auto script = runner::DesktopScript::parse("dt 1/30\npress 5 6\nkey \"left shift\" down\nturn 3 4\nframe 2\nrelease\nquit\nframe 5\n",
                                               "in", eng::RuntimePlatform::Desktop, error);
    ASSERT_TRUE(script) << error;
    // The same c and dt go into each call, so the empty values expected on the second frame show
    // that nextFrame clears what the first one left.
    runner::ControlInput c;
    double dt = 0;
    ASSERT_TRUE(script->nextFrame(c, dt));
    EXPECT_DOUBLE_EQ(dt, 1.0 / 30);
    EXPECT_EQ(c.keysHeld, (std::set<std::string>{"left shift"}));
    EXPECT_EQ(c.keysPressed, (std::vector<std::string>{"left shift"}));
    EXPECT_EQ(c.turnDrag, (eng::Vec2{3, 4}));
    // The pointer is read through the script's input(), while keys and the turn drag come in
    // ControlInput.
    const eng::InputSample s = script->input().sample();
    EXPECT_TRUE(s.pointerHeld);
    EXPECT_EQ(s.pointerPosition, (eng::Vec2{5, 6}));
    EXPECT_EQ(script->input().platform(), eng::RuntimePlatform::Desktop);
    // The second frame of `frame 2`: the key press and the drag belonged to the first one, but the
    // key stays held because no `key ... up` has come.
    ASSERT_TRUE(script->nextFrame(c, dt));
    EXPECT_TRUE(c.keysPressed.empty()) << "a press is reported once";
    EXPECT_EQ(c.turnDrag, (eng::Vec2{0, 0}));
    EXPECT_EQ(c.keysHeld.size(), 1u) << "still held";
    EXPECT_FALSE(script->nextFrame(c, dt)) << "quit ends the session before the last frames";
}

} // namespace
