#include "app/screens/Abstract_Main.h"

#include "app/core/GameManager.h"
#include "app/core/SoundManager.h"
#include "app/core/TouchEffect.h"

namespace States {

Abstract_Main* Abstract_Main::_instance = nullptr;

Abstract_Main* Abstract_Main::Instance(GameManager* host) { return InstanceOf(_instance, host); }

void Abstract_Main::Enter(GameManager*)
{
    ui = gameManager->uiManager->mainUI;
    ui->Show();
    coverState = CoverState::DEFAULT;
}

void Abstract_Main::Stay(GameManager*)
{
    // While the button lock holds, presses make neither the effect nor the click.
    if (gameManager->isTouch && RunTouchEffect(*gameManager) && gameManager->soundManager)
        gameManager->soundManager->OnClickSound(0);
}

void Abstract_Main::Exit(GameManager*)
{
    if (ui)
        ui->Hide();
}

const eng::ClassInfo& Abstract_Main::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<Abstract_Main>("Abstract_Main", &Abstract_Core::staticClass())
                                           .state("ui", &Abstract_Main::ui)
                                           .state("coverState", &Abstract_Main::coverState)
                                           .state("_color", &Abstract_Main::_color)
                                           .state("isCover", &Abstract_Main::isCover)
                                           .state("isFirst", &Abstract_Main::isFirst)
                                           .build();
    return info;
}

} // namespace States
