#pragma once
// One session of the app, as every host drives it: the scene loaded from the host's services
// with every type the app knows, the AR framework's reports attached, started, and then run
// one frame at a time. It has no loop of its own and never sleeps or waits: the host paces
// it (the desktop's loop, a browser's frame callback, a scenario's commands) and hands each
// frame its time. The host's own per-frame work (its clock, the network's answers, a
// recording) runs as frame hooks, in the order they were added, around the scene's frame.
// Owned by its host; main thread only.
#include "engine/scene/SceneLoader.h"
#include "platform/sim/SimArWorld.h"
#include "session/AppSession.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GameManager;

namespace runner {

// The frame a hook is called for: its number (from 1), the session's time at its end, and
// its duration.
struct FrameTime {
    std::uint64_t frame = 0;
    double time = 0;
    double dt = 0;
};

class FrameHook {
public:
    virtual ~FrameHook() = default;
    virtual void beforeFrame(const FrameTime&) {}
    virtual void afterFrame(const FrameTime&) {}
};

enum class SessionState {
    Idle,    // no app: before the first load, or after quit()
    Loaded,  // the scene is loaded and checked; nothing of the app has run
    Running, // started: frames run
    Paused,  // started, but frames do not run until resume()
};

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The app's scene from its file (or text; `name` stands for the file in messages), on
    // `services`, with the AR world attached. A host that relaunches the app loads again
    // after quit(), with services of the new app's; the frame count and time go on.
    eng::LoadResult load(eng::Services services, const std::string& scenePath);
    eng::LoadResult loadText(eng::Services services, const std::string& text, const std::string& name);
    // The app starts: its created and shown hooks run. Anything that must see the scene
    // first (a tracker reporting into it) is attached between load() and start().
    void start();
    // One frame of `dt` seconds: the hooks' beforeFrame, the scene's frame, the hooks'
    // afterFrame. False, and nothing runs, unless the session is running.
    bool iterate(double dt);
    // No frames until resume() (the phone put the app in the background): its time stands.
    void pause();
    void resume();
    // The app closes and its scene goes; the hooks and the AR world stay for a new load().
    void quit();

    SessionState state() const { return m_state; }
    bool hasApp() const { return m_app != nullptr; }
    std::uint64_t frame() const { return m_frame; }
    double time() const { return m_time; }

    void addHook(FrameHook& hook) { m_hooks.push_back(&hook); }
    // The AR framework as reported to: a scripted world, a room, or a tracker's findings.
    sim::SimArWorld& ar() { return m_ar; }
    // The app (only between load() and quit()).
    eng::Scene& scene() const { return m_app->scene(); }
    GameManager* host() const { return m_app ? m_app->host() : nullptr; }
    AppSession* app() const { return m_app.get(); }

private:
    eng::LoadResult loaded(eng::LoadResult r);

    std::vector<FrameHook*> m_hooks;
    sim::SimArWorld m_ar;
    std::unique_ptr<AppSession> m_app;
    SessionState m_state = SessionState::Idle;
    std::uint64_t m_frame = 0;
    double m_time = 0;
};

} // namespace runner
