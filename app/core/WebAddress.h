#pragma once
// Pieces of the outgoing web addresses the host opens: percent-encoding of query values and
// the checks that keep a mistyped or hostile setting from reaching the system browser.
// Plain functions; any thread.
#include <string>
#include <string_view>

// Every byte outside the unreserved set (A-Z a-z 0-9 - . _ ~) as %XX, upper-case hex.
std::string PercentEncode(std::string_view value);

// A DNS host name or IPv4 address, optionally with ":port"; nothing that could end the
// authority part of an address (no '/', '?', '#', '@', spaces or control characters).
bool IsHostName(std::string_view host);

// An absolute http or https address with a host and no spaces or control characters.
bool IsWebAddress(std::string_view url);
