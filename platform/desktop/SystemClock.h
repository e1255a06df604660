#pragma once
// The desktop's wall clock: UTC from the system clock and the local offset from the
// system's time zone (daylight saving included, as of the moment asked). Owned by the
// desktop runner; main thread only.
#include "engine/core/DateTime.h"

namespace eng::desktop {

class SystemClock final : public WallClock {
public:
    DateTime utcNow() const override;
    int localOffsetMinutes() const override;
};

} // namespace eng::desktop
