// The two outgoing addresses of the host: the live service's product page (webUrl) and the
// shop's product page built from its settings, and the checks that keep anything that is not
// a web address away from the system browser.
#include "MenuWorld.h"

#include "app/core/WebAddress.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

using menu_test::MenuWorld;

namespace {

// Presses the host's two web buttons in a fresh menu world and reads back which addresses reached
// the browser, taken from the recorded effect lines. Those addresses are split by a small strict
// parser written here, so the encoder under test is not checked against itself. Its result counts
// just when ok is true; on a failure the parts read so far stay filled in. Two table tests check
// the encoder and the address check directly, and the last test covers settings that must open
// nothing.
struct Url {
    std::string scheme, host, path;
    std::vector<std::pair<std::string, std::string>> query; // decoded, in order
    bool ok = false;
};

// Gives 0 to 15, or -1 for a character that is no accepted digit.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1; // lower-case hex is not what the encoder writes
}

// A strict reader of what a well-formed address looks like: scheme "://" host path, then
// key=value pairs whose every byte is unreserved or a %XX escape.
Url Parse(const std::string& text)
{
    Url u;
    const auto colon = text.find("://");
    if (colon == std::string::npos)
        return u;
    u.scheme = text.substr(0, colon);
    const std::string rest = text.substr(colon + 3);
    const auto slash = rest.find('/');
    if (slash == std::string::npos)
        return u;
    u.host = rest.substr(0, slash);
    const auto q = rest.find('?', slash);
    u.path = rest.substr(slash, q == std::string::npos ? std::string::npos : q - slash);
    if (u.host.empty() || u.path.find_first_of("#@ ") != std::string::npos)
        return u;
    if (q != std::string::npos) {
        std::string query = rest.substr(q + 1);
        std::size_t at = 0;
        // The bound includes the end so that an empty last pair is still looked at: in "a=1&" the
        // final round starts at 4, finds no '=' and fails the whole address.
        while (at <= query.size()) {
            // Without a further '&' the search gives npos, and the minimum turns that into the end
            // of the query.
            const auto amp = std::min(query.find('&', at), query.size());
            const std::string pair = query.substr(at, amp - at);
            const auto eq = pair.find('=');
            if (eq == std::string::npos)
                return u;
            std::string value;
            for (std::size_t i = eq + 1; i < pair.size(); ++i) {
                // isalnum is undefined for negative values, which a plain char can hold for bytes
                // above 127.
                const unsigned char c = static_cast<unsigned char>(pair[i]);
                if (c == '%') {
                    // Both digits must lie within this pair, so "%4" at its end is refused.
                    if (i + 2 >= pair.size() || HexValue(pair[i + 1]) < 0 || HexValue(pair[i + 2]) < 0)
                        return u;
                    // For example "%2F" gives 2 * 16 + 15 = 47, the slash. Each escape is one
                    // byte, so a character of several bytes comes back one escape at a time.
                    value += static_cast<char>(HexValue(pair[i + 1]) * 16 + HexValue(pair[i + 2]));
                    i += 2;
                } else if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
                    value += static_cast<char>(c);
                } else {
                    return u;
                }
            }
            // The key is kept as written, without decoding. Repeated keys stay as separate
            // entries, so an injected extra pair would be visible.
            u.query.emplace_back(pair.substr(0, eq), value);
            // After the last pair this is one past the end, which finishes the loop.
            at = amp + 1;
        }
    }
    u.ok = true;
    return u;
}

// The addresses opened in the browser since the world was made.
std::vector<std::string> Opened(const MenuWorld& w)
{
    // Effects of other kinds are skipped; the prefix is cut off, leaving the addresses in the
    // order they were opened.
    std::vector<std::string> out;
    for (const std::string& e : w.world.effectLines)
        if (e.rfind("open ", 0) == 0)
            out.push_back(e.substr(5));
    return out;
}

} // namespace

TEST(WebLinksTest, PercentEncodingLeavesOnlyUnreservedBytes)
{
    // The percent sign is itself escaped, or a reader would take it for the start of an escape. A
    // space becomes %20 and a plus %2B, so the two cannot be confused.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"&=?#/%+", "%26%3D%3F%23%2F%25%2B"},
        {"bmp9W1Y=", "bmp9W1Y%3D"},
        {"\xC3\xA9\n", "%C3%A9%0A"},
    };
    for (const auto& [raw, encoded] : cases)
        EXPECT_EQ(PercentEncode(raw), encoded) << raw;
}

TEST(WebLinksTest, OnlyHttpAndHttpsAddressesWithAPlainHostCount)
{
    // The scheme may be in either case and a port must lie in 1 to 65535. In the address with '@',
    // the text before that sign is user information and the browser would go to evil.example.
    const std::pair<const char*, bool> cases[] = {
        {"https://live.moonvale.example/product/MV-AR-0001", true},
        {"HTTP://127.0.0.1:8080/shop?x=1", true},
        {"https://a.example", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help https://a.example/", false},
        {"https://", false},
        {"https://good.example@evil.example/", false},
        {"https://a.example/two words", false},
        {"https://a.example/\n", false},
        {"https://a..example/", false},
        {"https://-a.example/", false},
        {"https://a.example:0/", false},
        {"https://a.example:65536/", false},
    };
    for (const auto& [url, ok] : cases)
        EXPECT_EQ(IsWebAddress(url), ok) << url;
}

TEST(WebLinksTest, TheDefaultLiveServicePageIsAnHttpsProductPage)
{
    MenuWorld w;
    w.host().OnWebButton();
    const std::vector<std::string> opened = Opened(w);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], w.host().webUrl);
    const Url u = Parse(opened[0]);
    ASSERT_TRUE(u.ok) << opened[0];
    EXPECT_EQ(u.scheme, "https");
    EXPECT_TRUE(IsHostName(u.host)) << u.host;
    ASSERT_EQ(u.path.rfind("/product/", 0), 0u) << u.path;
    EXPECT_GT(u.path.size(), std::string("/product/").size()) << "an identifier follows";
}

TEST(WebLinksTest, TheShopPageCarriesItsSettingsEncodedInOrder)
{
    // A null entry leaves the host's own default in place.
    struct Case {
        const char* brandUid;
        const char* sort;
        const char* xcode;
        const char* mcode;
        const char* gfdt;
    };
    // The second row is full of separators: unescaped, "12&search=other" would add a second search
    // pair and "#x" would cut the query short as a fragment.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, nullptr}, // the defaults
        {"12&search=other", "a=b", "#x", "m c", "bm9/+==\xC3\xA9"},
    };
    for (const Case& c : cases) {
        MenuWorld w;
        GameManager& h = w.host();
        h.shopHost = "shop.moonvale.example:8443";
        for (auto [field, value] : {std::pair{&h.shopBrandUid, c.brandUid}, std::pair{&h.shopSort, c.sort},
                                    std::pair{&h.shopXcode, c.xcode}, std::pair{&h.shopMcode, c.mcode},
                                    std::pair{&h.shopGfdt, c.gfdt}})
            if (value)
                *field = value;
        h.OnWebSite();
        const std::vector<std::string> opened = Opened(w);
        ASSERT_EQ(opened.size(), 1u);
        const Url u = Parse(opened[0]);
        ASSERT_TRUE(u.ok) << opened[0];
        EXPECT_EQ(u.scheme, "http");
        EXPECT_EQ(u.host, "shop.moonvale.example:8443");
        EXPECT_EQ(u.path, "/shop/shopdetail.html");
        // Built from the host's fields, so the defaults are compared too. Comparing whole lists
        // also checks the order and that no pair was added or lost.
        const std::vector<std::pair<std::string, std::string>> want = {
            {"branduid", h.shopBrandUid}, {"search", "moonvale"}, {"sort", h.shopSort}, {"xcode", h.shopXcode},
            {"mcode", h.shopMcode},       {"scode", ""},          {"GfDT", h.shopGfdt},
        };
        EXPECT_EQ(u.query, want) << opened[0];
        // An empty default would pass the comparison above, so emptiness is checked separately;
        // scode alone may be blank.
        for (const auto& [key, value] : want)
            EXPECT_TRUE(key == "scode" || !value.empty()) << key << " needs a value";
    }
}

TEST(WebLinksTest, SettingsThatAreNotWebAddressesOpenNothing)
{
    MenuWorld w;
    GameManager& h = w.host();
    for (const char* url : {"file:///etc/passwd", "", "https://good.example@evil.example/"}) {
        h.webUrl = url;
        h.OnWebButton();
    }
    // Pasted in unchecked, this would send the browser to evil.example, with the shop's path
    // swallowed into the value of x.
    h.shopHost = "evil.example/phish?x=";
    h.OnWebSite();
    h.shopHost = "";
    h.OnWebSite();
    EXPECT_TRUE(Opened(w).empty());
    // Counts lines that match exactly. The world is shared by all five presses, so the totals are
    // one line for each refused press: three for webUrl, two for shopHost.
    const auto lines = [&w](const std::string& line) { return std::count(w.world.logLines.begin(), w.world.logLines.end(), line); };
    EXPECT_EQ(lines("OnWebButton: webUrl is not an http or https address"), 3);
    EXPECT_EQ(lines("OnWebSite: shopHost is not a host name"), 2);
}
