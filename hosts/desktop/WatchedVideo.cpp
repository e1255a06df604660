/*
 * Wraps each medium of the real service, passes its calls through and watches its status on
 * update(). A medium reports only changes of status; the service then decides, by location,
 * whether a failure is told.
 */
#include "hosts/desktop/WatchedVideo.h"

namespace runner {

class WatchedVideo::Media final : public eng::VideoMedia {
public:
    Media(WatchedVideo& owner, std::string location, std::unique_ptr<eng::VideoMedia> real)
        : m_owner(owner), m_location(std::move(location)), m_real(std::move(real))
    {
    }
    void prepare(double now) override { m_real->prepare(now); }
    void update(double now) override
    {
        m_real->update(now);
        const eng::MediaStatus status = m_real->status();
        if (status == m_last)
            return;
        if (status == eng::MediaStatus::Prepared)
            m_played = true;
        // Passed on before it is cleared below, so that a failure after playing counts as Lost.
        m_owner.changed(m_location, status, m_played);
        if (status == eng::MediaStatus::Failed)
            m_played = false;
        m_last = status;
    }
    eng::MediaStatus status() const override { return m_real->status(); }
    double length() const override { return m_real->length(); }
    void seek(double seconds) override { m_real->seek(seconds); }
    eng::VideoFrame* frameAt(double t) override { return m_real->frameAt(t); }
    void setTrackMuted(int track, bool muted) override { m_real->setTrackMuted(track, muted); }

private:
    // The service must outlive the media it opened, as they call back into it.
    WatchedVideo& m_owner;
    const std::string m_location;
    std::unique_ptr<eng::VideoMedia> m_real;
    eng::MediaStatus m_last = eng::MediaStatus::Idle;
    bool m_played = false; // prepared since it last failed
};

std::unique_ptr<eng::VideoMedia> WatchedVideo::open(const std::string& location)
{
    return std::make_unique<Media>(*this, location, m_real.open(location));
}

// m_told belongs to the service, not to a medium, so a new medium for the same location stays
// quiet as well. Prepared then Failed tells Lost; a second Failed finds the location in the set
// and tells nothing; the next Prepared takes it out again.
void WatchedVideo::changed(const std::string& location, eng::MediaStatus now, bool played)
{
    if (now == eng::MediaStatus::Prepared) {
        m_told.erase(location);
        return;
    }
    if (now != eng::MediaStatus::Failed || !m_told.insert(location).second)
        return;
    if (m_failed)
        m_failed(location, played ? VideoFailure::Lost : VideoFailure::NotOpened);
}

} // namespace runner
