/*
 * Plays a video without decoding one: a medium waits in scene time until it is due, asks the
 * service whether its source can be played, and from then on paints a small test picture. The
 * caller's clock drives it: prepare notes the time, update settles the outcome on a later call,
 * and frameAt gives pictures only once the medium is prepared.
 */
#include "platform/sim/SimVideo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/scene/Sequence.h"

namespace sim {

namespace {

class SimMedia final : public eng::VideoMedia {
public:
    SimMedia(const SimVideoService& service, std::string location) : m_service(service), m_location(std::move(location)) {}

    void prepare(double now) override
    {
        // A failed medium passes and takes the service's settings afresh; a second call while
        // waiting does not push the due time back.
        if (m_status == eng::MediaStatus::Preparing || m_status == eng::MediaStatus::Prepared)
            return;
        m_status = eng::MediaStatus::Preparing;
        m_askedAt = now;
        m_due = now + m_service.prepareSeconds();
        m_length = m_service.lengthSeconds();
    }

    void update(double now) override
    {
        // Asked at 3.0 with 0.1 s to wait, it settles on the first update at about 3.1; with no
        // wait at all, an update still at 3.0 changes nothing.
        if (m_status != eng::MediaStatus::Preparing || now <= m_askedAt || now + eng::Scheduler::kTimeEpsilon < m_due)
            return;
        m_status = m_service.available(m_location) ? eng::MediaStatus::Prepared : eng::MediaStatus::Failed;
    }

    eng::MediaStatus status() const override { return m_status; }
    double length() const override { return m_length; }
    void seek(double) override {}
    // A test picture instead of decoded video: a colour of its own for each source, a band
    // that fills with the play position and a stripe that moves, new once a second.
    eng::VideoFrame* frameAt(double t) override
    {
        if (m_status != eng::MediaStatus::Prepared)
            return nullptr;
        const int second = static_cast<int>(t);
        // Null here means no new picture: after 4.2, a call at 4.9 gives null and 5.0 paints
        // again. The picture returned is the member itself, overwritten by the next paint.
        if (m_frame.width != 0 && second == m_shownSecond)
            return nullptr;
        m_shownSecond = second;
        paint(t);
        return &m_frame;
    }
    void setTrackMuted(int, bool) override {}

private:
    void paint(double t)
    {
        constexpr int kWidth = 36, kHeight = 64;
        std::uint32_t hash = 2166136261u;
        for (unsigned char c : m_location)
            hash = (hash ^ c) * 16777619u;
        // Each channel lands in 60 to 199, so the 250 of band and stripe stands out.
        const std::uint8_t base[3] = {static_cast<std::uint8_t>(60 + hash % 140), static_cast<std::uint8_t>(60 + (hash >> 8) % 140),
                                      static_cast<std::uint8_t>(60 + (hash >> 16) % 140)};
        const double fraction = m_length > 0 ? std::min(1.0, t / m_length) : 0.0;
        m_frame.width = kWidth;
        m_frame.height = kHeight;
        m_frame.channels = 3;
        m_frame.time = std::floor(t);
        m_frame.pixels.assign(std::size_t(kWidth) * kHeight * 3, 0);
        const int stripe = static_cast<int>(t) % kWidth;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                std::uint8_t* px = &m_frame.pixels[(std::size_t(y) * kWidth + x) * 3];
                // Halfway through a 10 s video the fraction is 0.5 and the band covers x 0 to 17.
                const bool band = y < 4 && x < static_cast<int>(fraction * kWidth); // rows run bottom-up
                const bool moving = (x + y) % kWidth == stripe;
                for (int c = 0; c < 3; ++c)
                    px[c] = band || moving ? 250 : base[c];
            }
    }

    eng::VideoFrame m_frame;
    int m_shownSecond = -1;
    const SimVideoService& m_service;
    const std::string m_location;
    eng::MediaStatus m_status = eng::MediaStatus::Idle;
    double m_askedAt = 0;
    double m_due = 0;
    double m_length = 0;
};

} // namespace

std::unique_ptr<eng::VideoMedia> SimVideoService::open(const std::string& location)
{
    return std::make_unique<SimMedia>(*this, location);
}

} // namespace sim
