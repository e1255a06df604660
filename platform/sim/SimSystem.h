#pragma once
// The simulated host system: opening a page or quitting only records the effect; the
// network is reachable as the scenario says. Owned by the runner; main thread only.
#include "engine/core/Effects.h"
#include "engine/scene/Scene.h"

namespace sim {

class SimSystem final : public eng::SystemServices {
public:
    explicit SimSystem(const eng::Effects& effects) : m_effects(effects) {}
    void openUrl(const std::string& url) override { m_effects.emit("open " + url); }
    void quit() override
    {
        m_quit = true;
        m_effects.emit("quit");
    }
    bool networkReachable() const override { return m_network; }

    void setNetwork(bool on) { m_network = on; }
    bool quitRequested() const { return m_quit; }

private:
    const eng::Effects& m_effects;
    bool m_network = true;
    bool m_quit = false;
};

} // namespace sim
