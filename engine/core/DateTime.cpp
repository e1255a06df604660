/*
 * Converts between tick counts and calendar fields, and reads ISO time and offset texts. Both
 * directions go through a day number and use years that begin in March, which puts the leap day
 * last. fromCivil() holds the range checks, so parseIsoUtc() tests only shape and digits and
 * leaves impossible dates to it.
 */
#include "engine/core/DateTime.h"

#include <charconv>
#include <cmath>

namespace eng {

namespace {

// Days since 0001-01-01 in the proleptic Gregorian calendar (Howard Hinnant's algorithm,
// shifted from the 1970 epoch).
constexpr std::int64_t kDaysTo1970 = 719162;

// Day 0 is 0001-01-01: it becomes year 0 with doy 306, and 306 - 719468 + 719162 = 0.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March is month 0 here, and 153 is the length of five months from March. For 1 May, (153 * 2
    // + 2) / 5 = 61, the days of March and April.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + kDaysTo1970;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d)
{
    z -= kDaysTo1970;
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. On the last day of an era, doe 146096, the
    // final term gives 145999 / 365 = 399; without it the result would be 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp 10 and 11 are January and February, which belong to the next civil year, hence the added
    // year below.
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

bool readInt(std::string_view s, int& out)
{
    if (s.empty())
        return false;
    // from_chars would accept a leading minus sign, so anything but digits is refused first.
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

} // namespace

std::optional<DateTime> DateTime::fromCivil(const CivilTime& c)
{
    // The month is checked before daysInMonth() uses it as an array index.
    if (c.year < 1 || c.year > 9999 || c.month < 1 || c.month > 12 || c.day < 1 || c.day > daysInMonth(c.year, c.month) ||
        c.hour < 0 || c.hour > 23 || c.minute < 0 || c.minute > 59 || c.second < 0 || c.second > 59 || c.fraction < 0 ||
        c.fraction >= kTicksPerSecond)
        return std::nullopt;
    const std::int64_t days = daysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day));
    const std::int64_t secs = days * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
    return DateTime{secs * kTicksPerSecond + c.fraction};
}

CivilTime DateTime::civil() const
{
    std::int64_t secs = ticks / kTicksPerSecond;
    std::int64_t frac = ticks % kTicksPerSecond;
    // Division truncates toward zero, so ticks before year 1 leave a negative remainder. For -1
    // tick, the fraction becomes 9999999 and the second -1, which then borrows a day in the same
    // way.
    if (frac < 0) {
        frac += kTicksPerSecond;
        --secs;
    }
    std::int64_t days = secs / 86400;
    std::int64_t rem = secs % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    CivilTime c;
    civilFromDays(days, c.year, c.month, c.day);
    c.hour = static_cast<int>(rem / 3600);
    c.minute = static_cast<int>(rem / 60 % 60);
    c.second = static_cast<int>(rem % 60);
    c.fraction = frac;
    return c;
}

DateTime DateTime::plusSeconds(double s) const
{
    return {ticks + static_cast<std::int64_t>(std::llround(s * kTicksPerSecond))};
}

std::optional<DateTime> parseIsoUtc(std::string_view t)
{
    // YYYY-MM-DDTHH:MM:SS[.fffffff]Z
    if (t.size() < 20 || t.back() != 'Z' || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != 't') || t[13] != ':' || t[16] != ':')
        return std::nullopt;
    CivilTime c;
    if (!readInt(t.substr(0, 4), c.year) || !readInt(t.substr(5, 2), c.month) || !readInt(t.substr(8, 2), c.day) ||
        !readInt(t.substr(11, 2), c.hour) || !readInt(t.substr(14, 2), c.minute) || !readInt(t.substr(17, 2), c.second))
        return std::nullopt;
    std::string_view rest = t.substr(19, t.size() - 20);
    if (!rest.empty()) {
        if (rest[0] != '.' || rest.size() < 2 || rest.size() > 8)
            return std::nullopt;
        std::int64_t frac = 0;
        // Runs over seven places whatever the length, counting missing digits as zero: ".5" gives
        // 5000000 ticks.
        for (std::size_t i = 1; i < 8; ++i) {
            int digit = 0;
            if (i < rest.size()) {
                if (rest[i] < '0' || rest[i] > '9')
                    return std::nullopt;
                digit = rest[i] - '0';
            }
            frac = frac * 10 + digit;
        }
        c.fraction = frac;
    }
    return DateTime::fromCivil(c);
}

std::optional<int> parseUtcOffset(std::string_view t)
{
    if (t == "Z")
        return 0;
    if (t.size() != 6 || (t[0] != '+' && t[0] != '-') || t[3] != ':')
        return std::nullopt;
    int h = 0, m = 0;
    if (!readInt(t.substr(1, 2), h) || !readInt(t.substr(4, 2), m) || h > 14 || m > 59)
        return std::nullopt;
    const int minutes = h * 60 + m;
    // The sign applies to hours and minutes together: "-05:30" gives -330.
    return t[0] == '-' ? -minutes : minutes;
}

} // namespace eng
