// The desktop session's watch on the decoder's media: a stream lost after it played, or a
// source that never opened, is told once, however often the player asks again, and told
// again only once it has played since.
#include "hosts/desktop/WatchedVideo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using eng::MediaStatus;

// A medium whose status is whatever the test last set.
class ScriptedMedia final : public eng::VideoMedia {
public:
    explicit ScriptedMedia(MediaStatus& status) : m_status(status) {}
    void prepare(double) override {}
    void update(double) override {}
    MediaStatus status() const override { return m_status; }
    double length() const override { return 10; }
    void seek(double) override {}
    eng::VideoFrame* frameAt(double) override { return nullptr; }
    void setTrackMuted(int, bool) override {}

private:
    MediaStatus& m_status;
};

class ScriptedService final : public eng::VideoService {
public:
    MediaStatus status = MediaStatus::Idle;
    std::unique_ptr<eng::VideoMedia> open(const std::string&) override { return std::make_unique<ScriptedMedia>(status); }
};

TEST(WatchedVideo, EachFailureIsToldOnceUntilTheMediumHasPlayedAgain)
{
    constexpr auto I = MediaStatus::Idle, P = MediaStatus::Preparing, R = MediaStatus::Prepared, F = MediaStatus::Failed;
    struct Case {
        const char* name;
        std::vector<MediaStatus> statuses; // one a frame
        std::vector<std::string> told;
        bool reopened = false; // a second medium of the same location after the first frames
    };
    const Case cases[] = {
        {"plays", {I, P, R, R, R}, {}},
        {"stalls, asked again, fails again, comes back", {P, R, F, P, F, P, F, P, R}, {"lost"}},
        {"lost twice, playing between", {P, R, F, P, R, R, F, P, F}, {"lost", "lost"}},
        {"never opens, asked again", {P, F, P, F, P, F}, {"not opened"}},
        {"never opens, then plays and is lost", {P, F, P, R, F}, {"not opened", "lost"}},
        {"the screen opened again on a source still failing", {P, F, P, F}, {"not opened"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedService real;
        std::vector<std::string> told;
        runner::WatchedVideo watched(real, [&](const std::string& location, runner::VideoFailure how) {
            EXPECT_EQ(location, "http://127.0.0.1:9/Marker09.mp4");
            told.push_back(how == runner::VideoFailure::Lost ? "lost" : "not opened");
        });
        std::vector<std::unique_ptr<eng::VideoMedia>> media;
        media.push_back(watched.open("http://127.0.0.1:9/Marker09.mp4"));
        double now = 0;
        for (MediaStatus s : c.statuses) {
            real.status = s;
            media.back()->update(now += 1.0 / 60);
            EXPECT_EQ(media.back()->status(), s);
        }
        if (c.reopened) {
            media.push_back(watched.open("http://127.0.0.1:9/Marker09.mp4"));
            for (MediaStatus s : c.statuses) {
                real.status = s;
                media.back()->update(now += 1.0 / 60);
            }
        }
        EXPECT_EQ(told, c.told);
    }
}

} // namespace
