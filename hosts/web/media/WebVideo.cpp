/*
 * Plays each medium through a video the page keeps under an integer id, reached by calls to
 * Module.mvMedia. prepare opens it, update polls until the page reports it ready or failed, and
 * frameAt copies the current picture into a frame the medium owns. Until prepare has given an id,
 * seeking, muting and asking for frames do nothing.
 */
#include "hosts/web/media/WebVideo.h"

#include <emscripten/emscripten.h>

#include <cstring>
#include <vector>

namespace {

EM_JS(void, jsVideoOpen, (int id, const char* url), { Module.mvMedia.videoOpen(id, UTF8ToString(url)); });
EM_JS(int, jsVideoStatus, (int id), { return Module.mvMedia.videoStatus(id); });
EM_JS(double, jsVideoLength, (int id), { return Module.mvMedia.videoLength(id); });
EM_JS(void, jsVideoRetry, (int id), { Module.mvMedia.videoRetry(id); });
EM_JS(void, jsVideoSeek, (int id, double t), { Module.mvMedia.videoSeek(id, t); });
EM_JS(void, jsVideoMute, (int id, int muted), { Module.mvMedia.videoMute(id, !!muted); });
EM_JS(void, jsVideoClose, (int id), { Module.mvMedia.videoClose(id); });
EM_JS(int, jsVideoTick, (int id, double t), { return Module.mvMedia.videoTick(id, t) ? 1 : 0; });
EM_JS(int, jsVideoWidth, (int id), { return Module.mvMedia.videoWidth(id); });
EM_JS(int, jsVideoHeight, (int id), { return Module.mvMedia.videoHeight(id); });
EM_JS(double, jsVideoTime, (int id), { return Module.mvMedia.videoTime(id); });
EM_JS(void, jsVideoRead, (int id, std::uint8_t* at), { Module.mvMedia.videoRead(id, at); });

// Starts at 1 because an m_id of 0 means not opened yet.
int g_nextId = 1;

class ElementMedia final : public eng::VideoMedia {
public:
    explicit ElementMedia(std::string url) : m_url(std::move(url)) {}
    ~ElementMedia() override
    {
        if (m_id)
            jsVideoClose(m_id);
    }
    // Only the first call opens the video. Later ones do nothing unless it has failed, and then
    // retry under the same id.
    void prepare(double) override
    {
        if (!m_id) {
            m_id = g_nextId++;
            jsVideoOpen(m_id, m_url.c_str());
            m_status = eng::MediaStatus::Preparing;
        } else if (m_status == eng::MediaStatus::Failed) {
            jsVideoRetry(m_id);
            m_status = eng::MediaStatus::Preparing;
        }
    }
    void update(double) override
    {
        // A failed medium is still polled, so it becomes Prepared if the page later reports 1.
        // Once Prepared, polling ends and the length stays as read.
        if (!m_id || m_status == eng::MediaStatus::Prepared)
            return;
        const int s = jsVideoStatus(m_id);
        if (s == 1) {
            m_length = jsVideoLength(m_id);
            m_status = eng::MediaStatus::Prepared;
        } else if (s == 2) {
            m_status = eng::MediaStatus::Failed;
        }
    }
    eng::MediaStatus status() const override { return m_status; }
    double length() const override { return m_length; }
    void seek(double seconds) override
    {
        if (m_id)
            jsVideoSeek(m_id, seconds);
    }
    eng::VideoFrame* frameAt(double t) override
    {
        // The tick comes first, as it gives the page the player's position on every call, even
        // when no picture comes of it.
        if (!m_id || !jsVideoTick(m_id, t))
            return nullptr;
        const int w = jsVideoWidth(m_id), h = jsVideoHeight(m_id);
        if (w <= 0 || h <= 0)
            return nullptr;
        const std::size_t row = std::size_t(w) * 4;
        // Sized before the read, because the page is given only a bare address to write to. A 640
        // x 360 picture has rows of 2560 bytes, 921600 in all.
        m_rgba.resize(row * std::size_t(h));
        jsVideoRead(m_id, m_rgba.data());
        // The engine's textures are bottom-up.
        m_frame.width = w;
        m_frame.height = h;
        m_frame.channels = 4;
        m_frame.time = jsVideoTime(m_id);
        m_frame.pixels.resize(m_rgba.size());
        // Row y goes to row h - 1 - y: with h = 3, row 0 lands in row 2 and row 1 stays.
        for (int y = 0; y < h; ++y)
            std::memcpy(m_frame.pixels.data() + std::size_t(h - 1 - y) * row, m_rgba.data() + std::size_t(y) * row, row);
        // Points into this object: the next picture overwrites it, and it goes when the medium
        // does.
        return &m_frame;
    }
    void setTrackMuted(int, bool muted) override
    {
        // The element has one sound: any track muted mutes it.
        if (m_id)
            jsVideoMute(m_id, muted ? 1 : 0);
    }

private:
    std::string m_url;
    int m_id = 0;
    eng::MediaStatus m_status = eng::MediaStatus::Idle;
    double m_length = 0;
    // The picture as read, before the flip; a member so that pictures of one size reuse the
    // memory.
    std::vector<std::uint8_t> m_rgba;
    eng::VideoFrame m_frame;
};

} // namespace

namespace web {

// Nothing is loaded here: the page hears of the video at the first prepare.
std::unique_ptr<eng::VideoMedia> WebVideo::open(const std::string& location)
{
    return std::make_unique<ElementMedia>(m_address ? m_address(location) : location);
}

} // namespace web
