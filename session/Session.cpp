/*
 * Takes one app at a time through Idle, Loaded, Running and Paused; start, iterate, pause and
 * resume do nothing in the wrong state.
 */
#include "session/Session.h"

namespace runner {

Session::Session() = default;

Session::~Session() { quit(); }

eng::LoadResult Session::load(eng::Services services, const std::string& scenePath)
{
    // The old app goes before the new one is built, so the screen state reset in its destructor
    // cannot come later.
    quit();
    m_app = std::make_unique<AppSession>(std::move(services));
    return loaded(m_app->load(scenePath));
}

eng::LoadResult Session::loadText(eng::Services services, const std::string& text, const std::string& name)
{
    quit();
    m_app = std::make_unique<AppSession>(std::move(services));
    return loaded(m_app->loadText(text, name));
}

eng::LoadResult Session::loaded(eng::LoadResult r)
{
    if (!r.ok) {
        // The state is already Idle here, from the quit() that began the load.
        m_app.reset();
        return r;
    }
    m_ar.attach(m_app->scene());
    m_state = SessionState::Loaded;
    return r;
}

void Session::start()
{
    if (m_state != SessionState::Loaded)
        return;
    m_app->launch();
    m_state = SessionState::Running;
}

bool Session::iterate(double dt)
{
    if (m_state != SessionState::Running)
        return false;
    // Advanced before the hooks run: a first frame with dt 0.5 gives them frame 1, time 0.5.
    ++m_frame;
    m_time += dt;
    const FrameTime t{m_frame, m_time, dt};
    for (FrameHook* h : m_hooks)
        h->beforeFrame(t);
    m_app->scene().frame(dt);
    for (FrameHook* h : m_hooks)
        h->afterFrame(t);
    return true;
}

void Session::pause()
{
    if (m_state == SessionState::Running)
        m_state = SessionState::Paused;
}

void Session::resume()
{
    if (m_state == SessionState::Paused)
        m_state = SessionState::Running;
}

void Session::quit()
{
    m_app.reset();
    m_state = SessionState::Idle;
}

} // namespace runner
