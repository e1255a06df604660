// Screen capture and saving: the gallery path and the folder path of ScreenShot_b against
// the real renderer, PNG codec, files and folder gallery; names from the local time;
// pictures that never replace each other; failures that leave nothing behind.
#include "app/photo/ScreenShot_b.h"
#include "engine/ui/Ui.h"
#include "support/CaptureWorld.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sys/resource.h>

namespace {

// A blue band along the top, a green badge in the middle (hidden for captures), a preview
// image bottom-left and a "done" mark that the folder path shows at its end.
const char* kScene = R"({"objects": [
  {"name": "Camera", "localPosition": [0, 1.4, 0], "components": [{"type": "Camera", "isMain": true, "nearClip": 0.1}]},
  {"name": "Shooter", "components": [{"type": "ScreenShot_b", "img": "/Canvas/Preview",
      "m_objDisable": ["/Canvas/Badge"], "m_objEnable": ["/Canvas/Done"]}]},
  {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [108, 234]},
      {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
   "children": [
    {"name": "Band", "components": [{"type": "UIRect", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "sizeDelta": [0, 60]},
        {"type": "Image", "color": "#2040C0"}]},
    {"name": "Badge", "components": [{"type": "UIRect", "sizeDelta": [40, 40]}, {"type": "Image", "color": "#20C040"}]},
    {"name": "Preview", "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [20, 20]},
        {"type": "Image"}]},
    {"name": "Done", "shown": false, "components": [{"type": "UIRect", "sizeDelta": [10, 10]}, {"type": "Image"}]}
  ]}
]})";

// The band's and the badge's colours from kScene as bytes; they have to change together with the
// scene text.
const Rgb kBlue{0x20, 0x40, 0xC0}, kGreen{0x20, 0xC0, 0x40};
// Has no leading slash, so that joining it to `w.data` stays below that folder; an absolute path
// would replace the left side of operator/.
const std::string kFolder = "mnt/sdcard/DCIM/Camera/Moonvale AR";

// Both lookups are dereferenced unchecked, so the scene must be loaded first.
ScreenShot_b& shooter(CaptureWorld& w) { return *w.at("/Shooter").get<ScreenShot_b>(); }

// The instant is given in UTC and the offset in minutes east of it. The parse result is
// dereferenced directly, so the text must be a valid time.
void setLocal(CaptureWorld& w, const char* utc, int offsetMinutes) { w.clock.set(*eng::parseIsoUtc(utc), offsetMinutes); }

} // namespace

// Sample points follow the 108 by 234 canvas, with y counted from the bottom: (54, 117) is its
// middle, where the badge sits, and (54, 230) lies in the band, which covers 174 to 234.
TEST(ScreenShotTest, GallerySaveIsTheDrawnScreenWithoutTheHiddenObjects)
{
    CaptureWorld w;
    w.load(kScene);
    w.frames(1);
    // Taken before the click to prove that the badge is normally drawn at this point; otherwise
    // its absence from the picture would mean nothing.
    const auto before = w.screen();
    ASSERT_TRUE(near(pixelAt(before, 54, 117), kGreen)) << "the badge is on screen before the capture";

    shooter(w).OnClick();
    EXPECT_FALSE(w.at("/Canvas/Badge").isShown()) << "hidden in the frame of the click";
    w.frames(1);
    // By now the badge counts as shown again, but this frame was drawn while it was hidden. That
    // makes it the right image to compare the file with.
    const auto drawn = w.screen();
    EXPECT_TRUE(w.at("/Canvas/Badge").isShown()) << "shown again when the save is handed over";
    EXPECT_TRUE(w.logged("Permission result: Granted"));
    EXPECT_EQ(w.effectLines, std::vector<std::string>{"gallery Moonvale AR 2026-01-01_00-00-00_{0}.png Granted"});

    // The file is written by a background worker, so the album may be looked at only once the
    // worker has finished. The {0} of the pattern has become 1 there.
    w.background.waitIdle();
    const auto album = w.pictures / "Moonvale AR";
    ASSERT_EQ(entriesOf(album), std::vector<std::string>{"2026-01-01_00-00-00_1.png"}) << "one complete file, no temporary left";
    const auto shot = w.readPng(album / "2026-01-01_00-00-00_1.png");
    ASSERT_EQ(shot.width, CaptureWorld::kWidth);
    ASSERT_EQ(shot.height, CaptureWorld::kHeight);
    EXPECT_TRUE(near(pixelAt(shot, 54, 230), kBlue)) << "the band at the top";
    EXPECT_FALSE(near(pixelAt(shot, 54, 117), kGreen, 40)) << "no badge in the picture";
    EXPECT_TRUE(shot.pixels == drawn.pixels) << "the file holds exactly the frame drawn";
}

// The capture does not remember what was visible before it: the badge is hidden by the test, not
// by the click, and still comes back afterwards.
TEST(ScreenShotTest, CaptureButtonShowsAgainObjectsHiddenByOtherMeans)
{
    CaptureWorld w;
    w.load(kScene);
    w.at("/Canvas/Badge").hide();
    shooter(w).OnClickCaptureBtn();
    w.frames(1);
    EXPECT_TRUE(w.at("/Canvas/Badge").isShown());
    w.background.waitIdle();
    const auto shot = w.readPng(w.pictures / "Moonvale AR" / "2026-01-01_00-00-00_1.png");
    EXPECT_FALSE(near(pixelAt(shot, 54, 117), kGreen, 40));
}

// With the clock unchanged, each save asks for the same date and time, so only the number can keep
// the names apart: 1 is taken beforehand and the two captures get 2 and 3.
TEST(ScreenShotTest, PicturesSavedInTheSameSecondNeverReplaceOneAnother)
{
    CaptureWorld w;
    w.load(kScene);
    const auto album = w.pictures / "Moonvale AR";
    std::filesystem::create_directories(album);
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the captures start.
    std::ofstream(album / "2026-01-01_00-00-00_1.png") << "older picture";

    // Both ways into the gallery path are used without a frame in between, so two saves are
    // pending at once.
    shooter(w).OnClick();
    shooter(w).OnClickCaptureBtn();
    w.frames(2);
    w.background.waitIdle();
    EXPECT_EQ(entriesOf(album), (std::vector<std::string>{"2026-01-01_00-00-00_1.png", "2026-01-01_00-00-00_2.png", "2026-01-01_00-00-00_3.png"}));
    // The names alone would not show an overwrite, so the old content is read back too.
    std::ifstream older(album / "2026-01-01_00-00-00_1.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "older picture");
    for (const char* name : {"2026-01-01_00-00-00_2.png", "2026-01-01_00-00-00_3.png"})
        EXPECT_EQ(w.readPng(album / name).width, CaptureWorld::kWidth) << name;
}

TEST(ScreenShotTest, NamesComeFromTheLocalTime)
{
    struct Case {
        const char* utc;
        int offset;
        const char* pattern;
        const char* fileName;
    };
    // The gallery pattern pads its numbers; the folder name does not, and runs hour, minute and
    // second together: 18:05:09 becomes 1859. In the third case 23:11:05 plus two hours is
    // 01:11:05 on the next day, giving 1115, the same as 11:01:05 in the fourth.
    const Case cases[] = {
        {"2020-11-22T09:05:09Z", 9 * 60, "2020-11-22_18-05-09_{0}.png", "Moonvale AR2020_11_22_1859.png"},
        {"2021-01-02T09:05:03Z", 0, "2021-01-02_09-05-03_{0}.png", "Moonvale AR2021_1_2_953.png"},
        {"2020-11-21T23:11:05Z", 2 * 60, "2020-11-22_01-11-05_{0}.png", "Moonvale AR2020_11_22_1115.png"},
        {"2020-11-22T16:01:05Z", -5 * 60, "2020-11-22_11-01-05_{0}.png", "Moonvale AR2020_11_22_1115.png"},
    };
    for (const Case& c : cases) {
        // Each case gets its own world, so the single folder entry checked below belongs to that
        // case.
        CaptureWorld w;
        w.load(kScene);
        setLocal(w, c.utc, c.offset);
        shooter(w).OnClick();
        shooter(w).startSequence(shooter(w).StartCapture());
        w.frames(4);
        // The gallery answer comes first and the folder file last, as the folder path needs three
        // frames to finish.
        EXPECT_EQ(w.effectLines.front(), std::string("gallery Moonvale AR ") + c.pattern + " Granted") << c.utc;
        EXPECT_EQ(w.effectLines.back(), "file " + kFolder + "/" + c.fileName) << c.utc;
        EXPECT_EQ(entriesOf(w.data / kFolder), std::vector<std::string>{c.fileName}) << c.utc;
    }
}

TEST(ScreenShotTest, StartCaptureWritesTheFileBeforeShowingItsObjects)
{
    CaptureWorld w;
    w.load(kScene);
    setLocal(w, "2020-11-22T18:05:09Z", 0);
    ScreenShot_b& s = shooter(w);
    s.startSequence(s.StartCapture());
    // No frame has run yet: the sequence goes through its first step inside startSequence, up to
    // and including the hiding of the badge.
    EXPECT_EQ(s.strLocal, kFolder);
    EXPECT_TRUE(std::filesystem::is_directory(w.data / kFolder)) << "the folder is made first";
    EXPECT_FALSE(w.at("/Canvas/Badge").isShown());

    // Frame 1 fills the texture; frame 2 names the file, sets the preview and hands the
    // write to the worker; frame 3 sees the file complete and shows the objects.
    w.frames(2);
    EXPECT_FALSE(w.at("/Canvas/Done").isShown());
    const eng::Sprite* preview = w.at("/Canvas/Preview").get<eng::Image>()->sprite;
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(preview->texture, nullptr);
    EXPECT_EQ(preview->texture->width, CaptureWorld::kWidth);
    EXPECT_EQ(preview->texture->height, CaptureWorld::kHeight);
    // The texture is as large as the screen, but the sprite covers only a 10 by 10 part of it.
    EXPECT_EQ(preview->rect.w, 10);
    EXPECT_EQ(preview->rect.h, 10);
    EXPECT_EQ(preview->pixelsPerUnit, 100);
    w.frames(1);
    EXPECT_TRUE(w.at("/Canvas/Done").isShown());
    EXPECT_FALSE(w.at("/Canvas/Badge").isShown()) << "the hidden objects stay hidden";
    EXPECT_EQ(w.effectLines, std::vector<std::string>{"file " + kFolder + "/Moonvale AR2020_11_22_1859.png"});
    const auto shot = w.readPng(w.data / kFolder / "Moonvale AR2020_11_22_1859.png");
    EXPECT_TRUE(near(pixelAt(shot, 54, 230), kBlue));
    EXPECT_FALSE(near(pixelAt(shot, 54, 117), kGreen, 40));
}

// 01:11:05 and 11:01:05 both shorten to 1115, so the two captures share one file name. Unlike the
// gallery path, the folder path does not number its files.
TEST(ScreenShotTest, AFolderNameTakenAgainLaterThatDayReplacesTheEarlierFile)
{
    CaptureWorld w;
    w.load(kScene);
    ScreenShot_b& s = shooter(w);
    setLocal(w, "2020-11-22T01:11:05Z", 0);
    s.startSequence(s.StartCapture());
    w.frames(3);
    // Red in place of blue tells which of the two captures the remaining file holds.
    w.at("/Canvas/Band").get<eng::Image>()->color = {1, 0, 0, 1};
    setLocal(w, "2020-11-22T11:01:05Z", 0);
    s.startSequence(s.StartCapture());
    w.frames(3);
    const auto folder = w.data / kFolder;
    ASSERT_EQ(entriesOf(folder), std::vector<std::string>{"Moonvale AR2020_11_22_1115.png"});
    EXPECT_TRUE(near(pixelAt(w.readPng(folder / "Moonvale AR2020_11_22_1115.png"), 54, 230), Rgb{255, 0, 0})) << "the second picture";
}

TEST(ScreenShotTest, AnUnwritableAlbumIsDeniedAndLeavesNothingBehind)
{
    CaptureWorld w;
    w.load(kScene);
    // A regular file in place of the folder makes creation fail whatever rights the tests run
    // with, which removed permissions would not do for root.
    std::ofstream(w.pictures) << "a file where the pictures folder should be";
    shooter(w).OnClick();
    w.frames(2);
    EXPECT_TRUE(w.logged("Gallery: cannot create the album Moonvale AR: "));
    EXPECT_TRUE(w.logged("Permission result: Denied"));
    EXPECT_EQ(w.effectLines, std::vector<std::string>{"gallery Moonvale AR 2026-01-01_00-00-00_{0}.png Denied"});
    EXPECT_TRUE(w.at("/Canvas/Badge").isShown()) << "a refusal still ends the save normally";
    EXPECT_EQ(entriesOf(w.tmp.path), std::vector<std::string>{"Pictures"});
}

TEST(ScreenShotTest, APictureThatCannotBeWrittenIsReportedWithTheReason)
{
    CaptureWorld w;
    w.load(kScene);
    std::vector<std::string> failures;
    w.folderGallery->onFailure([&](const std::string& why) { failures.push_back(why); });
    // A file size limit makes the write fail part way, as a full disk does.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered. The hard limit stays, so an unprivileged process can raise
    // the soft one again.
    rlimit small = saved;
    small.rlim_cur = 64;
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with EFBIG, whose text is the "File too large" expected below.
    std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    shooter(w).OnClick();
    // The limit has to last through these frames, in which the write is attempted. It covers the
    // whole process, so it is lifted before the checks.
    w.frames(3);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    // The permission is answered before the picture is written, so a failed write still follows a
    // Granted; the failure reaches the log and the callback separately.
    EXPECT_TRUE(w.logged("Permission result: Granted"));
    EXPECT_TRUE(w.logged("Gallery: could not save a picture to Moonvale AR: File too large"));
    EXPECT_EQ(failures, std::vector<std::string>{"File too large"});
    EXPECT_EQ(entriesOf(w.pictures / "Moonvale AR"), std::vector<std::string>{}) << "no part of it is left";
}

TEST(ScreenShotTest, StartCaptureStopsAtAFolderItCannotCreate)
{
    CaptureWorld w;
    w.load(kScene);
    std::filesystem::create_directories(w.data / "mnt/sdcard/DCIM");
    // Blocks the path one level above the final folder, so the failure comes from a parent that is
    // not a directory.
    std::ofstream(w.data / "mnt/sdcard/DCIM/Camera") << "not a folder";
    ScreenShot_b& s = shooter(w);
    s.startSequence(s.StartCapture());
    // One frame more than a successful capture takes, so the finishing objects would have appeared
    // by now if the sequence had carried on.
    w.frames(4);
    EXPECT_TRUE(w.logged("Cannot create the folder " + kFolder + ": "));
    EXPECT_FALSE(w.at("/Canvas/Done").isShown());
    EXPECT_TRUE(w.at("/Canvas/Badge").isShown()) << "it stopped before hiding anything";
    EXPECT_TRUE(w.effectLines.empty());
}

TEST(ScreenShotTest, StartCaptureStopsAtAFileItCannotWriteAndLeavesNoPartOfIt)
{
    CaptureWorld w;
    w.load(kScene);
    setLocal(w, "2020-11-22T18:05:09Z", 0);
    const auto folder = w.data / kFolder;
    // 18:05:09 gives the name ending in 1859. A directory that is not empty holds that name, so no
    // file can be put in its place.
    std::filesystem::create_directories(folder / "Moonvale AR2020_11_22_1859.png" / "in the way");
    ScreenShot_b& s = shooter(w);
    s.startSequence(s.StartCapture());
    w.frames(4);
    EXPECT_TRUE(w.logged("Cannot write " + kFolder + "/Moonvale AR2020_11_22_1859.png: "));
    EXPECT_FALSE(w.at("/Canvas/Done").isShown());
    // The one entry is the blocking directory itself.
    EXPECT_EQ(entriesOf(folder), std::vector<std::string>{"Moonvale AR2020_11_22_1859.png"}) << "no temporary file left";
    EXPECT_TRUE(w.effectLines.empty());
}

TEST(ScreenShotTest, StartCaptureKeepsItsFolderInsideTheDataFolder)
{
    CaptureWorld w;
    w.load(kScene);
    ScreenShot_b& s = shooter(w);
    s.startSequence(s.StartCapture());
    w.frames(1);
    // The first folder was accepted at the start. The sequence reads strLocal again after this
    // frame, so the new value has to pass the folder check as well.
    s.strLocal = "../../outside"; // changed by a script while the capture runs
    w.frames(3);
    EXPECT_TRUE(w.logged("Cannot create the folder ../../outside: not a folder inside the data folder"));
    EXPECT_EQ(entriesOf(w.tmp.path), std::vector<std::string>{"data"});
    EXPECT_FALSE(w.at("/Canvas/Done").isShown());
}

TEST(FolderGalleryTest, PicturesFolderFollowsTheXdgSettings)
{
    using eng::desktop::FolderGallery;
    struct Case {
        const char* env;
        const char* userDirs;
        const char* want;
    };
    // The environment value wins over the user-dirs text, in which $HOME stands for the home
    // folder passed in. A null `env` means the variable is unset, and Pictures below the home
    // folder is the fallback.
    const Case cases[] = {
        {"/data/pics", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/data/pics"},
        {nullptr, "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/u/Bilder"},
        {nullptr, "XDG_PICTURES_DIR=\"/srv/photos\"\n", "/srv/photos"},
        {nullptr, "XDG_PICTURES_DIR=\"$HOME/\"\n", "/home/u/Pictures"}, // set to $HOME: disabled
        {nullptr, "", "/home/u/Pictures"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderGallery::picturesFolderFrom(c.env, "/home/u", c.userDirs), c.want) << c.userDirs;
}

namespace {

// The world's renderer, whose captures made aside come only when the test lets them: the
// gallery's worker waits for them meanwhile.
struct HeldCaptures final : eng::Renderer {
    // Set after construction: the world needs this renderer for its constructor, while the
    // renderer wrapped here belongs to that world. It must be set before the first draw or
    // capture.
    eng::draw::SoftRenderer* inner = nullptr;
    // Guards `held`, which the test's thread clears while the gallery's worker waits on it.
    std::mutex lock;
    std::condition_variable released;
    bool held = true;
    struct Held final : eng::PendingCapture {
        // A reference, so the HeldCaptures object has to outlive each capture it hands out.
        HeldCaptures& by;
        std::unique_ptr<eng::PendingCapture> made;
        Held(HeldCaptures& r, std::unique_ptr<eng::PendingCapture> p) : by(r), made(std::move(p)) {}
        // Answers without blocking, unlike take().
        bool ready() override
        {
            std::lock_guard<std::mutex> hold(by.lock);
            return !by.held;
        }
        bool take(eng::Texture& out) override
        {
            // A unique_lock, because waiting must give the mutex up so that release() can take it.
            // The predicate handles both a wake-up without cause and a release that came before
            // the wait.
            std::unique_lock<std::mutex> hold(by.lock);
            by.released.wait(hold, [&] { return !by.held; });
            return made->take(out);
        }
    };
    void draw(eng::Scene& s) override { inner->draw(s); }
    bool capture(eng::Texture& out) override { return inner->capture(out); }
    // The inner capture is requested at once, so it belongs to the moment of the call; only its
    // delivery is held back.
    std::unique_ptr<eng::PendingCapture> captureLater() override { return std::make_unique<Held>(*this, inner->captureLater()); }
    void release()
    {
        {
            // Changing the flag under the lock keeps a waiter from missing the notification
            // between testing the flag and going to sleep. The notification follows once the lock
            // is free.
            std::lock_guard<std::mutex> hold(lock);
            held = false;
        }
        released.notify_all();
    }
};

} // namespace

// A photo whose picture is made beside the frames that follow: the answer and the objects
// come back in the frame of the click as before, the file only once the picture is there,
// holding the frame of the click, not what the screen shows by then.
TEST(ScreenShotTest, APictureStillBeingMadeIsAnsweredAtOnceAndSavedOnceItIsThere)
{
    // Declared before the world, and so destroyed after it, because the world and its worker use
    // it until they end.
    HeldCaptures held;
    CaptureWorld w({}, eng::draw::Rasterize::EveryFrame, &held);
    held.inner = &w.renderer;
    w.load(kScene);
    w.frames(1);
    shooter(w).OnClick();
    w.frames(1);
    const auto clicked = w.screen();
    EXPECT_TRUE(w.at("/Canvas/Badge").isShown());
    EXPECT_TRUE(w.logged("Permission result: Granted"));
    EXPECT_EQ(w.effectLines, std::vector<std::string>{"gallery Moonvale AR 2026-01-01_00-00-00_{0}.png Granted"});
    // White in place of blue, so a picture taken from a later frame would differ from `clicked`.
    w.at("/Canvas/Band").get<eng::Image>()->color = {1, 1, 1, 1};
    for (int i = 0; i < 3; ++i)
        w.scene->frame(1.0 / 60); // the worker is waiting: frames go on without it
    const auto album = w.pictures / "Moonvale AR";
    EXPECT_EQ(entriesOf(album), std::vector<std::string>{}) << "nothing written before the picture is there";

    // Must come before waitIdle(), which would otherwise wait for a worker that is itself waiting.
    // The checks above are EXPECTs, which do not leave the test, so this line is reached even if
    // one fails.
    held.release();
    w.background.waitIdle();
    ASSERT_EQ(entriesOf(album), std::vector<std::string>{"2026-01-01_00-00-00_1.png"});
    const auto shot = w.readPng(album / "2026-01-01_00-00-00_1.png");
    EXPECT_TRUE(shot.pixels == clicked.pixels) << "the file holds the frame of the click";
    EXPECT_TRUE(near(pixelAt(shot, 54, 230), kBlue));
}
