// The host's button lock: locks do not nest, so each one re-enables the buttons and the
// touch flag when its own wait ends, whatever other locks are still waiting.
#include "../menu/MenuWorld.h"

#include "engine/ui/Ui.h"

#include <gtest/gtest.h>

namespace {

// Every button of the lock's list interactable (+1), none (-1), or a mix (0).
int buttonsState(const GameManager& host)
{
    int on = 0;
    for (const eng::Button* b : host.m_MainButtons)
        on += b->interactable ? 1 : 0;
    return on == static_cast<int>(host.m_MainButtons.size()) ? 1 : on == 0 ? -1 : 0;
}

} // namespace

TEST(ButtonLockTest, OverlappingLocksEachReleaseWhenTheirOwnWaitEnds)
{
    menu_test::MenuWorld w;
    GameManager& host = w.host();
    ASSERT_GE(host.m_MainButtons.size(), 2u);

    host.EnableCoroutine(2.0f); // the scene's action: 0 s to 2 s
    EXPECT_EQ(buttonsState(host), -1) << "locked at once, in the call";
    EXPECT_FALSE(host.isTouch);
    w.frames(60);
    host.startSequence(host.DelayDefaultButton(3.0f)); // 1 s to 4 s
    w.frames(59);
    EXPECT_EQ(buttonsState(host), -1);
    w.frames(1);
    EXPECT_EQ(buttonsState(host), 1) << "the first lock ends at 2 s although the second holds";
    EXPECT_TRUE(host.isTouch);

    // Something else locks them meanwhile; the second lock still releases at 4 s.
    for (eng::Button* b : host.m_MainButtons)
        b->interactable = false;
    host.isTouch = false;
    w.frames(119);
    EXPECT_EQ(buttonsState(host), -1);
    w.frames(1);
    EXPECT_EQ(buttonsState(host), 1);
    EXPECT_TRUE(host.isTouch);
}
