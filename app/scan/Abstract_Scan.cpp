/*
 * Runs the marker scanning screen and controls the video that belongs to the marker being tracked.
 * Enter sets the view's starting look, restarts the tracker and binds the buttons. The video
 * buttons pass a number to VideoButtonListener, which asks lookUpCurrent for the current marker's
 * player on every press, since the marker can change between presses. Leaving goes through
 * ExitButton, which resets the view at once, and WaitExit, which changes to the menu after a
 * delay.
 */
#include "app/scan/Abstract_Scan.h"

#include "app/core/GameManager.h"
#include "app/core/ParticleManager.h"
#include "app/core/SoundManager.h"
#include "app/scan/DynamicImageLibrary.h"
#include "app/scan/ScanView.h"
#include "app/scan/UIVideoCtrl_b.h"
#include "app/screens/Abstract_Main.h"
#include "engine/media/VideoPlayer.h"
#include "engine/scene/Scene.h"

namespace States {



namespace {

namespace V = ScanView;
// Every element of the scan view that this screen indexes.
constexpr ViewSlot kScanSlots[] = {V::Prompt,      V::MarkerPanel, V::PlayingLook, V::SoundLook, V::PausedLook,
                                   V::MutedLook,   V::Exit,        V::Exit2,       V::Restart,   V::Pause,
                                   V::Mute,        V::Play};
constexpr ViewNeeds kNeeds[] = {{"Abstract_Scan", &UIManager::arScanUI, kScanSlots}};

// Both overloads ignore null, so the result of At can be passed straight in even when the view
// lacks the element.
void setShown(eng::SceneObject* o, bool shown)
{
    if (o)
        o->setShown(shown);
}

// Switches the whole scene object that carries the image, not just the image component.
void setShown(eng::Image* i, bool shown)
{
    if (i)
        i->object().setShown(shown);
}

} // namespace

std::span<const ViewNeeds> Abstract_Scan::viewNeeds() { return kNeeds; }

// Sets both pairs of looks explicitly, because the play and pause pair keeps its last state when
// the screen is left: Exit resets only the sound pair.
void Abstract_Scan::Enter(GameManager*)
{
    GameManager* host = gameManager;
    ui = host->uiManager->arScanUI;
    ui->Show();
    setShown(At(ui, V::Prompt), true);
    setShown(At(ui, V::MarkerPanel), false);
    setShown(At(ui, V::PlayingLook), true);
    setShown(At(ui, V::PausedLook), false);
    setShown(At(ui, V::SoundLook), true);
    setShown(At(ui, V::MutedLook), false);
    // Hidden and shown again, so the scan always begins with no current marker.
    eng::SceneObject& tracker = host->m_DynamicImageLibrary->object();
    tracker.hide();
    tracker.show();
    SetButtonListener();
}

void Abstract_Scan::SetButtonListener()
{
    // Bound once: adding them on every entry would run a handler once per entry so far.
    if (m_boundTo == ui || ui->btn.empty())
        return;
    // Reached only when the view has buttons. With an empty list m_boundTo stays unset, so a later
    // entry tries again.
    m_boundTo = ui;
    auto bind = [this](BtnIndex i, std::function<void()> handler) {
        if (eng::Button* b = At(ui, i))
            b->onClick.addListener(std::move(handler));
    };
    bind(V::Exit, [this] { ExitButton(); });
    bind(V::Exit2, [this] { ExitButton2(); });
    // The numbers are the cases of VideoButtonListener: 0 restarts, 1 pauses, 3 plays.
    bind(V::Restart, [this] { VideoButtonListener(0); });
    bind(V::Pause, [this] { VideoButtonListener(1); });
    bind(V::Play, [this] { VideoButtonListener(3); });
}

void Abstract_Scan::Stay(GameManager*)
{
    if (gameManager->scene().input().pointerDown() && gameManager->soundManager)
        gameManager->soundManager->OnClickSound(0);
}

// Repeats part of the reset done by ExitButton, so the view and the tracker also end up right when
// the state is changed without that button.
void Abstract_Scan::Exit(GameManager*)
{
    GameManager* host = gameManager;
    host->startSequence(host->DelayDefaultButton(3.0f));
    setShown(At(ui, V::Prompt), true);
    setShown(At(ui, V::MarkerPanel), false);
    setShown(At(ui, V::SoundLook), true);
    setShown(At(ui, V::MutedLook), false);
    host->m_DynamicImageLibrary->object().hide();
    ui->Hide();
}

// Resets the view and stops tracking immediately instead of leaving it to Exit, as the state
// changes only 1.1 s later. The menu's cover state and text colour are likewise set before the
// menu is entered.
void Abstract_Scan::ExitButton()
{
    GameManager* host = gameManager;
    Abstract_Main* menu = Abstract_Main::Instance(host);
    menu->coverState = Abstract_Main::CoverState::DEFAULT;
    menu->SetTextColor(0);
    setShown(At(ui, V::Prompt), true);
    setShown(At(ui, V::MarkerPanel), false);
    for (BtnIndex i : {V::Exit, V::Exit2, V::Restart, V::Pause, V::Mute})
        if (eng::Button* b = At(ui, i))
            b->object().show();
    host->m_DynamicImageLibrary->object().hide();
    if (host->soundManager)
        host->soundManager->OnClickSound(4);
    host->m_ParticleManager->startSequence(host->m_ParticleManager->WaitParticleOnOff(true, 1.3f));
    ui->startSequence(WaitExit(1.1f, menu));
}

void Abstract_Scan::ExitButton2() { ExitButton(); }

// Waits on the view's sequence; the host pointer is taken before the wait and used again after it.
eng::Sequence Abstract_Scan::WaitExit(float _time, Abstract_Core* _core)
{
    GameManager* host = gameManager;
    host->m_EnterAnim->show();
    co_await eng::seconds(_time);
    host->OnChangeCore(_core);
}

// Goes from the tracked image's name to its render camera in the dictionary, then to that object's
// second child and the video player on it. An unknown or empty name returns before the fields are
// written, so they may still hold the previous marker's objects: use them only after a true
// result.
bool Abstract_Scan::lookUpCurrent()
{
    DynamicImageLibrary* tracker = gameManager->m_DynamicImageLibrary;
    auto it = tracker->m_CameraDictionary.find(tracker->currTrackedImageName);
    if (tracker->currTrackedImageName.empty() || it == tracker->m_CameraDictionary.end())
        return false;
    currRenderCamera = it->second;
    eng::SceneObject* holder = currRenderCamera ? currRenderCamera->child(1) : nullptr;
    currVideoPlayer = holder ? holder->get<eng::VideoPlayer>() : nullptr;
    return currVideoPlayer != nullptr;
}

// Does nothing beyond the log line when no current marker has a player. Play and pause also swap
// the two looks; restart leaves them as they are.
void Abstract_Scan::VideoButtonListener(int _index)
{
    gameManager->scene().log().write("VideoButtonListener");
    if (!lookUpCurrent())
        return;
    switch (_index) {
    case 3:
        currVideoPlayer->play();
        setShown(At(ui, V::PlayingLook), true);
        setShown(At(ui, V::PausedLook), false);
        break;
    case 1:
        currVideoPlayer->pause();
        setShown(At(ui, V::PlayingLook), false);
        setShown(At(ui, V::PausedLook), true);
        break;
    case 0: {
        // A playing video is stopped first, so the prepare and play in WaitAndPlay start it
        // afresh.
        if (currVideoPlayer->isPlaying())
            currVideoPlayer->stop();
        UIVideoCtrl_b* control = currVideoPlayer->object().get<UIVideoCtrl_b>();
        // The player and surface are passed as arguments, so a later lookup that changes
        // currVideoPlayer does not redirect a restart already under way.
        if (control && control->m_RawImage)
            ui->startSequence(WaitAndPlay(currVideoPlayer, control->m_RawImage));
        if (control)
            control->OnClick();
        break;
    }
    default: break;
    }
}

// Keeps the surface disabled until the player is ready, so no picture is drawn on it while the
// video prepares. At least one frame passes even if the player is prepared at once. The wait has
// no time limit: a player that never becomes prepared leaves the surface disabled.
eng::Sequence Abstract_Scan::WaitAndPlay(eng::VideoPlayer* player, eng::RawImage* surface)
{
    player->prepare();
    surface->setEnabled(false);
    co_await eng::nextFrame();
    while (!player->isPrepared())
        co_await eng::nextFrame();
    surface->setEnabled(true);
    player->play();
}

// Mutes audio track 0 of the current marker's player only, and has no effect without one. The
// sound and muted looks are not changed here.
void Abstract_Scan::MuteControl(bool _isMute)
{
    if (lookUpCurrent())
        currVideoPlayer->setDirectAudioMute(0, _isMute);
}

// Built once, on the first call, and returned by reference afterwards. The operation names are
// plain strings, so they have to be kept in step by hand with whatever refers to them.
const eng::ClassInfo& Abstract_Scan::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<Abstract_Scan>("Abstract_Scan", &Abstract_Core::staticClass())
                                           .state("ui", &Abstract_Scan::ui)
                                           .state("currRenderCamera", &Abstract_Scan::currRenderCamera)
                                           .state("currVideoPlayer", &Abstract_Scan::currVideoPlayer)
                                           .op("ExitButton", &Abstract_Scan::ExitButton)
                                           .op("ExitButton2", &Abstract_Scan::ExitButton2)
                                           .op("RestartButton", &Abstract_Scan::RestartButton)
                                           .op("PauseButton", &Abstract_Scan::PauseButton)
                                           .op("PlayButton", &Abstract_Scan::PlayButton)
                                           .op("VideoButtonListener", &Abstract_Scan::VideoButtonListener)
                                           .op("MuteControl", &Abstract_Scan::MuteControl)
                                           .build();
    return info;
}

} // namespace States
