/*
 * Turns the system clock into the engine's DateTime and the current time zone into an offset in
 * minutes.
 */
#include "platform/desktop/SystemClock.h"

#include <chrono>
#include <ctime>

namespace eng::desktop {

DateTime SystemClock::utcNow() const
{
    static const DateTime epoch = *DateTime::fromCivil({1970, 1, 1, 0, 0, 0, 0});
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // DateTime ticks are 100 ns.
    return epoch.plusTicks(std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(since).count());
}

int SystemClock::localOffsetMinutes() const
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local))
        return 0;
    // tm_gmtoff is in seconds east of UTC: 19800 gives 330, and -12600 gives -210.
    return static_cast<int>(local.tm_gmtoff / 60);
}

} // namespace eng::desktop
