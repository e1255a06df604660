// Desktop reachability: a usable route on an interface other than loopback, read from the
// kernel's route tables, and a setting that overrides the answer either way.
#include "platform/desktop/NetworkReachability.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using eng::desktop::NetworkReachability;
using eng::desktop::NetworkSetting;

namespace {

// The column titles of the kernel's IPv4 route table. The reader skips the first line whatever it
// holds, so each valid table in these tests starts with this.
const char* kIpv4Header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// One default route, with destination and mask both zero. Only the interface and the hexadecimal
// flags vary, as the answer depends on them.
std::string ipv4(const char* iface, const char* flags)
{
    return std::string(iface) + "\t00000000\t010200C0\t" + flags + "\t0\t0\t0\t00000000\t0\t0\t0\n";
}

// The IPv6 table has no header line and another column order: the destination comes first, the
// flags and the interface last.
std::string ipv6(const char* dest, const char* flags, const char* iface)
{
    return std::string(dest) + " 40 00000000000000000000000000000000 00 00000000000000000000000000000000 00000100 00000001 00000000 " +
           flags + "     " + iface + "\n";
}

} // namespace

TEST(NetworkReachabilityTest, OnlyUsableRoutesOutsideLoopbackCount)
{
    EXPECT_TRUE(NetworkReachability::ipv4TableHasRoute(kIpv4Header + ipv4("eth0", "0003")));
    // The loopback row must be passed over without ending the search, since the usable route is in
    // the row after it.
    EXPECT_TRUE(NetworkReachability::ipv4TableHasRoute(kIpv4Header + ipv4("lo", "0001") + ipv4("wlan0", "0001")));
    EXPECT_FALSE(NetworkReachability::ipv4TableHasRoute(kIpv4Header)) << "no routes";
    EXPECT_FALSE(NetworkReachability::ipv4TableHasRoute(kIpv4Header + ipv4("lo", "0001")));
    EXPECT_FALSE(NetworkReachability::ipv4TableHasRoute(kIpv4Header + ipv4("eth0", "0000"))) << "not up";
    // 0201 has the up bit of 0001 set as well, so testing that bit alone would wrongly accept this
    // route.
    EXPECT_FALSE(NetworkReachability::ipv4TableHasRoute(kIpv4Header + ipv4("eth0", "0201"))) << "a reject route";
    // The same row counted as a route in the first check; here it stands where the header belongs
    // and is skipped.
    EXPECT_FALSE(NetworkReachability::ipv4TableHasRoute(ipv4("eth0", "0003"))) << "the first line is the header";
    EXPECT_FALSE(NetworkReachability::ipv4TableHasRoute("garbage\n\x01\x02 zz\n"));

    const char* global = "fd000000000000000000000000000000";
    EXPECT_TRUE(NetworkReachability::ipv6TableHasRoute(ipv6(global, "00000001", "eth0")));
    EXPECT_TRUE(NetworkReachability::ipv6TableHasRoute(ipv6("00000000000000000000000000000000", "00000003", "eth0")));
    EXPECT_FALSE(NetworkReachability::ipv6TableHasRoute(ipv6("fe800000000000000000000000000000", "00000001", "eth0")))
        << "link-local routes exist on any interface that is up";
    EXPECT_FALSE(NetworkReachability::ipv6TableHasRoute(ipv6("ff000000000000000000000000000000", "00000001", "eth0")));
    // The lowest bit says the route is up, so it is the high flags that rule this row out.
    EXPECT_FALSE(NetworkReachability::ipv6TableHasRoute(ipv6(global, "80200001", "eth0"))) << "an own address";
    EXPECT_FALSE(NetworkReachability::ipv6TableHasRoute(ipv6(global, "00000001", "lo")));
    EXPECT_FALSE(NetworkReachability::ipv6TableHasRoute(ipv6(global, "00000201", "eth0"))) << "a reject route";
}

TEST(NetworkReachabilityTest, TheSettingOverridesTheTables)
{
    const auto dir = std::filesystem::path(testing::TempDir()) / "mv-reachability";
    std::filesystem::create_directories(dir);
    // Each temporary stream closes at the end of its statement, so the file is complete before
    // reachable() reads it.
    std::ofstream(dir / "route") << kIpv4Header << ipv4("lo", "0001");
    std::ofstream(dir / "ipv6_route") << ipv6("fd000000000000000000000000000000", "00000001", "lo");

    NetworkReachability reach(NetworkSetting::Auto, dir);
    EXPECT_FALSE(reach.reachable()) << "loopback only";
    reach.setSetting(NetworkSetting::On);
    EXPECT_TRUE(reach.reachable());

    // Opening the file again empties it first, so the eth0 row replaces the loopback row.
    std::ofstream(dir / "route") << kIpv4Header << ipv4("eth0", "0003");
    reach.setSetting(NetworkSetting::Auto);
    EXPECT_TRUE(reach.reachable()) << "the tables are read on every call";
    reach.setSetting(NetworkSetting::Off);
    EXPECT_FALSE(reach.reachable());

    EXPECT_FALSE(NetworkReachability(NetworkSetting::Auto, dir / "missing").reachable()) << "unreadable tables: no route";
    EXPECT_EQ(eng::desktop::parseNetworkSetting("off"), NetworkSetting::Off);
    // Names are matched with their case, and an unknown one gives no value instead of falling back
    // to Auto.
    EXPECT_EQ(eng::desktop::parseNetworkSetting("Off"), std::nullopt);
    std::filesystem::remove_all(dir);
}
