#pragma once
// A calendar date and time of day counted in 100-nanosecond ticks since 0001-01-01 00:00:00,
// with no time-zone marker: two values compare by their instants on that scale alone.
// Plain value; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

struct CivilTime {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    std::int64_t fraction = 0; // ticks within the second, 0 to 9 999 999
};

struct DateTime {
    static constexpr std::int64_t kTicksPerSecond = 10'000'000;
    std::int64_t ticks = 0;

    // nullopt for a date or time that does not exist (month 13, 31 April, hour 24, ...).
    static std::optional<DateTime> fromCivil(const CivilTime& c);
    CivilTime civil() const;
    DateTime plusSeconds(double s) const;
    DateTime plusTicks(std::int64_t t) const { return {ticks + t}; }

    friend auto operator<=>(DateTime, DateTime) = default;
};

// "2020-11-22T08:59:59Z" or with a fraction "…59.5Z"; a trailing "Z" is required.
std::optional<DateTime> parseIsoUtc(std::string_view text);
// "+09:00" / "-05:30" / "Z" as minutes east of UTC.
std::optional<int> parseUtcOffset(std::string_view text);

// The wall clock of the device: UTC and the local offset. Simulated runs follow the
// scenario's clock; desktop runs the system's. Main thread only.
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual DateTime utcNow() const = 0;
    virtual int localOffsetMinutes() const = 0;
    DateTime localNow() const { return utcNow().plusTicks(std::int64_t(localOffsetMinutes()) * 60 * DateTime::kTicksPerSecond); }
};

} // namespace eng
