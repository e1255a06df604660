#pragma once
// Simulated video media for scenario runs: no pictures, only timing. A medium becomes
// prepared `prepareSeconds` of scene time after it is asked (seen from the next frame on,
// never in the frame of the request) with a length of `lengthSeconds`, both as the service
// is set when it is asked. At that moment the service's availability check decides: a
// source it says is unavailable fails instead (and a later prepare tries again). Owned by
// the runner, which must keep it alive longer than the scene; main thread only.
#include "engine/media/VideoBackend.h"

#include <functional>
#include <string>

namespace sim {

class SimVideoService final : public eng::VideoService {
public:
    // Whether the source can be played now (for the content server: the network is on and
    // the path answers 200). Without one, every source can.
    using Availability = std::function<bool(const std::string& location)>;

    void setPrepareSeconds(double s) { m_prepareSeconds = s; }
    void setLengthSeconds(double s) { m_lengthSeconds = s; }
    void setAvailability(Availability a) { m_available = std::move(a); }

    double prepareSeconds() const { return m_prepareSeconds; }
    double lengthSeconds() const { return m_lengthSeconds; }
    bool available(const std::string& location) const { return !m_available || m_available(location); }

    std::unique_ptr<eng::VideoMedia> open(const std::string& location) override;

private:
    double m_prepareSeconds = 0.1;
    double m_lengthSeconds = 10;
    Availability m_available;
};

} // namespace sim
