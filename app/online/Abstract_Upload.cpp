/*
 * Runs the video screen from entry to the return to the menu. Enter takes the view from the host,
 * gives the player's control a surface and binds the buttons, whose handlers then act on the
 * host's player. Leaving takes two steps: ExitButton prepares the menu and starts WaitExit, which
 * later asks the host for the state change, and Exit hides the player and the view.
 */
#include "app/online/Abstract_Upload.h"

#include "app/core/GameManager.h"
#include "app/core/ParticleManager.h"
#include "app/core/SoundManager.h"
#include "app/online/GlobalTImerChecker.h"
#include "app/online/UploadView.h"
#include "app/scan/UIVideoCtrl_b.h"
#include "app/screens/Abstract_Main.h"

namespace States {

namespace {

namespace V = UploadView;
// Keep in step with the slots used below: the scene check reads this table, not the code. Each
// named index brings its own array into the ViewSlot.
constexpr ViewSlot kUploadSlots[] = {V::Surface, V::Pause, V::Play, V::Exit, V::Extra};
constexpr ViewNeeds kNeeds[] = {{"Abstract_Upload", &UIManager::uploadUI, kUploadSlots}};

void SetButton(const UITemplate* view, BtnIndex i, bool shown)
{
    if (eng::Button* b = At(view, i))
        b->object().setShown(shown);
}

} // namespace



std::span<const ViewNeeds> Abstract_Upload::viewNeeds() { return kNeeds; }

void Abstract_Upload::Enter(GameManager*)
{
    GameManager& host = *gameManager;
    ui = host.uiManager->uploadUI;
    ui->Show();
    eng::VideoPlayer* video = host.uploadVideo;
    video->object().show();
    if (auto* control = video->object().get<UIVideoCtrl_b>()) {
        eng::SceneObject* surface = At(ui, V::Surface);
        // Set before OnClick, so that the click already finds this view's surface; null when the
        // slot or its RawImage is absent.
        control->m_RawImage = surface ? surface->get<eng::RawImage>() : nullptr;
        control->OnClick();
    }
    // Each entry resets the buttons, whatever the last visit left.
    SetButton(ui, V::Pause, true);
    SetButton(ui, V::Play, false);
    SetButton(ui, V::Exit, true);
    SetButton(ui, V::Extra, true);
    SetButtonListener();
}

void Abstract_Upload::SetButtonListener()
{
    // Bound once: adding them on every entry would run a handler once per entry so far.
    if (m_boundTo == ui)
        return;
    m_boundTo = ui;
    if (eng::Button* pause = At(ui, V::Pause))
        pause->onClick.addListener([this] { PauseButton(); });
    if (eng::Button* play = At(ui, V::Play))
        play->onClick.addListener([this] { PlayButton(); });
    if (eng::Button* exit = At(ui, V::Exit))
        exit->onClick.addListener([this] { ExitButton(); });
}

void Abstract_Upload::Stay(GameManager*) {}

void Abstract_Upload::Exit(GameManager*)
{
    GameManager& host = *gameManager;
    // Started on the host, not on the view, because hiding the view ends the view's own sequences.
    host.startSequence(host.DelayDefaultButton(3.0f));
    host.uploadVideo->object().hide();
    ui->Hide();
}

void Abstract_Upload::PauseButton() { gameManager->uploadVideo->pause(); }

void Abstract_Upload::PlayButton() { gameManager->uploadVideo->play(); }

void Abstract_Upload::ExitButton()
{
    GameManager& host = *gameManager;
    Abstract_Main* menu = Abstract_Main::Instance(&host);
    menu->coverState = Abstract_Main::CoverState::DEFAULT;
    menu->SetTextColor(0);
    host.soundManager->OnClickSound(4);
    // These two run on their own behaviours, so they outlast this view: the particles switch on at
    // 1.3 s, 0.2 s after the state change that WaitExit makes at 1.1 s.
    host.m_GlobalTimerCheck->startSequence(host.m_GlobalTimerCheck->DataTimeCheck());
    host.m_ParticleManager->startSequence(host.m_ParticleManager->WaitParticleOnOff(true, 1.3f));
    ui->startSequence(WaitExit(1.1f, menu));
}

eng::Sequence Abstract_Upload::WaitExit(float _time, Abstract_Core* _core)
{
    gameManager->m_EnterAnim->show();
    co_await eng::seconds(_time);
    gameManager->OnChangeCore(_core);
}

const eng::ClassInfo& Abstract_Upload::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<Abstract_Upload>("Abstract_Upload", &Abstract_Core::staticClass())
                                           .state("ui", &Abstract_Upload::ui)
                                           .op("PauseButton", &Abstract_Upload::PauseButton)
                                           .op("PlayButton", &Abstract_Upload::PlayButton)
                                           .op("ExitButton", &Abstract_Upload::ExitButton)
                                           .build();
    return info;
}

} // namespace States
