#pragma once
// Whether this machine can reach a network: it has a route that is up on an interface other
// than loopback (read from /proc/net/route and /proc/net/ipv6_route), as a phone reports
// mobile data or a local network. The setting can force the answer either way. Used by the
// desktop system services; main thread only.
#include <filesystem>
#include <optional>
#include <string_view>

namespace eng::desktop {

enum class NetworkSetting { Auto, On, Off };

// "auto", "on" or "off".
std::optional<NetworkSetting> parseNetworkSetting(std::string_view text);

class NetworkReachability {
public:
    explicit NetworkReachability(NetworkSetting setting = NetworkSetting::Auto, std::filesystem::path procNet = "/proc/net")
        : m_setting(setting), m_procNet(std::move(procNet))
    {
    }

    void setSetting(NetworkSetting setting) { m_setting = setting; }
    NetworkSetting setting() const { return m_setting; }

    // Reads the route tables on each call; a missing or unreadable table counts as no route.
    bool reachable() const;

    // One table's text: whether it lists a usable route outside loopback.
    static bool ipv4TableHasRoute(std::string_view table);
    static bool ipv6TableHasRoute(std::string_view table);

private:
    NetworkSetting m_setting;
    std::filesystem::path m_procNet;
};

} // namespace eng::desktop
