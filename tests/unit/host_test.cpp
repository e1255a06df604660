// The screen-state machine of the host: changes, the first change, the singletons.
#include "app/core/GameManager.h"
#include "app/screens/Abstract_Main.h"
#include "app/screens/Abstract_Splash.h"

#include <gtest/gtest.h>

namespace {

// Shared by every Probe and kept between tests in the same process, so a test clears it before it
// starts.
std::vector<std::string> g_calls;

class Probe : public States::Abstract_Core {
public:
    explicit Probe(std::string name) : m_name(std::move(name)) {}
    // Hands back the base's class info, so a Probe has no class of its own.
    const eng::ClassInfo& classInfo() const override { return Abstract_Core::staticClass(); }
    void Enter(GameManager*) override { g_calls.push_back(m_name + ".Enter"); }
    void Stay(GameManager*) override { g_calls.push_back(m_name + ".Stay"); }
    void Exit(GameManager*) override { g_calls.push_back(m_name + ".Exit"); }

private:
    std::string m_name;
};

} // namespace

TEST(HostTest, OnChangeCoreRunsExitThenEnterAndIgnoresTheCurrentState)
{
    g_calls.clear();
    GameManager host;
    // Declared after the host and so destroyed before it; the change to nullptr at the end leaves
    // the host with no pointer to either.
    Probe a("a"), b("b");
    host.OnChangeCore(&a);
    EXPECT_EQ(g_calls, std::vector<std::string>{"a.Enter"}) << "the first change only enters";
    host.OnChangeCore(&a);
    EXPECT_EQ(g_calls.size(), 1u) << "changing to the current state does nothing";
    host.OnChangeCore(&b);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.Enter", "a.Exit", "b.Enter"}));
    EXPECT_EQ(host.CurrentCore(), &b);
    // Changing to nullptr runs the Exit of the current state and enters nothing.
    host.OnChangeCore(nullptr);
    EXPECT_EQ(g_calls.back(), "b.Exit");
    EXPECT_EQ(host.CurrentCore(), nullptr);
}

TEST(HostTest, InstanceReturnsOneStateAndRecordsTheHostOnEveryCall)
{
    GameManager first, second;
    auto* a = States::Abstract_Main::Instance(&first);
    EXPECT_EQ(States::Abstract_Core::gameManager, &first);
    // The same object comes back, but the static gameManager moves from the first host to the
    // second.
    auto* b = States::Abstract_Main::Instance(&second);
    EXPECT_EQ(a, b);
    EXPECT_EQ(States::Abstract_Core::gameManager, &second);
    // The casts bring two unrelated pointer types to their common base so that they can be
    // compared.
    EXPECT_NE(static_cast<States::Abstract_Core*>(States::Abstract_Splash::Instance(&second)), static_cast<States::Abstract_Core*>(a));
    // Clears the static pointer, which would otherwise outlive the local host it points to.
    States::Abstract_Core::ResetAll();
    EXPECT_EQ(States::Abstract_Core::gameManager, nullptr);
}
