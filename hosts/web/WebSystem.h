#pragma once
// The browser as the app's host system: a page opens in a new tab, the app's Quit closes the
// app inside the page (a tab cannot close itself), and the network is reachable as
// navigator.onLine last said, changing only between frames. Each is an effect too, as on the
// desktop. Owned by the web host; main thread only.
#include "engine/core/Effects.h"
#include "engine/scene/Scene.h"

namespace web {

class WebSystem final : public eng::SystemServices {
public:
    explicit WebSystem(const eng::Effects& effects) : m_effects(effects) {}
    void openUrl(const std::string& url) override;
    void quit() override;
    bool networkReachable() const override { return m_reachable; }

    void setReachable(bool on) { m_reachable = on; }
    bool quitRequested() const { return m_quit; }
    void clearQuit() { m_quit = false; }

private:
    const eng::Effects& m_effects;
    bool m_reachable = true;
    bool m_quit = false;
};

} // namespace web
