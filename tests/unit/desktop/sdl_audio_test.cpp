// The SDL sound mixer, driven by hand (no device): clips per audio source with its volume,
// overlapping one-shots, stop and loop, and the queued sound of video players.
#include "engine/assets/MemoryAssets.h"
#include "platform/sdl/SdlAudio.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace {

// A 16-bit WAV of `frames` frames of the constant `value` in every channel.
std::vector<std::uint8_t> wav(int rate, int channels, int frames, std::int16_t value)
{
    std::vector<std::uint8_t> out;
    // WAV numbers are stored low byte first, whatever the byte order of the machine running the
    // test.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    };
    auto text = [&](std::string_view t) { out.insert(out.end(), t.begin(), t.end()); };
    // Two bytes a sample: 100 stereo frames make 400 bytes of sound.
    const std::uint32_t bytes = std::uint32_t(frames * channels * 2);
    text("RIFF");
    // The RIFF size leaves out its own tag and size field, so the 44-byte header counts as 36
    // here.
    u32(36 + bytes);
    text("WAVEfmt ");
    u32(16);
    u16(1);
    u16(std::uint16_t(channels));
    u32(std::uint32_t(rate));
    // Bytes per second, then bytes per frame: 48000 Hz stereo gives 192000 and 4. They have to
    // agree with the rate and channel count written before them.
    u32(std::uint32_t(rate * channels * 2));
    u16(std::uint16_t(channels * 2));
    u16(16);
    text("data");
    u32(bytes);
    for (int i = 0; i < frames * channels; ++i)
        u16(std::uint16_t(value));
    return out;
}

class SdlAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Constant samples make each mixed value a plain sum, and different lengths show which
        // clip has ended. The first two already have 48 kHz and two channels, so their values can
        // be compared exactly; the mono clip needs converting.
        m_assets.add("a.wav", wav(48000, 2, 100, 1000));
        m_assets.add("b.wav", wav(48000, 2, 50, 300));
        m_assets.add("mono.wav", wav(24000, 1, 100, 1000));
        a.path = "a.wav";
        b.path = "b.wav";
    }

    // The next `frames` frames, left channel.
    std::vector<int> next(int frames)
    {
        // The mixer fills interleaved stereo, two samples a frame, so the left channel sits at the
        // even positions. Each call also moves playback on by that many frames, which later checks
        // depend on.
        std::vector<std::int16_t> buf(std::size_t(frames) * 2);
        audio.mix(buf.data(), std::size_t(frames));
        std::vector<int> left;
        for (int i = 0; i < frames; ++i)
            left.push_back(buf[std::size_t(i) * 2]);
        return left;
    }

    eng::MemoryAssets m_assets;
    // Declared after the assets because it keeps their address: members are built in this order
    // and destroyed in reverse.
    eng::sdl::SdlAudio audio{&m_assets};
    eng::AudioClip a, b;
};

TEST_F(SdlAudioTest, OneShotsOverlapAtTheSourceVolumeAndEndWithTheirClip)
{
    eng::AudioSource s;
    s.volume = 0.5f;
    // The last argument makes the sound a one-shot, so the second call adds to the first. With
    // false, as in the next test, a play replaces the source's own clip.
    audio.play(s, a, true);
    audio.play(s, b, true);
    auto out = next(120);
    EXPECT_EQ(out[0], 500 + 150) << "both at half volume";
    EXPECT_EQ(out[49], 650);
    EXPECT_EQ(out[50], 500) << "the short one has ended";
    EXPECT_EQ(out[99], 500);
    EXPECT_EQ(out[100], 0) << "and the long one";
    audio.play(s, a, true);
    EXPECT_EQ(next(10)[9], 500);
    s.volume = 1; // as AudioSource::setVolume does before it tells the output
    audio.setVolume(s, 1);
    EXPECT_EQ(next(1)[0], 1000) << "a new volume applies to what is playing";
}

TEST_F(SdlAudioTest, PlayRestartsTheSourcesClipStopEndsItButNotItsOneShotsLoopRepeats)
{
    eng::AudioSource s;
    audio.play(s, a, false);
    next(80);
    audio.play(s, b, true);
    audio.play(s, a, false); // from the start again
    // 80 of the 100 frames had been played, so without a restart the clip would end 20 frames in
    // and frame 59 would be silent. The 50-frame one-shot is over by then too, leaving 1000 alone.
    EXPECT_EQ(next(60)[59], 1000) << "restarted: 60 frames in, not past the end";
    audio.stop(s);
    EXPECT_EQ(next(1)[0], 0) << "the one-shot has ended by now, the clip is stopped";
    audio.play(s, b, true);
    audio.stop(s);
    EXPECT_EQ(next(1)[0], 300) << "stop leaves one-shots playing";

    eng::AudioSource looping;
    looping.loop = true;
    // Runs out the 49 frames left of the one-shot, so that the next block holds nothing but the
    // loop.
    next(100);
    audio.play(looping, b, false);
    const auto out = next(160);
    EXPECT_EQ(out[0], 300);
    // With a clip of 50 frames, frame 155 falls in the fourth pass.
    EXPECT_EQ(out[155], 300) << "past three lengths";
    audio.stopAll();
    EXPECT_EQ(next(1)[0], 0);
}

TEST_F(SdlAudioTest, ClipsAreConvertedAndAMissingOneIsSilentWithAReason)
{
    eng::AudioSource s;
    eng::AudioClip mono, missing;
    mono.path = "mono.wav";
    missing.path = "missing.wav";
    audio.play(s, missing, true);
    EXPECT_NE(audio.lastError().find("missing.wav"), std::string::npos);
    audio.play(s, mono, true);
    std::vector<std::int16_t> buf(400 * 2);
    audio.mix(buf.data(), 400);
    // Samples 20 and 21 are the left and right of frame 10. The tolerance leaves room for what the
    // rate conversion does to the values.
    EXPECT_NEAR(buf[20], 1000, 30) << "mono to both channels";
    EXPECT_NEAR(buf[21], 1000, 30);
    int last = 0;
    for (int i = 0; i < 400; ++i)
        if (buf[std::size_t(i) * 2] != 0)
            last = i;
    EXPECT_NEAR(last, 199, 8) << "24 kHz, 100 frames: twice as many at 48 kHz";
}

TEST_F(SdlAudioTest, VideoSoundIsPlayedInArrivalOrderFlushedAndCapped)
{
    // Only the addresses matter: each tells one video's queue from another's, and the values are
    // never used.
    const int tag1 = 0, tag2 = 0;
    std::vector<std::int16_t> samples = {100, 100, 200, 200, 300, 300};
    audio.write(&tag1, 0, 0.0, samples.data(), 3);
    audio.write(&tag2, 0, 0.0, samples.data(), 1);
    auto out = next(4);
    // The first frame is 100 from each video. The second video queued a single frame, so 200 and
    // 300 come from the first alone, then silence.
    EXPECT_EQ(out, (std::vector<int>{200, 200, 300, 0})) << "two videos mixed";
    audio.write(&tag1, 0, 0.0, samples.data(), 3);
    audio.flush(&tag1);
    EXPECT_EQ(next(1)[0], 0) << "flushed";

    // Ten frames more than the queue holds. The marked sample is in the very first frame, so
    // hearing 7 first shows that the excess was taken from the old end.
    std::vector<std::int16_t> lots(eng::sdl::SdlAudio::kMaxQueuedFrames * 2 + 20, 7);
    lots[0] = 1; // dropped: the oldest samples go first
    audio.write(&tag1, 0, 0.0, lots.data(), lots.size() / 2);
    EXPECT_EQ(next(1)[0], 7);
}

} // namespace

TEST_F(SdlAudioTest, TheDeviceClosesThroughASilenceAndOpensForTheNextSoundOrVideo)
{
    // SDL's dummy driver lets the device open on a machine without sound hardware. It has to be
    // chosen before open.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    ASSERT_TRUE(audio.open(error)) << error;
    eng::AudioSource s;
    s.loop = true;
    audio.play(s, a, false);
    // Twice the silence needed, yet the device must stay open because the loop is still playing.
    for (int i = 0; i < 2 * eng::sdl::SdlAudio::kRestAfterFrames; ++i)
        audio.rest();
    EXPECT_FALSE(audio.resting()) << "a looping clip is playing";
    audio.stop(s);
    // One frame short of the threshold. Had the frames counted during the loop been kept, the
    // device would already be closed here.
    for (int i = 0; i < eng::sdl::SdlAudio::kRestAfterFrames - 1; ++i)
        audio.rest();
    EXPECT_FALSE(audio.resting()) << "not yet: the silence is counted from the sound's end";
    audio.rest();
    EXPECT_TRUE(audio.resting());
    audio.play(s, b, true);
    EXPECT_FALSE(audio.resting()) << "a sound opens it again";

    eng::sdl::SdlAudio video{&m_assets};
    ASSERT_TRUE(video.open(error)) << error;
    for (int i = 0; i < eng::sdl::SdlAudio::kRestAfterFrames; ++i)
        video.rest();
    ASSERT_TRUE(video.resting());
    const std::int16_t samples[4] = {7, 7, 7, 7};
    // Two stereo frames are enough to wake the device. The fixture's own address merely serves as
    // the video's tag.
    video.write(this, 0, 0, samples, 2);
    EXPECT_FALSE(video.resting()) << "so does a video's sound";
}
