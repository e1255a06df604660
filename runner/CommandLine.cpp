/*
 * Turns argv into a CommandLine in two stages. While parsing, CLI11 writes plain options straight
 * into the fields; afterwards the code works through the stored results of the options that come
 * in pairs, in several words or with conditions on each other. Words behind the first "--" are cut
 * off before the parse and join the picture list after it. The helpers ahead of the parser word
 * its errors, lay out the help and regroup setting values. The result is -1 to go on or an exit
 * code, and after a 2 the line may be partly filled.
 */
#include "runner/CommandLine.h"

#include "engine/core/Text.h"
#include "engine/reflect/Type.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <set>
#include <sstream>
#include <string_view>

namespace runner {

namespace {

// The groups of --help, one for each way of running the program.
const char* const kWindow = "Window (the default with a display: $DISPLAY or $WAYLAND_DISPLAY)";
const char* const kScenario = "Scenario and tour (the simulated platform)";
const char* const kRecording = "Recording and input (the desktop app)";
const char* const kVision = "Marker tracker on pictures";
// Also compared after the parse to tell settings from other options: whatever is put in this group
// counts as desktop-only, except --content-url.
const char* const kSettings = "Settings (also in the settings file: `key = value`, no dashes)";

const char* const kDescription =
    "Moonvale AR, the AR phone app: in a window (with a display), or headless and deterministic\n"
    "on the simulated platform: a scenario script, or without a display the tour of the app.\n";

const char* const kFooter =
    "Exit status: 0 when all went well; 1 when an expectation failed, no window could be opened\n"
    "or a screenshot was not written; 2 for a malformed command line, settings file, script or\n"
    "scene (one line: FILE:LINE: reason). The script language: docs/scenarios.md.\n"
    "In the window: H or F1 shows the keys (W A S D Q E and the arrows move the AR camera,\n"
    "right-drag or Ctrl+drag turns it; the mouse is the finger, Escape the back key).";

// The options that only the desktop app takes; each settings option is one of them too,
// except --content-url, which a scenario takes as well.
const std::set<std::string> kDesktopOnly = {"--config", "--record", "--input", "--screenshot-at", "--loop"};

std::string needs(const CLI::Option* option)
{
    // These strings must match the type_name() texts given in parseCommandLine. DEGREES or DIR
    // matches neither test and becomes "a value".
    const std::string type = option->get_type_name();
    if (type == "FILE")
        return "a file";
    if (type == "SECONDS FILE")
        return "SECONDS and a file";
    return "a value";
}

// CLI11's words for a bad command line, made into the program's own one line.
std::string reason(const CLI::ParseError& e, const CLI::App& app)
{
    // CLI11 keeps the words it could not place in remaining(). Only the first is named, so `--foo
    // --bar` is reported as "unknown argument --foo".
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        for (const std::string& extra : app.remaining())
            if (extra != "--")
                return "unknown argument " + extra;
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        const std::string what = e.what();
        // The message starts with the option's name and a colon: from one that begins "--record:"
        // the name is "--record" and the result "--record needs a file". Without a colon the whole
        // text is looked up, no option is found, and CLI11's own words are used.
        const std::string name = what.substr(0, what.find(':'));
        if (const CLI::Option* o = app.get_option_no_throw(name))
            return name + " needs " + needs(o);
    }
    return e.what();
}

// --help as a person reads it in a terminal: one blank line between the groups, and
// descriptions wrapped to 80 columns beside the options.
class HelpFormatter : public CLI::Formatter {
public:
    static constexpr std::size_t kWidth = 80;

    std::string make_group(std::string group, bool positional, std::vector<const CLI::Option*> opts) const override
    {
        // The title gets no blank line of its own before it. Each option then goes through
        // make_option, which uses the two overrides below for its left and right columns.
        std::string out = group + ":\n";
        for (const CLI::Option* o : opts)
            out += make_option(o, positional);
        return out;
    }

    std::string make_usage(const CLI::App*, std::string) const override
    {
        // A fixed text, not built from the options: a new way of running the program has to be
        // added here by hand.
        return "Usage: moonvale-ar [OPTIONS]\n"
               "       moonvale-ar --scenario FILE [--trace] [OPTIONS]\n"
               "       moonvale-ar --input FILE [--record FILE] [OPTIONS]\n\n";
    }

    // A list option named "FILE..." already says that it takes more than one.
    std::string make_option_opts(const CLI::Option* o) const override
    {
        std::string opts = CLI::Formatter::make_option_opts(o);
        // In "FILE... ..." the first three dots stay and the four characters after them, a space
        // and three dots, go, which leaves "FILE...".
        if (const auto twice = opts.find("... ..."); twice != std::string::npos)
            opts.erase(twice + 3, 4);
        return opts;
    }

    std::string make_option_desc(const CLI::Option* o) const override
    {
        // With the column width of 32 set in parseCommandLine this leaves 48 characters. The
        // subtraction is unsigned, so the column width must stay below kWidth.
        const std::size_t room = kWidth - get_column_width();
        std::string out, lineSoFar;
        std::istringstream words(o->get_description());
        // Words are split at any white space, so line breaks in a description are not kept. A word
        // longer than the room is not broken but stands on a line of its own.
        for (std::string w; words >> w;) {
            if (!lineSoFar.empty() && lineSoFar.size() + 1 + w.size() > room) {
                out += lineSoFar + '\n';
                lineSoFar.clear();
            }
            lineSoFar += (lineSoFar.empty() ? "" : " ") + w;
        }
        return out + lineSoFar;
    }
};

// A setting's values as given: one argument each, or for a value of several words, the words
// of its arguments taken that many at a time (one quoted argument or as many as it has words).
std::vector<std::string> settingValues(const std::vector<std::string>& given, int words)
{
    // One-word values are passed on untouched, so a file name with spaces in it stays whole.
    if (words <= 1)
        return given;
    std::vector<std::string> all, values;
    for (const std::string& g : given) {
        std::istringstream in(g);
        for (std::string w; in >> w;)
            all.push_back(w);
    }
    // With three words to a value, both {"1 2 3"} and {"1", "2", "3"} give the one value "1 2 3".
    // Four words give a second value holding only the last; it is kept short here and left for
    // applySetting to judge.
    for (std::size_t i = 0; i < all.size(); i += std::size_t(words)) {
        std::string v;
        for (std::size_t k = i; k < std::min(all.size(), i + std::size_t(words)); ++k)
            v += (v.empty() ? "" : " ") + all[k];
        values.push_back(v);
    }
    if (values.empty() && !given.empty())
        values.emplace_back(); // given, but empty: said to be bad as such
    return values;
}

} // namespace

// Screenshots and settings are appended, not replaced, so `line` should be a fresh one for each
// call.
int parseCommandLine(int argc, const char* const* argv, CommandLine& line, std::ostream& out, std::ostream& err)
{
    CLI::App app(kDescription, "moonvale-ar");
    app.footer(kFooter);
    auto help = std::make_shared<HelpFormatter>();
    help->column_width(32);
    app.formatter(help);
    // Defaults reach only the options added after this line. With TakeLast, `--scene A --scene B`
    // loads B instead of being an error; options that collect repeats set TakeAll themselves.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.set_help_flag("-h,--help", "this text");
    app.set_version_flag("-V,--version", std::string("moonvale-ar ") + MV_VERSION, "the version");
    DesktopArgs& d = line.desktop;
    ScenarioOptions& o = line.options;

    // ---- the options: a new one is one line here (and its field in CommandLine) ----
    app.add_flag("--window", d.window, "the app in a window (exit 1 when none can be opened)")->group(kWindow);
    app.add_flag("--headless", d.headless, "no window: play the tour (or --scenario, or --input)")->group(kWindow);

    app.add_option("--scenario", line.scenario, "play a scenario script; exit 0 when every expectation holds, 1 when one "
                                                "fails, 2 when the script is malformed")
        ->type_name("FILE")->group(kScenario);
    app.add_option("--scene", o.sceneOverride, "the scene to load (default: the installed scene/main.scene.json)")
        ->type_name("FILE")->group(kScenario);
    app.add_flag("--trace", o.trace, "print every effect as FRAME TIME EFFECT")->group(kScenario);
    app.add_option("--steps", o.stepFolder, "keep the pictures of `step` and `contact` in DIR (made when missing; default: "
                                            "the run's temporary folder, removed at its end; the tour: out/tour)")
        ->type_name("DIR")->group(kScenario);
    // This flag and --no-render write the same field; with neither given, the default of
    // ScenarioOptions stays.
    app.add_flag_callback("--render", [&o] { o.render = RenderMode::EveryFrame; },
                          "draw every frame in full (default: only the frames a capture or screenshot reads)")
        ->group(kScenario);
    app.add_flag_callback("--no-render", [&o] { o.render = RenderMode::Off; }, "draw nothing; captures are black")
        ->group(kScenario);

    app.add_option("--input", d.input, "the desktop app without a window, driven by a desktop input script")
        ->type_name("FILE")->group(kRecording);
    app.add_option("--record", d.record, "write the session as a scenario script that --scenario replays to the same trace")
        ->type_name("FILE")->group(kRecording);
    CLI::Option* track = nullptr;
    // No variable is bound: the words are read from results() after the parse. TakeAll puts
    // repeats in one flat list, so `--screenshot-at 1 a.png --screenshot-at 2.5 b.png` is held as
    // 1, a.png, 2.5, b.png.
    CLI::Option* shots = app.add_option("--screenshot-at", "write the phone's picture at that time of the session as a PNG "
                                                           "(may be given more than once)")
                             ->type_name("SECONDS FILE")->option_text("SECONDS FILE")->expected(2)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                             ->group(kRecording);

    // The minimum of zero lets `--track -- -a.png` through the parser, where nothing stands before
    // the dashes. That at least one picture was named is checked further down, once both parts are
    // joined.
    track = app.add_option("--track", line.track, "run the marker tracker on pictures (PNG or JPEG) as consecutive "
                                        "frames of one camera; a line per frame and marker found: INDEX FILE MARKER STATE "
                                        "X0,Y0 X1,Y1 X2,Y2 X3,Y3 TX,TY,TZ (the corners top-left, top-right, bottom-right, "
                                        "bottom-left in pixels from the picture's top-left, y down; T the marker's centre in "
                                        "the camera's frame in metres, x right, y down, z forward); INDEX FILE none for a frame "
                                        "without")
                             ->type_name("FILE...")->expected(0, -1)->group(kVision);
    CLI::Option* detect = app.add_option("--detect", line.detect, "the same with every picture looked at alone (both take "
                                                                  "--marker-width, without which each marker is as wide as in "
                                                                  "the room, and --camera-calibration)")
                              ->type_name("FILE...")->expected(0, -1)->group(kVision);
    app.add_option("--fov", line.fov, "the pictures' (or the --camera's) vertical field of view in degrees (default 60)")
        ->type_name("DEGREES")->group(kVision);
    app.add_flag("--calibrate", line.calibrate, "estimate the --camera's (or --camera-file's) focal length and principal point "
                                                "from views of the printed markers, and store them in the settings file")
        ->group(kVision);
    app.add_flag("--loop", d.loop, "a --camera-file clip starts again at its end (default: it stays on its last picture)")
        ->group(kVision);

    app.add_option("--config", d.config, "the settings file (default $XDG_CONFIG_HOME/moonvale-ar/config)")
        ->type_name("FILE")->group(kSettings);
    std::vector<CLI::Option*> settings;
    // The options come from the desktopSettings() table, so a setting added there appears here and
    // in --help by itself. A value of several words may be given quoted or as separate arguments,
    // hence the range from 1 to settingWords().
    for (const SettingInfo& s : desktopSettings())
        settings.push_back(app.add_option(std::string("--") + s.key, s.help)->type_name(s.value)->group(kSettings)
                               ->expected(1, settingWords(s.key))
                               ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll));

    // `--` ends the options: what follows are pictures of --track or --detect (a name may then
    // start with a dash). CLI11 would take it as the end of --detect's list only.
    std::vector<std::string> afterDashes;
    // For `moonvale-ar --track a.png -- -b.png` this becomes 3, so CLI11 sees the program name,
    // --track and a.png, and -b.png goes to afterDashes. Only the first "--" counts; a later one
    // is taken as a picture name.
    int optionWords = argc;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--") {
            optionWords = i;
            afterDashes.assign(argv + i + 1, argv + argc);
            break;
        }
    // The help and version exceptions derive from ParseError, so their handlers must come before
    // the general one, or --help would end as a usage error.
    try {
        app.parse(optionWords, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForVersion&) {
        out << app.version() << '\n';
        return 0;
    } catch (const CLI::ParseError& e) {
        err << "moonvale-ar: " << eng::escapeControls(reason(e, app)) << " (see --help)\n";
        return 2;
    }

    // Returns the exit code, so that a check can report and leave in one statement.
    auto bad = [&err](const std::string& why) {
        err << "moonvale-ar: " << eng::escapeControls(why) << " (see --help)\n";
        return 2;
    };
    if (track->count() && detect->count())
        return bad("--track and --detect exclude each other");
    if (!afterDashes.empty() && !track->count() && !detect->count())
        return bad("unknown argument " + afterDashes.front());
    // With neither option given this is the empty detect list, and it stays empty: the check above
    // has already refused any words after the dashes.
    std::vector<std::string>& pictures = track->count() ? line.track : line.detect;
    // Given with nothing before `--`, the option holds one empty word.
    std::erase(pictures, std::string());
    pictures.insert(pictures.end(), afterDashes.begin(), afterDashes.end());
    // main() picks the picture mode by a list that is not empty; without this check a bare --track
    // would start some other mode.
    if ((track->count() || detect->count()) && pictures.empty())
        return bad(std::string(track->count() ? "--track" : "--detect") + " needs a file");
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(line.fov >= 1 && line.fov <= 179))
        return bad("--fov needs a vertical field of view between 1 and 179 degrees");
    const auto& shot = shots->results();
    // The loop below reads two entries at a time, so an odd count would run past the end.
    if (shot.size() % 2 != 0)
        return bad("--screenshot-at needs SECONDS and a file");
    for (std::size_t i = 0; i < shot.size(); i += 2) {
        // Refuses text that is no number, negative times, and infinity or NaN; the last passes the
        // test against zero and is caught by isfinite.
        const auto s = eng::parseNumber(shot[i]);
        if (!s || *s < 0 || !std::isfinite(*s))
            return bad("--screenshot-at needs a number of seconds, not " + shot[i]);
        d.screenshots.push_back({*s, shot[i + 1]});
    }
    // Setting values are checked here, so that a bad one is a usage error whatever else is given.
    for (CLI::Option* s : settings) {
        const std::string key = s->get_name().substr(2);
        // Values of one key stay in the order given, but the keys follow the order of
        // desktopSettings(), not that of the command line.
        for (const std::string& value : settingValues(s->results(), settingWords(key))) {
            // A new probe for each value, thrown away afterwards: only the error text matters
            // here, and the value is stored as text to be applied later.
            DesktopSettings probe;
            if (std::string why = applySetting(probe, key, value); !why.empty())
                return bad(s->get_name() + ": " + why);
            // Kept with the shared options because a scenario takes it as well. Of several, the
            // last replaces the others.
            if (key == "content-url")
                o.contentUrl = value;
            else
                d.settings.emplace_back(key, value);
        }
    }
    // Goes through the options as they were typed: `--trace --record s.scn --loop` gives
    // "--record", which main() names when it refuses the mix with --scenario.
    for (const CLI::Option* given : app.parse_order()) {
        const std::string name = given->get_name();
        const bool setting = given->get_group() == kSettings && name != "--content-url";
        if (d.firstGiven.empty() && (setting || kDesktopOnly.count(name)))
            d.firstGiven = name;
    }
    return -1;
}

} // namespace runner
