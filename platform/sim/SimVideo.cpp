#include "platform/sim/SimVideo.h"

#include "engine/scene/Sequence.h"

namespace sim {

namespace {

class SimMedia final : public eng::VideoMedia {
public:
    SimMedia(const SimVideoService& service, std::string location) : m_service(service), m_location(std::move(location)) {}

    void prepare(double now) override
    {
        if (m_status == eng::MediaStatus::Preparing || m_status == eng::MediaStatus::Prepared)
            return;
        m_status = eng::MediaStatus::Preparing;
        m_askedAt = now;
        m_due = now + m_service.prepareSeconds();
        m_length = m_service.lengthSeconds();
    }

    void update(double now) override
    {
        if (m_status != eng::MediaStatus::Preparing || now <= m_askedAt || now + eng::Scheduler::kTimeEpsilon < m_due)
            return;
        m_status = m_service.available(m_location) ? eng::MediaStatus::Prepared : eng::MediaStatus::Failed;
    }

    eng::MediaStatus status() const override { return m_status; }
    double length() const override { return m_length; }
    void seek(double) override {}
    const eng::VideoFrame* frameAt(double) override { return nullptr; }
    void setTrackMuted(int, bool) override {}

private:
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
