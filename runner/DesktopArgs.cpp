#include "runner/DesktopArgs.h"

#include "engine/reflect/Type.h"

#include <algorithm>
#include <cmath>

namespace runner {

DesktopArgs::Take DesktopArgs::take(int argc, char** argv, int& i, std::string& error)
{
    const std::string a = argv[i];
    auto value = [&](const char* what, std::string& out) {
        if (i + 1 >= argc) {
            error = a + " needs " + what;
            return false;
        }
        out = argv[++i];
        return true;
    };
    if (a == "--window") {
        m_window = true;
    } else if (a == "--headless") {
        m_headless = true;
    } else if (a == "--config") {
        if (!value("a file", m_config))
            return Take::Bad;
        given(a);
    } else if (a == "--record") {
        if (!value("a file", m_record))
            return Take::Bad;
        given(a);
    } else if (a == "--input") {
        if (!value("a file", m_input))
            return Take::Bad;
        given(a);
    } else if (a == "--screenshot-at") {
        std::string seconds;
        if (!value("SECONDS and a file", seconds) || !value("SECONDS and a file", m_screenshotFile))
            return Take::Bad;
        const auto s = eng::parseNumber(seconds);
        if (!s || *s < 0 || !std::isfinite(*s)) {
            error = "--screenshot-at needs a number of seconds, not " + seconds;
            return Take::Bad;
        }
        m_screenshotAt = *s;
        given(a);
    } else if (a.rfind("--", 0) == 0 && a != "--content-url" &&
               std::find(desktopSettingKeys().begin(), desktopSettingKeys().end(), a.substr(2)) != desktopSettingKeys().end()) {
        std::string v;
        if (!value("a value", v))
            return Take::Bad;
        // Checked now, so that a bad value is a usage error whatever else is given.
        DesktopSettings probe;
        if (std::string why = applySetting(probe, a.substr(2), v); !why.empty()) {
            error = a + ": " + why;
            return Take::Bad;
        }
        m_settings.emplace_back(a.substr(2), v);
        given(a);
    } else {
        return Take::No;
    }
    return Take::Yes;
}

bool DesktopArgs::wantsDesktop(std::string& error) const
{
    if (m_window && m_headless) {
        error = "--window and --headless exclude each other";
        return false;
    }
    if (m_window && !m_input.empty()) {
        error = "--input runs without a window; leave out --window";
        return false;
    }
    if (!m_input.empty())
        return true;
    if (m_headless) {
        if (!m_first.empty())
            error = m_first + " needs the window or --input (not --headless)";
        return false;
    }
    return m_window || !m_first.empty() || displayConfigured();
}

std::string DesktopArgs::resolve(const ScenarioOptions& shared, DesktopRunOptions& out) const
{
    auto settings = m_settings;
    if (!shared.contentUrl.empty())
        settings.emplace_back("content-url", shared.contentUrl);
    if (std::string e = resolveSettings(out.settings, m_config, settings); !e.empty())
        return e;
    out.scenePath = shared.sceneOverride;
    out.trace = shared.trace;
    out.render = shared.render;
    out.recordFile = m_record;
    out.inputScript = m_input;
    out.screenshotAt = m_screenshotAt;
    out.screenshotFile = m_screenshotFile;
    // Without anything that asks for the desktop app, no window means the tour instead.
    out.windowRequired = m_window || !m_first.empty();
    return {};
}

const char* DesktopArgs::usage()
{
    return "The desktop app (the default when a display is present: $DISPLAY or $WAYLAND_DISPLAY):\n"
           "  --window         the app in a window (exit 1 when none can be opened)\n"
           "  --headless       no window: play the tour (or --scenario, or --input)\n"
           "  --input FILE     the desktop app without a window, driven by a desktop input script\n"
           "                   (frame, dt, press/move/release, back, key NAME down|up, turn, quit)\n"
           "  --record FILE    write the session as a scenario script that --scenario replays to the\n"
           "                   same trace (with --trace, the session prints that trace as it runs)\n"
           "  --screenshot-at SECONDS FILE  write the phone's picture at that time as a PNG\n"
           "  --config FILE    the settings file (default $XDG_CONFIG_HOME/moonvale-ar/config):\n"
           "                   `key = value` lines with the keys of the settings below; the\n"
           "                   command line wins over the file\n"
           "Settings (also in the settings file, without the dashes):\n"
           "  --content-url URL  the content server (default: content/ served on loopback)\n"
           "  --data-dir DIR   the app's data folder and its store (default\n"
           "                   $XDG_DATA_HOME/moonvale-ar)\n"
           "  --gallery-dir DIR  where the photo albums go (default: the XDG pictures folder)\n"
           "  --screen WxH     the phone's screen in pixels (default 1080x2340)\n"
           "  --platform P     android (default: the back key works) or desktop\n"
           "  --network N      auto (default: reachable when the machine has a route), on or off\n"
           "In the window: H or F1 shows the keys (W A S D Q E and the arrows move the AR camera,\n"
           "right-drag or Ctrl+drag turns it; the mouse is the finger, Escape the back key).\n";
}

} // namespace runner
