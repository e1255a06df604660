// The run: its commands' table, frames, the trace and the shared helpers of the handlers.
#include "harness/ScenarioRun.h"

#include "harness/Limits.h"
#include "harness/OutputFolder.h"

#include <fmt/format.h>

namespace runner::scenario {

// The sink and the log listener are connected in the body, once every member exists, because
// record() reads m_session. Log lines are emitted again as effects with a `log ` prefix, so they
// share one ordered list with the other effects.
Run::Run(std::string name, const ScenarioOptions& options, std::ostream& out)
    : m_name(std::move(name)), m_options(options), m_out(out), m_store(m_core.store, m_core.effects),
      m_network(m_core.effects, options.contentUrl), m_capture(m_core.log, m_core.effects, options.render)
{
    m_core.effects.setSink([this](std::string_view e) { record(e); });
    m_core.log.addListener([this](std::string_view line) { m_core.effects.emit("log " + std::string(line)); });
    m_scenePath = options.sceneOverride.empty() ? defaultScenePath() : options.sceneOverride;
    m_video.setAvailability([this](const std::string& location) { return videoAvailable(location); });
    m_session.addHook(*this);
}

// The table is built on first use and shared by every run. A handler receives no arguments: it
// reads the current line through m_line, which is how `show` and `hide` can share one member.
const std::vector<Run::Command>& Run::commands()
{
    static const std::vector<Command> table = {
        // set-up
        {"scene", "FILE", "the scene to load (before launch)", &Run::sceneCommand},
        {"platform", "android|desktop", "the platform the app sees (before launch)", &Run::platformCommand},
        {"screen", "W H", "the screen in pixels (before launch)", &Run::screenCommand},
        {"dt", "SECONDS", "the duration of every frame from now on", &Run::dtCommand},
        {"clock", "UTC [OFFSET]", "the phone's clock and local offset", &Run::clockCommand},
        {"store", "KEY VALUE | clear", "preset a key of the persistent store, or empty it", &Run::storeCommand},
        {"network", "on|off", "whether the internet is reachable", &Run::networkCommand},
        {"content", "PATH STATUS [BODY...] | PATH delay SECONDS | down | up", "what the content server answers",
         &Run::contentCommand},
        {"videos", "prepare|length SECONDS", "the timing of every simulated video", &Run::videosCommand},
        {"launch", "", "create the scene and start the app", &Run::launchCommand},
        {"relaunch", "", "close the app and launch it again on the same world", &Run::relaunchCommand},
        // time
        {"frame", "[N]", "run N frames (1)", &Run::frameCommand},
        {"wait", "SECONDS | until CONDITION [at most SECONDS]",
         "run frames until SECONDS of frame time have passed, or until CONDITION (an expectation) holds", &Run::waitCommand},
        // input
        {"press", "X Y | TARGET", "the finger goes down", &Run::pressCommand},
        {"move", "X Y", "the held finger moves", &Run::moveCommand},
        {"release", "", "the finger goes up", &Run::releaseCommand},
        {"tap", "X Y | TARGET", "press, a frame, release, a frame", &Run::tapCommand},
        {"drag", "TARGET VALUE", "drag a scroll bar to VALUE (three frames)", &Run::dragCommand},
        {"click", "TARGET", "click a button as a finger would (one frame)", &Run::clickCommand},
        {"back", "down|up", "the back key is held or let go", &Run::backCommand},
        // AR world
        {"ar", "oracle|vision", "where image tracking comes from: the script's image commands, or the marker tracker "
                                "looking at the room drawn from the camera (before launch)", &Run::arCommand},
        {"camera-file", "FILE", "the AR camera's pictures come from the video FILE (relative to the script), one picture "
                                "per frame at the clip's own times; implies ar vision (before launch)", &Run::cameraFileCommand},
        {"camera", "X Y Z RX RY RZ", "the AR camera's pose", &Run::cameraCommand},
        {"image", "NAME tracking|limited|none [X Y Z [RX RY RZ]] | NAME removed", "a reference image's tracking",
         &Run::imageCommand},
        {"plane", "ID X Y Z W D | ID removed", "a detected horizontal plane", &Run::planeCommand},
        // direct access
        {"call", "TARGET.OPERATION [ARGS...]", "invoke an operation", &Run::callCommand},
        {"set", "TARGET VALUE", "set a field or property", &Run::setCommand},
        {"show", "TARGET", "show a scene object", &Run::showCommand},
        {"hide", "TARGET", "hide a scene object", &Run::showCommand},
        {"mark", "", "start a new window for effect expectations", &Run::markCommand},
        {"screenshot", "FILE", "write the frame drawn last as a PNG", &Run::screenshotCommand},
        {"step", "NAME", "keep a picture of the screen as the next step", &Run::stepCommand},
        {"contact", "", "compose the step pictures so far into a contact sheet", &Run::contactCommand},
        // expectations
        {"expect", "WHAT ...", "check what the app did (see the expectations)", &Run::expect},
    };
    return table;
}

// Only the pointer to the line is kept, so `l` must live until the handler returns. It must hold
// at least one word, since words[0] is read unchecked. A handler reports a bad line by throwing,
// not by a result.
void Run::execute(const ScriptLine& l)
{
    m_line = &l;
    const std::string& c = l.words[0];
    for (const Command& command : commands())
        if (c == command.word)
            return (this->*command.handler)();
    malformed("unknown command " + c);
}

void Run::frameCommand()
{
    const auto& w = words();
    if (w.size() > 2)
        malformed("frame [N]: one number of frames at most, not " + m_line->rest(1));
    const int n = w.size() > 1 ? integer(w[1]) : 1;
    // Zero is accepted and runs nothing; it does not launch the app either, because launching
    // happens inside runFrame().
    if (n < 0)
        malformed("frame [N]: N is a number of frames, 0 or more, not " + w[1]);
    if (n > kMaxFramesPerCommand)
        malformed(fmt::format("frame: at most {:.0f} frames at once, not {}", kMaxFramesPerCommand, w[1]));
    for (int i = 0; i < n; ++i)
        runFrame();
}

void Run::waitCommand()
{
    if (words().size() > 1 && words()[1] == "until")
        return waitUntil();
    need(2);
    const double s = number(words()[1]);
    checkWaitBound(s, words()[1]);
    double passed = 0;
    ensureLaunched();
    // Whole frames are run until their sum reaches s, so the wait rounds up: at dt 1/60, 0.11
    // seconds takes seven frames. The epsilon absorbs rounding in the sum, so that 0.1 seconds
    // ends after six frames and not a seventh. Zero or a negative number runs no frame, though the
    // app is still launched.
    while (passed + eng::Scheduler::kTimeEpsilon < s) {
        runFrame();
        passed += m_dt;
    }
}

// Limits a wait by the frames it would take, so the longest wait in seconds grows and shrinks with
// m_dt. The comparison is negated so that a NaN, which compares false with everything, is refused
// as well.
void Run::checkWaitBound(double seconds, const std::string& word) const
{
    if (!(seconds / m_dt <= kMaxFramesPerCommand))
        malformed(fmt::format("wait: at most {:.0f} frames at once ({:g} seconds at dt {:g}), not {}", kMaxFramesPerCommand,
                              kMaxFramesPerCommand * m_dt, m_dt, word));
}

void Run::waitUntil()
{
    // `wait until CONDITION [at most SECONDS]`: the condition is an expectation without its
    // `expect`, checked now and after every frame; the last three words, when they are
    // `at most N`, are always the bound.
    const ScriptLine& line = *m_line;
    const auto& w = line.words;
    const std::size_t n = w.size();
    const bool bounded = n >= 6 && w[n - 3] == "at" && w[n - 2] == "most";
    // A condition needs at least two words. `wait until state Menu at most 5` has seven words and
    // passes; `wait until Menu at most 5` has six and is malformed, because the bound leaves just
    // one word for the condition.
    if (n < 4 || (bounded && n < 7))
        malformed("wait until CONDITION [at most SECONDS] (CONDITION as after expect: state NAME, shown TARGET, ...)");
    const double bound = bounded ? positive(w[n - 1]) : kDefaultWaitUntilSeconds;
    checkWaitBound(bound, w[n - 1]);
    // The condition is cut out of the raw line at the recorded word starts, not joined from the
    // split words, so its spelling and inner spacing reach the splitter unchanged. In the bounded
    // form it ends where `at` begins.
    const std::size_t end = bounded ? line.starts[n - 3] : line.raw.size();
    const std::string condition = trimBlanks(line.raw.substr(line.starts[2], end - line.starts[2]));
    ScriptLine check;
    std::string error;
    splitScriptWords("expect " + condition, check, error);
    // The made-up line takes the number of the script line it came from.
    check.number = line.number;
    ensureLaunched();
    // m_line will point at the local `check`, which dies with this function. The destructor puts
    // the old pointer back on every way out, whether by return or by exception, so m_line is never
    // left dangling.
    struct Restore {
        const ScriptLine*& line;
        const ScriptLine* was;
        ~Restore() { line = was; }
    } restore{m_line, m_line};
    double passed = 0;
    while (true) {
        // expect() reads its words through m_line, so the made-up line is in place for the check
        // only; the script's own line is back before the next frame runs. The first check comes
        // before any frame, so a condition that already holds costs no frame time.
        m_line = &check;
        try {
            expect();
            return;
        } catch (const Failed& f) {
            // Only Failed is caught: a Malformed condition ends the wait at once instead of being
            // retried. The time is tested after a failed check, so the state after the last frame
            // is still examined. A bound of 0.05 at dt 1/60 allows three frames and four checks.
            if (passed + eng::Scheduler::kTimeEpsilon >= bound)
                failed(fmt::format("waited {:g} s until {}: {}", bound, condition, f.message));
        }
        m_line = &line;
        runFrame();
        passed += m_dt;
    }
}

// Stores an index, not a copy: effects recorded from now on sit at m_mark or later, and the
// earlier ones stay in the list.
void Run::markCommand()
{
    need(1);
    m_mark = m_effectsSeen.size();
}

void Run::screenshotCommand()
{
    need(2);
    ensureLaunched();
    std::string error;
    // The scene is drawn directly and not through runFrame(), so taking a picture does not iterate
    // the session or meet the frame budget test.
    m_session.scene().drawNow();
    // Missing folders are made, as --screenshot-at makes them.
    if (!makeParentFolders(words()[1], error) || !m_capture.screenshot(words()[1], error))
        malformed("screenshot: " + error);
}

// Like screenshotCommand(), it draws before it captures, but the picture goes to the StepPictures
// object, which keeps it under the given name for a later `contact`.
void Run::stepCommand()
{
    need(2);
    ensureLaunched();
    std::string error;
    m_session.scene().drawNow();
    if (!steps().take(m_capture, words()[1], error))
        malformed("step: " + error);
}

void Run::contactCommand()
{
    need(1);
    std::string error;
    if (!steps().contactSheet(error))
        malformed("contact: " + error);
}

// `n` counts the command word too, and the match is exact: need(1) means no arguments, and need(3)
// reports that the command takes 2. Handlers call it before indexing words, which are not
// bounds-checked.
void Run::need(std::size_t n) const
{
    if (m_line->words.size() != n)
        malformed(fmt::format("{} takes {} argument(s)", m_line->words[0], n - 1));
}

double Run::number(const std::string& word) const
{
    auto d = eng::parseNumber(word);
    if (!d)
        malformed("not a number: " + word);
    return *d;
}

double Run::positive(const std::string& word) const
{
    const double d = number(word);
    if (d <= 0)
        malformed("must be positive: " + word);
    return d;
}

// The word is parsed as a double first, and wholeInt() then decides whether it can be an int, so
// text that is no number and a number that is no int get different messages.
int Run::integer(const std::string& word) const
{
    const double d = number(word);
    const std::optional<int> i = eng::wholeInt(d);
    if (!i)
        malformed("not an integer: " + word);
    return *i;
}

// Reads words `at` to `at` + 2 without checking that they exist, so the caller must have settled
// the word count. After need(7), cameraCommand() takes words 1 to 3 as the position and 4 to 6 as
// the rotation.
eng::Vec3 Run::vec3(std::size_t at) const
{
    const auto& w = m_line->words;
    return {static_cast<float>(number(w[at])), static_cast<float>(number(w[at + 1])), static_cast<float>(number(w[at + 2]))};
}

// Made on first use by either `step` or `contact`, then kept for the whole run, so all steps share
// one folder and a relaunch does not drop the pictures taken before it.
StepPictures& Run::steps()
{
    if (!m_steps)
        m_steps = std::make_unique<StepPictures>(m_options.stepFolder.empty() ? m_capture.folder() / "steps"
                                                                              : std::filesystem::path(m_options.stepFolder));
    return *m_steps;
}

// Stamps the effect with the session's frame and time at the moment it is emitted. The list keeps
// the full time; only the trace rounds it, as in `12 0.200 log ready`.
void Run::record(std::string_view e)
{
    m_effectsSeen.push_back({m_session.frame(), m_session.time(), std::string(e)});
    if (m_options.trace)
        m_out << m_session.frame() << ' ' << fmt::format("{:.3f}", m_session.time()) << ' ' << e << '\n';
}

// Every handler that advances time comes through here, so the budget holds across commands. A
// budget of 0 means no limit; with 100, the call is refused once the session's frame count has
// reached 100.
void Run::runFrame()
{
    ensureLaunched();
    if (m_options.frameBudget && m_session.frame() >= m_options.frameBudget)
        malformed(fmt::format("the run is over its budget of {} frames", m_options.frameBudget));
    m_session.iterate(m_dt);
}

// The clock moves before the network is called, so whatever the network releases for this frame
// already meets the new time.
void Run::beforeFrame(const FrameTime& t)
{
    m_core.clock.advance(t.dt);
    m_network.beforeFrame(t.time, t.frame);
    m_capture.beforeFrame();
}

// The callback is optional, and it needs a host to be handed, so it is skipped when either is
// missing.
void Run::afterFrame(const FrameTime& t)
{
    m_network.afterFrame();
    if (m_options.afterFrame && m_session.host())
        m_options.afterFrame(*m_session.host(), t.frame);
}

} // namespace runner::scenario
