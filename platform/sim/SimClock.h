#pragma once
// The simulated wall clock: a UTC instant and local offset set by the scenario, advancing
// with the virtual time of the frames that run. Owned by the runner; main thread only.
#include "engine/core/DateTime.h"

namespace sim {

class SimClock final : public eng::WallClock {
public:
    SimClock();
    eng::DateTime utcNow() const override;
    int localOffsetMinutes() const override { return m_offsetMinutes; }

    // Sets the clock to `utc` now; it then advances with virtual time.
    void set(eng::DateTime utc, int offsetMinutes);
    void advance(double seconds) { m_elapsed += seconds; }

private:
    eng::DateTime m_base;
    double m_elapsed = 0;
    int m_offsetMinutes = 0;
};

} // namespace sim
