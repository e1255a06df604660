/*
 * Builds a target date-time once at start, then compares it with the wall clock moved to UTC + 9 h
 * and shows or hides one object by the result. Each check is a single pass: it waits a second,
 * reads the clock and ends. A target that passes later therefore takes effect only when another
 * check is started, as a click does.
 */
#include "app/online/GlobalTImerChecker.h"

#include "engine/scene/Scene.h"

#include <fmt/format.h>

namespace {

// In ticks, because the clock is shifted with plusTicks(). With it 09:00 UTC reads as 18:00, the
// default target hour.
constexpr std::int64_t kNineHours = std::int64_t(9) * 3600 * eng::DateTime::kTicksPerSecond;

} // namespace

void GlobalTImerChecker::onStart()
{
    const auto target = eng::DateTime::fromCivil({years, months, days, hours, mins, secs, 0});
    // On failure targetDateTime keeps its earlier value, so the check has to test this flag as
    // well as the comparison.
    m_validTarget = target.has_value();
    if (target)
        targetDateTime = *target;
    else
        // A gate that cannot say when it opens stays shut rather than opening by accident.
        scene().log().write(fmt::format("GlobalTImerChecker: {:04}-{:02}-{:02} {:02}:{:02}:{:02} is not a date-time; hideTimeObj stays hidden",
                                        years, months, days, hours, mins, secs));
    startSequence(DataTimeCheck());
}

eng::Sequence GlobalTImerChecker::DataTimeCheck()
{
    co_await eng::seconds(1.0);
    currDateTime = scene().services().wallClock->utcNow().plusTicks(kNineHours);
    // Strictly later: at the very tick of the target the object is still hidden.
    if (hideTimeObj)
        hideTimeObj->setShown(m_validTarget && currDateTime > targetDateTime);
}

std::string GlobalTImerChecker::Format(eng::DateTime t)
{
    // Every part is zero-padded, so for four-digit years the texts also sort in time order.
    const eng::CivilTime c = t.civil();
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:07}", c.year, c.month, c.day, c.hour, c.minute, c.second, c.fraction);
}

const eng::ClassInfo& GlobalTImerChecker::staticClass()
{
    static const eng::ClassInfo info =
        eng::ClassBuilder<GlobalTImerChecker>("GlobalTImerChecker", &eng::Behaviour::staticClass())
            .creatable()
            .property<std::string>(
                "currDateTime", [](const GlobalTImerChecker& g) { return Format(g.currDateTime); }, nullptr, false)
            .property<std::string>(
                "targetDateTime", [](const GlobalTImerChecker& g) { return Format(g.targetDateTime); }, nullptr, false)
            .field("years", &GlobalTImerChecker::years)
            .field("months", &GlobalTImerChecker::months)
            .field("days", &GlobalTImerChecker::days)
            .field("hours", &GlobalTImerChecker::hours)
            .field("mins", &GlobalTImerChecker::mins)
            .field("secs", &GlobalTImerChecker::secs)
            .field("hideTimeObj", &GlobalTImerChecker::hideTimeObj)
            .op("DataTimeCheck", &GlobalTImerChecker::DataTimeCheck)
            .op("OnClick", &GlobalTImerChecker::OnClick)
            .build();
    return info;
}
