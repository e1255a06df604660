// The FFmpeg video backend on the committed clips, over loopback HTTP and on damaged input.
// Decoding really runs on worker threads, so waits are polls on the medium's status with a
// generous bound (the bound only stops a broken build from hanging).
#include "engine/media/VideoPlayer.h"
#include "platform/ffmpeg/FfmpegVideo.h"
#include "../support/TestWorld.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

namespace {

using namespace std::chrono_literals;
using eng::MediaStatus;

const std::string kVideos = std::string(MV_SOURCE_DIR) + "/scene/assets/videos/";
const std::string kStream = kVideos + "stream.mp4";
constexpr double kFrame = 1.0 / 30; // every committed clip has 30 pictures a second

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Polls `done` (updating the medium between tries) until it holds or the bound passes.
bool pollUntil(eng::VideoMedia& m, const std::function<bool()>& done, std::chrono::milliseconds bound = 10s)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        m.update(0);
        if (done())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

MediaStatus settle(eng::VideoMedia& m)
{
    pollUntil(m, [&] { return m.status() == MediaStatus::Prepared || m.status() == MediaStatus::Failed; });
    return m.status();
}

// The next picture due at `t`, polled for.
std::optional<eng::VideoFrame> pictureAt(eng::VideoMedia& m, double t)
{
    std::optional<eng::VideoFrame> got;
    pollUntil(m, [&] {
        if (const eng::VideoFrame* f = m.frameAt(t))
            got = *f;
        return got.has_value();
    });
    return got;
}

struct Rgb {
    int r, g, b;
};

Rgb pixel(const eng::VideoFrame& f, int x, int y) // y counted from the bottom row
{
    const std::size_t i = (static_cast<std::size_t>(y) * f.width + x) * 3;
    return {f.pixels[i], f.pixels[i + 1], f.pixels[i + 2]};
}

void expectNear(Rgb got, Rgb want, const std::string& where)
{
    EXPECT_NEAR(got.r, want.r, 12) << where;
    EXPECT_NEAR(got.g, want.g, 12) << where;
    EXPECT_NEAR(got.b, want.b, 12) << where;
}

// A loopback HTTP server on its own thread, answering with handlers the test gives.
class LoopbackServer {
public:
    explicit LoopbackServer(const std::function<void(httplib::Server&)>& routes)
    {
        routes(m_server);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Bound and listening already: connections wait in the backlog until it accepts.
    }
    ~LoopbackServer()
    {
        m_server.stop();
        m_thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "mv-video-XXXXXX").string();
        m_path = mkdtemp(tmpl.data());
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    std::string write(const std::string& name, const std::string& bytes) const
    {
        const std::string p = (m_path / name).string();
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

private:
    std::filesystem::path m_path;
};

// ---- preparing and pictures ---------------------------------------------------------------

struct ClipCase {
    std::string path;
    Rgb colour; // of the picture below its white top band
};

TEST(FfmpegVideo, PreparesEachClipWithItsLengthAndAnUprightFirstPicture)
{
    const std::vector<ClipCase> clips = {
        {kVideos + "stream.mp4", {0x2E, 0x4A, 0x9E}},
        {kVideos + "ticket.mp4", {0x9E, 0x2E, 0x6A}},
        {kVideos + "marker01.mp4", {0xC0, 0x39, 0x2B}},
        {kVideos + "marker08.mp4", {0x5D, 0x6D, 0x7E}},
        {std::string(MV_SOURCE_DIR) + "/content/ftp/1tamblinwork/3212/Harbell/Marker09.mp4", {0x0E, 0x66, 0x55}},
    };
    eng::ffmpeg::FfmpegVideoService service;
    for (const ClipCase& c : clips) {
        SCOPED_TRACE(c.path);
        auto media = service.open(c.path);
        EXPECT_EQ(media->status(), MediaStatus::Idle);
        media->prepare(0);
        ASSERT_EQ(settle(*media), MediaStatus::Prepared);
        EXPECT_NEAR(media->length(), 4.0, 0.05);
        auto first = pictureAt(*media, 0);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->width, 360);
        EXPECT_EQ(first->height, 640);
        EXPECT_EQ(first->channels, 3);
        ASSERT_EQ(first->pixels.size(), 360u * 640u * 3u);
        EXPECT_NEAR(first->time, 0, 1e-6);
        // Rows go bottom-up: the clip's white band is along its top edge, its black stripe
        // down the left one, and the row ends are intact.
        for (int y : {0, 300, 560}) {
            expectNear(pixel(*first, 2, y), {0, 0, 0}, "left edge, row " + std::to_string(y));
            expectNear(pixel(*first, 180, y), c.colour, "middle, row " + std::to_string(y));
            expectNear(pixel(*first, 359, y), c.colour, "right edge, row " + std::to_string(y));
        }
        for (int x : {2, 180, 359})
            expectNear(pixel(*first, x, 630), {255, 255, 255}, "top band, column " + std::to_string(x));
    }
}

TEST(FfmpegVideo, SeeksToThePictureThatShowsTheTarget)
{
    eng::ffmpeg::FfmpegVideoService service;
    auto media = service.open(kStream);
    media->prepare(0);
    ASSERT_EQ(settle(*media), MediaStatus::Prepared);
    ASSERT_TRUE(pictureAt(*media, 0));
    // Forwards, backwards, between pictures, across key frames, and past the last picture.
    for (double target : {2.0, 0.5, 1.234, 3.9, 0.0, 4.0}) {
        SCOPED_TRACE(target);
        media->seek(target);
        auto f = pictureAt(*media, target);
        ASSERT_TRUE(f);
        const double want = std::min(target, 4.0 - kFrame);
        EXPECT_LE(f->time, want + 1e-6);
        EXPECT_GT(f->time, want - kFrame);
    }
}

TEST(FfmpegVideo, StreamsOverLoopbackHttp)
{
    const std::string bytes = readFile(kStream);
    LoopbackServer server([&](httplib::Server& s) {
        s.Get("/clip.mp4", [&](const httplib::Request&, httplib::Response& res) { res.set_content(bytes, "video/mp4"); });
    });
    eng::ffmpeg::FfmpegVideoService service;

    auto media = service.open(server.url("/clip.mp4"));
    media->prepare(0);
    ASSERT_EQ(settle(*media), MediaStatus::Prepared);
    EXPECT_NEAR(media->length(), 4.0, 0.05);
    ASSERT_TRUE(pictureAt(*media, 0));
    media->seek(3.0); // a range request
    auto f = pictureAt(*media, 3.0);
    ASSERT_TRUE(f);
    EXPECT_GT(f->time, 3.0 - kFrame);

    auto missing = service.open(server.url("/missing.mp4"));
    missing->prepare(0);
    EXPECT_EQ(settle(*missing), MediaStatus::Failed);
}

// ---- bad input --------------------------------------------------------------------------

TEST(FfmpegVideo, DamagedOrWrongFilesNeverPrepare)
{
    const std::string good = readFile(kStream);
    std::mt19937 random(7);
    auto garbage = [&](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s)
            c = static_cast<char>(random());
        return s;
    };
    std::string headerless = good;
    for (std::size_t i = 0; i < 4096 && i < headerless.size(); ++i)
        headerless[i] = static_cast<char>(random());

    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"missing", dir.write("placeholder", "") + ".absent"},
        {"empty", dir.write("empty.mp4", "")},
        {"cut inside the index", dir.write("cut-index.mp4", good.substr(0, 1000))},
        {"cut in half", dir.write("cut-half.mp4", good.substr(0, good.size() / 2))},
        {"cut before its last picture", dir.write("cut-end.mp4", good.substr(0, good.size() - 200))},
        {"random bytes", dir.write("random.mp4", garbage(good.size()))},
        {"header overwritten", dir.write("headerless.mp4", headerless)},
        {"sound only", std::string(MV_SOURCE_DIR) + "/scene/assets/sounds/click.wav"},
    };
    eng::ffmpeg::FfmpegVideoService service;
    for (const auto& [what, path] : cases) {
        SCOPED_TRACE(what);
        auto media = service.open(path);
        media->prepare(0);
        EXPECT_EQ(settle(*media), MediaStatus::Failed);
        EXPECT_EQ(media->frameAt(10), nullptr);
        media->prepare(0); // trying again fails again
        EXPECT_EQ(settle(*media), MediaStatus::Failed);
    }
}

TEST(FfmpegVideo, DamagedPictureDataGivesADefinedResult)
{
    // The index is intact, the coded pictures are noise: the decoder makes what it can of
    // them. Whatever it makes, the medium settles and can be played to its end.
    std::string bytes = readFile(kStream);
    const std::size_t data = bytes.find("mdat");
    ASSERT_NE(data, std::string::npos);
    std::mt19937 random(11);
    for (std::size_t i = data + 64; i < bytes.size(); i += 7)
        bytes[i] = static_cast<char>(random());
    TempDir dir;
    eng::ffmpeg::FfmpegVideoService service;
    auto media = service.open(dir.write("noise.mp4", bytes));
    media->prepare(0);
    const MediaStatus s = settle(*media);
    ASSERT_TRUE(s == MediaStatus::Prepared || s == MediaStatus::Failed);
    for (double t = 0; s == MediaStatus::Prepared && t < 4.2; t += kFrame)
        media->frameAt(t);
}

TEST(FfmpegVideo, AStallingServerFailsTheMediumWithoutHoldingAnyoneUp)
{
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    const std::string bytes = readFile(kStream);
    LoopbackServer server([&](httplib::Server& s) {
        // Answers nothing at all until the test ends.
        s.Get("/silent.mp4", [&](const httplib::Request&, httplib::Response&) {
            std::unique_lock lock(mutex);
            released.wait_for(lock, 20s, [&] { return release; });
        });
        // Sends the index and a little more, then nothing.
        s.Get("/stalls.mp4", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(bytes.size(), "video/mp4", [&](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0)
                    return sink.write(bytes.data(), 2000);
                std::unique_lock lock(mutex);
                released.wait_for(lock, 20s, [&] { return release; });
                return false;
            });
        });
    });
    eng::ffmpeg::FfmpegOptions options;
    options.prepareTimeout = 300ms;
    options.readTimeout = 300ms;
    {
        eng::ffmpeg::FfmpegVideoService service(options);
        for (const char* path : {"/silent.mp4", "/stalls.mp4"}) {
            SCOPED_TRACE(path);
            auto media = service.open(server.url(path));
            media->prepare(0);
            EXPECT_EQ(settle(*media), MediaStatus::Failed);
        }
        // Released while it still waits for an answer: its worker is left to finish on
        // its own, and the service collects it.
        auto abandoned = service.open(server.url("/silent.mp4"));
        abandoned->prepare(0);
        abandoned.reset();
    }
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
}

// ---- sound ------------------------------------------------------------------------------

class RecordingSink final : public eng::VideoAudioSink {
public:
    void write(const void*, int track, double, const std::int16_t*, std::size_t frames) override
    {
        std::lock_guard lock(m_mutex);
        m_frames += frames;
        m_tracks |= 1u << track;
    }
    void flush(const void*) override {}
    std::size_t frames() const
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    unsigned tracks() const
    {
        std::lock_guard lock(m_mutex);
        return m_tracks;
    }

private:
    mutable std::mutex m_mutex;
    std::size_t m_frames = 0;
    unsigned m_tracks = 0;
};

TEST(FfmpegVideo, SoundReachesTheSinkAt48kHzStereoUnlessMuted)
{
    for (bool muted : {false, true}) {
        SCOPED_TRACE(muted ? "muted" : "sounding");
        RecordingSink sink;
        {
            eng::ffmpeg::FfmpegVideoService service;
            service.setAudioSink(&sink);
            auto media = service.open(kStream);
            media->setTrackMuted(0, muted);
            media->prepare(0);
            ASSERT_EQ(settle(*media), MediaStatus::Prepared);
            // Taking every picture lets the worker read the whole file.
            bool last = false;
            pollUntil(*media, [&] {
                const eng::VideoFrame* f = media->frameAt(1e9);
                last = last || (f && f->time >= 4.0 - 1.5 * kFrame);
                return last;
            });
            ASSERT_TRUE(last);
        }
        if (muted) {
            EXPECT_EQ(sink.frames(), 0u);
        } else {
            EXPECT_NEAR(static_cast<double>(sink.frames()), 4.0 * eng::VideoAudioSink::kRate, 0.05 * eng::VideoAudioSink::kRate);
            EXPECT_EQ(sink.tracks(), 1u);
        }
    }
}

// ---- a player on decoded pictures -------------------------------------------------------

TEST(FfmpegVideo, APausedPlayerKeepsItsPictureAndResumesFromIt)
{
    eng::ffmpeg::FfmpegVideoService service; // outlives the scene, as the runner's does
    TestWorld w;
    eng::Services s = w.services();
    s.video = &service;
    s.assetRoot = kVideos;
    w.scene = std::make_unique<eng::Scene>(s);
    eng::SceneObject& o = w.add("Player");
    auto& surface = w.attach<eng::RawImage>(o);
    auto& player = w.attach<eng::VideoPlayer>(o);
    player.source = "stream.mp4";
    player.targetImage = &surface;
    w.scene->launch();

    constexpr double dt = 1.0 / 30;
    // One frame of the app, then a moment for the decoder.
    auto step = [&] {
        w.frames(1, dt);
        std::this_thread::sleep_for(2ms);
    };
    auto stepUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i)
            step();
        return done();
    };

    player.play();
    ASSERT_TRUE(stepUntil([&] { return player.isPlaying(); }));
    ASSERT_NE(surface.texture, nullptr);
    EXPECT_EQ(surface.texture->width, 360);
    for (int i = 0; i < 30; ++i)
        step();
    player.pause();
    const double pausedAt = player.time();
    EXPECT_NEAR(pausedAt, 30 * dt, 1e-9);
    // The picture of the paused position arrives, and then nothing changes.
    ASSERT_TRUE(stepUntil([&] { return player.pictureTime() > pausedAt - kFrame; }));
    const double pictureAt = player.pictureTime();
    EXPECT_LE(pictureAt, pausedAt + 1e-6);
    const std::vector<std::uint8_t> paused = surface.texture->pixels;
    for (int i = 0; i < 30; ++i)
        step();
    EXPECT_EQ(player.time(), pausedAt);
    EXPECT_TRUE(player.isPrepared());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.pictureTime(), pictureAt);
    EXPECT_TRUE(surface.texture->pixels == paused);

    // Resumed: the clock moves on from the paused position and later pictures follow (the
    // counter on them changes every 0.1 s).
    player.play();
    step();
    EXPECT_NEAR(player.time(), pausedAt + dt, 1e-9);
    ASSERT_TRUE(stepUntil([&] { return surface.texture->pixels != paused; }));
    EXPECT_GT(player.pictureTime(), pictureAt);
}

} // namespace
