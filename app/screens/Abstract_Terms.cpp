/*
 * Shows the terms view and turns its two buttons into actions: one opens the pop-up view, the
 * other switches the host to the main menu. Enter fetches and shows the view, then binds the click
 * handlers through SetButtonListener; from there the clicks drive the screen, while Stay handles
 * touch feedback. Exit hides the view.
 */
#include "app/screens/Abstract_Terms.h"

#include "app/core/GameManager.h"
#include "app/core/SoundManager.h"
#include "app/core/TouchEffect.h"
#include "app/screens/Abstract_Main.h"
#include "app/screens/TermsView.h"

namespace States {


namespace {

constexpr ViewSlot kTermsSlots[] = {TermsView::Decline, TermsView::Agree};
constexpr ViewNeeds kNeeds[] = {{"Abstract_Terms", &UIManager::userTermUI, kTermsSlots}};

} // namespace

std::span<const ViewNeeds> Abstract_Terms::viewNeeds() { return kNeeds; }


void Abstract_Terms::Enter(GameManager*)
{
    ui = gameManager->uiManager->userTermUI;
    ui->Show();
    if (eng::Button* decline = At(ui, TermsView::Decline))
        decline->object().show();
    SetButtonListener();
}

void Abstract_Terms::SetButtonListener()
{
    // Bound once: adding them on every entry would run a handler once per entry so far.
    if (m_boundTo == ui)
        return;
    // Remembers the view rather than a flag, so a different userTermUI gets its own handlers. They
    // capture this, so the state must outlive them.
    m_boundTo = ui;
    if (eng::Button* decline = At(ui, TermsView::Decline))
        decline->onClick.addListener([this] { ExitButton(); });
    if (eng::Button* agree = At(ui, TermsView::Agree))
        agree->onClick.addListener([this] { AgreeButton(); });
}

void Abstract_Terms::Stay(GameManager*)
{
    // The touch effect is the left operand, so it runs even without a sound manager; only the
    // click sound depends on both.
    if (RunTouchEffect(*gameManager) && gameManager->soundManager)
        gameManager->soundManager->OnClickSound(0);
}

void Abstract_Terms::Exit(GameManager*) { ui->Hide(); }

// Leaves the current state alone: the pop-up opens while this screen stays active.
void Abstract_Terms::ExitButton() { gameManager->uiManager->popupUI->Show(); }

void Abstract_Terms::AgreeButton() { gameManager->OnChangeCore(Abstract_Main::Instance(gameManager)); }

const eng::ClassInfo& Abstract_Terms::staticClass()
{
    // Built once, on the first call; the ops make both button actions known by name.
    static const eng::ClassInfo info = eng::ClassBuilder<Abstract_Terms>("Abstract_Terms", &Abstract_Core::staticClass())
                                           .state("ui", &Abstract_Terms::ui)
                                           .op("ExitButton", &Abstract_Terms::ExitButton)
                                           .op("AgreeButton", &Abstract_Terms::AgreeButton)
                                           .build();
    return info;
}

} // namespace States
