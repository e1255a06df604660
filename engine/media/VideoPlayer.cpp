#include "engine/media/VideoPlayer.h"

#include "engine/assets/AssetSource.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <cmath>
#include <fmt/format.h>

namespace eng {

namespace {

// Bounds how far m_muted can grow: tracks 0 to 63 are stored, and a mute for a track outside that
// range is ignored.
constexpr int kMaxTracks = 64;

bool isAddress(const std::string& s) { return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0; }

} // namespace

VideoPlayer::VideoPlayer() : m_self(std::make_shared<VideoPlayer*>(this)) {}

VideoPlayer::~VideoPlayer() { *m_self = nullptr; }

std::string VideoPlayer::location() const
{
    if (source.empty() || isAddress(source))
        return source;
    // Where the host's video backend finds the scene's file; empty (nothing plays) when the
    // name is refused.
    return scene().services().assets->locate(source);
}

void VideoPlayer::prepare()
{
    if (source.empty())
        return;
    const std::string where = location();
    if (where.empty())
        return; // a name that the assets refuse plays nothing
    if (m_media && where != m_mediaLocation)
        stop(); // the source changed since it was opened
    if (!m_media) {
        VideoService* service = scene().services().video;
        if (!service)
            return;
        m_media = service->open(where);
        m_mediaLocation = where;
        for (int track = 0; track < static_cast<int>(m_muted.size()); ++track)
            if (m_muted[static_cast<std::size_t>(track)])
                m_media->setTrackMuted(track, true);
    }
    if (!m_ticking) {
        m_ticking = true;
        scene().addPlatformUpdate([self = m_self] {
            if (*self)
                (*self)->platformUpdate();
        });
    }
    const MediaStatus s = m_media->status();
    if (s == MediaStatus::Idle || s == MediaStatus::Failed)
        m_media->prepare(scene().time());
}

void VideoPlayer::play()
{
    // A video that played to its end and stopped there plays again from the start, as a
    // player's play button does; left at the end it would stop again at once.
    if (m_prepared && !m_wantPlay && m_length > 0 && m_time >= m_length)
        setTime(0);
    prepare();
    if (isActive())
        m_wantPlay = true;
}

void VideoPlayer::pause() { m_wantPlay = false; }

void VideoPlayer::stop()
{
    m_lost = false;
    m_wantPlay = false;
    m_prepared = false;
    m_time = 0;
    m_media.reset();
    m_mediaLocation.clear();
}

void VideoPlayer::setTime(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    // Before preparation only the lower bound is known; platformUpdate() applies the upper one
    // later. With a prepared length of 10, a request for 12 gives 10.
    seconds = std::max(0.0, seconds);
    if (m_prepared)
        seconds = std::min(seconds, m_length);
    m_time = seconds;
    if (m_prepared)
        m_media->seek(seconds);
}

void VideoPlayer::setDirectAudioMute(int track, bool muted)
{
    if (track < 0 || track >= kMaxTracks)
        return;
    if (static_cast<std::size_t>(track) >= m_muted.size())
        m_muted.resize(static_cast<std::size_t>(track) + 1, false);
    m_muted[static_cast<std::size_t>(track)] = muted;
    if (m_media)
        m_media->setTrackMuted(track, muted);
}

bool VideoPlayer::getDirectAudioMute(int track) const
{
    return track >= 0 && static_cast<std::size_t>(track) < m_muted.size() && m_muted[static_cast<std::size_t>(track)];
}

void VideoPlayer::activeChanged(bool active)
{
    // A hidden player would otherwise go on decoding and sounding where no one sees it.
    if (!active)
        stop();
}

// Called only while playing. With length 10, time 9.9 and a step of 0.3, a looping player lands on
// 0.2: the overshoot is kept, so loops do not drift against the scene clock. A player that does
// not loop rests at exactly 10 and stops wanting to play. An unknown length (0) ends playback at
// the first step even with `loop` set, since fmod by zero would make the time NaN.
void VideoPlayer::advance(double dt)
{
    m_time += dt;
    if (m_time < m_length)
        return;
    if (loop && m_length > 0) {
        m_time = std::fmod(m_time, m_length);
        m_media->seek(m_time);
        return;
    }
    m_time = m_length;
    m_wantPlay = false;
}

void VideoPlayer::platformUpdate()
{
    if (!m_media)
        return;
    // The clock moves first, so a player started in one frame has played one frame's time
    // in the next; a player that becomes prepared now starts moving in the next frame.
    if (isPlaying())
        advance(scene().deltaTime());
    m_media->update(scene().time());
    const bool was = m_prepared;
    const MediaStatus status = m_media->status();
    m_prepared = status == MediaStatus::Prepared;
    if (was && status == MediaStatus::Failed && m_wantPlay) {
        m_lost = true;
        m_retryAt = scene().time() + kRetrySeconds;
    }
    if (m_lost && status == MediaStatus::Failed && scene().time() >= m_retryAt) {
        if (m_wantPlay)
            m_media->prepare(scene().time());
        m_retryAt = scene().time() + kRetrySeconds;
    }
    if (m_prepared)
        m_lost = false;
    if (m_prepared && !was) {
        const double len = m_media->length();
        m_length = std::isfinite(len) && len > 0 ? len : 0;
        if (m_time > m_length)
            m_time = m_length;
        if (m_time > 0)
            m_media->seek(m_time); // sought before it was prepared
    }
    if (!m_prepared)
        return;
    if (VideoFrame* f = m_media->frameAt(m_time))
        present(*f);
    if (targetImage && m_texture)
        targetImage->texture = m_texture;
}

void VideoPlayer::present(VideoFrame& frame)
{
    if (!m_texture)
        m_texture = &static_cast<Texture&>(scene().adoptAsset(fmt::format("video picture {}", fmt::ptr(this)), std::make_unique<Texture>()));
    // Taken over, not copied: the medium gets the texture's previous buffer for a later picture.
    m_texture->width = frame.width;
    m_texture->height = frame.height;
    m_texture->channels = frame.channels;
    m_texture->pixels.swap(frame.pixels);
    // Called last, when size, channels and pixels all describe the new picture.
    m_texture->changed();
    m_pictureTime = frame.time;
}

const ClassInfo& VideoPlayer::staticClass()
{
    // The setters of "time" and "muted" go through the public methods, so they get the same
    // clamping and reach the media; "muted" stands for track 0 alone.
    static const ClassInfo info =
        ClassBuilder<VideoPlayer>("VideoPlayer", &Component::staticClass())
            .creatable()
            .field("source", &VideoPlayer::source)
            .field("loop", &VideoPlayer::loop)
            .field("targetImage", &VideoPlayer::targetImage)
            .property<bool>("prepared", [](const VideoPlayer& v) { return v.isPrepared(); }, nullptr)
            .property<bool>("playing", [](const VideoPlayer& v) { return v.isPlaying(); }, nullptr)
            .property<double>("time", [](const VideoPlayer& v) { return v.time(); }, [](VideoPlayer& v, const double& t) { v.setTime(t); }, false)
            .property<double>("length", [](const VideoPlayer& v) { return v.length(); }, nullptr)
            .property<bool>("muted", [](const VideoPlayer& v) { return v.getDirectAudioMute(0); },
                            [](VideoPlayer& v, const bool& m) { v.setDirectAudioMute(0, m); }, false)
            .op("Prepare", &VideoPlayer::prepare)
            .op("Play", &VideoPlayer::play)
            .op("Pause", &VideoPlayer::pause)
            .op("Stop", &VideoPlayer::stop)
            .build();
    return info;
}

} // namespace eng
