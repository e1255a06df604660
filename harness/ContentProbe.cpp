/*
 * Sends one HEAD request, with 2 seconds to connect and 5 to read; an unusable address, no
 * response or another status gives false.
 */
#include "harness/ContentProbe.h"

#include <httplib.h>

namespace runner {

bool answersOk(const std::string& base, const std::string& path)
{
    if (base.empty() || path.empty() || path.front() != '/')
        return false;
    httplib::Client client(base);
    if (!client.is_valid())
        return false;
    client.set_connection_timeout(2, 0);
    client.set_read_timeout(5, 0);
    const auto res = client.Head(path.c_str());
    return res && res->status == 200;
}

} // namespace runner
