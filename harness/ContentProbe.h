#pragma once
// Asks an HTTP server, synchronously, whether a path answers 200 (headers only, no body).
// The simulated video players use it for sources on the content server: they stream rather
// than fetch, so they do not go through the app's HTTP client. Loopback only in practice;
// bounded by short time-outs. Main thread of the scenario runner.
#include <string>

namespace runner {

// `base` is "http://HOST:PORT" (empty: nothing listens); `path` starts with '/'.
bool answersOk(const std::string& base, const std::string& path);

} // namespace runner
