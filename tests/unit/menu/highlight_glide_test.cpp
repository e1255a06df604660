// The main menu's highlight marker glides a fixed fifth of the remaining distance each frame,
// so its speed follows the frame rate; for scan it stays where it is.
#include "MenuWorld.h"

#include "app/core/UITemplate.h"

using menu_test::MenuWorld;
using Cover = States::Abstract_Main::CoverState;

TEST(HighlightGlideTest, ClosesAFifthOfTheRestEachFrameWhateverTheFrameTime)
{
    for (const double dt : {1.0 / 60.0, 1.0 / 10.0}) {
        MenuWorld w;
        States::Abstract_Main& menu = w.enterMenu();
        UITemplate& view = *w.host().uiManager->mainUI;
        eng::SceneObject& marker = view.img[5]->object();
        const eng::Vec3 target = view.btn[4]->object().position();
        eng::Vec3 want = marker.position();
        ASSERT_GT(length(target - want), 100.0f) << "the marker starts at home, far from settings";
        menu.coverState = Cover::SETTINGS;
        for (int frame = 0; frame < 3; ++frame) {
            w.frames(1, dt);
            want = want + (target - want) * 0.2f;
            EXPECT_NEAR(marker.position().x, want.x, 0.01f) << "dt " << dt << ", frame " << frame;
            EXPECT_NEAR(marker.position().y, want.y, 0.01f);
        }
        menu.coverState = Cover::SCAN;
        const eng::Vec3 held = marker.position();
        w.frames(5, dt);
        EXPECT_EQ(marker.position(), held) << "scan has no target";
    }
}
