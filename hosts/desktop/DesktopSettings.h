#pragma once
// The settings of the desktop app: where the content server is, the data and gallery
// folders, the phone's screen and platform, and whether the network counts as reachable.
// They come from the settings file ($XDG_CONFIG_HOME/moonvale-ar/config or --config FILE,
// `key = value` lines) and from the command line, which wins. Plain values; main thread.
#include "engine/input/Input.h"
#include "platform/desktop/NetworkReachability.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace runner {

enum class ArSource { Oracle, Vision };

struct DesktopSettings {
    std::string contentUrl;            // empty: the runner serves content/ on loopback
    std::filesystem::path dataDir;     // the app's data folder; its store is store.txt in it
    std::filesystem::path galleryDir;  // the pictures folder that albums go into
    int screenWidth = 1080, screenHeight = 2340;
    eng::RuntimePlatform platform = eng::RuntimePlatform::Android;
    eng::desktop::NetworkSetting network = eng::desktop::NetworkSetting::Auto;
    // Where image tracking comes from: the marker tracker looking at the camera's pictures,
    // or the room's own rule of what is in view.
    ArSource ar = ArSource::Vision;
    // A real camera instead of the room: a V4L2 device or a video file (at most one).
    std::string camera;
    std::filesystem::path cameraFile;
    double markerWidth = 0.15; // the printed markers' width in metres (the sheet's pages)
    // "W H FX FY CX CY" from --calibrate; empty: the camera's intrinsics from the field of view.
    std::string cameraCalibration;
    // Certificates (PEM) trusted for the content server's HTTPS, a private authority's; empty:
    // $CURL_CA_BUNDLE or $SSL_CERT_FILE when set, else the system's.
    std::filesystem::path caFile;
};

// The settings: the key, as in the file (on the command line each is an option with two
// dashes), the kind of value and one line of help. A new setting is a row here and its case
// in applySetting().
struct SettingInfo {
    const char* key;
    const char* value; // "DIR", "WxH"
    const char* help;
};
const std::vector<SettingInfo>& desktopSettings();
// How many words a setting's value is (camera-calibration: six numbers); on the command line
// they may come as that many arguments or as one quoted argument.
int settingWords(const std::string& key);

// Sets one setting; the reason when the key is unknown or the value is bad.
std::string applySetting(DesktopSettings& settings, const std::string& key, const std::string& value);

// The settings file (`configFile`, else the default one when it exists), then the command
// line's settings in their order, then the defaults of folders left empty. A bad line gives
// "FILE:LINE: reason", a bad option "--KEY: reason"; empty when all went well.
std::string resolveSettings(DesktopSettings& settings, const std::string& configFile,
                            const std::vector<std::pair<std::string, std::string>>& commandLine);

} // namespace runner
