/*
 * Adds elapsed virtual seconds to a base instant; set zeroes them so earlier frames don't shift
 * the new time.
 */
#include "platform/sim/SimClock.h"

namespace sim {

SimClock::SimClock() : m_base(*eng::DateTime::fromCivil({2026, 1, 1, 0, 0, 0, 0})) {}

eng::DateTime SimClock::utcNow() const { return m_base.plusSeconds(m_elapsed); }

void SimClock::set(eng::DateTime utc, int offsetMinutes)
{
    m_base = utc;
    m_elapsed = 0;
    m_offsetMinutes = offsetMinutes;
}

} // namespace sim
