/*
 * Turns raw samples, counts and clock readings into the report's numbers and text.
 */
#include "bench/vision/Figures.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace visionbench {

double Series::quantile(double q) const
{
    if (v.empty())
        return NAN;
    // A sorted copy, so the series keeps its order of arrival.
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    // A fractional rank between neighbours: for 10, 20, 30, 40 and q = 0.95 it is 2.85, giving 30
    // * 0.15 + 40 * 0.85 = 38.5. At q = 1 there is no upper neighbour.
    const double at = q * (s.size() - 1);
    const std::size_t i = static_cast<std::size_t>(at);
    const double f = at - i;
    return i + 1 < s.size() ? s[i] * (1 - f) + s[i + 1] * f : s[i];
}

void PathFigures::add(const PathFigures& o)
{
    // Sums are merged, not rates, so longer paths weigh more.
    ruleTracked += o.ruleTracked;
    tracked += o.tracked;
    wrong += o.wrong;
    misplaced += o.misplaced;
    jitterSq += o.jitterSq;
    jitterN += o.jitterN;
    frames += o.frames;
}

std::string fmt(const char* f, ...)
{
    // Longer text is cut to 1023 characters.
    char buf[1024];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

std::string pct(const Rate& r) { return r.total ? fmt("%.1f %%", r.percent()) : std::string("-"); }

double threadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace visionbench
