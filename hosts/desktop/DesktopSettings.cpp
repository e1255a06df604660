/*
 * Turns words from a settings file, the command line and two environment variables into one
 * checked DesktopSettings. resolveSettings() fixes the order of those sources and passes each key
 * and value to applySetting(), which checks the text and writes the matching field, so one set of
 * rules holds wherever a value came from. Errors travel back as text: an empty string means
 * success, and resolveSettings() puts the place of the mistake in front of the reason. The small
 * helpers at the top check numbers and addresses without touching any settings.
 */
#include "hosts/desktop/DesktopSettings.h"

#include "harness/Limits.h"

#include "platform/desktop/DesktopConfig.h"
#include "platform/desktop/FolderGallery.h"
#include "engine/core/Text.h"
#include "engine/reflect/Type.h"
#include "engine/storage/ReadFile.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <sstream>

namespace runner {

namespace {

// Succeeds only if the whole text is one number above zero: "80a", "+80", " 80", "0", "-5", empty
// text and a value too large for int all fail. `out` is written on success only, so a caller's
// earlier value survives a failure.
bool positiveInt(std::string_view s, int& out)
{
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v <= 0)
        return false;
    out = v;
    return true;
}

// An http(s) address whose authority names a host, with a port from 1 to 65535 where one is
// given: "http://" alone or "http://:8080" would only fail later, on every request.
bool httpAddress(std::string_view url)
{
    std::size_t start = 0;
    if (url.rfind("http://", 0) == 0)
        start = 7;
    else if (url.rfind("https://", 0) == 0)
        start = 8;
    else
        return false;
    std::string_view authority = url.substr(start, url.find_first_of("/?#", start) - start);
    // Drops a "user:password@" part, whose colon would otherwise be taken for the one before the
    // port.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority, port;
    const auto close = authority.rfind(']');
    const auto colon = authority.rfind(':');
    // An IPv6 host has colons of its own inside brackets, so a colon counts as the port's only
    // after the last ']'. "[::1]:8080" splits into "[::1]" and "8080", while "[::1]" stays whole
    // with no port.
    if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty() || host.find_first_of(" \t") != std::string_view::npos)
        return false;
    int p = 0;
    return port.empty() || (positiveInt(port, p) && p <= 65535);
}

std::string withoutTrailingSlash(std::string url)
{
    while (url.size() > 1 && url.back() == '/')
        url.pop_back();
    return url;
}

} // namespace

const std::vector<SettingInfo>& desktopSettings()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<SettingInfo> settings = {
        {"content-url", "URL", "the content server (default: content/ served on a loopback port)"},
        {"data-dir", "DIR", "the app's data folder and its store (default $XDG_DATA_HOME/moonvale-ar)"},
        {"gallery-dir", "DIR", "where the photo albums go (default: the XDG pictures folder)"},
        {"screen", "WxH", "the phone's screen in pixels (default 1080x2340)"},
        {"platform", "P", "android (default: the back key works) or desktop"},
        {"network", "N", "auto (default: reachable when the machine has a route), on or off"},
        {"ar", "A", "vision (default: the marker tracker looks at the camera's picture) or oracle (the room's rule of what is in view)"},
        {"camera", "DEVICE", "a webcam (V4L2, e.g. /dev/video0) as the AR camera instead of the room"},
        {"camera-file", "FILE", "a video file (any clip FFmpeg reads) as the AR camera instead of the room"},
        {"marker-width", "METRES", "the printed markers' width (default 0.15, the sheet's pages at 100 %)"},
        {"camera-calibration", "W H FX FY CX CY", "the camera's intrinsics in pixels at W x H, as --calibrate stores them"},
        {"ca-file", "FILE", "certificates (PEM) trusted for an HTTPS content server (default: $CURL_CA_BUNDLE or $SSL_CERT_FILE, else the system's)"},
    };
    return settings;
}

// The 6 has to match the count of numbers that applySetting() reads for this key. Any other key,
// even an unknown one, gives 1.
int settingWords(const std::string& key) { return key == "camera-calibration" ? 6 : 1; }

// Each case checks its value completely before it assigns, so a refused value leaves `s` as it
// was. Calling again with the same key replaces the earlier value.
std::string applySetting(DesktopSettings& s, const std::string& key, const std::string& value)
{
    if (key == "content-url") {
        // A line break in it would split the trace's lines and the recording's header
        // comment, whose rest would replay as commands.
        if (std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == ' '; }))
            return "content-url may not hold spaces or control characters: \"" + eng::escapeControls(value) + "\"";
        // Comes after the control character test, which is why this message can quote the value
        // unescaped.
        if (!httpAddress(value))
            return "content-url needs an http:// or https:// address, not \"" + value + "\"";
        s.contentUrl = withoutTrailingSlash(value);
    } else if (key == "data-dir" || key == "gallery-dir") {
        if (value.empty())
            return key + " needs a folder";
        // A leading ~/ is the home folder, as a shell would read it; no shell reads the file.
        std::string folder = value;
        // Only "~" and "~/..." are expanded; "~name/x" stays an ordinary relative path.
        if (folder == "~" || folder.rfind("~/", 0) == 0) {
            const char* home = std::getenv("HOME");
            if (!home || !*home)
                return key + ": ~ needs $HOME, which is not set";
            // substr(1) keeps the slash: with HOME=/home/u, "~/ar" becomes "/home/u/ar", and "~"
            // alone becomes "/home/u".
            folder = std::string(home) + folder.substr(1);
        }
        // Relative folders are taken from where the program was started.
        std::error_code ec;
        // The error_code form reports failure instead of throwing; the folder is then kept as it
        // was written. Nothing here requires the folder to exist.
        const std::filesystem::path p = std::filesystem::absolute(folder, ec);
        (key == "data-dir" ? s.dataDir : s.galleryDir) = ec ? std::filesystem::path(folder) : p;
    } else if (key == "screen") {
        // Splits at the first 'x'. "1080x2340" gives 1080 and 2340; "10x20x30" fails because
        // "20x30" is not a whole number, and "x2340" because its width is empty.
        const auto x = value.find('x');
        int w = 0, h = 0;
        if (x == std::string::npos || !positiveInt(std::string_view(value).substr(0, x), w) ||
            !positiveInt(std::string_view(value).substr(x + 1), h))
            return "screen is WIDTHxHEIGHT in pixels (1080x2340), not \"" + value + "\"";
        // Two positive numbers may still be refused as a size, so the fields are set only after
        // this check.
        if (std::string why = screenSizeError(w, h); !why.empty())
            return why;
        s.screenWidth = w;
        s.screenHeight = h;
    } else if (key == "platform") {
        if (value == "android")
            s.platform = eng::RuntimePlatform::Android;
        else if (value == "desktop")
            s.platform = eng::RuntimePlatform::Desktop;
        else
            return "platform is android or desktop, not \"" + value + "\"";
    } else if (key == "network") {
        const auto n = eng::desktop::parseNetworkSetting(value);
        if (!n)
            return "network is auto, on or off, not \"" + value + "\"";
        s.network = *n;
    } else if (key == "ar") {
        if (value == "vision")
            s.ar = ArSource::Vision;
        else if (value == "oracle")
            s.ar = ArSource::Oracle;
        else
            return "ar is vision or oracle, not \"" + value + "\"";
    } else if (key == "camera") {
        if (value.empty())
            return "camera needs a device (/dev/video0)";
        // Setting both camera and camera-file is accepted here, since either may come from a
        // different source; DesktopSession::openCamera() refuses the pair.
        s.camera = value;
    } else if (key == "camera-file") {
        if (value.empty())
            return "camera-file needs a file";
        std::error_code ec;
        const std::filesystem::path p = std::filesystem::absolute(value, ec);
        s.cameraFile = ec ? std::filesystem::path(value) : p;
    } else if (key == "marker-width") {
        const auto w = eng::parseNumber(value);
        // The range is written as a negated "inside" test so that a NaN, which fails every
        // comparison, is refused too.
        if (!w || !(*w >= 0.01 && *w <= 5))
            return "marker-width is the printed width in metres (0.01 to 5), not \"" + value + "\"";
        s.markerWidth = *w;
    } else if (key == "ca-file") {
        if (value.empty())
            return "ca-file needs a file";
        std::error_code ec;
        if (std::string why = eng::readableKind(value); !why.empty())
            return "ca-file: " + value + ": " + why;
        // With an error_code this returns false rather than throwing, so a missing path and a
        // folder both end in this message.
        if (!std::filesystem::is_regular_file(value, ec))
            return "ca-file: " + value + ": no such file";
        s.caFile = std::filesystem::absolute(value, ec);
    } else if (key == "camera-calibration") {
        std::istringstream in(value);
        double w = 0, h = 0, fx = 0, fy = 0, cx = -1, cy = -1;
        std::string rest;
        // Needs exactly six numbers: a seventh word makes the read into `rest` succeed, which is
        // an error. The centre must lie within the picture, edges included: "1280 720 900 900 640
        // 360" passes, but a CX of 1300 is refused as wider than 1280.
        if (!(in >> w >> h >> fx >> fy >> cx >> cy) || (in >> rest) || !(w >= 1 && h >= 1 && fx > 0 && fy > 0) ||
            !(cx >= 0 && cx <= w && cy >= 0 && cy <= h))
            return "camera-calibration is W H FX FY CX CY in pixels, not \"" + value + "\"";
        // The numbers were read only to check them; the text itself is stored, and openCamera()
        // hands it on in that form.
        s.cameraCalibration = value;
    } else {
        return "unknown setting " + key;
    }
    return {};
}

// Stops at the first error, with whatever was applied before it still in `settings`, so the result
// is usable only when the returned text is empty. The certificate variables are consulted only
// while caFile is empty: the file and the command line go before them, and CURL_CA_BUNDLE goes
// before SSL_CERT_FILE.
std::string resolveSettings(DesktopSettings& settings, const std::string& configFile,
                            const std::vector<std::pair<std::string, std::string>>& commandLine)
{
    const std::filesystem::path file = configFile.empty() ? eng::desktop::defaultConfigFile() : std::filesystem::path(configFile);
    if (!file.empty()) {
        auto config = eng::desktop::readConfig(file);
        // A missing file is an error only when the caller named it; without the default one the
        // session simply runs on the other sources.
        if (!config && !configFile.empty())
            return file.string() + ": no such settings file";
        if (config) {
            if (!config->error.empty())
                return config->error;
            for (const auto& e : config->entries)
                if (std::string why = applySetting(settings, e.key, e.value); !why.empty())
                    return file.string() + ":" + std::to_string(e.line) + ": " + why;
        }
    }
    // Applied after the file, so the same key given here overwrites the file's value; among
    // repeated options the last one wins.
    for (const auto& [key, value] : commandLine)
        if (std::string why = applySetting(settings, key, value); !why.empty())
            return "--" + key + ": " + why;
    // The variables curl's and OpenSSL's own tools honour, for one who has set them up so.
    for (const char* variable : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"})
        if (const char* v = std::getenv(variable); settings.caFile.empty() && v && *v)
            if (std::string why = applySetting(settings, "ca-file", v); !why.empty())
                return std::string("$") + variable + ": " + why;
    // Has to follow both sources: applySetting() refuses an empty folder, so a path still empty
    // here means that nobody chose one.
    if (settings.dataDir.empty())
        settings.dataDir = eng::desktop::defaultDataFolder();
    if (settings.galleryDir.empty())
        settings.galleryDir = eng::desktop::FolderGallery::userPicturesFolder();
    return {};
}

} // namespace runner
