/*
 * Answers from the kernel's route tables, read as text, unless the setting forces the answer. Each
 * table is cut into lines and then into fields, the hexadecimal flags are parsed, and one usable
 * route outside loopback is enough. Lines that are too short or have unreadable numbers are passed
 * over, so a malformed table counts as no route.
 */
#include "platform/desktop/NetworkReachability.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace eng::desktop {

namespace {

constexpr unsigned long kRouteUp = 0x0001;
constexpr unsigned long kRouteReject = 0x0200;
constexpr unsigned long kRouteLocal = 0x80000000; // a host's own address, not a way out

// The views point into the given line, so the table text must outlive them. Runs of blanks count
// as one separator, and trailing blanks yield no empty field.
std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t')
            ++j;
        if (j > i)
            out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// Accepts only text that is hexadecimal from end to end: "0003" gives 3, while an empty field,
// "0x3" or a value too large for the type gives nothing.
std::optional<unsigned long> hex(std::string_view s)
{
    unsigned long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return v;
}

template <class F>
void forEachLine(std::string_view text, F f)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        f(text.substr(start, end - start));
        start = end + 1;
    }
}

bool usable(unsigned long flags) { return (flags & kRouteUp) && !(flags & kRouteReject) && !(flags & kRouteLocal); }

// Reads to the end of the stream instead of asking for the size, since files under /proc report a
// size of zero.
std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

std::optional<NetworkSetting> parseNetworkSetting(std::string_view text)
{
    if (text == "auto")
        return NetworkSetting::Auto;
    if (text == "on")
        return NetworkSetting::On;
    if (text == "off")
        return NetworkSetting::Off;
    return std::nullopt;
}

bool NetworkReachability::ipv4TableHasRoute(std::string_view table)
{
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the first line is a header.
    bool found = false;
    bool header = true;
    forEachLine(table, [&](std::string_view line) {
        if (header) {
            header = false;
            return;
        }
        const auto f = fields(line);
        if (f.size() < 4 || f[0] == "lo")
            return;
        // Flags 0003 pass, having the up bit and neither of the others; 0203 fails on the reject
        // bit.
        if (auto flags = hex(f[3]); flags && usable(*flags))
            found = true;
    });
    return found;
}

bool NetworkReachability::ipv6TableHasRoute(std::string_view table)
{
    // dest plen src plen next-hop metric refcnt use flags iface; no header.
    bool found = false;
    forEachLine(table, [&](std::string_view line) {
        const auto f = fields(line);
        if (f.size() < 10 || f[9] == "lo" || f[0].size() != 32)
            return;
        // Link-local (fe80::/10) and multicast (ff00::/8) routes exist on every interface
        // that is up, connected or not.
        const auto top = hex(f[0].substr(0, 4));
        // The mask keeps the top ten bits, so febf masked with ffc0 gives fe80 and counts as
        // link-local.
        if (!top || (*top & 0xffc0) == 0xfe80 || (*top & 0xff00) == 0xff00)
            return;
        if (auto flags = hex(f[8]); flags && usable(*flags))
            found = true;
    });
    return found;
}

bool NetworkReachability::reachable() const
{
    switch (m_setting) {
    case NetworkSetting::On: return true;
    case NetworkSetting::Off: return false;
    case NetworkSetting::Auto: break;
    }
    return ipv4TableHasRoute(readFile(m_procNet / "route")) || ipv6TableHasRoute(readFile(m_procNet / "ipv6_route"));
}

} // namespace eng::desktop
