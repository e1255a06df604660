#pragma once
// The desktop host system: pages open in the user's browser through xdg-open, started
// without a shell and never waited on by the main thread; its output is kept off the app's
// (xdg-open says a lot when it finds no browser), and an opener that fails is logged once and
// told to a listener, so the window can say so; quitting raises a flag that the
// frame loop reads; the network counts as reachable as NetworkReachability finds it. Owned
// by the desktop runner; main thread only.
#include "engine/core/Log.h"
#include "engine/scene/Scene.h"
#include "platform/desktop/NetworkReachability.h"

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace eng::desktop {

class DesktopSystem final : public eng::SystemServices {
public:
    // `opener` is the program given each address as its only argument (looked up on PATH).
    explicit DesktopSystem(eng::Log& log, std::string opener = "xdg-open", NetworkReachability network = NetworkReachability());
    ~DesktopSystem() override;

    DesktopSystem(const DesktopSystem&) = delete;
    DesktopSystem& operator=(const DesktopSystem&) = delete;

    // Only http and https addresses are handed on; anything else is logged and dropped.
    void openUrl(const std::string& url) override { openPage(url); }
    // The same, and whether the opener was started (false: it was refused or could not start,
    // with the reason logged and told to the listener).
    bool openPage(const std::string& url);
    // Called on the main thread, besides the log line, when a page could not be opened:
    // the opener could not start, or it ended in failure (no browser found, none started).
    void onOpenFailure(std::function<void(const std::string& reason)> listener) { m_onOpenFailure = std::move(listener); }
    // The store writes through on every change, so the loop may end as soon as it sees this.
    void quit() override { m_quit = true; }
    bool networkReachable() const override;

    bool quitRequested() const { return m_quit; }
    NetworkReachability& reachability() { return m_network; }

    // Collects openers that have ended, without blocking; the frame loop calls it each frame
    // (openUrl does too), so ended openers do not linger as zombies.
    void reapOpeners();
    // Blocks until every opener started so far has ended: for shutdown paths and tests,
    // never for the frame loop (an opener may live as long as the browser it started).
    void waitForOpeners();
    std::size_t runningOpeners() const { return m_children.size(); }

private:
    eng::Log& m_log;
    std::string m_opener;
    NetworkReachability m_network;
    void failed(const std::string& reason);
    void ended(pid_t pid, int status);

    std::vector<pid_t> m_children;
    std::function<void(const std::string&)> m_onOpenFailure;
    bool m_quit = false;
};

} // namespace eng::desktop
