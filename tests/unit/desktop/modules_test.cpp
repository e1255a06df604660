// Modules opened at run time: a module that is missing, is no module, or lacks its entry
// point is refused with a line that names it; and the window's decoder, loaded on a worker,
// stands in for media opened before it is there, then hands them what they were asked (or
// falls back when it cannot be loaded).
#include "hosts/desktop/ModuleVideo.h"
#include "hosts/desktop/Modules.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>

namespace {

namespace fs = std::filesystem;

// The four cases fail at successive stages: a relative name, a path with nothing there, a file
// that is not a library, and a real library without the wanted entry point. Each has to give null
// and a single line of text.
TEST(Modules, AModuleThatCannotBeOpenedIsRefusedWithItsName)
{
    const fs::path dir = fs::temp_directory_path() / ("mv-modules-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "libmv_text.so") << "not a shared library\n";
    // dladdr reports which loaded library holds fputs. That gives a library certain to open on
    // this machine, so the last case gets as far as looking up the entry point.
    Dl_info libc{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::fputs), &libc), 0);
    struct Case {
        fs::path file;
        std::string says;
    } cases[] = {
        {"libmv_ffmpeg.so", "not an absolute path"},
        {dir / "libmv_missing.so", "no such module"},
        {dir / "libmv_text.so", "libmv_text.so"},
        {fs::canonical(libc.dli_fname), "no entry point mv_ffmpeg_video_service_v2"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(runner::openModule(c.file, runner::kFfmpegEntry, error), nullptr) << c.file;
        // Only a part of the message is compared, since the loader's own words for a broken file
        // differ between systems.
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    fs::remove_all(dir);
}

// The bare name gains the "lib" prefix and the ".so" suffix, and the folder is that of the running
// executable, not the working directory. /proc/self/exe is a link, so it is resolved before its
// parent is taken.
TEST(Modules, TheirPlaceIsMadeFromTheProgramsOwnPath)
{
    const fs::path p = runner::modulePath("mv_ffmpeg");
    EXPECT_TRUE(p.is_absolute());
    EXPECT_EQ(p.filename(), "libmv_ffmpeg.so");
    EXPECT_EQ(p.parent_path(), fs::canonical("/proc/self/exe").parent_path());
}

// A medium that says what it was asked.
struct Calls {
    // One log is shared by both services and their media, so it shows the order of calls as well
    // as which service received them.
    std::vector<std::string> log;
};

class FakeMedia final : public eng::VideoMedia {
public:
    FakeMedia(Calls& calls, std::string name) : m_calls(calls), m_name(std::move(name)) {}
    void prepare(double now) override
    {
        m_calls.log.push_back(m_name + " prepare " + std::to_string(int(now)));
        m_status = eng::MediaStatus::Prepared;
    }
    void update(double) override {}
    eng::MediaStatus status() const override { return m_status; }
    double length() const override { return 7; }
    void seek(double s) override { m_calls.log.push_back(m_name + " seek " + std::to_string(int(s))); }
    eng::VideoFrame* frameAt(double) override { return &m_frame; }
    void setTrackMuted(int track, bool muted) override
    {
        m_calls.log.push_back(m_name + " mute " + std::to_string(track) + (muted ? " on" : " off"));
    }

private:
    Calls& m_calls;
    std::string m_name;
    eng::MediaStatus m_status = eng::MediaStatus::Idle;
    eng::VideoFrame m_frame;
};

class FakeService final : public eng::VideoService {
public:
    FakeService(Calls& calls, std::string name) : m_calls(calls), m_name(std::move(name)) {}
    std::unique_ptr<eng::VideoMedia> open(const std::string& location) override
    {
        m_calls.log.push_back(m_name + " open " + location);
        return std::make_unique<FakeMedia>(m_calls, m_name);
    }

private:
    Calls& m_calls;
    std::string m_name;
};

TEST(ModuleVideo, AMediumOpenedDuringTheLoadIsHandedWhatItWasAskedOnceTheDecoderIsThere)
{
    // Both outcomes run through the same steps; only the name in the log and the reported failure
    // differ.
    for (const bool loads : {true, false}) {
        Calls calls;
        FakeService fallback(calls, "sim");
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // The loader blocks until the test sets the promise, which holds the load open for as long
        // as the checks need. It captures by reference, so the log and the future are declared
        // before video and outlive it.
        runner::ModuleVideo video(fallback, [&](std::string& error) -> std::unique_ptr<eng::VideoService> {
            released.wait();
            if (!loads) {
                error = "/x/libmv_ffmpeg.so: no such module";
                return nullptr;
            }
            return std::make_unique<FakeService>(calls, "ffmpeg");
        });
        // Opened before loading has even begun, so the calls that follow have no real medium to go
        // to and must be remembered.
        auto media = video.open("clip.mp4");
        media->setTrackMuted(1, true);
        media->prepare(3);
        media->seek(2);
        video.startLoading();
        media->update(4);
        EXPECT_EQ(media->status(), eng::MediaStatus::Preparing) << "the load is not waited for";
        EXPECT_EQ(media->frameAt(0), nullptr);
        // The fallback has not been touched either: it may be used only once the load is known to
        // have failed.
        EXPECT_TRUE(calls.log.empty());
        EXPECT_EQ(video.takeFailure(), "");

        // The promise must be set before waiting, or the loader and this thread would wait for
        // each other forever.
        release.set_value();
        video.waitSettled();
        media->update(5);
        const std::string n = loads ? "ffmpeg" : "sim";
        // The remembered calls arrive after the open and in the order they were made. The prepare
        // keeps its original time of 3, not the 4 or 5 of the later updates.
        EXPECT_EQ(calls.log, (std::vector<std::string>{n + " open clip.mp4", n + " mute 1 on", n + " prepare 3", n + " seek 2"}));
        EXPECT_EQ(media->status(), eng::MediaStatus::Prepared);
        EXPECT_EQ(media->length(), 7);
        EXPECT_NE(media->frameAt(0), nullptr);
        video.open("later.mp4");
        EXPECT_EQ(calls.log.back(), n + " open later.mp4") << "media opened after the load are the service's own";
        // Taking the failure also clears it, which the second call confirms. A successful load
        // leaves it empty from the start.
        EXPECT_EQ(video.takeFailure(), loads ? "" : "/x/libmv_ffmpeg.so: no such module");
        EXPECT_EQ(video.takeFailure(), "") << "said once";
    }
}

} // namespace
