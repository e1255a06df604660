#pragma once
// One run of a scenario script: the simulated device, the app's session on it, and a
// handler for each command of the script language (the table in ScenarioRun.cpp). The
// handlers are spread over files by what they touch: set-up and launch (ScenarioSetup.cpp),
// input and the AR world (ScenarioInput.cpp), direct access to targets (ScenarioAccess.cpp),
// expectations (ScenarioExpect.cpp). Internal to the scenario runner; main thread only.
#include "harness/CaptureKit.h"
#include "harness/RecordingStore.h"
#include "harness/Scenario.h"
#include "harness/ScriptWords.h"
#include "harness/ScriptedNetwork.h"
#include "harness/Target.h"
#include "harness/Tour.h"
#include "platform/desktop/FolderAssets.h"
#include "platform/sim/SimCore.h"
#include "platform/sim/SimVideo.h"
#include "session/Session.h"
#include "session/VisionKit.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace runner::scenario {

// A line that is not the language (exit 2), and an expectation that does not hold (exit 1).
struct Malformed {
    std::string message;
};
struct Failed {
    std::string message;
};

// An effect as the run saw it, for the expectations.
struct Recorded {
    std::uint64_t frame;
    double time;
    std::string text;
};

class Run final : private FrameHook {
public:
    Run(std::string name, const ScenarioOptions& options, std::ostream& out);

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
    static const std::vector<Command>& commands();
    void execute(const ScriptLine& l);

    void finish() { m_session.quit(); }

private:
    // ---- commands (in the order of the table) -----------------------------------------

    const std::vector<std::string>& words() const { return m_line->words; }

    void sceneCommand();
    void platformCommand();
    void screenCommand();
    void dtCommand();
    void clockCommand();
    void storeCommand();
    void networkCommand();
    void contentCommand();
    void videosCommand();
    void launchCommand();
    void relaunchCommand();
    void frameCommand();
    void waitCommand();
    void pressCommand();
    void moveCommand();
    void releaseCommand();
    void tapCommand();
    void dragCommand();
    void clickCommand();
    void backCommand();
    void cameraCommand();
    void planeCommand();

    void callCommand() { call(); }

    void setCommand();
    void showCommand();
    void waitUntil();
    void checkWaitBound(double seconds, const std::string& word) const;
    void markCommand();
    void screenshotCommand();
    void stepCommand();
    void contactCommand();

    // ---- helpers ----------------------------------------------------------------------

    [[noreturn]] void malformed(const std::string& why) const { throw Malformed{why}; }
    [[noreturn]] void failed(const std::string& why) const { throw Failed{why}; }

    void need(std::size_t n) const;
    double number(const std::string& word) const;
    double positive(const std::string& word) const;
    int integer(const std::string& word) const;
    void arCommand();
    void cameraFileCommand();
    void imageCommand();
    eng::Vec3 vec3(std::size_t at) const;

    // The step pictures go where the options say, else into the run's temporary folder.
    StepPictures& steps();
    std::string resolvePath(const std::string& p) const;
    void record(std::string_view e);

    // A simulated video's source can play: files always (the simulation reads none), an
    // address while the network is on, and one on the content server only if it answers 200.
    bool videoAvailable(const std::string& location) const;
    void launch();
    void ensureLaunched();
    void runFrame();

    // The simulated world's part of every frame: its clock, the content server's answers
    // released at their virtual time, background work finished before the frame.
    void beforeFrame(const FrameTime& t) override;
    void afterFrame(const FrameTime& t) override;
    Resolved resolve(const std::string& target);
    eng::SceneObject* sceneObject(const std::string& target);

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

    eng::Vec2 point(std::size_t at);

    // A word as a value for a place of `type`: a literal of that type, else another target.
    eng::Value valueFor(const eng::TypeInfo* type, const std::string& word);
    void call();
    void set(const std::string& target, const std::string& word);

    // ---- expectations -----------------------------------------------------------------

    std::vector<const Recorded*> window() const;
    std::size_t countMatching(const std::string& pattern) const;

    static bool sameNumber(double a, double b) { return static_cast<float>(a) == static_cast<float>(b) || a == b; }

    static bool near(const eng::Value& a, const eng::Value& b, double tol, bool angles);
    static bool equal(const eng::Value& a, const eng::Value& b);
    static eng::Object* identity(eng::Object* o);
    void expectValue();

public:
    // The kinds of `expect`, as the commands: the word after `expect`, what follows it, help.
    // `expect TARGET = VALUE` and `expect TARGET ~ VALUE [TOL]` are the last row: any other
    // word in that place is a target.
    static const std::vector<Command>& expectations();

private:
    void expect();

    // A line that is not the form its first word names may still compare a target so named.
    void expectValueOrUnknown();
    void expectState();
    void expectShown();
    void expectStore();
    void expectOrder();
    void expectEffect();
    void expectEffects();
    void expectLog();
    void expectNo();
    std::string lastEffects() const;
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
    std::unique_ptr<eng::desktop::FolderAssets> m_assets; // the scene's files, read by the app
    int m_width = 1080, m_height = 2340;
    double m_dt = 1.0 / 60.0;
    std::vector<Recorded> m_effectsSeen;
    std::size_t m_mark = 0;
    const ScriptLine* m_line = nullptr;
    Session m_session; // last: the app goes first
};

} // namespace runner::scenario
