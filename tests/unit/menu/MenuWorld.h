#pragma once
// The default scene on the simulated platform, launched and stepped by hand, for tests of the
// main menu and the host's actions. Effects and log lines are collected by the TestWorld.
#include "../support/TestWorld.h"

#include "app/core/GameManager.h"
#include "app/screens/Abstract_Main.h"
#include "session/AppSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace menu_test {

class MenuWorld {
public:
    MenuWorld()
    {
        world.store.setInt("App_Input", 1);
        world.store.setInt("Main_Input", 1); // not the first visit
        app = std::make_unique<runner::AppSession>(world.services());
        const eng::LoadResult r = app->load(runner::defaultScenePath());
        if (!r.ok)
            throw std::runtime_error(r.error);
        app->launch();
        frames(1); // the host starts: splash
    }

    GameManager& host() { return *app->host(); }

    // Straight into the menu, as the end of the splash would.
    States::Abstract_Main& enterMenu()
    {
        States::Abstract_Main* menu = States::Abstract_Main::Instance(&host());
        host().OnChangeCore(menu);
        return *menu;
    }

    void frames(int n, double dt = 1.0 / 60.0)
    {
        for (int i = 0; i < n; ++i) {
            world.clock.advance(dt);
            app->scene().frame(dt);
        }
    }

    TestWorld world;
    std::unique_ptr<runner::AppSession> app;
};

} // namespace menu_test
