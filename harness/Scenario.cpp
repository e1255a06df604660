#include "harness/Scenario.h"

#include "app/core/GameManager.h"
#include "engine/core/Text.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/storage/MemoryStore.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Ui.h"
#include "platform/sim/SimArWorld.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/SimInput.h"
#include "platform/sim/SimSystem.h"
#include "platform/sim/SimVideo.h"
#include "platform/sim/SimCore.h"
#include "session/AppSession.h"
#include "session/Session.h"
#include "harness/CaptureKit.h"
#include "harness/Limits.h"
#include "harness/ContentProbe.h"
#include "session/DataRoot.h"
#include "harness/RecordingStore.h"
#include "harness/ScriptedNetwork.h"
#include "harness/Target.h"
#include "harness/Tour.h"
#include "session/VisionKit.h"
#if MV_HAVE_WINDOW
#include "platform/sdl/SdlRenderer.h"
#endif

#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <vector>

namespace runner {

namespace {

struct Line {
    int number = 0;
    std::string raw;
    std::vector<std::string> words;
    std::vector<std::size_t> starts; // offset of each word in raw

    // The raw text from word i on (patterns are taken as written).
    std::string rest(std::size_t i) const { return i < starts.size() ? raw.substr(starts[i]) : std::string(); }
};

struct Malformed {
    std::string message;
};
struct Failed {
    std::string message;
};

bool splitWords(const std::string& raw, Line& line, std::string& error)
{
    std::size_t i = 0;
    while (i < raw.size()) {
        while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t' || raw[i] == '\r'))
            ++i;
        if (i >= raw.size())
            break;
        line.starts.push_back(i);
        if (raw[i] == '"') {
            const std::size_t close = raw.find('"', i + 1);
            if (close == std::string::npos) {
                error = "unclosed quote";
                return false;
            }
            line.words.push_back(raw.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            std::size_t j = i;
            while (j < raw.size() && raw[j] != ' ' && raw[j] != '\t' && raw[j] != '\r')
                ++j;
            line.words.push_back(raw.substr(i, j - i));
            i = j;
        }
    }
    return true;
}

std::string trim(std::string s)
{
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

struct Recorded {
    std::uint64_t frame;
    double time;
    std::string text;
};

class Run final : private FrameHook {
public:
    Run(std::string name, const ScenarioOptions& options, std::ostream& out)
        : m_name(std::move(name)), m_options(options), m_out(out), m_store(m_core.store, m_core.effects),
          m_network(m_core.effects, options.contentUrl), m_capture(m_core.log, m_core.effects, options.render)
    {
        m_core.effects.setSink([this](std::string_view e) { record(e); });
        m_core.log.addListener([this](std::string_view line) { m_core.effects.emit("log " + std::string(line)); });
        m_scenePath = options.sceneOverride.empty() ? defaultScenePath() : options.sceneOverride;
        m_video.setAvailability([this](const std::string& location) { return videoAvailable(location); });
        m_session.addHook(*this);
    }

    ~Run() { m_session.quit(); }

    // One command of the script language: its word, what follows it (as the reference writes
    // it), one line of help, and the member that runs it with m_line set. The parser looks
    // commands up here, and docs/scenarios.md is checked against this list, so a command is
    // added in one place: a row here and its handler below.
    struct Command {
        const char* word;
        const char* arguments;
        const char* help;
        void (Run::*handler)();
    };

    static const std::vector<Command>& commands()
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
            {"wait", "SECONDS", "run frames until SECONDS of frame time have passed", &Run::waitCommand},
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

    void execute(const Line& l)
    {
        m_line = &l;
        const std::string& c = l.words[0];
        for (const Command& command : commands())
            if (c == command.word)
                return (this->*command.handler)();
        malformed("unknown command " + c);
    }

    void finish() { m_session.quit(); }

private:
    // ---- commands (in the order of the table) -----------------------------------------

    const std::vector<std::string>& words() const { return m_line->words; }

    void sceneCommand()
    {
        need(2);
        if (m_session.hasApp())
            malformed("scene comes before launch");
        m_scenePath = resolvePath(words()[1]);
    }

    void platformCommand()
    {
        const auto& w = words();
        need(2);
        if (m_session.hasApp())
            malformed("platform comes before launch");
        if (w[1] == "android")
            m_core.input.setPlatform(eng::RuntimePlatform::Android);
        else if (w[1] == "desktop")
            m_core.input.setPlatform(eng::RuntimePlatform::Desktop);
        else
            malformed("platform is android or desktop");
    }

    void screenCommand()
    {
        need(3);
        if (m_session.hasApp())
            malformed("screen comes before launch");
        const int w = integer(words()[1]), h = integer(words()[2]);
        if (std::string why = screenSizeError(w, h); !why.empty())
            malformed(why);
        m_width = w;
        m_height = h;
    }

    void dtCommand()
    {
        need(2);
        const double dt = positive(words()[1]);
        if (dt < kMinFrameSeconds || dt > kMaxFrameSeconds)
            malformed(fmt::format("dt: a frame lasts from {} to {} seconds, not {}", kMinFrameSeconds, kMaxFrameSeconds, words()[1]));
        m_dt = dt;
    }

    void clockCommand()
    {
        const auto& w = words();
        if (w.size() != 2 && w.size() != 3)
            malformed("clock UTC [OFFSET]");
        auto utc = eng::parseIsoUtc(w[1]);
        if (!utc)
            malformed("not an ISO 8601 UTC time: " + w[1]);
        int offset = m_core.clock.localOffsetMinutes();
        if (w.size() == 3) {
            auto o = eng::parseUtcOffset(w[2]);
            if (!o)
                malformed("not a UTC offset: " + w[2]);
            offset = *o;
        }
        m_core.clock.set(*utc, offset);
    }

    void storeCommand()
    {
        const auto& w = words();
        if (w.size() == 2 && w[1] == "clear") {
            m_core.store.clear();
            return;
        }
        need(3);
        m_core.store.setInt(w[1], integer(w[2]));
    }

    void networkCommand()
    {
        const auto& w = words();
        need(2);
        if (w[1] != "on" && w[1] != "off")
            malformed("network on or off");
        m_core.system.setNetwork(w[1] == "on");
    }

    void contentCommand()
    {
        const auto& w = words();
        if (w.size() < 2)
            malformed("content PATH STATUS [BODY...], content PATH delay SECONDS, content down or content up");
        if (std::string error = m_network.command(w, m_line->rest(3)); !error.empty())
            malformed(error);
    }

    void videosCommand()
    {
        const auto& w = words();
        need(3);
        const double seconds = number(w[2]);
        if (seconds < 0 || !std::isfinite(seconds))
            malformed("videos: not a number of seconds: " + w[2]);
        if (w[1] == "prepare")
            m_video.setPrepareSeconds(seconds);
        else if (w[1] == "length")
            m_video.setLengthSeconds(seconds);
        else
            malformed("videos prepare SECONDS or videos length SECONDS");
    }

    void launchCommand()
    {
        need(1);
        if (m_session.hasApp())
            malformed("the app is launched already");
        launch();
    }

    void relaunchCommand()
    {
        need(1);
        m_session.quit();
        m_network.appClosed();
        launch();
    }

    void frameCommand()
    {
        const auto& w = words();
        const int n = w.size() > 1 ? integer(w[1]) : 1;
        if (w.size() > 2 || n < 0)
            malformed("frame [N]");
        if (n > kMaxFramesPerCommand)
            malformed(fmt::format("frame: at most {:.0f} frames at once, not {}", kMaxFramesPerCommand, w[1]));
        for (int i = 0; i < n; ++i)
            runFrame();
    }

    void waitCommand()
    {
        need(2);
        const double s = number(words()[1]);
        if (!(s / m_dt <= kMaxFramesPerCommand))
            malformed(fmt::format("wait: at most {:.0f} frames at once ({:g} seconds at dt {:g}), not {}", kMaxFramesPerCommand,
                                  kMaxFramesPerCommand * m_dt, m_dt, words()[1]));
        double passed = 0;
        ensureLaunched();
        while (passed + eng::Scheduler::kTimeEpsilon < s) {
            runFrame();
            passed += m_dt;
        }
    }

    void pressCommand()
    {
        ensureLaunched();
        m_core.input.press(point(1));
    }

    void moveCommand()
    {
        need(3);
        m_core.input.move({static_cast<float>(number(words()[1])), static_cast<float>(number(words()[2]))});
    }

    void releaseCommand()
    {
        need(1);
        m_core.input.release();
    }

    void tapCommand()
    {
        ensureLaunched();
        m_core.input.press(point(1));
        runFrame();
        m_core.input.release();
        runFrame();
    }

    void dragCommand()
    {
        need(3);
        ensureLaunched();
        auto* bar = component<eng::Scrollbar>(words()[1]);
        const double to = number(words()[2]);
        m_core.input.press(bar->pointOf(bar->value));
        runFrame();
        m_core.input.move(bar->pointOf(static_cast<float>(to)));
        runFrame();
        m_core.input.release();
        runFrame();
    }

    void clickCommand()
    {
        need(2);
        ensureLaunched();
        m_session.scene().eventSystem().queueClick(*component<eng::Button>(words()[1]));
        runFrame();
    }

    void backCommand()
    {
        const auto& w = words();
        need(2);
        if (w[1] != "down" && w[1] != "up")
            malformed("back down or back up");
        m_core.input.setBack(w[1] == "down");
    }

    void cameraCommand()
    {
        need(7);
        m_session.ar().setCamera(vec3(1), vec3(4));
    }

    void planeCommand()
    {
        const auto& w = words();
        if (w.size() == 3 && w[2] == "removed") {
            m_session.ar().removePlane(integer(w[1]));
            return;
        }
        need(7);
        m_session.ar().setPlane(integer(w[1]), vec3(2), {static_cast<float>(positive(w[5])), static_cast<float>(positive(w[6]))});
    }

    void callCommand() { call(); }

    void setCommand()
    {
        need(3);
        set(words()[1], words()[2]);
    }

    void showCommand()
    {
        need(2);
        sceneObject(words()[1])->setShown(words()[0] == "show");
    }

    void markCommand()
    {
        need(1);
        m_mark = m_effectsSeen.size();
    }

    void screenshotCommand()
    {
        need(2);
        ensureLaunched();
        std::string error;
        m_session.scene().drawNow();
        if (!m_capture.screenshot(words()[1], error))
            malformed("screenshot: " + error);
    }

    void stepCommand()
    {
        need(2);
        ensureLaunched();
        std::string error;
        m_session.scene().drawNow();
        if (!steps().take(m_capture, words()[1], error))
            malformed("step: " + error);
    }

    void contactCommand()
    {
        need(1);
        std::string error;
        if (!steps().contactSheet(error))
            malformed("contact: " + error);
    }

    // ---- helpers ----------------------------------------------------------------------

    [[noreturn]] void malformed(const std::string& why) const { throw Malformed{why}; }
    [[noreturn]] void failed(const std::string& why) const { throw Failed{why}; }

    void need(std::size_t n) const
    {
        if (m_line->words.size() != n)
            malformed(fmt::format("{} takes {} argument(s)", m_line->words[0], n - 1));
    }

    double number(const std::string& word) const
    {
        auto d = eng::parseNumber(word);
        if (!d)
            malformed("not a number: " + word);
        return *d;
    }

    double positive(const std::string& word) const
    {
        const double d = number(word);
        if (d <= 0)
            malformed("must be positive: " + word);
        return d;
    }

    int integer(const std::string& word) const
    {
        const double d = number(word);
        if (d != std::floor(d) || std::fabs(d) > 2147483647.0)
            malformed("not an integer: " + word);
        return static_cast<int>(d);
    }

    void arCommand()
    {
        need(2);
        const auto& w = m_line->words;
        if (m_session.hasApp())
            malformed("ar comes before launch");
        if (w[1] != "vision" && w[1] != "oracle")
            malformed("ar oracle or ar vision");
        std::string error;
        if (w[1] == "vision" && !visionKit(error))
            malformed(error);
        m_vision = w[1] == "vision";
    }

    void cameraFileCommand()
    {
        need(2);
        if (m_session.hasApp())
            malformed("camera-file comes before launch");
        std::string error;
        VisionKit* kit = visionKit(error);
        if (!kit)
            malformed(error);
        const std::filesystem::path file(words()[1]);
        m_cameraFile = (file.is_absolute() ? file : std::filesystem::path(m_name).parent_path() / file).lexically_normal().string();
        // The clip is read once here, so that a bad one is named on its own line.
        if (!kit->clipReadable(m_cameraFile, error))
            malformed("camera-file: " + error);
        m_vision = true;
    }

    void imageCommand()
    {
        const auto& w = m_line->words;
        if (m_vision)
            malformed("image: with ar vision the tracker finds the images (ar oracle takes image commands)");
        if (w.size() == 3 && w[2] == "removed") {
            m_session.ar().removeImage(w[1]);
            return;
        }
        if (w.size() != 3 && w.size() != 6 && w.size() != 9)
            malformed("image NAME tracking|limited|none [X Y Z [RX RY RZ]] or image NAME removed");
        eng::TrackingState state;
        if (w[2] == "tracking")
            state = eng::TrackingState::Tracking;
        else if (w[2] == "limited")
            state = eng::TrackingState::Limited;
        else if (w[2] == "none")
            state = eng::TrackingState::None;
        else
            malformed("tracking, limited, none or removed: " + w[2]);
        std::optional<eng::Vec3> position;
        std::optional<eng::Quat> rotation;
        if (w.size() >= 6)
            position = vec3(3);
        if (w.size() == 9)
            rotation = eng::Quat::euler(vec3(6));
        m_session.ar().setImage(w[1], state, position, rotation);
    }

    eng::Vec3 vec3(std::size_t at) const
    {
        const auto& w = m_line->words;
        return {static_cast<float>(number(w[at])), static_cast<float>(number(w[at + 1])), static_cast<float>(number(w[at + 2]))};
    }

    // The step pictures go where the options say, else into the run's temporary folder.
    StepPictures& steps()
    {
        if (!m_steps)
            m_steps = std::make_unique<StepPictures>(m_options.stepFolder.empty() ? m_capture.folder() / "steps"
                                                                                  : std::filesystem::path(m_options.stepFolder));
        return *m_steps;
    }

    std::string resolvePath(const std::string& p) const
    {
        if (std::filesystem::exists(p))
            return p;
        const auto beside = std::filesystem::path(m_name).parent_path() / p;
        if (std::filesystem::exists(beside))
            return beside.string();
        return (dataRoot() / p).string();
    }

    void record(std::string_view e)
    {
        m_effectsSeen.push_back({m_session.frame(), m_session.time(), std::string(e)});
        if (m_options.trace)
            m_out << m_session.frame() << ' ' << fmt::format("{:.3f}", m_session.time()) << ' ' << e << '\n';
    }

    // A simulated video's source can play: files always (the simulation reads none), an
    // address while the network is on, and one on the content server only if it answers 200.
    bool videoAvailable(const std::string& location) const
    {
        if (location.rfind("http://", 0) != 0 && location.rfind("https://", 0) != 0)
            return true;
        if (!m_core.system.networkReachable())
            return false;
        const std::string base = m_session.hasApp() ? m_session.scene().services().contentBaseUrl : std::string();
        if (base.empty() || location.compare(0, base.size(), base) != 0)
            return true;
        return answersOk(m_network.realContentBase(), location.substr(base.size()));
    }

    void launch()
    {
        eng::Services s = m_core.services();
        s.store = &m_store;
        s.video = &m_video;
        s.screenWidth = m_width;
        s.screenHeight = m_height;
        if (std::string error = m_network.prepare(s); !error.empty())
            malformed(error);
        m_capture.attach(s, m_width, m_height);
        if (eng::LoadResult r = m_session.load(s, m_scenePath); !r.ok)
            malformed(r.error);
        m_visionAr.reset();
        if (m_vision) {
            std::string error;
            VisionKit* kit = visionKit(error);
            if (!kit)
                malformed(error);
            const std::string assetRoot = std::filesystem::path(m_scenePath).parent_path().string();
            if (!m_cameraFile.empty()) {
                CameraRequest r;
                r.clip = m_cameraFile;
                r.inStep = true;
                r.fromClipTags = true;
                r.now = [this] { return m_session.time(); };
                auto camera = kit->openCamera(r, error);
                if (!camera)
                    malformed("camera-file: " + error);
                // Pictures of the screen show the clip behind the content, as the window does.
                const bool captured = m_capture.renderer() != nullptr;
                m_visionAr = kit->cameraTracker(m_session.scene(), assetRoot, std::move(camera), true, captured, error);
#if MV_HAVE_WINDOW
                if (m_visionAr && captured)
                    m_capture.renderer()->setCameraBackground(m_visionAr->backdrop());
#endif
            } else {
                m_visionAr = kit->roomTracker(m_session.scene(), assetRoot, true, error);
            }
            if (!m_visionAr)
                malformed("ar vision: " + error);
            m_visionAr->attach(m_session.scene());
        }
        m_session.start();
    }

    void ensureLaunched()
    {
        if (!m_session.hasApp())
            launch();
    }

    void runFrame()
    {
        ensureLaunched();
        if (m_options.frameBudget && m_session.frame() >= m_options.frameBudget)
            malformed(fmt::format("the run is over its budget of {} frames", m_options.frameBudget));
        m_session.iterate(m_dt);
    }

    // The simulated world's part of every frame: its clock, the content server's answers
    // released at their virtual time, background work finished before the frame.
    void beforeFrame(const FrameTime& t) override
    {
        m_core.clock.advance(t.dt);
        m_network.beforeFrame(t.time, t.frame);
        m_capture.beforeFrame();
    }

    void afterFrame(const FrameTime& t) override
    {
        m_network.afterFrame();
        if (m_options.afterFrame && m_session.host())
            m_options.afterFrame(*m_session.host(), t.frame);
    }

    Resolved resolve(const std::string& target)
    {
        ensureLaunched();
        Resolved r = resolveTarget(*m_session.app(), target);
        if (!r.ok())
            malformed(target + ": " + r.error);
        return r;
    }

    eng::SceneObject* sceneObject(const std::string& target)
    {
        Resolved r = resolve(target);
        eng::SceneObject* o = r.sceneObject();
        if (!o)
            malformed(target + " is not a scene object");
        return o;
    }

    template <class T>
    T* component(const std::string& target)
    {
        Resolved r = resolve(target);
        eng::Object* o = r.target();
        T* c = o ? dynamic_cast<T*>(o->as(T::staticClass())) : nullptr;
        if (!c)
            malformed(target + " has no " + T::staticClass().name());
        return c;
    }

    eng::Vec2 point(std::size_t at)
    {
        const auto& w = m_line->words;
        if (w.size() == at + 2)
            return {static_cast<float>(number(w[at])), static_cast<float>(number(w[at + 1]))};
        if (w.size() != at + 1)
            malformed(w[0] + " X Y or " + w[0] + " TARGET");
        eng::SceneObject* o = sceneObject(w[at]);
        if (!o->uiRect())
            malformed(w[at] + " is not a UI element");
        return o->uiRect()->screenRect().center();
    }

    // A word as a value for a place of `type`: a literal of that type, else another target.
    eng::Value valueFor(const eng::TypeInfo* type, const std::string& word)
    {
        if (type)
            if (auto v = type->parse(word))
                return *v;
        if (type && !type->referenceClass() && word == "none")
            return eng::Value::none();
        Resolved other = resolve(word);
        if (type && type->referenceClass())
            return eng::Value::ofRef(other.target());
        return other.read();
    }

    void call()
    {
        const auto& w = m_line->words;
        if (w.size() < 2)
            malformed("call TARGET.OPERATION [ARGS...]");
        const std::size_t dot = w[1].rfind('.');
        if (dot == std::string::npos)
            malformed("call TARGET.OPERATION [ARGS...]");
        const std::string opName = w[1].substr(dot + 1);
        Resolved r = resolve(w[1].substr(0, dot));
        eng::Object* o = r.target();
        if (!o)
            malformed(w[1].substr(0, dot) + " is empty");
        const eng::OpInfo* op = o->classInfo().findOp(opName);
        if (!op)
            if (eng::SceneObject* so = r.sceneObject(); so && so != o) {
                op = so->classInfo().findOp(opName);
                if (op)
                    o = so;
            }
        if (!op)
            malformed(o->classInfo().name() + " has no operation " + opName);
        if (w.size() - 2 != op->params.size())
            malformed(fmt::format("{} takes {} argument(s)", opName, op->params.size()));
        std::vector<eng::Value> args;
        for (std::size_t i = 0; i < op->params.size(); ++i)
            args.push_back(valueFor(op->params[i], w[i + 2]));
        std::string error;
        if (!op->call(*o, args, error))
            malformed(opName + ": " + error);
    }

    void set(const std::string& target, const std::string& word)
    {
        Resolved r = resolve(target);
        if (!r.ref)
            malformed(target + " is not a value");
        eng::Value v = valueFor(r.ref.type, word);
        std::string error;
        if (!r.ref.type->assign(r.ref.ptr, v, error))
            malformed(target + ": " + error);
        if (r.ref.commit)
            r.ref.commit();
    }

    // ---- expectations -----------------------------------------------------------------

    std::vector<const Recorded*> window() const
    {
        std::vector<const Recorded*> out;
        for (std::size_t i = m_mark; i < m_effectsSeen.size(); ++i)
            out.push_back(&m_effectsSeen[i]);
        return out;
    }

    std::size_t countMatching(const std::string& pattern) const
    {
        std::size_t n = 0;
        for (const Recorded* r : window())
            n += globMatch(pattern, r->text);
        return n;
    }

    static bool sameNumber(double a, double b) { return static_cast<float>(a) == static_cast<float>(b) || a == b; }

    static bool near(const eng::Value& a, const eng::Value& b, double tol, bool angles)
    {
        auto close = [&](double x, double y) {
            double d = std::fabs(x - y);
            if (angles) {
                d = std::fmod(d, 360.0);
                d = std::min(d, 360.0 - d);
            }
            return d <= tol + 1e-9;
        };
        if (a.kind == eng::Value::Kind::Number && b.kind == eng::Value::Kind::Number)
            return close(a.number, b.number);
        if (a.kind == eng::Value::Kind::Vector && b.kind == eng::Value::Kind::Vector && a.vec.size() == b.vec.size()) {
            for (std::size_t i = 0; i < a.vec.size(); ++i)
                if (!close(a.vec[i], b.vec[i]))
                    return false;
            return true;
        }
        return false;
    }

    static bool equal(const eng::Value& a, const eng::Value& b)
    {
        using K = eng::Value::Kind;
        if (a.kind == K::Vector && b.kind == K::Vector && a.vec.size() == b.vec.size()) {
            const bool colour = a.isColor || b.isColor;
            for (std::size_t i = 0; i < a.vec.size(); ++i)
                if (colour ? std::fabs(a.vec[i] - b.vec[i]) > 1.0 / 255 + 1e-6 : !sameNumber(a.vec[i], b.vec[i]))
                    return false;
            return true;
        }
        if (a.kind != b.kind)
            return false;
        switch (a.kind) {
        case K::None: return true;
        case K::Bool: return a.boolean == b.boolean;
        case K::Number: return sameNumber(a.number, b.number);
        case K::Text: return a.text == b.text;
        case K::Reference: return a.ref == b.ref;
        default: return false;
        }
    }

    static eng::Object* identity(eng::Object* o)
    {
        // A component and its object stand for the same thing in comparisons.
        if (!o)
            return nullptr;
        if (auto* so = o->as(eng::SceneObject::staticClass()))
            if (dynamic_cast<eng::Component*>(o) || dynamic_cast<eng::SceneObject*>(o))
                return so;
        return o;
    }

    void expectValue()
    {
        const auto& w = m_line->words;
        const bool approx = w[2] == "~";
        if (w.size() != 4 && !(approx && w.size() == 5))
            malformed("expect TARGET = VALUE or expect TARGET ~ VALUE [TOL]");
        Resolved r = resolve(w[1]);
        const eng::TypeInfo* type = r.ref ? r.ref.type : nullptr;
        const eng::Value got = r.read();
        if (!type || type->referenceClass()) {
            eng::Object* want = w[3] == "none" ? nullptr : resolve(w[3]).target();
            if (identity(r.target()) != identity(want))
                failed(fmt::format("expected {} = {}, got {}", w[1], w[3], eng::describe(got)));
            return;
        }
        const eng::Value want = valueFor(type, w[3]);
        if (approx) {
            const double tol = w.size() == 5 ? number(w[4]) : 0.001;
            if (!near(got, want, tol, type->isAngles()))
                failed(fmt::format("expected {} ~ {}, got {}", w[1], eng::describe(want), eng::describe(got)));
        } else if (!equal(got, want)) {
            failed(fmt::format("expected {} = {}, got {}", w[1], eng::describe(want), eng::describe(got)));
        }
    }

public:
    // The kinds of `expect`, as the commands: the word after `expect`, what follows it, help.
    // `expect TARGET = VALUE` and `expect TARGET ~ VALUE [TOL]` are the last row: any other
    // word in that place is a target.
    static const std::vector<Command>& expectations()
    {
        static const std::vector<Command> table = {
            {"state", "NAME", "the current screen state is NAME (or none)", &Run::expectState},
            {"shown", "TARGET", "the object's own shown flag is set", &Run::expectShown},
            {"hidden", "TARGET", "the object's own shown flag is clear", &Run::expectShown},
            {"store", "KEY VALUE", "the persistent store holds VALUE under KEY (none: absent)", &Run::expectStore},
            {"order", "PATTERN ; PATTERN [; ...]", "effects matching the patterns came in this order since the mark",
             &Run::expectOrder},
            {"effect", "PATTERN", "an effect matching PATTERN came since the mark", &Run::expectEffect},
            {"effects", "N PATTERN", "exactly N such effects came since the mark", &Run::expectEffects},
            {"log", "TEXT", "a log line matching TEXT came since the mark", &Run::expectLog},
            {"no", "effect PATTERN | log TEXT", "no such effect or log line came since the mark", &Run::expectNo},
            {"TARGET", "= VALUE | ~ VALUE [TOL]", "the value equals VALUE, or is within TOL (0.001) of it", &Run::expectValue},
        };
        return table;
    }

private:
    void expect()
    {
        const auto& w = m_line->words;
        if (w.size() < 3)
            malformed("expect what?");
        ensureLaunched();
        for (const Command& kind : expectations())
            if (w[1] == kind.word)
                return (this->*kind.handler)();
        expectValueOrUnknown();
    }

    // A line that is not the form its first word names may still compare a target so named.
    void expectValueOrUnknown()
    {
        const auto& w = m_line->words;
        if (w.size() >= 4 && (w[2] == "=" || w[2] == "~"))
            return expectValue();
        malformed("unknown expectation " + w[1]);
    }

    void expectState()
    {
        const auto& w = m_line->words;
        need(3);
        auto* core = m_session.host()->CurrentCore();
        const std::string got = core ? core->classInfo().name() : "none";
        if (got != w[2])
            failed(fmt::format("expected state {}, got {}", w[2], got));
    }

    void expectShown()
    {
        const auto& w = m_line->words;
        if (w.size() != 3)
            return expectValueOrUnknown();
        eng::SceneObject* o = sceneObject(w[2]);
        if (o->isShown() != (w[1] == "shown"))
            failed(fmt::format("expected {} {}, got {}", w[1], w[2], o->isShown() ? "shown" : "hidden"));
    }

    void expectStore()
    {
        const auto& w = m_line->words;
        need(4);
        auto v = m_core.store.find(w[2]);
        const std::string got = v ? std::to_string(*v) : "none";
        const std::string want = w[3] == "none" ? "none" : std::to_string(integer(w[3]));
        if (got != want)
            failed(fmt::format("expected store {} {}, got {}", w[2], want, got));
    }

    void expectOrder()
    {
        std::vector<std::string> patterns;
        std::string rest = m_line->rest(2);
        std::size_t start = 0;
        while (true) {
            const std::size_t semi = rest.find(';', start);
            patterns.push_back(trim(rest.substr(start, semi == std::string::npos ? std::string::npos : semi - start)));
            if (semi == std::string::npos)
                break;
            start = semi + 1;
        }
        const auto win = window();
        std::size_t at = 0;
        for (const std::string& p : patterns) {
            while (at < win.size() && !globMatch(p, win[at]->text))
                ++at;
            if (at == win.size())
                failed(fmt::format("expected order {}, got no \"{}\" after the ones before it{}", rest, p, lastEffects()));
            ++at;
        }
    }

    void expectEffect()
    {
        const std::string p = trim(m_line->rest(2));
        if (countMatching(p) == 0)
            failed(fmt::format("expected effect {}, got none{}", p, lastEffects()));
    }

    void expectEffects()
    {
        const auto& w = m_line->words;
        if (w.size() < 4)
            malformed("expect effects N PATTERN");
        const int n = integer(w[2]);
        const std::string p = trim(m_line->rest(3));
        const std::size_t got = countMatching(p);
        if (got != static_cast<std::size_t>(n))
            failed(fmt::format("expected effects {} {}, got {}{}", n, p, got, lastEffects()));
    }

    void expectLog()
    {
        const std::string p = "log " + trim(m_line->rest(2));
        if (countMatching(p) == 0)
            failed(fmt::format("expected {}, got none{}", p, lastEffects()));
    }

    void expectNo()
    {
        const auto& w = m_line->words;
        if (w.size() < 4 || (w[2] != "effect" && w[2] != "log"))
            return expectValueOrUnknown();
        const std::string p = (w[2] == "log" ? "log " : "") + trim(m_line->rest(3));
        if (std::size_t got = countMatching(p))
            failed(fmt::format("expected no effect {}, got {}", p, got));
    }

    std::string lastEffects() const
    {
        const auto win = window();
        if (win.empty())
            return " (no effects since the mark)";
        std::string s = " (effects since the mark:";
        const std::size_t from = win.size() > 12 ? win.size() - 12 : 0;
        if (from > 0)
            s += " ...";
        for (std::size_t i = from; i < win.size(); ++i)
            s += " [" + win[i]->text + "]";
        return s + ")";
    }

    std::string m_name;
    const ScenarioOptions& m_options;
    std::ostream& m_out;
    sim::SimCore m_core; // the simulated device: log, effects, store, clock, input, system
    RecordingStore m_store;
    ScriptedNetwork m_network;
    CaptureKit m_capture;
    std::unique_ptr<StepPictures> m_steps; // made by the first step
    bool m_vision = false; // image tracking from the tracker looking at the room
    std::string m_cameraFile; // ... or at this clip
    std::unique_ptr<ImageTracker> m_visionAr;
    sim::SimVideoService m_video; // outlives the app's players
    std::string m_scenePath;
    int m_width = 1080, m_height = 2340;
    double m_dt = 1.0 / 60.0;
    std::vector<Recorded> m_effectsSeen;
    std::size_t m_mark = 0;
    const Line* m_line = nullptr;
    Session m_session; // last: the app goes first
};

std::vector<ScenarioWord> listOf(const std::vector<Run::Command>& table)
{
    std::vector<ScenarioWord> out;
    for (const Run::Command& c : table)
        out.push_back({c.word, c.arguments, c.help});
    return out;
}

} // namespace

std::vector<ScenarioWord> scenarioCommands() { return listOf(Run::commands()); }
std::vector<ScenarioWord> scenarioExpectations() { return listOf(Run::expectations()); }

namespace {

// Runs the script as it reads it, so that memory does not grow with its length. A first
// pass only checks that every line splits into words, so that a script malformed anywhere
// still runs nothing, as before.
int runScenarioStream(std::istream& in, const std::string& name, const ScenarioOptions& options, std::ostream& out, std::ostream& err)
{
    std::string raw;
    auto nextLine = [&](Line& l, int& number, std::string& error) {
        while (std::getline(in, raw)) {
            ++number;
            l = Line{};
            l.number = number;
            l.raw = raw;
            if (!splitWords(raw, l, error))
                return true;
            if (!l.words.empty() && trim(raw).front() != '#')
                return true;
        }
        return false;
    };
    Line l;
    int number = 0;
    std::string error;
    while (nextLine(l, number, error))
        if (!error.empty()) {
            err << eng::escapeControls(name) << ':' << l.number << ": " << eng::escapeControls(error) << '\n';
            return 2;
        }
    in.clear();
    if (!in.seekg(0)) {
        err << eng::escapeControls(name) << ": cannot read the scenario a second time\n";
        return 2;
    }
    number = 0;
    Run run(name, options, out);
    while (nextLine(l, number, error)) {
        try {
            run.execute(l);
        } catch (const Malformed& m) {
            err << eng::escapeControls(name) << ':' << l.number << ": " << eng::escapeControls(m.message) << '\n';
            return 2;
        } catch (const Failed& f) {
            err << eng::escapeControls(name) << ':' << l.number << ": " << eng::escapeControls(f.message) << '\n';
            return 1;
        }
    }
    run.finish();
    return 0;
}

} // namespace

int runScenarioText(const std::string& text, const std::string& name, const ScenarioOptions& options, std::ostream& out, std::ostream& err)
{
    std::istringstream in(text);
    return runScenarioStream(in, name, options, out, err);
}

int runScenarioFile(const std::string& file, const ScenarioOptions& options, std::ostream& out, std::ostream& err)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        err << eng::escapeControls(file) << ": cannot read the scenario\n";
        return 2;
    }
    // A pipe cannot be read twice: held in memory, as a whole.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        std::ostringstream ss;
        ss << in.rdbuf();
        return runScenarioText(ss.str(), file, options, out, err);
    }
    return runScenarioStream(in, file, options, out, err);
}

} // namespace runner
