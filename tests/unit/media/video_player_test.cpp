// The video player's play state and clock on the simulated backend, stepped frame by frame.
#include "engine/media/VideoPlayer.h"
#include "platform/sim/SimVideo.h"
#include "../support/TestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <limits>

namespace {

// Steps a video player through play, pause, stop, seek, loop, hide and loss of its source in fixed
// frames of 1/60 s, and checks its state and clock after each step. PlayerWorld puts the simulated
// service into a scene before launch; the reconnect and picture tests bring their own services,
// whose media report back through objects the test can read. Preparation needs frames to pass
// before it shows, while stopping, seeking and hiding are checked with no frame in between.
constexpr double kDt = 1.0 / 60;

struct PlayerWorld {
    // Members are destroyed in reverse order, so this must stay declared before w, whose scene
    // holds a pointer to it.
    sim::SimVideoService video; // outlives the scene
    TestWorld w;
    eng::VideoPlayer* player = nullptr;

    explicit PlayerWorld(double prepareSeconds = 0.1, double lengthSeconds = 10)
    {
        video.setPrepareSeconds(prepareSeconds);
        video.setLengthSeconds(lengthSeconds);
        eng::Services s = w.services();
        s.video = &video;
        // Replaces the scene the world came with, so the player is added only afterwards and lives
        // in the scene that has video.
        w.scene = std::make_unique<eng::Scene>(s);
        player = &w.attach<eng::VideoPlayer>(w.add("Player"));
        player->source = "clip.mp4";
        w.scene->launch();
    }
    void frames(int n) { w.frames(n, kDt); }
};

TEST(VideoPlayer, PlayPreparesFirstAndTheClockRunsOnlyWhilePlaying)
{
    PlayerWorld pw;
    eng::VideoPlayer& p = *pw.player;
    p.play();
    // Five frames are 0.083 s, just short of the 0.1 s preparation; the sixth completes it.
    pw.frames(5);
    EXPECT_FALSE(p.isPrepared());
    EXPECT_FALSE(p.isPlaying());
    EXPECT_EQ(p.time(), 0);
    pw.frames(1); // 0.1 s after the request
    EXPECT_TRUE(p.isPrepared());
    EXPECT_TRUE(p.isPlaying());
    // The frame that completes preparation does not move the clock, so the 60 frames that follow
    // give exactly one second.
    EXPECT_EQ(p.time(), 0);
    EXPECT_EQ(p.length(), 10);
    pw.frames(60);
    EXPECT_NEAR(p.time(), 1.0, 1e-9);

    p.pause();
    pw.frames(30);
    EXPECT_NEAR(p.time(), 1.0, 1e-9);
    EXPECT_TRUE(p.isPrepared());
    EXPECT_FALSE(p.isPlaying());
    p.prepare(); // a prepared player stays as it is
    p.play();
    // Pausing kept the video prepared, so playing resumes at once, without a frame in between.
    EXPECT_TRUE(p.isPlaying());
    pw.frames(30);
    EXPECT_NEAR(p.time(), 1.5, 1e-9);

    p.stop();
    EXPECT_EQ(p.time(), 0);
    EXPECT_FALSE(p.isPrepared());
    EXPECT_FALSE(p.isPlaying());
    // Half a second is longer than a preparation takes, so this also shows that stop dropped the
    // earlier request to play.
    pw.frames(30);
    EXPECT_EQ(p.time(), 0);
    EXPECT_FALSE(p.isPrepared());
}

TEST(VideoPlayer, PreparationIsSeenFromTheNextFrameOn)
{
    // Even with no preparation time, the result shows only after a frame has been stepped.
    PlayerWorld pw(0.0);
    pw.player->prepare();
    EXPECT_FALSE(pw.player->isPrepared());
    pw.frames(1);
    EXPECT_TRUE(pw.player->isPrepared());
    EXPECT_FALSE(pw.player->isPlaying());
}

TEST(VideoPlayer, AtTheEndItStopsThereUnlessItLoops)
{
    struct Case {
        bool loop;
        double time;
        bool playing;
    };
    // After 1.5 s of a 1 s video, the looping player has wrapped to 0.5 s and plays on, while the
    // other is held at 1.0 s.
    for (const Case c : {Case{false, 1.0, false}, Case{true, 0.5, true}}) {
        SCOPED_TRACE(c.loop ? "loops" : "does not loop");
        PlayerWorld pw(0.1, 1.0);
        pw.player->loop = c.loop;
        pw.player->play();
        pw.frames(6 + 90); // prepared, then 1.5 s
        EXPECT_NEAR(pw.player->time(), c.time, 1e-6);
        EXPECT_EQ(pw.player->isPlaying(), c.playing);
        // Unlike stop, reaching the end keeps the video prepared and the time where it is.
        EXPECT_TRUE(pw.player->isPrepared());
    }
}

TEST(VideoPlayer, SeekingSetsTheTimeAtOnceWithinTheVideo)
{
    PlayerWorld pw;
    eng::VideoPlayer& p = *pw.player;
    p.setTime(4); // before it is prepared: kept, and applied once it is
    EXPECT_EQ(p.time(), 4);
    p.prepare();
    pw.frames(6);
    ASSERT_TRUE(p.isPrepared());
    EXPECT_EQ(p.time(), 4);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The cases run in order on one player: times outside 0 to 10 are clamped, and NaN is ignored,
    // so its expected 2.5 is what the case before it left behind.
    for (const auto& [to, want] : {std::pair{3.0, 3.0}, {99.0, 10.0}, {-1.0, 0.0}, {2.5, 2.5}, {nan, 2.5}}) {
        SCOPED_TRACE(to);
        p.setTime(to);
        EXPECT_EQ(p.time(), want);
    }
}

TEST(VideoPlayer, HidingItsObjectStopsIt)
{
    PlayerWorld pw;
    eng::VideoPlayer& p = *pw.player;
    p.play();
    // Six frames prepare and 24 play, so the clock stands near 0.4 s and the zero below is a real
    // reset.
    pw.frames(30);
    ASSERT_TRUE(p.isPlaying());
    p.object().hide();
    EXPECT_FALSE(p.isPlaying());
    EXPECT_FALSE(p.isPrepared());
    EXPECT_EQ(p.time(), 0);
}

TEST(VideoPlayer, AnUnavailableSourceFailsAndALaterPrepareTriesAgain)
{
    PlayerWorld pw;
    bool available = false;
    // The flag is captured by reference, so changing it later changes the service's answer without
    // setting the callback again.
    pw.video.setAvailability([&](const std::string&) { return available; });
    eng::VideoPlayer& p = *pw.player;
    p.play();
    pw.frames(60);
    EXPECT_FALSE(p.isPrepared());
    available = true;
    pw.frames(60);
    EXPECT_FALSE(p.isPrepared()); // nothing asked again
    p.prepare();
    pw.frames(6);
    EXPECT_TRUE(p.isPrepared());
    EXPECT_TRUE(p.isPlaying()); // the play asked for earlier still holds
}

// A stream whose server stops while it plays fails; the player asks again every few seconds
// while it is still to play, and goes on from where it was once the server is back.
TEST(VideoPlayer, AStreamLostWhilePlayingReconnectsWhenItsServerReturns)
{
    // The tallies live outside the stream, so they carry on even if the player opens a new one. A
    // soughtTo of -1 means no seek has come yet.
    struct Server {
        bool up = true;
        int prepares = 0;
        double soughtTo = -1;
    } server;
    class Stream final : public eng::VideoMedia {
    public:
        explicit Stream(Server& s) : m_s(s) {}
        void prepare(double) override
        {
            ++m_s.prepares;
            m_status = eng::MediaStatus::Preparing;
        }
        void update(double) override
        {
            // A failed stream stays failed until prepare is called again, so the server's return
            // alone brings nothing back.
            if (m_status == eng::MediaStatus::Preparing || m_status == eng::MediaStatus::Prepared)
                m_status = m_s.up ? eng::MediaStatus::Prepared : eng::MediaStatus::Failed;
        }
        eng::MediaStatus status() const override { return m_status; }
        double length() const override { return 48; }
        void seek(double seconds) override { m_s.soughtTo = seconds; }
        eng::VideoFrame* frameAt(double) override { return nullptr; }
        void setTrackMuted(int, bool) override {}

    private:
        Server& m_s;
        eng::MediaStatus m_status = eng::MediaStatus::Idle;
    };
    class Service final : public eng::VideoService {
    public:
        explicit Service(Server& s) : m_s(s) {}
        std::unique_ptr<eng::VideoMedia> open(const std::string&) override { return std::make_unique<Stream>(m_s); }

    private:
        Server& m_s;
    } service(server);

    // Declared after the server and the service, so the scene is gone before the objects its
    // player uses.
    TestWorld w;
    eng::Services s = w.services();
    s.video = &service;
    w.scene = std::make_unique<eng::Scene>(s);
    eng::VideoPlayer& p = w.attach<eng::VideoPlayer>(w.add("Player"));
    p.source = "https://content.example/Marker09.mp4";
    w.scene->launch();
    p.play();
    // One frame prepares the stream and the other sixty play, about a second in all.
    w.frames(61, kDt);
    ASSERT_TRUE(p.isPlaying());
    const double playedTo = p.time();
    EXPECT_GT(playedTo, 0.9);

    server.up = false;
    w.frames(1, kDt);
    EXPECT_FALSE(p.isPrepared()) << "the stall ends as a failure";
    struct Step {
        double seconds;
        bool up;
        int prepares; // asked for in all
        bool playing;
    };
    // Counted from the loss, the checks fall at 1.0, 2.5, 4.5, 5.0 and 6.6 s and the retries near
    // 2, 4 and 6 s. The gaps keep a frame's drift from changing a count, which includes the first
    // prepare.
    const Step steps[] = {
        {1.0, false, 1, false},  // not yet asked again
        {1.5, false, 2, false},  // asked again after 2 s: the server is still down
        {2.0, false, 3, false},  // and 2 s later
        {0.5, true, 3, false},   // back, not asked yet
        {1.6, true, 4, true},    // asked, and prepared: it plays on
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.seconds);
        server.up = step.up;
        // Rounded because a plain cast would lose a frame when the quotient lands just below a
        // whole number.
        w.frames(int(std::lround(step.seconds / kDt)), kDt);
        EXPECT_EQ(server.prepares, step.prepares);
        EXPECT_EQ(p.isPlaying(), step.playing);
    }
    EXPECT_NEAR(server.soughtTo, playedTo, kDt + 1e-9) << "from where it was (the frame that found it lost played on)";
    p.pause();
    server.up = false;
    w.frames(1, kDt);
    // Five seconds would have held two retries had the player still been set to play.
    w.frames(300, kDt);
    EXPECT_EQ(server.prepares, 4) << "a paused player is not asked to reconnect";
}

TEST(VideoPlayer, WithoutASourceOrAServiceNothingPrepares)
{
    PlayerWorld pw;
    pw.player->source.clear();
    pw.player->play();
    pw.frames(30);
    EXPECT_FALSE(pw.player->isPrepared());

    TestWorld bare; // no video service
    auto& p = bare.attach<eng::VideoPlayer>(bare.add("Player"));
    p.source = "clip.mp4";
    bare.scene->launch();
    p.play();
    bare.frames(30);
    EXPECT_FALSE(p.isPrepared());
}

// A medium that hands out one picture after another, each in a buffer of its own.
struct HandOverService final : eng::VideoService {
    struct Media final : eng::VideoMedia {
        eng::VideoFrame frame;
        int handed = 0;
        void prepare(double) override {}
        void update(double) override {}
        eng::MediaStatus status() const override { return eng::MediaStatus::Prepared; }
        double length() const override { return 10; }
        void seek(double) override {}
        eng::VideoFrame* frameAt(double) override
        {
            frame.width = 2;
            frame.height = 1;
            // The player swaps buffers with this frame, so the one that came back may still be
            // empty and is sized again here.
            frame.pixels.resize(6);
            frame.pixels[0] = std::uint8_t(++handed);
            return &frame;
        }
        void setTrackMuted(int, bool) override {}
    };
    // Not owned: the caller of open holds the medium, so this is valid only while the caller keeps
    // it.
    Media* last = nullptr;
    std::unique_ptr<eng::VideoMedia> open(const std::string&) override
    {
        auto m = std::make_unique<Media>();
        last = m.get();
        return m;
    }
};

TEST(VideoPlayer, PicturesAreTakenOverWithoutACopyAndTheTextureSaysItChanged)
{
    HandOverService video;
    TestWorld w;
    eng::Services s = w.services();
    s.video = &video;
    w.scene = std::make_unique<eng::Scene>(s);
    auto& p = w.attach<eng::VideoPlayer>(w.add("Player"));
    auto& image = w.attach<eng::RawImage>(w.add("Surface"));
    p.source = "clip.mp4";
    p.targetImage = &image;
    w.scene->launch();
    p.play();
    // After one picture the medium would hold the texture's empty buffer, and the next resize
    // would allocate, so an address noted beforehand would not match.
    w.frames(2, kDt); // two pictures: each side has a buffer
    ASSERT_NE(image.texture, nullptr);
    std::uint64_t version = image.texture->version;
    for (int i = 0; i < 3; ++i) {
        // Both addresses are noted before the frame, since the swap then exchanges them.
        const std::uint8_t* handed = video.last->frame.pixels.data();
        const std::uint8_t* shown = image.texture->pixels.data();
        w.frames(1, kDt);
        EXPECT_EQ(image.texture->pixels.data(), handed) << "the medium's buffer itself";
        EXPECT_EQ(video.last->frame.pixels.data(), shown) << "the texture's old buffer goes back to the medium";
        // The first byte carries the running count, which proves the newest picture is shown and
        // not just a swapped buffer.
        EXPECT_EQ(image.texture->pixels[0], video.last->handed);
        EXPECT_NE(image.texture->version, version);
        version = image.texture->version;
    }
}

} // namespace
