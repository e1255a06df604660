/*
 * Encodes query values and decides whether a string is acceptable as a host or as a whole address.
 * IsWebAddress cuts the authority out of the address and leaves it to IsHostName, so both apply
 * the same host and port rules.
 */
#include "app/core/WebAddress.h"

#include <cctype>

namespace {

bool IsUnreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

// Only s is lowered, so prefix must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

} // namespace

std::string PercentEncode(std::string_view value)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (const char ch : value) {
        // A signed char above 0x7F would be negative and index outside kHex; as unsigned, byte
        // 0xE9 splits into 0xE and 9 and becomes %E9.
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

bool IsHostName(std::string_view host)
{
    std::string_view name = host;
    if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
        const std::string_view port = host.substr(colon + 1);
        // At most five digits keep the value at or below 99999, so it cannot overflow before the
        // range test.
        if (port.empty() || port.size() > 5)
            return false;
        unsigned value = 0;
        for (const char c : port) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value == 0 || value > 65535)
            return false;
        name = host.substr(0, colon);
    }
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.back() == '.')
        return false;
    std::size_t label = 0;
    // Starting as if after a dot makes a leading hyphen fail the same test as one that opens a
    // later label.
    char prev = '.';
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '.') {
            if (prev == '.' || prev == '-')
                return false;
            label = 0;
        } else if (std::isalnum(c) || ch == '-') {
            if (ch == '-' && prev == '.')
                return false;
            if (++label > 63)
                return false;
        } else {
            return false;
        }
        prev = ch;
    }
    // Inside the loop a label's end is tested only at a dot, so the last label is tested here:
    // "shop-" fails.
    return prev != '-';
}

bool IsWebAddress(std::string_view url)
{
    std::size_t rest = 0;
    if (StartsWithNoCase(url, "https://"))
        rest = 8;
    else if (StartsWithNoCase(url, "http://"))
        rest = 7;
    else
        return false;
    for (const char ch : url)
        if (static_cast<unsigned char>(ch) <= 0x20 || ch == 0x7F)
            return false;
    const std::string_view tail = url.substr(rest);
    const std::string_view authority = tail.substr(0, tail.find_first_of("/?#"));
    // No user information: "https://good.example@evil.example/" would go to the second host.
    return IsHostName(authority);
}
